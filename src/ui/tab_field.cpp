// SPDX-License-Identifier: GPL-3.0-or-later
// The output field format tab: the four margins with a small preview, the extra line spacing,
// the background colour, the font and the text colour of the main window.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>

#include "platform/color.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

using dialogs::MakeButton;
using dialogs::MakeLabel;
using dialogs::Place;

namespace {

// The preview's rectangle in the tab's coordinates. Shape1 is placed by it and PlaceBevel passes
// the same numbers on, so the margin frame stays over the coloured field.
constexpr int PreviewLeft = 120;
constexpr int PreviewTop = 48;
constexpr int PreviewWidth = 97;
constexpr int PreviewHeight = 57;

// The range of 0 to 1000 holds only until FillFieldTab sets a maximum that suits the picture's
// size.
UpDownBox* MakeMarginBox(QWidget* parent, const char* name, int left, int top) {
    auto* b = Place(new UpDownBox(parent), name, left, top, 62, 24);
    b->setRange(0, 1000);
    return b;
}

// The contrast ratio of two colours as the accessibility guidelines define it: 1 for equal
// colours, 21 for black on white.
double Contrast(int bgrA, int bgrB) {
    // Relative luminance, from 0 for black to 1 for white: each channel is brought to linear
    // light, then weighted, and the three weights add up to 1.
    auto luminance = [](int bgr) {
        const QColor c = platform::ToQColor(bgr);
        auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double a = luminance(bgrA);
    const double b = luminance(bgrB);
    // The lighter colour goes on top, so the order of the arguments does not matter, and the 0.05
    // keeps black from dividing by zero. Lime on white: 1.05 / (0.7152 + 0.05) is about 1.37.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Below this the text is hard to make out (lime on white is 1.4).
constexpr double PoorContrast = 2.0;

QLabel* MakePixels(QWidget* parent, const char* name, int left, int top) {
    return MakeLabel(parent, name, QStringLiteral("пикселей"), left, top, 60, 20);
}

} // namespace

// Creates the controls and ties them to their handlers, but takes no values from the settings;
// FillFieldTab does that and needs these controls to exist.
void TForm2_Nastroy::BuildFieldTab() {
    QWidget* t = TabSheet3_PoleFormat;
    LabelTopPole = MakeLabel(t, "LabelTopPole", QStringLiteral("Верхнее поле"), 30, 14, 100, 20);
    UpDownTopPole = MakeMarginBox(t, "UpDownTopPole", 134, 12);
    MakePixels(t, "LabelTopPole_P", 200, 14);

    LabelLeftPole = MakeLabel(t, "LabelLeftPole", QStringLiteral("Левое поле"), 4, 50, 112, 20);
    UpDownLeftPole = MakeMarginBox(t, "UpDownLeftPole", 4, 70);
    MakePixels(t, "LabelLeftPole_P", 4, 95);

    LabelReitPole = MakeLabel(t, "LabelReitPole", QStringLiteral("Правое поле"), 224, 50, 120, 20);
    UpDownReitPole = MakeMarginBox(t, "UpDownReitPole", 224, 70);
    MakePixels(t, "LabelReitPole_P", 224, 95);

    LabelButtonPole =
        MakeLabel(t, "LabelButtonPole", QStringLiteral("Нижнее поле"), 30, 116, 100, 20);
    UpDownButtonPole = MakeMarginBox(t, "UpDownButtonPole", 134, 114);
    MakePixels(t, "LabelButtonPole_P", 200, 116);

    Shape1 = Place(new ShapeBox(t), "Shape1", PreviewLeft, PreviewTop, PreviewWidth, PreviewHeight);
    // Starts two pixels inside Shape1 on each side, as if there were no margins; PlaceBevel moves
    // it once the real ones are known.
    Bevel_pole = Place(new QFrame(t), "Bevel_pole", PreviewLeft + 2, PreviewTop + 2,
                       PreviewWidth - 4, PreviewHeight - 4);
    Bevel_pole->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel_pole->setLineWidth(1);
    // The frame and Shape1 are siblings over the same area, so the frame has to be on top to be
    // seen.
    Bevel_pole->raise();

    Label_interval =
        MakeLabel(t, "Label_interval", QStringLiteral("Увеличивать расстояние между строками на "),
                  4, 146, 204, 36);
    UpDown_Interval = MakeMarginBox(t, "UpDown_Interval", 210, 150);
    MakePixels(t, "Label_interval_picsel", 276, 152);

    BitBtn_Fon = MakeButton(t, "BitBtn_Fon", QStringLiteral("Фон "), 4, 192, 70, 28);
    BitBtn_Font = MakeButton(t, "BitBtn_Font", QStringLiteral("Шрифт"), 78, 192, 76, 28);
    // Qt's font chooser has no colour, so the text colour has its own button.
    BitBtn_FontColor =
        MakeButton(t, "BitBtn_FontColor", QStringLiteral("Цвет текста"), 158, 192, 104, 28);
    BitBtn_Miisen = MakeButton(t, "BitBtn_Miisen", QStringLiteral("Мишень"), 266, 192, 78, 28);

    // The number boxes report through a plain OnClick function, while the buttons below use Qt
    // signals.
    UpDownTopPole->OnClick = [this] { UpDownTopPoleClick(); };
    UpDownButtonPole->OnClick = [this] { UpDownButtonPoleClick(); };
    UpDownLeftPole->OnClick = [this] { UpDownLeftPoleClick(); };
    UpDownReitPole->OnClick = [this] { UpDownReitPoleClick(); };
    UpDown_Interval->OnClick = [this] { UpDown_IntervalClick(); };
    QObject::connect(BitBtn_Fon, &QPushButton::clicked, this, [this] { BitBtn_FonClick(); });
    QObject::connect(BitBtn_Font, &QPushButton::clicked, this, [this] { BitBtn_FontClick(); });
    QObject::connect(BitBtn_FontColor, &QPushButton::clicked, this,
                     [this] { BitBtn_FontColorClick(); });
    QObject::connect(BitBtn_Miisen, &QPushButton::clicked, this, [this] { BitBtn_MiisenClick(); });
}

void TForm2_Nastroy::FillFieldTab() {
    const FieldGeometry& g = session_.Text().Geometry();
    const TPole& pole = session_.Cfg().Pole;
    UpDownTopPole->SetMax(g.FieldImageHeight / 2);
    UpDownButtonPole->SetMax(g.FieldImageHeight / 2);
    UpDownTopPole->SetPosition(pole.PoleTop);
    UpDownButtonPole->SetPosition(pole.PoleBottom);
    UpDownLeftPole->SetMax(g.FieldImageWidth / 2);
    UpDownReitPole->SetMax(g.FieldImageWidth / 2);
    UpDownLeftPole->SetPosition(pole.PoleLeft);
    UpDownReitPole->SetPosition(pole.PoleRait);
    UpDown_Interval->SetMax(g.FieldImageHeight / 3);
    UpDown_Interval->SetPosition(pole.interval);
    Shape1->SetColor(session_.Cfg().FonColor);
    PlaceBevel(pole);
}

void TForm2_Nastroy::PlaceBevel(const TPole& pole) {
    const QRect preview = Shape1->geometry(); // spread out with the rest for a larger font
    const PreviewFrame p = PlacePreviewFrame(
        session_.Text().Geometry().PoleWidth, session_.Text().Geometry().PoleHeight, pole,
        preview.x(), preview.y(), preview.width(), preview.height());
    Bevel_pole->setGeometry(p.Left, p.Top, std::max(0, p.Width), std::max(0, p.Height));
}

// The field may not take a margin as asked (over half of it becomes a quarter): the boxes and
// the preview show what it took.
void TForm2_Nastroy::ShowMargins(const TPole& pole) {
    session_.SetMargins(pole);
    FillFieldTab();
}

void TForm2_Nastroy::UpDownTopPoleClick() {
    TPole pole = session_.Cfg().Pole;
    pole.PoleTop = UpDownTopPole->Position();
    ShowMargins(pole);
}

void TForm2_Nastroy::UpDownButtonPoleClick() {
    TPole pole = session_.Cfg().Pole;
    pole.PoleBottom = UpDownButtonPole->Position();
    ShowMargins(pole);
}

void TForm2_Nastroy::UpDownLeftPoleClick() {
    TPole pole = session_.Cfg().Pole;
    pole.PoleLeft = UpDownLeftPole->Position();
    ShowMargins(pole);
}

void TForm2_Nastroy::UpDownReitPoleClick() {
    TPole pole = session_.Cfg().Pole;
    pole.PoleRait = UpDownReitPole->Position();
    ShowMargins(pole);
}

void TForm2_Nastroy::UpDown_IntervalClick() {
    TPole pole = session_.Cfg().Pole;
    pole.interval = UpDown_Interval->Position();
    ShowMargins(pole);
}

void TForm2_Nastroy::BitBtn_FonClick() {
    const auto chosen = ui::CurrentDialogs().ChooseColor(this, session_.Cfg().FonColor);
    if (!chosen) return;
    session_.SetBackground(*chosen);
    Shape1->SetColor(session_.Cfg().FonColor);
    WarnOfTextColour(true);
}

void TForm2_Nastroy::BitBtn_FontClick() {
    const auto chosen = ui::CurrentDialogs().ChooseFont(this, session_.Cfg().Font);
    if (!chosen) return;
    session_.SetFont(*chosen);
    WarnOfTextColour(false);
}

void TForm2_Nastroy::BitBtn_FontColorClick() {
    const auto chosen = ui::CurrentDialogs().ChooseColor(this, session_.Cfg().Font.Color);
    if (!chosen) return;
    platform::Font font = session_.Cfg().Font;
    font.Color = *chosen & 0xFFFFFF;
    session_.SetFont(font);
    WarnOfTextColour(false);
}

void TForm2_Nastroy::WarnOfTextColour(bool backgroundChosen) {
    const int text = session_.Cfg().Font.Color & 0xFFFFFF;
    const int back = session_.Cfg().FonColor & 0xFFFFFF;
    if (text == back) {
        ui::CurrentDialogs().ShowMessage(
            this, backgroundChosen
                      ? QStringLiteral("Выбранный цвет фона совпадает с цветом текста. Для "
                                       "нормальной работы вам необходимо изменить либо цвет "
                                       "текста (кнопка «Цвет текста»), либо вновь цвет фона")
                      : QStringLiteral("Выбранный цвет текста совпадает с цветом фона. Для "
                                       "нормальной работы вам необходимо изменить либо цвет "
                                       "фона, либо вновь цвет текста (кнопка «Цвет текста»)"));
    } else if (Contrast(text, back) < PoorContrast) {
        ui::CurrentDialogs().ShowMessage(
            this, QStringLiteral("Текст такого цвета будет плохо виден на таком фоне. Выберите "
                                 "более темный или более светлый цвет текста (кнопка «Цвет "
                                 "текста») или фона"));
    }
}

// Changes no setting, only turns the dialog to the page numbered TargetTab.
void TForm2_Nastroy::BitBtn_MiisenClick() {
    PageControl1_All_Nastroik->setCurrentIndex(TargetTab);
}
