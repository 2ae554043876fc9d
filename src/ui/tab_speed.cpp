// SPDX-License-Identifier: GPL-3.0-or-later
// The speed tab: coarse and fine rate bars, the rate to two decimals, the speed unit, and the
// automatic acceleration. The rate lives only in the main window's beat timer.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "platform/clock.h"
#include "platform/sound.h"
#include "ui/dialog_controls.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

using dialogs::MakeLabel;
using dialogs::Place;

namespace {

// A box for show only: it is read-only and takes no focus, so the rate is changed through the bars
// and ShowDigits writes the result here.
QLineEdit* MakeDigit(QWidget* parent, const char* name, int left, bool bold) {
    auto* e = Place(new QLineEdit(QStringLiteral("0"), parent), name, left, 10, 19, 22);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFocusPolicy(Qt::NoFocus);
    e->setTextMargins(0, 0, 0, 0);
    if (bold) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
    return e;
}

} // namespace

void TForm2_Nastroy::BuildSpeedTab() {
    QWidget* t = TabSheet1_Spid;
    // The rate row: its label, five digit boxes with the comma, and the unit, which wraps onto
    // two lines when the font leaves too little room.
    Label2 = MakeLabel(t, "Label2", QStringLiteral("Частота метронома:"), 6, 4, 10, 34, true);
    Label2->setWordWrap(false);
    const int labelWidth =
        std::min(150, Label2->fontMetrics().horizontalAdvance(Label2->text()) + 4);
    Label2->resize(labelWidth, 34);
    int x = 6 + labelWidth + 2;
    Edit_100 = MakeDigit(t, "Edit_100", x, true);
    Edit_10 = MakeDigit(t, "Edit_10", x += 19, true);
    Edit_1 = MakeDigit(t, "Edit_1", x += 19, true);
    Label4 = MakeLabel(t, "Label4", QStringLiteral(","), x += 19, 6, 8, 26, true);
    {
        QFont f = Label4->font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        Label4->setFont(f);
    }
    Edit_01 = MakeDigit(t, "Edit_01", x += 8, false);
    Edit_001 = MakeDigit(t, "Edit_001", x += 19, false);
    x += 23;
    Label3 = MakeLabel(t, "Label3", QStringLiteral("ударов в минуту."), x, 2, 346 - x, 38, true);

    Label_grubo = MakeLabel(t, "Label_grubo", QStringLiteral("Грубо"), 6, 46, 46, 20);
    TrackBar1_Grubo = Place(new QSlider(Qt::Horizontal, t), "TrackBar1_Grubo", 52, 42, 290, 24);
    TrackBar1_Grubo->setRange(1, 500);
    TrackBar1_Grubo->setValue(120);
    TrackBar1_Grubo->setTickInterval(10);
    TrackBar1_Grubo->setTickPosition(QSlider::TicksBelow);
    TrackBar1_Grubo->setPageStep(10);
    Label_min1 = MakeLabel(t, "Label_min1", QStringLiteral("1"), 54, 65, 30, 16);
    Label_max500 = MakeLabel(t, "Label_max500", QStringLiteral("500"), 294, 65, 40, 16);
    Label_max500->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Label_tothno = MakeLabel(t, "Label_tothno", QStringLiteral("Точно"), 6, 88, 46, 20);
    TrackBar2_tothno = Place(new QSlider(Qt::Horizontal, t), "TrackBar2_tothno", 52, 84, 290, 24);
    TrackBar2_tothno->setRange(-100, 100);
    TrackBar2_tothno->setValue(0);
    TrackBar2_tothno->setTickInterval(5);
    TrackBar2_tothno->setTickPosition(QSlider::TicksBelow);
    TrackBar2_tothno->setPageStep(1);
    Label_toth_Min = MakeLabel(t, "Label_toth_Min", QStringLiteral("-5"), 54, 107, 40, 16);
    Label_toth_Min->setWordWrap(false);
    Label_toth_mach = MakeLabel(t, "Label_toth_mach", QStringLiteral("5"), 294, 107, 40, 16);
    Label_toth_mach->setWordWrap(false);

    CheckBox_uscor = Place(new QCheckBox(QStringLiteral("Автоматическое ускорение"), t),
                           "CheckBox_uscor", 6, 126, 336, 22);
    CheckBox_uscor->setToolTip(QStringLiteral(
        "Увеличивать частоту на 1 удар метронома через каждый указанный промежуток"));
    Label5 = MakeLabel(t, "Label5", QStringLiteral("через"), 26, 152, 44, 20);
    UpDown_uscoren = Place(new UpDownBox(t), "UpDown_uscoren", 72, 150, 72, 24);
    UpDown_uscoren->setRange(1, 32000);
    UpDown_uscoren->SetPosition(20);
    Label_min = MakeLabel(t, "Label_min", QStringLiteral("минут"), 150, 152, 60, 20);

    RadioGroup1_otobraj = Place(new QGroupBox(QStringLiteral("Отображать скорость чтения"), t),
                                "RadioGroup1_otobraj", 6, 178, 336, 50);
    RadioGroup1_buttons = new QButtonGroup(this);
    RadioGroup1_buttons->setObjectName(QStringLiteral("RadioGroup1_buttons"));
    RadioGroup1_items[0] =
        Place(new QRadioButton(QStringLiteral("В словах в минуту"), RadioGroup1_otobraj),
              "RadioGroup1_item0", 8, 20, 160, 22);
    RadioGroup1_items[1] =
        Place(new QRadioButton(QStringLiteral("В знаках в минуту"), RadioGroup1_otobraj),
              "RadioGroup1_item1", 170, 20, 160, 22);
    RadioGroup1_buttons->addButton(RadioGroup1_items[0], 0);
    RadioGroup1_buttons->addButton(RadioGroup1_items[1], 1);
    RadioGroup1_items[0]->setChecked(true);
    SetAccelerationControls(false);

    Label_zvuk_sdvig =
        MakeLabel(t, "Label_zvuk_sdvig", QStringLiteral("Сдвиг звука, мс"), 6, 238, 120, 20);
    SpinEdit_zvuk_sdvig = Place(new UpDownBox(t), "SpinEdit_zvuk_sdvig", 130, 236, 72, 24);
    SpinEdit_zvuk_sdvig->setRange(-platform::ClickPlayer::OffsetRangeMs,
                                  platform::ClickPlayer::OffsetRangeMs);
    SpinEdit_zvuk_sdvig->setSingleStep(5);
    SpinEdit_zvuk_sdvig->setToolTip(
        QStringLiteral("Щелчок звучит позже мишени (больше нуля) или раньше (меньше нуля): "
                       "для наушников, которые запаздывают со звуком"));

    // Connected after the initial values, so building runs no handling.
    QObject::connect(TrackBar1_Grubo, &QSlider::valueChanged, this,
                     [this] { TrackBar1_GruboChange(); });
    QObject::connect(TrackBar2_tothno, &QSlider::valueChanged, this,
                     [this] { TrackBar2_tothnoChange(); });
    QObject::connect(RadioGroup1_buttons, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) RadioGroup1_otobrajClick();
    });
    QObject::connect(CheckBox_uscor, &QCheckBox::toggled, this, [this] { CheckBox_uscorClick(); });
    UpDown_uscoren->OnClick = [this] { UpDown_uscorenClick(); };
    SpinEdit_zvuk_sdvig->OnClick = [this] {
        session_.SetSoundOffset(SpinEdit_zvuk_sdvig->Position());
    };
}

void TForm2_Nastroy::SetAccelerationControls(bool enabled) {
    Label5->setEnabled(enabled);
    Label_min->setEnabled(enabled);
    UpDown_uscoren->setEnabled(enabled);
}

void TForm2_Nastroy::FillSpeedTab() {
    // Moving the bar runs its handling first, which sets the rate and fills the tab anew with
    // the bar's final position. Going on here would put the fine bar back to 0 a second time,
    // and near the top of the range that alone would change the rate the new fill just took.
    const int before = TrackBar1_Grubo->value();
    TrackBar1_Grubo->setValue(60000 / std::max(1, session_.Beat().Interval()));
    if (TrackBar1_Grubo->value() != before) return;
    const int c = TrackBar1_Grubo->value();
    TothnoCentr = std::clamp(c, 6, 495);
    Label_toth_Min->setText(QString::number(TothnoCentr - 5));
    Label_toth_mach->setText(QString::number(TothnoCentr + 5));
    // The fine bar's right label stays right-aligned under the bar's last tick.
    Label_toth_mach->adjustSize();
    const int rightEdge = TrackBar2_tothno->geometry().right() + 1 - 8;
    Label_toth_mach->move(rightEdge - Label_toth_mach->width(), Label_toth_mach->y());
    ShowDigits();
    const int account = session_.Cfg().SpidAccount == settings::SpeedUnit::Words ? 0 : 1;
    RadioGroup1_items[account]->setChecked(true);
    SetAccelerationControls(CheckBox_uscor->isChecked());
    TrackBar2_tothno->setValue(0);
    TothnoSkip = false;
    // Near the ends of the coarse range the fine bar is placed on the current rate, and that
    // placement must not change the rate.
    if (c > 495) {
        TothnoSkip = true;
        TrackBar2_tothno->setValue(1200000 / std::max(1, session_.Beat().Interval()) - 9900);
    }
    if (c < 6) {
        TothnoSkip = true;
        TrackBar2_tothno->setValue(1200000 / std::max(1, session_.Beat().Interval()) - 120);
    }
    UpDown_uscoren->SetPosition(session_.Cfg().accelerationInterval);
    SpinEdit_zvuk_sdvig->SetPosition(session_.Cfg().SoundOffsetMs);
}

void TForm2_Nastroy::ShowDigits() {
    const int r = 6000000 / std::max(1, session_.Beat().Interval());
    Edit_100->setText(QString::number(r / 10000));
    Edit_10->setText(QString::number((r / 1000) % 10));
    Edit_1->setText(QString::number((r / 100) % 10));
    Edit_01->setText(QString::number((r / 10) % 10));
    Edit_001->setText(QString::number(r % 10));
}

void TForm2_Nastroy::TrackBar1_GruboChange() {
    session_.SetInterval(60000 / TrackBar1_Grubo->value());
    FillSpeedTab();
}

void TForm2_Nastroy::TrackBar2_tothnoChange() {
    if (TothnoSkip) {
        TothnoSkip = false;
        return;
    }
    const int c = TrackBar1_Grubo->value();
    int base = 20 * c;
    if (c < 6) base = 120;
    if (c > 495) base = 9900;
    const int b = std::clamp(base + TrackBar2_tothno->value(), 20, 10000);
    session_.SetInterval(1200000 / b, false); // the fine bar leaves the dial's face as it is
    ShowDigits();
}

void TForm2_Nastroy::RadioGroup1_otobrajClick() {
    session_.EditSettings([&](settings::Settings& s) {
        s.SpidAccount = RadioGroup1_buttons->checkedId() == 1 ? settings::SpeedUnit::Letters
                                                              : settings::SpeedUnit::Words;
    });
}

void TForm2_Nastroy::CheckBox_uscorClick() {
    const bool on = CheckBox_uscor->isChecked();
    session_.EditSettings([on](settings::Settings& s) { s.acceleration = on; });
    SetAccelerationControls(on);
    if (on) {
        // A fresh period starts from the moment the box is checked.
        accelerationStart = platform::NowMs();
        Timer_acceleration.SetEnabled(false);
        Timer_acceleration.SetInterval(session_.Cfg().accelerationInterval * 60000);
        Timer_acceleration.SetEnabled(true);
    } else {
        Timer_acceleration.SetEnabled(false);
    }
}

void TForm2_Nastroy::UpDown_uscorenClick() {
    const int minutes = std::clamp(UpDown_uscoren->Position(), 1, 32000);
    session_.EditSettings([minutes](settings::Settings& s) { s.accelerationInterval = minutes; });
}

void TForm2_Nastroy::Timer_accelerationTimer() {
    accelerationStart = platform::NowMs();
    Timer_acceleration.SetInterval(session_.Cfg().accelerationInterval * 60000);
    session_.SetInterval(AcceleratedInterval(session_.Beat().Interval()));
}
