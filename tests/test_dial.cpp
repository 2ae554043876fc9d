// SPDX-License-Identifier: GPL-3.0-or-later
// The pendulum dial on the main window, with the settings dialog changing the rate.
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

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

// The weight's place cannot always be read (above the scale it lies behind the base): the dial's
// hint starts with the rate it is set to at the moment it shows, and says how the keys step.
TEST_F(DialAndDialogTest, TheDialsHintNamesTheRateOfTheMoment) {
    StartApp();
    Form().show();
    QWidget* dial = Find<ui::ImageControl>(Form(), "Image2_Metranom");
    const auto hint = [&] {
        QHelpEvent e(QEvent::ToolTip, dial->rect().center(),
                     dial->mapToGlobal(dial->rect().center()));
        QApplication::sendEvent(dial, &e);
        return dial->toolTip();
    };
    const struct {
        int interval;
        const char* starts;
    } cases[] = {
        {500, "Частота сейчас: 120 ударов в минуту."},
        {133, "Частота сейчас: 451 удар в минуту."},
        {120, "Частота сейчас: 500 ударов в минуту."},
        {100, "Частота сейчас: 600 ударов в минуту."}, // acceleration goes past 500
        {1000, "Частота сейчас: 60 ударов в минуту."},
        {60000 / 342, "Частота сейчас: 342 удара в минуту."},
    };
    for (const auto& c : cases) {
        Session().SetInterval(c.interval);
        const QString text = hint();
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.starts))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("выше 245"))) << text.toStdString();
    }
    QToolTip::hideText();
}

// The dial's pictures go straight to its place in the window, clipped to the part of it that
// shows: both follow its panel at the window's right edge through a resize, and Вид → Метроном
// folds it out of sight and brings it back whole.
TEST_F(DialAndDialogTest, TheDialsPlaceAndWhatShowsFollowItsPanel) {
    StartApp();
    Form().show();
    QWidget* dial = Find<ui::ImageControl>(Form(), "Image2_Metranom");
    QWidget* panel = Find<ui::Panel>(Form(), "Panel2_Metranom");
    QWidget* client = Find<QWidget>(Form(), "Client");
    QAction* toggle = Find<QAction>(Form(), "V_Metranom");
    const auto inPanel = [&] {
        EXPECT_EQ(panel->x() + panel->width(), client->width());
        EXPECT_EQ(dial->mapTo(&Form(), QPoint(0, 0)), panel->mapTo(&Form(), QPoint(16, 8)));
    };
    for (const QSize size : {QSize(640, 480), QSize(780, 560), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        Form().SetFormSize(size.width(), size.height());
        inPanel();
        EXPECT_EQ(dial->visibleRegion(), QRegion(dial->rect()));
        toggle->trigger();
        EXPECT_EQ(panel->width(), 16);
        EXPECT_TRUE(dial->visibleRegion().isEmpty()) << "a strip of the dial shows";
        toggle->trigger();
        inPanel();
        EXPECT_EQ(dial->visibleRegion(), QRegion(dial->rect()));
    }
}

} // namespace
