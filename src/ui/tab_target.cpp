// SPDX-License-Identifier: GPL-3.0-or-later
// The target tab: the built-in target with a rim and a centre colour of the user's choice, or a
// picture file; and the rebuilding of the main window's target picture from them.
#include <QPushButton>

#include "platform/color.h"
#include "platform/local_names.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"
#include "ui/target_picture.h"
#include "ui/widgets.h"

using dialogs::MakeButton;
using dialogs::Place;

namespace {
// The colours the rim and the centre have in the built-in picture itself. RebuildTarget finds the
// pixels to recolour by an exact match with these two values, so they must change together with
// ImageMishenDefalt.
constexpr int BuiltInRim = 128;
constexpr int BuiltInCentre = 8388608;
} // namespace

// Built on the first call and returned by reference after that. Its extensions are the six
// LoadTargetPicture knows; one listed here but not there could be picked and would then be
// refused.
const QString& TForm2_Nastroy::PictureFilter() {
    static const QString filter =
        QStringLiteral("All (*.bmp *.ico *.emf *.wmf *.png *.svg);;Bitmaps (*.bmp);;Icons (*.ico);;"
                       "Enhanced Metafiles (*.emf);;Metafiles (*.wmf);;PNG (*.png);;SVG (*.svg)");
    return filter;
}

void TForm2_Nastroy::BuildTargetTab() {
    QWidget* t = TabSheet_Mishen;
    Shape2 = Place(new ShapeBox(t), "Shape2", 212, 25, 105, 105);
    // Image1 lies in the middle of Shape2: 232 - 212 leaves 20 on the left and 105 - 20 - 65
    // leaves 20 on the right, and the same vertically.
    Image1 = Place(new ui::ImageControl(t), "Image1", 232, 45, 65, 65);
    Image1->Stretch = true;
    // The colour of the picture's bottom left pixel is left out, so Shape2 shows through there.
    Image1->SetTransparent(true);
    Image1->raise();
    Button_ColorMishen =
        MakeButton(t, "Button_ColorMishen", QStringLiteral("Цвет \"Мишени\""), 8, 25, 190, 28);
    Button_ColorCant =
        MakeButton(t, "Button_ColorCant", QStringLiteral("Цвет \"Окантовки\" "), 8, 63, 190, 28);
    Button_MishenDefalt = MakeButton(t, "Button_MishenDefalt",
                                     QStringLiteral("\"Мишень\" по умолчанию"), 8, 101, 190, 28);
    Button_FileOfMisen = MakeButton(
        t, "Button_FileOfMisen", QStringLiteral("Выбрать рисунок для \"Мишени\""), 8, 150, 309, 28);

    // Both colour buttons share one handler, which tells them apart by the button passed in.
    QObject::connect(Button_ColorMishen, &QPushButton::clicked, this,
                     [this] { Button_ColorMishenClick(Button_ColorMishen); });
    QObject::connect(Button_ColorCant, &QPushButton::clicked, this,
                     [this] { Button_ColorMishenClick(Button_ColorCant); });
    // The target's own defaults button does what Defaults does on this tab.
    QObject::connect(Button_MishenDefalt, &QPushButton::clicked, this, [this] {
        PageControl1_All_Nastroik->setCurrentIndex(TargetTab);
        BitBtn4Click();
    });
    QObject::connect(Button_FileOfMisen, &QPushButton::clicked, this,
                     [this] { Button_FileOfMisenClick(); });
}

void TForm2_Nastroy::TabSheet_MishenShow() {
    const settings::Settings& cfg = session_.Cfg();
    Shape2->SetColor(cfg.FonColor);
    Image1->SetPicture(session_.TargetPicture());
    const bool builtIn = cfg.FileMishen.isEmpty();
    Button_MishenDefalt->setEnabled(!builtIn || cfg.MishenObod != BuiltInRim ||
                                    cfg.MishenCentr != BuiltInCentre);
    Button_ColorMishen->setVisible(builtIn);
    Button_ColorCant->setVisible(builtIn);
}

void TForm2_Nastroy::Button_ColorMishenClick(QPushButton* sender) {
    const settings::Settings& cfg = session_.Cfg();
    const bool rim = sender == Button_ColorCant;
    const auto chosen =
        ui::CurrentDialogs().ChooseColor(this, rim ? cfg.MishenObod : cfg.MishenCentr);
    if (!chosen) return;
    session_.SetTarget(rim ? *chosen : cfg.MishenObod, rim ? cfg.MishenCentr : *chosen,
                       cfg.FileMishen);
    RebuildTarget();
    TabSheet_MishenShow();
}

void TForm2_Nastroy::Button_FileOfMisenClick() {
    const auto chosen =
        ui::CurrentDialogs().OpenFile(this, QStringLiteral("Выбрать рисунок для \"Мишени\""),
                                      PictureFilter(), session_.Cfg().FileMishen);
    if (!chosen) return;
    session_.SetTarget(session_.Cfg().MishenObod, session_.Cfg().MishenCentr, *chosen);
    RebuildTarget();
    TabSheet_MishenShow();
}

void TForm2_Nastroy::RebuildTarget() {
    const settings::Settings& cfg = session_.Cfg();
    if (!cfg.FileMishen.isEmpty()) {
        const auto picture = LoadTargetPicture(cfg.FileMishen);
        if (!picture) {
            ui::CurrentDialogs().ShowMessage(
                this, QStringLiteral("Указанный путь: /") +
                          platform::PathForMessage(cfg.FileMishen) +
                          QStringLiteral(" не является путем к рисунку в поддерживаемом формате"));
            session_.SetTarget(cfg.MishenObod, cfg.MishenCentr, QString());
            return;
        }
        session_.SetTargetPicture(*picture);
        return;
    }
    platform::Raster target = ImageMishenDefalt;
    if (cfg.MishenObod != BuiltInRim || cfg.MishenCentr != BuiltInCentre) {
        // The tests read the untouched copy, so a rim colour equal to the centre's is not
        // recoloured a second time.
        for (int x = 0; x < target.Width(); ++x) {
            for (int y = 0; y < target.Height(); ++y) {
                const int p = ImageMishenDefalt.Pixel(x, y);
                if (p == BuiltInRim)
                    target.SetPixel(x, y, cfg.MishenObod);
                else if (p == BuiltInCentre)
                    target.SetPixel(x, y, cfg.MishenCentr);
            }
        }
    }
    session_.SetTargetPicture(target.Image());
}
