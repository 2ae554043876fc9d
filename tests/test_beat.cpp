// The beat engine: start and stop, line-start and line-end beats in both display modes, the
// reading figures, the end of the file, and restarts that must neither lose nor repeat a word.
#include <QAction>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "pace/beat.h"
#include "platform/ui_text.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

// The file's own words: only space and CR end a word; LF is dropped.
std::vector<std::string> FileWords(const QByteArray& bytes, int64_t from = 0, int64_t to = -1) {
    if (to < 0 || to > bytes.size()) to = bytes.size();
    std::vector<std::string> words;
    std::string w;
    for (int64_t i = from; i < to; ++i) {
        const char b = bytes[qsizetype(i)];
        if (b == '\n') continue;
        if (b == ' ' || b == '\r') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += b;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// Numbered words in lines of the given length, CR LF between lines, a final CR LF.
QByteArray NumberedText(int words, int perLine = 7) {
    QByteArray b;
    for (int i = 0; i < words; ++i) {
        b += "w" + QByteArray::number(i);
        b += (i + 1) % perLine == 0 || i + 1 == words ? "\r\n" : " ";
    }
    return b;
}

} // namespace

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

class BeatTest : public AppTest {
  protected:
    void StartWith(const QByteArray& bytes, int linesT = 5, int wordsT = 1000) {
        StartApp();
        Book = bytes;
        Dialogs.FileAnswers.push_back(WriteFile("book.txt", bytes));
        Form().N2Click();
        ASSERT_EQ(Text().FileSize, bytes.size());
        SetLimits(linesT, wordsT);
    }
    void SetLimits(int linesT, int wordsT = 1000) {
        TForm1& f = Form();
        Cfg().LinesT = linesT;
        Cfg().WordsT = wordsT;
        Session().ComputeGeometry();
    }
    int Interval() { return Beats().Timer1_metranom.Interval(); }
    void Beat() { Scheduler.Advance(Interval()); }
    int HalfTarget() { return Form().Image1->width() / 2; }
    int StartLeft() { return Text().LineLeft - HalfTarget(); }
    int EndLeft() { return Text().FieldImageWidth - HalfTarget() - Cfg().Pole.PoleRait; }
    int FirstLineTargetTop() {
        TForm1& f = Form();
        return Cfg().Font.Height / 2 + Text().FirstLineTop - f.Image1->height() / 2 +
               Text().LinePitch;
    }
    QByteArray Book;
};

TEST_F(BeatTest, StartRunsTheFirstLineStartBeatAtOnce) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    ASSERT_EQ(Text().LinesOnScreen, 5);
    const int64_t t0 = Scheduler.NowMs();
    f.N5Click();
    EXPECT_TRUE(Beats().Running);
    // This beat's click at once, the next one queued a beat ahead, so it sounds when the target
    // jumps.
    EXPECT_EQ(Click->Scheduled, (std::vector<int64_t>{t0, t0 + Interval()}));
    EXPECT_TRUE(Click->Active);
    // The output is readied after the first click is asked for: readying writes a block at
    // once, which a click asked after it would follow.
    ASSERT_FALSE(Click->ScheduledWhenReadied.empty());
    EXPECT_GE(Click->ScheduledWhenReadied.back(), 1u);
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_TRUE(Beats().BeatOdd);
    EXPECT_TRUE(Beats().Timer1_metranom.Enabled());
    EXPECT_TRUE(Session().Dial.Timer4_Metranom_Ris.Enabled());
    EXPECT_EQ(f.N5->text(), Session().UiText.MenuStop);
    EXPECT_TRUE(f.Image1->isVisibleTo(f.Client));
    EXPECT_EQ(f.Image1->x(), StartLeft());
    EXPECT_EQ(f.Image1->y(), FirstLineTargetTop());
    EXPECT_EQ(Beats().BeatClock, Scheduler.NowMs());
    EXPECT_EQ(f.SpeedButton2_Start->Glyph(), f.ImageList4_Button[0].Image());
}

TEST_F(BeatTest, FiveLineScreenTakesTenBeatsAndTheEleventhComposesTheNext) {
    StartWith(NumberedText(400));
    TForm1& f = Form();
    const int64_t t0 = Scheduler.NowMs();
    f.N5Click();
    int64_t pozic = 0;
    std::vector<TLineRecord> screen(Text().LineTable.begin(), Text().LineTable.begin() + 5);
    for (int line = 0; line < 5; ++line) {
        if (line > 0) {
            Beat(); // line start
            EXPECT_TRUE(Beats().BeatOdd);
            EXPECT_EQ(f.Image1->x(), StartLeft()) << line;
            EXPECT_EQ(f.Image1->y(), FirstLineTargetTop() + line * Text().LinePitch) << line;
            EXPECT_EQ(Beats().BeatClock, Scheduler.NowMs());
        }
        Beat(); // line end
        EXPECT_FALSE(Beats().BeatOdd);
        EXPECT_EQ(f.Image1->x(), EndLeft()) << line;
        EXPECT_EQ(f.Image1->y(), FirstLineTargetTop() + line * Text().LinePitch) << line;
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
    EXPECT_EQ(f.Image1->x(), StartLeft());
    EXPECT_EQ(f.Image1->y(), FirstLineTargetTop());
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
    TForm1& f = Form();
    ASSERT_EQ(Interval(), 500);
    f.N5Click();
    Beat();
    ASSERT_EQ(Text().LineTable[0].WordCount, 11);
    EXPECT_EQ(Text().FileWWord, 10);
    EXPECT_EQ(Beats().SpeedWords, 277u);
    EXPECT_EQ(Beats().SpeedLetters,
              ((uint32_t(Text().LineTable[0].Letters) - 1) * 60 + 19 * 2000) / 20);
    EXPECT_TRUE(f.StatusBar1->PanelText(2).startsWith(QStringLiteral("277")))
        << f.StatusBar1->PanelText(2).toStdString();
}

TEST_F(BeatTest, LettersAreShownWhenAsked) {
    StartWith(NumberedText(100), 5, 11);
    TForm1& f = Form();
    Cfg().SpidAccount = decltype(Cfg().SpidAccount)(1);
    f.N5Click();
    Beat();
    EXPECT_NE(Beats().SpeedWords, 260u); // both averages move whichever is shown
    EXPECT_TRUE(f.StatusBar1->PanelText(2).startsWith(QString::number(Beats().SpeedLetters)))
        << f.StatusBar1->PanelText(2).toStdString();
}

TEST_F(BeatTest, RunStopsItselfAtTheEndOfTheFile) {
    StartWith(NumberedText(40), 3);
    TForm1& f = Form();
    f.N5Click();
    int beats = 0;
    while (Beats().Running && beats < 1000) {
        Beat();
        ++beats;
    }
    ASSERT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, Text().FileSize);
    EXPECT_EQ(Text().FileWWord, 40);
    EXPECT_TRUE(f.StatusBar1->PanelText(1).contains(QString::number(Text().FileSize)))
        << f.StatusBar1->PanelText(1).toStdString();
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Session().Dial.Timer4_Metranom_Ris.Enabled());
    EXPECT_FALSE(f.Image1->isVisibleTo(f.Client));
    EXPECT_EQ(f.N5->text(), Session().UiText.MenuStart);
    EXPECT_EQ(f.SpeedButton2_Start->Glyph(), f.ImageList4_Button[1].Image());
    const int plays = Click->Plays;
    Scheduler.Advance(10 * Interval());
    EXPECT_EQ(Click->Plays, plays); // nothing beats after the stop
}

TEST_F(BeatTest, EmptyFileDoesNotStart) {
    StartWith(QByteArray());
    TForm1& f = Form();
    f.N5Click();
    EXPECT_FALSE(Beats().Running);
    Beat();
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
}

TEST_F(BeatTest, StopPutsTheReaderBackOnTheFirstUnreadByte) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    f.N5Click();
    Beat();
    Beat();
    Beat(); // two lines read, the third begun
    f.N5Click();
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Session().Dial.Timer4_Metranom_Ris.Enabled());
    EXPECT_FALSE(f.Image1->isVisibleTo(f.Client));
    EXPECT_TRUE(f.Image3_Pole->isVisibleTo(f.Client));
    EXPECT_EQ(f.N5->text(), Session().UiText.MenuStart);
    EXPECT_EQ(f.SpeedButton2_Start->Glyph(), f.ImageList4_Button[1].Image());
    ASSERT_GT(Text().FilePozic, 0);
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t(Book[qsizetype(Text().FilePozic)]));
}

// Reading a whole file with stops and starts in between, in both modes: the lines read, taken
// together, hold every word of the file exactly once and in order, and what each line says it
// shows matches the file's words in the bytes it covers.
class WholeFileTest : public BeatTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholeFileTest, EveryWordOnceInOrderAcrossRestarts) {
    const QByteArray text = NumberedText(523, 5) + "   tail\r\n\r\n  end\r\n";
    StartWith(text, 4);
    TForm1& f = Form();
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(GetParam());
    SetLimits(4);
    std::vector<std::string> read;
    int beats = 0;
    f.N5Click();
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
            f.N5Click();
            f.N5Click();
        }
    }
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, Text().FileSize);
    EXPECT_EQ(read, FileWords(text));
    EXPECT_EQ(Text().FileWWord, int64_t(FileWords(text).size()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, WholeFileTest, ::testing::Values(0, 1));

TEST_F(BeatTest, ScrollingAppendsOneLineBelowTheLastAtEveryLineStart) {
    StartWith(NumberedText(400), 3);
    TForm1& f = Form();
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(1);
    SetLimits(3);
    f.N5Click();
    EXPECT_FALSE(f.Image3_Pole->isVisibleTo(f.Client));
    EXPECT_TRUE(f.ScrollSurface->isVisibleTo(f.Client));
    EXPECT_EQ(f.ScrollSurface->size(), QSize(Text().FieldImageWidth, Text().FieldImageHeight));
    EXPECT_FALSE(f.Image1->isVisibleTo(f.Client));
    EXPECT_EQ(Text().ScrollNextLine, Text().LinesOnScreen + 1);

    const int pitch = Text().LinePitch;
    const int insertY = Text().ScrollInsertY;
    for (int line = 0; line < 8; ++line) {
        Beat(); // line end: the strip stays, the target goes to the right end of the row
        EXPECT_EQ(f.Image1->x(), EndLeft());
        EXPECT_EQ(f.Image1->y(), Text().ScrollTargetTop + Text().LineHeight / 2 - HalfTarget());
        const QImage before = Text().PageBitmap.Image().copy();
        const uint8_t next = Text().ScrollNextLine;
        const int64_t composeBefore = Text().ComposePozic;
        Beats().ScrollOffset = 7; // as the smooth scroll leaves it
        Beat();                   // line start
        EXPECT_EQ(Beats().ScrollOffset, 0);
        EXPECT_EQ(Text().ScrollNextLine, uint8_t(next + 1));
        EXPECT_EQ(Text().ComposePozic,
                  composeBefore + Text().LineTable[next].Chars + Text().LineTable[next].Skipped);
        EXPECT_EQ(f.Image1->x(), StartLeft());
        EXPECT_EQ(f.Image1->y(), Text().ScrollTargetTop + Text().LineHeight / 2 - HalfTarget());
        const QImage& after = Text().PageBitmap.Image();
        // Everything moved up by one pitch, nothing lost or drawn over ...
        EXPECT_EQ(after.copy(0, 0, after.width(), insertY),
                  before.copy(0, pitch, before.width(), insertY))
            << "line " << line;
        // ... and the new line sits right below the last one.
        const int w = std::min(after.width(), Text().LineBitmap.Width());
        EXPECT_EQ(after.copy(0, insertY, w, pitch), Text().LineBitmap.Image().copy(0, 0, w, pitch))
            << "line " << line;
        EXPECT_EQ(f.Image3_Pole->y(), 0);
    }
    // The overlay is the page with the target merged at its place.
    EXPECT_EQ(Text().OverlayBitmap.Width(), Text().PageBitmap.Width());
    EXPECT_EQ(Text().OverlayBitmap.Height(), Text().PageBitmap.Height());
    const QRect target(f.Image1->x(), f.Image1->y(), f.Image1->width(), f.Image1->height());
    int changed = 0;
    for (int y = 0; y < Text().PageBitmap.Height(); ++y)
        for (int x = 0; x < Text().PageBitmap.Width(); ++x)
            if (Text().OverlayBitmap.Pixel(x, y) != Text().PageBitmap.Pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(target.contains(x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 0);

    f.N5Click();
    EXPECT_TRUE(f.Image3_Pole->isVisibleTo(f.Client));
    EXPECT_FALSE(f.ScrollSurface->isVisibleTo(f.Client));
}

TEST_F(BeatTest, RateChangesTakeEffectAtTheNextBeat) {
    StartWith(NumberedText(400));
    TForm1& f = Form();
    for (int interval : {500, 120, 8571}) {
        Beats().Timer1_metranom.SetInterval(interval);
        f.N5Click();
        const int plays = Click->Plays;
        Scheduler.Advance(interval - 1);
        EXPECT_EQ(Click->Plays, plays) << interval;
        Scheduler.Advance(1);
        EXPECT_EQ(Click->Plays, plays + 1) << interval;
        Scheduler.Advance(interval * 3);
        EXPECT_EQ(Click->Plays, plays + 4) << interval;
        f.N5Click();
    }
}

TEST_F(BeatTest, ZeroIntervalStillBeats) {
    StartWith(NumberedText(400));
    TForm1& f = Form();
    Beats().Timer1_metranom.SetInterval(0);
    f.N5Click();
    EXPECT_GE(Interval(), 1);
    const int plays = Click->Plays;
    Scheduler.Advance(10);
    EXPECT_GT(Click->Plays, plays);
    EXPECT_GT(Text().FilePozic, 0);
}

TEST_F(BeatTest, SoundOffBeatsSilently) {
    StartWith(NumberedText(100));
    TForm1& f = Form();
    Cfg().Saund = false;
    f.N5Click();
    Beat();
    EXPECT_EQ(Click->Plays, 0);
    EXPECT_GT(Text().FilePozic, 0);
}

TEST_F(BeatTest, EmptyFieldRunsWithoutComposingForever) {
    StartWith(NumberedText(100));
    TForm1& f = Form();
    f.N5Click();
    f.N5Click();
    Text().LinesOnScreen = 0;
    f.N5Click();
    for (int i = 0; i < 6; ++i)
        Beat();
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, 0);
}

TEST_F(BeatTest, OpeningAnotherFileWhileRunningStopsFully) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(1);
    SetLimits(5);
    f.N5Click();
    Beat();
    Dialogs.FileAnswers.push_back(WriteFile("other.txt", NumberedText(30)));
    f.N2Click();
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Session().Dial.Timer4_Metranom_Ris.Enabled());
    EXPECT_TRUE(f.Image3_Pole->isVisibleTo(f.Client));
    EXPECT_FALSE(f.ScrollSurface->isVisibleTo(f.Client));
    EXPECT_EQ(Text().FilePozic, 0);
    f.N5Click();
    while (Beats().Running)
        Beat();
    EXPECT_EQ(Text().FileWWord, 30);
}

TEST_F(BeatTest, ClosingTheWindowWhileRunningStopsAndSaves) {
    StartWith(NumberedText(200));
    Form().N5Click();
    Beat();
    Beat();
    const int64_t pozic = Text().FilePozic;
    const int fd = Text().RiedFile.Handle;
    StopApp();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the file is closed
    EXPECT_TRUE(
        ReadSettings().contains(QStringLiteral("PreviousFilePozic=") + QString::number(pozic)))
        << ReadSettings().toStdString();
    Scheduler.Advance(5000); // no timer of the closed window fires
}

// A metronome keeps its grid: a screen that takes 20 ms to compose does not move the beats
// after it, and their clicks stay where the beats are.
TEST_F(BeatTest, BeatsKeepTheirGridWhenAScreenTakesTwentyMsToCompose) {
    StartWith(NumberedText(400));
    const int64_t t0 = Scheduler.NowMs();
    Form().N5Click();
    auto beat = Beats().Timer1_metranom.OnTimer;
    Beats().Timer1_metranom.OnTimer = [&] {
        const bool newScreen = !Beats().BeatOdd && Beats().CurLine >= Text().LinesOnScreen;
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
