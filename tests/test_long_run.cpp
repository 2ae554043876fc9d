// SPDX-License-Identifier: GPL-3.0-or-later
// Thirty days of program time on the manual clock. The clock starts just short of 2^31 ms, so the
// run passes the points where a 32-bit millisecond count turns negative (2^31) and wraps (2^32),
// and the run itself lasts longer than 2^31 ms: the times shown, the total saved and the beat
// must all come through unharmed.
#include <QString>

#include <string>

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "support/engine_env.h"

namespace {

constexpr int64_t Second = 1000;
constexpr int64_t Day = 24 * 3600 * Second;

class LongRunTest : public EngineTest {
  protected:
    std::string PanelText(int panel) { return View.Status[panel].toStdString(); }

    // From a line-start beat, reads the given number of lines: every beat comes 500 ms after the
    // one before, the line's end and the next line's start alternate, and every line moves the
    // place on.
    void ReadLines(int lines) {
        for (int i = 0; i < lines; ++i) {
            const int64_t before = Text().FilePozic;
            Scheduler.Advance(500);
            ASSERT_FALSE(Beats().BeatOdd) << "line " << i << ": no line-end beat";
            ASSERT_GT(Text().FilePozic, before) << "line " << i;
            ASSERT_EQ(Scheduler.DueTime(&Beats().Timer1_metranom) - Scheduler.NowMs(), 500);
            Scheduler.Advance(500);
            ASSERT_TRUE(Beats().BeatOdd) << "line " << i << ": no line-start beat";
            ASSERT_EQ(Scheduler.DueTime(&Beats().Timer1_metranom) - Scheduler.NowMs(), 500);
        }
    }

    // From a line-start beat, one line more: the pendulum is at one end a quarter of the
    // two-beat period later and at the other end three quarters later.
    void ExpectSwingInStep() {
        Scheduler.Advance(250);
        EXPECT_EQ(Dial().DialFrame, 50);
        Scheduler.Advance(500);
        EXPECT_EQ(Dial().DialFrame, -49);
        Scheduler.Advance(250);
    }
};

TEST_F(LongRunTest, ThirtyDaysKeepTheTimesAndTheBeat) {
    StopSession(); // the session of this run starts on the clock set below
    Scheduler.Skip((int64_t(1) << 31) - 60 * Second);
    WriteSettings("[Interfeis]\nTimePrevedSeans=100\nFormStartInfo=0\n");
    QByteArray text;
    for (int i = 0; i < 800; ++i)
        text +=
            QStringLiteral("Строка %1 о том, как паромщик смотрел на воду.\r\n").arg(i).toUtf8();
    const QString book = WriteFile("book.txt", text);
    StartSession();
    const int64_t start = EngineProbe::StartClock(Session());
    ASSERT_EQ(start, Scheduler.NowMs());
    Session().OpenChosenFile(book);
    ASSERT_TRUE(Text().FileIsOpen);

    // Two minutes of reading across 2^31 ms of the clock.
    Session().N5Click();
    ASSERT_TRUE(Beats().Running);
    ReadLines(119);
    ExpectSwingInStep();
    EXPECT_EQ(Scheduler.NowMs() - start, 120 * Second);
    EXPECT_EQ(PanelText(3), "0:02:00");
    EXPECT_EQ(PanelText(4), "000:03:40");
    Session().N5Click();
    ASSERT_FALSE(Beats().Running);

    // Days of the program standing open, the clock ticking once a second.
    Scheduler.Advance(start + 25 * Day - Scheduler.NowMs());
    EXPECT_EQ(PanelText(3), "600:00:00");
    EXPECT_EQ(PanelText(4), "600:01:40");
    Scheduler.Advance(start + 30 * Day - Scheduler.NowMs());
    EXPECT_EQ(PanelText(3), "720:00:00");
    EXPECT_EQ(PanelText(4), "720:01:40");

    // The beat after thirty days: the same rate, the same swing.
    const int64_t place = Text().FilePozic;
    Session().N5Click();
    ASSERT_TRUE(Beats().Running);
    ReadLines(9);
    ExpectSwingInStep();
    EXPECT_GT(Text().FilePozic, place);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
    EXPECT_GT(Beats().SpeedWords, 0u);
    EXPECT_LT(Beats().SpeedWords, 2000u);
    EXPECT_EQ(PanelText(3), "720:00:10");
    StopSession();

    TIniFile ini(Path("Ritmolek.ini"));
    EXPECT_EQ(ini.ReadInteger("Interfeis", "TimePrevedSeans", -1), 100 + 30 * 24 * 3600 + 10);
    EXPECT_EQ(ini.ReadInteger("Regim", "Spid", -1), 500);
}

} // namespace
