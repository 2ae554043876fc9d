// The pendulum dial on the main window, with the settings dialog changing the rate.
#include <gtest/gtest.h>

#include "dialog_test_env.h"
#include "support/test_env.h"
#include "ui/form1.h"

namespace {

class DialAndDialogTest : public DialogTest {};

TEST_F(DialAndDialogTest, CancelAndDefaultsRedrawTheDialWhenTheyChangeTheRate) {
    StartApp();
    auto weightTop = [&] {
        platform::Raster shown;
        shown.Assign(Find<ui::ImageControl>(Form(), "Image2_Metranom")->Picture());
        const platform::Raster& face = Dial().ImageList2_MetranomFon[0];
        for (int y = 0; y < 355; ++y)
            if (shown.Pixel(50, y) != face.Pixel(50, y)) return y;
        return -1;
    };
    Session().SetInterval(60000 / 78);
    Dial().ArmDialRedraw();
    // A press and release in place stops the start-up swing: the dial rests on one frame.
    Dial().Image2_MetranomMouseDown(Qt::LeftButton, 56, 397 - 78 - 5);
    Dial().Image2_MetranomMouseUp(Qt::LeftButton, 56, 397 - 78 - 5);
    Scheduler.Advance(30);
    const int at78 = weightTop();
    Show([&](TForm2_Nastroy& d) {
        // The rate set to 193 while the dialog is open, as a drag of the weight sets it.
        Session().SetInterval(60000 / 193);
        Dial().ArmDialRedraw();
        Scheduler.Advance(30);
        EXPECT_NE(weightTop(), at78);
        Find<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_EQ(Beats().Interval(), 60000 / 78);
    Scheduler.Advance(30);
    EXPECT_EQ(weightTop(), at78) << "the dial shows the rate Cancel put back";

    Show([&](TForm2_Nastroy& d) {
        Select(d, TForm2_Nastroy::SpeedTab);
        Find<QPushButton>(d, "BitBtn4")->click();
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    Scheduler.Advance(30);
    EXPECT_EQ(Beats().Interval(), 500);
    EXPECT_NE(weightTop(), at78) << "Defaults are drawn too";
}

} // namespace
