// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar of the main window: the clocks from the start on, every panel holding its text.
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <set>

#include "support/test_env.h"
#include "ui/form1.h"

namespace {

class StatusTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    QString Panel(int i) { return Find<ui::StatusBar>(Form(), "StatusBar1")->PanelText(i); }
};

TEST_F(StatusTest, ClockShowsThisRunAndTheTotal) {
    EXPECT_EQ(Panel(3), QStringLiteral("0:00:00"));
    EXPECT_EQ(Panel(4), QStringLiteral("000:00:00"));
    Cfg().TimePrevedSeans = 3600000 - 3725;
    Scheduler.Advance(1000); // the timer's first tick
    EXPECT_EQ(Panel(3), QStringLiteral("0:00:01"));
    EXPECT_EQ(Panel(4), QStringLiteral("998:57:56"));

    Scheduler.Skip(3724 * 1000);
    EngineProbe::StatusClockTick(Session());
    EXPECT_EQ(Panel(3), QStringLiteral("1:02:05"));
    EXPECT_EQ(Panel(4), QStringLiteral("1000:00:00"));
}

// Every panel is wide enough for its text in the bar's own font, at a slow and at the fastest
// rate, and the panels stay inside the bar side by side.
TEST_F(StatusTest, NoPanelCutsItsText) {
    QByteArray prose;
    for (int i = 0; i < 4000; ++i)
        prose += (i % 9 == 8) ? "чтение\r\n" : "чтение ";
    ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose)));
    ui::StatusBar* bar = Find<ui::StatusBar>(Form(), "StatusBar1");
    auto checkPanels = [&] {
        int right = 0;
        for (int i = 0; i < bar->PanelCount(); ++i) {
            SCOPED_TRACE(i);
            const QRect r = bar->PanelRect(i);
            // Only the last panel may give way, and then it is not shown at all.
            if (r.width() > 0 || i + 1 < bar->PanelCount()) {
                EXPECT_GE(r.width(), bar->NeededWidth(Panel(i))) << Panel(i).toStdString();
            }
            EXPECT_EQ(r.x(), right);
            right = r.right() + 1;
        }
        EXPECT_LE(right, bar->width());
    };
    for (int beatsPerMinute : {120, 500}) {
        SCOPED_TRACE(beatsPerMinute);
        for (auto unit : {settings::SpeedUnit::Words, settings::SpeedUnit::Letters}) {
            Cfg().SpidAccount = unit;
            Session().SetInterval(60000 / beatsPerMinute);
            Session().N5Click();
            Scheduler.Advance(18000);
            Session().N5Click();
            ASSERT_FALSE(Panel(2).isEmpty());
            EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("0:0"))) << Panel(3).toStdString();
            checkPanels();
        }
    }
    // The longest clock texts a long run reaches.
    Cfg().TimePrevedSeans = 3600000;
    Scheduler.Skip(36000 * 1000);
    EngineProbe::StatusClockTick(Session());
    EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("10:0"))) << Panel(3).toStdString();
    checkPanels();
}

// The last panel's share and time left are the book's hint too, up to the end of the text.
TEST_F(StatusTest, TheBookHintSaysWhatTheLastPanelSays) {
    QByteArray prose;
    for (int i = 0; i < 300; ++i)
        prose += (i % 9 == 8) ? "чтение\r\n" : "чтение ";
    ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose)));
    Session().Start();
    Scheduler.Advance(20000);
    ASSERT_TRUE(Panel(5).contains(QStringLiteral(" % · ещё "))) << Panel(5).toStdString();
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "BukPozic")->toolTip(), Panel(5));
    for (int i = 0; i < 100000 && Beats().Running; ++i)
        Scheduler.Advance(Beats().Timer1_metranom.Interval());
    ASSERT_FALSE(Beats().Running);
    EXPECT_EQ(Panel(5), QStringLiteral("Текст прочитан до конца"));
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "BukPozic")->toolTip(), Panel(5));
}

// At the fastest rate, half way through a big file, the designed window's bar holds every panel:
// the panels whose full texts do not fit show the same figures in fewer words, the one that saves
// most first, and a window wide enough shows them whole. Each panel says what its figures are.
TEST_F(StatusTest, TheDesignedWindowShowsEveryPanelAtTheFastestRate) {
    QByteArray prose;
    for (int i = 0; i < 150000; ++i)
        prose += (i % 9 == 8) ? "мир\r\n" : "мир ";
    ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose)));
    TBukPozic& book = EngineProbe::BukPozic(Session());
    book.SetPozic(prose.size() / 2);
    book.Seeked = true;
    Session().BukPozicClick();
    Session().SetInterval(120);
    Session().N5Click();
    Scheduler.Advance(60000);
    Session().N5Click();
    ASSERT_GE(Panel(2).size(), 12) << "four digits: " << Panel(2).toStdString();
    ui::StatusBar* bar = Find<ui::StatusBar>(Form(), "StatusBar1");
    for (const int width : {640, 900}) {
        SCOPED_TRACE(width);
        Form().SetFormSize(width, 480);
        ASSERT_EQ(bar->width(), width - TForm1::FrameWidth);
        int right = 0, brief = 0;
        for (int i = 0; i < bar->PanelCount(); ++i) {
            SCOPED_TRACE(i);
            const QString shown = bar->ShownText(i);
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_GE(bar->PanelRect(i).width(), bar->NeededWidth(shown)) << shown.toStdString();
            right = bar->PanelRect(i).right() + 1;
            brief += shown != Panel(i);
        }
        EXPECT_LE(right, bar->width());
        if (width == 900) {
            EXPECT_EQ(brief, 0) << "room for every full text";
        } else {
            EXPECT_GT(brief, 0);
        }
    }

    Form().show();
    std::set<QString> tips;
    for (int i = 0; i < bar->PanelCount(); ++i) {
        SCOPED_TRACE(i);
        const QPoint at = bar->PanelRect(i).center();
        QHelpEvent e(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &e);
        EXPECT_EQ(QToolTip::text(), bar->PanelToolTip(i));
        tips.insert(bar->PanelToolTip(i));
    }
    EXPECT_EQ(tips.size(), size_t(bar->PanelCount())) << "a hint of its own for each panel";
    EXPECT_FALSE(tips.count(QString()));
    QToolTip::hideText();
}

} // namespace
