// SPDX-License-Identifier: GPL-3.0-or-later
// The speed tab: coarse and fine bars against the beat timer's interval, the digits, the speed
// unit, and automatic acceleration on the dialog's own timer.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <cstring>

#include <gtest/gtest.h>

#include "dialog_test_env.h"

namespace {

class DialogSpeedTest : public DialogTest {
  protected:
    // The five digit boxes as one string: hundreds, tens, units, tenths, hundredths.
    static std::string Digits(const TForm2_Nastroy& d) {
        return (Find<QLineEdit>(d, "Edit_100")->text() + Find<QLineEdit>(d, "Edit_10")->text() +
                Find<QLineEdit>(d, "Edit_1")->text() + "," + Find<QLineEdit>(d, "Edit_01")->text() +
                Find<QLineEdit>(d, "Edit_001")->text())
            .toStdString();
    }
    int Interval() { return Beats().Timer1_metranom.Interval(); }
};

TEST_F(DialogSpeedTest, CoarseAndFineBarsSetTheInterval) {
    struct Case {
        int coarse;
        int fine; // 0: the fine bar is left alone
        int interval;
        const char* digits;
        int coarseAfter;
    } cases[] = {
        {120, 0, 500, "120,00", 120}, {499, 0, 120, "500,00", 500},   {120, 1, 499, "120,24", 120},
        {3, -100, 60000, "1,00", 3},  {495, 100, 120, "500,00", 495}, {60, 0, 1000, "60,00", 60},
    };
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coarse * 1000 + c.fine);
        Session().SetInterval(500);
        Show([&](TForm2_Nastroy& d) {
            Find<QSlider>(d, "TrackBar1_Grubo")->setValue(c.coarse);
            if (c.fine) Find<QSlider>(d, "TrackBar2_tothno")->setValue(c.fine);
            EXPECT_EQ(Interval(), c.interval);
            EXPECT_EQ(Digits(d), std::string(c.digits).insert(0, 6 - std::strlen(c.digits), '0'));
            EXPECT_EQ(Find<QSlider>(d, "TrackBar1_Grubo")->value(), c.coarseAfter);
            Find<QPushButton>(d, "BitBtn1")->click();
        });
    }
}

TEST_F(DialogSpeedTest, FineBarLabelsFollowTheCoarseBarAndStayRightAligned) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        struct Case {
            int coarse;
            const char* left;
            const char* right;
        } cases[] = {{3, "1", "11"}, {120, "115", "125"}, {500, "490", "500"}};
        for (const Case& c : cases) {
            Find<QSlider>(d, "TrackBar1_Grubo")->setValue(c.coarse);
            EXPECT_EQ(Find<QLabel>(d, "Label_toth_Min")->text(), c.left);
            EXPECT_EQ(Find<QLabel>(d, "Label_toth_mach")->text(), c.right);
            EXPECT_EQ(Find<QLabel>(d, "Label_toth_mach")->geometry().right() + 1, 334);
        }
        Find<QPushButton>(d, "BitBtn1")->click();
    });
}

TEST_F(DialogSpeedTest, FillPlacesTheFineBarOnTheRateAtTheEndsOfTheCoarseRange) {
    StartApp();
    Session().SetInterval(20000); // 3 beats per minute
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QSlider>(d, "TrackBar1_Grubo")->value(), 3);
        EXPECT_EQ(Find<QSlider>(d, "TrackBar2_tothno")->value(), -60);
        EXPECT_EQ(Interval(), 20000); // placing the bar did not change the rate
        Find<QSlider>(d, "TrackBar2_tothno")->setValue(-59);
        EXPECT_EQ(Interval(), 19672);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    Session().SetInterval(121);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QSlider>(d, "TrackBar1_Grubo")->value(), 495);
        EXPECT_EQ(Interval(), 121);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
}

TEST_F(DialogSpeedTest, FineAdjustmentIsLostWhenTheDialogIsShownAgain) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        Find<QSlider>(d, "TrackBar2_tothno")->setValue(1);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_EQ(Interval(), 499);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QSlider>(d, "TrackBar2_tothno")->value(), 0);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_EQ(Interval(), 500);
}

TEST_F(DialogSpeedTest, CoarseBarArmsTheDialRedrawAndTheFineBarDoesNot) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        DisarmRedraw();
        Find<QSlider>(d, "TrackBar2_tothno")->setValue(10);
        EXPECT_FALSE(RedrawArmed());
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(150);
        EXPECT_TRUE(RedrawArmed());
        // A pending redraw is not put off by the next coarse change.
        Scheduler.Advance(20);
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(160);
        EXPECT_EQ(Scheduler.DueTime(&Dial().Timer5_Corect_Ris_Metranom), Scheduler.NowMs() + 5);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
}

TEST_F(DialogSpeedTest, SpeedUnitFollowsTheRadioGroup) {
    StartApp();
    Cfg().SpidAccount = decltype(Cfg().SpidAccount)(1);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_TRUE(Find<QRadioButton>(d, "RadioGroup1_item1")->isChecked());
        Find<QRadioButton>(d, "RadioGroup1_item0")->click();
        EXPECT_EQ(int(Cfg().SpidAccount), 0);
        Find<QRadioButton>(d, "RadioGroup1_item1")->click();
        EXPECT_EQ(int(Cfg().SpidAccount), 1);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
}

TEST_F(DialogSpeedTest, AccelerationStepRaisesTheRateByOneBeat) {
    struct Case {
        int from;
        int to;
    } cases[] = {{500, 495}, {120, 119}, {2, 1}, {1, 1}};
    StartApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(AcceleratedInterval(c.from), c.to);
    }
    // The same through the timer, with the minutes set by the arrows.
    Show([&](TForm2_Nastroy& d) {
        Find<QCheckBox>(d, "CheckBox_uscor")->setChecked(true);
        EXPECT_TRUE(Find<UpDownBox>(d, "UpDown_uscoren")->isEnabled());
        Find<UpDownBox>(d, "UpDown_uscoren")->setValue(1); // typed, not yet taken
        Find<UpDownBox>(d, "UpDown_uscoren")->stepBy(1);
        EXPECT_EQ(Cfg().accelerationInterval, 2);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    // The period running when the minutes changed keeps its 20 minutes.
    Scheduler.Advance(20 * 60000 - 1);
    EXPECT_EQ(Interval(), 500);
    Scheduler.Advance(1);
    EXPECT_EQ(Interval(), 495);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Digits(d), "121,21");
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_EQ(Interval(), 495);
    Scheduler.Advance(2 * 60000);
    EXPECT_EQ(Interval(), 490);
}

TEST_F(DialogSpeedTest, IntervalNeverFallsBelowOneMillisecond) {
    StartApp();
    Find<QCheckBox>(Dlg(), "CheckBox_uscor")->setChecked(true);
    Session().SetInterval(1);
    Scheduler.Advance(20 * 60000);
    EXPECT_EQ(Interval(), 1);
    Scheduler.Advance(20 * 60000);
    EXPECT_EQ(Interval(), 1);
}

TEST_F(DialogSpeedTest, TurningAccelerationOffAndOnRestartsThePeriod) {
    StartApp();
    TForm2_Nastroy& d = Dlg();
    Find<QCheckBox>(d, "CheckBox_uscor")->setChecked(true);
    EXPECT_EQ(Scheduler.DueTime(&d.AccelerationTimer()), Scheduler.NowMs() + 20 * 60000);
    Scheduler.Advance(5 * 60000);
    Find<QCheckBox>(d, "CheckBox_uscor")->setChecked(false);
    EXPECT_FALSE(Scheduler.IsArmed(&d.AccelerationTimer()));
    EXPECT_FALSE(Find<UpDownBox>(d, "UpDown_uscoren")->isEnabled());
    Scheduler.Advance(60000);
    Find<QCheckBox>(d, "CheckBox_uscor")->setChecked(true);
    EXPECT_EQ(Scheduler.DueTime(&d.AccelerationTimer()), Scheduler.NowMs() + 20 * 60000);
    Scheduler.Advance(20 * 60000 - 1);
    EXPECT_EQ(Interval(), 500);
    Scheduler.Advance(1);
    EXPECT_EQ(Interval(), 495);
    EXPECT_TRUE(RedrawArmed());
}

} // namespace

TEST_F(DialogSpeedTest, SoundOffsetBoxMovesTheClickAndCancelAndDefaultsPutItBack) {
    StartApp();
    ASSERT_NE(Click, nullptr);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->value(), 0) << "no offset by default";
        Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->setValue(120);
        EXPECT_EQ(Click->OffsetMs, 120) << "the player hears of it at once";
        Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->setValue(-1000);
        EXPECT_EQ(Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->value(), -300)
            << "held to the player's range";
        Find<QPushButton>(d, "BitBtn1")->click(); // OK
    });
    EXPECT_EQ(Cfg().SoundOffsetMs, -300);
    Show([&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->value(), -300)
            << "the stored offset is shown";
        Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->setValue(45);
        Find<QPushButton>(d, "BitBtn2")->click(); // Cancel
    });
    EXPECT_EQ(Cfg().SoundOffsetMs, -300);
    EXPECT_EQ(Click->OffsetMs, -300) << "Cancel puts the player's offset back too";
    Show([&](TForm2_Nastroy& d) {
        Find<QPushButton>(d, "BitBtn4")->click(); // Defaults
        EXPECT_EQ(Find<QSpinBox>(d, "SpinEdit_zvuk_sdvig")->value(), 0);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_EQ(Cfg().SoundOffsetMs, 0);
    EXPECT_EQ(Click->OffsetMs, 0);
}
