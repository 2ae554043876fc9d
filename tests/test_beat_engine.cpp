// SPDX-License-Identifier: GPL-3.0-or-later
// The beat engine without a window: the rate, line-start and line-end beats, the reading
// figures, the end of the file, and restarts that must neither lose nor repeat a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beat_fixture.h"
#include "beat_text.h"
#include "pace/beat.h"
#include "support/engine_env.h"

namespace {

TEST(BeatRate, IntervalAndRate) {
    const struct {
        int interval, beats, lines;
    } cases[] = {{500, 120, 60}, {120, 500, 250}, {8571, 7, 3}, {1, 60000, 30000}};
    for (const auto& c : cases) {
        EXPECT_EQ(pace::BeatsPerMinute(c.interval), c.beats) << c.interval;
        EXPECT_EQ(pace::BeatsPerMinute(c.interval) / 2, c.lines) << c.interval;
        EXPECT_EQ(pace::IntervalForRate(c.beats), c.interval) << c.beats;
    }
    EXPECT_EQ(pace::IntervalForRate(0), 60000);
    EXPECT_EQ(pace::IntervalForRate(100000), 1); // never below 1 ms
    EXPECT_EQ(pace::BeatsPerMinute(0), 60000);
}

TEST(BeatRate, SpeedAverages) {
    const struct {
        uint32_t average;
        int32_t perLine;
        int interval;
        uint32_t want;
    } cases[] = {
        {260, 10, 500, 277},   // 10 words a line at 60 lines a minute
        {2000, 40, 500, 2020}, // (2400 + 38000) / 20
        {2000, -1, 500, 2000}, // a line with no characters leaves the average
        {2000, 0, 500, 1900},  // an empty line still weighs in
        {260, 10, 0, 15247},   // interval 0 is taken as 1 ms: (300000 + 4940) / 20
        {260, 10, 8571, 248},  // (35 + 4940) / 20
    };
    for (const auto& c : cases)
        EXPECT_EQ(pace::NextSpeedAverage(c.average, c.perLine, c.interval), c.want)
            << c.perLine << " per line at " << c.interval;
}

class BeatTest : public BeatFixture<EngineTest> {
  protected:
    // Opens the bytes as the open command opens a chosen file.
    void StartWith(const QByteArray& bytes, int linesT = 5, int wordsT = 1000) {
        Book = bytes;
        Session().Stop();
        Session().OpenChosenFile(WriteFile("book.txt", bytes));
        ASSERT_EQ(Text().FileSize, bytes.size());
        SetLimits(linesT, wordsT);
    }
    static int HalfTarget() { return pace::BeatEngine::TargetSize / 2; }
    int StartLeft() { return Geometry().LineLeft - HalfTarget(); }
    int EndLeft() { return Geometry().FieldImageWidth - HalfTarget() - Cfg().Pole.PoleRait; }
    int FirstLineTargetTop() {
        return Cfg().Font.Height / 2 + Geometry().FirstLineTop - HalfTarget() +
               Geometry().LinePitch;
    }
};

TEST_F(BeatTest, FiveLineScreenTakesTenBeatsAndTheEleventhComposesTheNext) {
    StartWith(NumberedText(400));
    const int64_t t0 = Scheduler.NowMs();
    Session().N5Click();
    int64_t pozic = 0;
    std::vector<TLineRecord> screen(Text().LineTable.begin(), Text().LineTable.begin() + 5);
    for (int line = 0; line < 5; ++line) {
        if (line > 0) {
            Beat(); // line start
            EXPECT_TRUE(Beats().BeatOdd);
            EXPECT_EQ(View.Target.x(), StartLeft()) << line;
            EXPECT_EQ(View.Target.y(), FirstLineTargetTop() + line * Geometry().LinePitch) << line;
            EXPECT_EQ(Beats().BeatClock, Scheduler.NowMs());
        }
        Beat(); // line end
        EXPECT_FALSE(Beats().BeatOdd);
        EXPECT_EQ(View.Target.x(), EndLeft()) << line;
        EXPECT_EQ(View.Target.y(), FirstLineTargetTop() + line * Geometry().LinePitch) << line;
        pozic += screen[size_t(line)].Chars + screen[size_t(line)].Skipped;
        EXPECT_EQ(Text().FilePozic, pozic) << line;
        EXPECT_EQ(Beats().CurLine, line + 1);
    }
    // One click a beat, each at its place on the grid, the next one queued.
    std::vector<int64_t> grid;
    for (int k = 0; k <= 10; ++k)
        grid.push_back(t0 + k * Interval());
    EXPECT_EQ(Click->Scheduled, grid);
    EXPECT_EQ(Text().FileWWord, int64_t(FileWords(Book, 0, pozic).size()));

    // The eleventh: a new screen, and its first line-start beat within the same tick, sound as
    // one click.
    Beat();
    grid.push_back(t0 + 11 * Interval());
    EXPECT_EQ(Click->Scheduled, grid);
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_TRUE(Beats().BeatOdd);
    EXPECT_EQ(Text().FilePozic, pozic);
    EXPECT_EQ(View.Target.x(), StartLeft());
    EXPECT_EQ(View.Target.y(), FirstLineTargetTop());
    EXPECT_EQ(Text().ComposePozic - Text().FilePozic, [&] {
        int64_t s = 0;
        for (int i = 0; i < 5; ++i)
            s += Text().LineTable[size_t(i)].Chars + Text().LineTable[size_t(i)].Skipped;
        return s;
    }());
    // The beat goes on one interval later, not at once.
    const int plays = Click->Plays;
    Scheduler.Advance(Interval() - 1);
    EXPECT_EQ(Click->Plays, plays);
    Scheduler.Advance(1);
    EXPECT_EQ(Click->Plays, plays + 1);
}

TEST_F(BeatTest, WordsAverageOfTheWorkedExample) {
    // Ten short words on every line: WordsT 11 shows ten words a line, WordCount 11.
    StartWith(NumberedText(300, 30), 5, 11);
    ASSERT_EQ(Interval(), 500);
    Session().N5Click();
    Beat();
    ASSERT_EQ(Text().LineTable[0].WordCount, 11);
    EXPECT_EQ(Text().FileWWord, 10);
    EXPECT_EQ(Beats().SpeedWords, 277u);
    EXPECT_EQ(Beats().SpeedLetters,
              ((uint32_t(Text().LineTable[0].Letters) - 1) * 60 + 19 * 2000) / 20);
    EXPECT_TRUE(View.Status[2].startsWith(QStringLiteral("277"))) << View.Status[2].toStdString();
}

TEST_F(BeatTest, LettersAreShownWhenAsked) {
    StartWith(NumberedText(100), 5, 11);
    Cfg().SpidAccount = decltype(Cfg().SpidAccount)(1);
    Session().N5Click();
    Beat();
    EXPECT_NE(Beats().SpeedWords, 260u); // both averages move whichever is shown
    EXPECT_TRUE(View.Status[2].startsWith(QString::number(Beats().SpeedLetters)))
        << View.Status[2].toStdString();
}

TEST_F(BeatTest, EmptyFileDoesNotStart) {
    StartWith(QByteArray());
    Session().N5Click();
    EXPECT_FALSE(Beats().Running);
    Beat();
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
}

// Reading a whole file with stops and starts in between, in both modes: the lines read, taken
// together, hold every word of the file exactly once and in order, and what each line says it
// shows matches the file's words in the bytes it covers.
class WholeFileTest : public BeatTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholeFileTest, EveryWordOnceInOrderAcrossRestarts) {
    const QByteArray text = NumberedText(523, 5) + "   tail\r\n\r\n  end\r\n";
    StartWith(text, 4);
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(GetParam());
    SetLimits(4);
    std::vector<std::string> read;
    int beats = 0;
    Session().N5Click();
    while (Beats().Running && beats < 5000) {
        const int64_t before = Text().FilePozic;
        const uint8_t line = Beats().CurLine;
        const bool lineEnd = Beats().BeatOdd;
        const TLineRecord r = Text().LineTable[line];
        Beat();
        ++beats;
        if (lineEnd) {
            ASSERT_EQ(Text().FilePozic, before + r.Chars + r.Skipped);
            const auto words = FileWords(text, before, Text().FilePozic);
            ASSERT_EQ(int(words.size()), r.WordCount - 1) << "at byte " << before;
            read.insert(read.end(), words.begin(), words.end());
        }
        // Stop and start again now and then, in the middle of a line or between lines.
        if (Beats().Running && (beats % 7 == 0 || beats % 11 == 0)) {
            Session().N5Click();
            Session().N5Click();
        }
    }
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, Text().FileSize);
    EXPECT_EQ(read, FileWords(text));
    EXPECT_EQ(Text().FileWWord, int64_t(FileWords(text).size()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, WholeFileTest, ::testing::Values(0, 1));

TEST_F(BeatTest, RateChangesTakeEffectAtTheNextBeat) {
    StartWith(NumberedText(400));
    for (int interval : {500, 120, 8571}) {
        Session().SetInterval(interval);
        Session().N5Click();
        const int plays = Click->Plays;
        Scheduler.Advance(interval - 1);
        EXPECT_EQ(Click->Plays, plays) << interval;
        Scheduler.Advance(1);
        EXPECT_EQ(Click->Plays, plays + 1) << interval;
        Scheduler.Advance(interval * 3);
        EXPECT_EQ(Click->Plays, plays + 4) << interval;
        Session().N5Click();
    }
}

TEST_F(BeatTest, ZeroIntervalStillBeats) {
    StartWith(NumberedText(400));
    Session().SetInterval(0);
    Session().N5Click();
    EXPECT_GE(Interval(), 1);
    const int plays = Click->Plays;
    Scheduler.Advance(10);
    EXPECT_GT(Click->Plays, plays);
    EXPECT_GT(Text().FilePozic, 0);
}

TEST_F(BeatTest, SoundOffBeatsSilently) {
    StartWith(NumberedText(100));
    Cfg().Saund = false;
    Session().N5Click();
    Beat();
    EXPECT_EQ(Click->Plays, 0);
    EXPECT_GT(Text().FilePozic, 0);
}

TEST_F(BeatTest, EmptyFieldRunsWithoutComposingForever) {
    StartWith(NumberedText(100));
    Session().N5Click();
    Session().N5Click();
    Geometry().LinesOnScreen = 0;
    Session().N5Click();
    for (int i = 0; i < 6; ++i)
        Beat();
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, 0);
}

// A metronome keeps its grid: a screen that takes 20 ms to compose does not move the beats
// after it, and their clicks stay where the beats are.
TEST_F(BeatTest, BeatsKeepTheirGridWhenAScreenTakesTwentyMsToCompose) {
    StartWith(NumberedText(400));
    const int64_t t0 = Scheduler.NowMs();
    Session().N5Click();
    auto beat = Beats().Timer1_metranom.OnTimer;
    Beats().Timer1_metranom.OnTimer = [&] {
        const bool newScreen = !Beats().BeatOdd && Beats().CurLine >= Geometry().LinesOnScreen;
        if (newScreen) Scheduler.Skip(20); // the composing time, as a large font takes it
        beat();
    };
    for (int k = 1; k <= 12; ++k)
        Beat();
    EXPECT_EQ(Scheduler.DueTime(&Beats().Timer1_metranom), t0 + 13 * Interval());
    ASSERT_GE(Click->Scheduled.size(), 13u);
    for (size_t k = 0; k < 13; ++k)
        EXPECT_EQ(Click->Scheduled[k], t0 + int64_t(k) * Interval()) << k;
}

// The first screen of a start can take long (a cold font, a large size): the run, as the history
// keeps it, begins with the first beat after it, as the click and the target do.
TEST_F(BeatTest, RunBeginsWithTheFirstBeatAfterTheFirstScreen) {
    StartWith(NumberedText(400));
    const int64_t t0 = Scheduler.NowMs();
    bool first = true;
    View.OnShowPage = [&] {
        if (first) Scheduler.Skip(20); // the first screen's composing time
        first = false;
    };
    Session().N5Click();
    View.OnShowPage = nullptr;
    ASSERT_TRUE(EngineProbe::Runs(Session()).Running());
    ASSERT_FALSE(Click->Scheduled.empty());
    EXPECT_EQ(Click->Scheduled[0], t0 + 20);
    EXPECT_EQ(EngineProbe::Runs(Session()).StartClockMs(), Click->Scheduled[0]);
}

// The dial's weight taken while reading holds the beat: the click queued for the beat that does
// not come never sounds, and the clicks come back on the grid the release starts, the first a
// beat after it, as after a start. Taken early and late in a beat, with another button pressed
// and let go on the way.
TEST_F(BeatTest, AHeldDialSoundsNoClickAndTheReleaseQueuesTheNext) {
    StartWith(NumberedText(400));
    Session().SetInterval(1000); // 60 beats a minute
    for (const int into : {100, 900}) {
        SCOPED_TRACE(into);
        Session().N5Click();
        const int64_t t0 = Scheduler.NowMs();
        Scheduler.Advance(Interval() + into);
        Session().DialMouseDown(Qt::LeftButton, 56, 200);
        Scheduler.Advance(1000);
        Session().DialMouseDown(Qt::RightButton, 56, 200);
        Session().DialMouseUp(Qt::RightButton, 56, 200);
        Scheduler.Advance(2000);
        const int64_t released = Scheduler.NowMs();
        Session().DialMouseUp(Qt::LeftButton, 56, 200);
        Scheduler.Advance(2 * Interval());
        std::vector<int64_t> heard;
        for (int64_t t : Click->HeardMs())
            if (t >= t0 && t <= Scheduler.NowMs()) heard.push_back(t);
        EXPECT_EQ(heard, (std::vector<int64_t>{t0, t0 + 1000, released + 1000, released + 2000}));
        Session().N5Click();
        Scheduler.Advance(500); // the next start's clicks apart from this one's last
    }
}

} // namespace
