// SPDX-License-Identifier: GPL-3.0-or-later
// The reading session's operations: after each one the place, the reader, the screen and the
// book agree, whatever came before it.
#include <QFile>
#include <QImage>

#include <functional>

#include "history/history_reader.h"
#include "settings/ini_file.h"
#include "text_fixture.h"

namespace {

// Prose of about the given size, in words of varied length with a line end now and then.
QByteArray Prose(int size) {
    static const char* const words[] = {
        "утром", "над",     "рекой", "стоял", "густой", "туман", "и",          "старый", "паромщик",
        "долго", "смотрел", "на",    "воду",  "прежде", "чем",   "оттолкнуть", "лодку"};
    QByteArray out;
    for (int i = 0; out.size() < size; ++i) {
        out += words[(i * 7) % 17];
        out += i % 11 == 10 ? "\n" : " ";
    }
    return out;
}

class ReadingOpsTest : public TextTest {
  protected:
    bool Blank(const QImage& page) {
        if (page.isNull()) return false;
        const QRgb first = page.pixel(0, 0);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) != first) return false;
        return true;
    }

    // Runs the display until it stops by itself.
    void ReadToTheEnd() {
        Session().Start();
        for (int i = 0; i < 100000 && Beats().Running; ++i)
            Scheduler.Advance(Beats().Timer1_metranom.Interval());
        ASSERT_FALSE(Beats().Running);
    }
};

TEST_F(ReadingOpsTest, StartAfterAMoveWhileStoppedShowsTheScreenOfTheSavedPlace) {
    const QByteArray text = Prose(6000);
    const QString path = WriteFile("book.txt", text);
    struct Case {
        const char* name;
        std::function<void()> move;
    } cases[] = {
        {"Page Down", [&] { Session().StepScreen(+1); }},
        {"Page Down twice and Page Up",
         [&] {
             Session().StepScreen(+1);
             Session().StepScreen(+1);
             Session().StepScreen(-1);
         }},
        {"a press on the book",
         [&] {
             Book().SetPozic(627);
             Book().Seeked = true;
             Session().BukPozicClick();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopSession();
        QFile::remove(Path("Ritmolek.ini"));
        StartSession();
        ASSERT_TRUE(Session().OpenChosenFile(path));
        ASSERT_EQ(Text().FilePozic, 0);
        c.move();
        ASSERT_FALSE(Beats().Running);
        const int64_t place = Text().FilePozic;
        ASSERT_GT(place, 0);
        const QImage stopped = View.Page;
        EXPECT_EQ(Book().Pozic, place);

        const QImage started = StartAndLook();
        EXPECT_EQ(started, stopped) << "the start shows the screen the move showed";
        EXPECT_EQ(Text().FilePozic, place);

        // A fresh start at the saved place shows the same screen.
        StopSession();
        StartSession();
        ASSERT_EQ(Text().FilePozic, place);
        const QImage resumed = View.Page; // the reopened file shows where it resumes
        EXPECT_EQ(StartAndLook(), started);
        EXPECT_EQ(resumed, started);
    }
}

TEST_F(ReadingOpsTest, PageDownShowsTheFirstWordNotShownAndPageUpGoesBack) {
    const QByteArray text = Prose(8000);
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", text)));
    const QImage first = StartAndLook();
    const int64_t firstEnd = Text().ComposePozic;
    ASSERT_EQ(Text().FilePozic, 0);

    std::vector<int64_t> starts = {0};
    std::vector<QImage> pages = {first};
    int64_t shownEnd = firstEnd;
    for (int i = 1; i <= 3; ++i) {
        Session().StepScreen(+1);
        const int64_t at = Text().FilePozic;
        // The new screen begins where the one before it ended: nothing shown twice or skipped.
        EXPECT_EQ(at, shownEnd);
        EXPECT_TRUE(text.at(at - 1) == ' ' || text.at(at - 1) == '\n') << "a word's start";
        starts.push_back(at);
        pages.push_back(View.Page);
        EXPECT_NE(View.Page, pages[size_t(i) - 1]);
        const int64_t end = Text().ComposePozic;
        if (i < 3) {
            Session().StepScreen(+1);
            EXPECT_EQ(Text().FilePozic, end);
            Session().StepScreen(-1);
            EXPECT_EQ(Text().FilePozic, at) << "Page Down then Page Up returns to the screen";
            EXPECT_EQ(View.Page, pages.back());
        }
        shownEnd = end;
    }
    for (int i = 2; i >= 0; --i) {
        Session().StepScreen(-1);
        EXPECT_EQ(Text().FilePozic, starts[size_t(i)]);
        EXPECT_EQ(View.Page, pages[size_t(i)]);
    }
    Session().StepScreen(-1); // nothing before the first screen
    EXPECT_EQ(Text().FilePozic, 0);

    // While reading, Page Down goes on from the screen being read.
    Session().Start();
    const int64_t readEnd = Text().ComposePozic;
    Session().StepScreen(+1);
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, readEnd);
    Session().Stop();
}

// The field shows nothing of the file left, and shows where the opened one resumes: the screen
// a start shows.
TEST_F(ReadingOpsTest, OpeningAFileInAnyWayShowsItsOwnScreen) {
    const QString a = WriteFile("a.txt", Prose(3000));
    const QString b = WriteFile("b.txt", "другой файл " + Prose(2000));
    const std::function<bool()> opens[] = {
        [&] { return Session().OpenChosenFile(b); },
        [&] { return Session().OpenFileFromOutside(b); },
        [&] { return Session().OpenRecent(b); },
    };
    for (const auto& open : opens) {
        ASSERT_TRUE(Session().OpenChosenFile(a));
        Session().Start();
        ASSERT_FALSE(Blank(View.Page));
        const QImage left = View.Page;
        ASSERT_TRUE(open());
        EXPECT_FALSE(Beats().Running);
        const QImage opened = View.Page;
        EXPECT_FALSE(Blank(opened));
        EXPECT_NE(opened, left) << "the field shows nothing of the file before";
        EXPECT_EQ(StartAndLook(), opened);
    }
    // An empty file shows an empty field.
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("empty.txt", "")));
    EXPECT_TRUE(Blank(View.Page));
}

TEST_F(ReadingOpsTest, StartAtTheEndOfTheFileOnlySaysSo) {
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("short.txt", "alpha beta gamma")));
    ReadToTheEnd();
    ASSERT_EQ(Text().FilePozic, Text().FileSize);
    const int64_t words = Text().FileWWord;
    const int rate = Beats().SpeedWords;
    EXPECT_EQ(words, 3);
    for (int press = 0; press < 3; ++press) {
        Session().N5Click();
        EXPECT_FALSE(Beats().Running);
        Scheduler.Advance(2 * Beats().Timer1_metranom.Interval());
        EXPECT_EQ(Text().FileWWord, words) << "press " << press;
        EXPECT_EQ(Beats().SpeedWords, rate);
        EXPECT_TRUE(View.Status[1].contains(QStringLiteral("конец"), Qt::CaseInsensitive))
            << View.Status[1].toStdString();
    }
}

TEST_F(ReadingOpsTest, EmptyFileShowsNoWordsAndNoRate) {
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("a.txt", Prose(500))));
    ReadToTheEnd();
    ASSERT_FALSE(View.Status[2].isEmpty()); // the rate of the file read before
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("empty.txt", "")));
    Session().N5Click();
    Scheduler.Advance(2 * Beats().Timer1_metranom.Interval());
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FileWWord, 0);
    EXPECT_TRUE(View.Status[1].contains(QStringLiteral("(0слов"))) << View.Status[1].toStdString();
    EXPECT_TRUE(View.Status[2].isEmpty()) << View.Status[2].toStdString();
}

// A file the recent list knows resumes at its place, however it is opened.
TEST_F(ReadingOpsTest, OpeningAFileTheRecentListKnowsResumesItsPlace) {
    const QString current = WriteFile("current.txt", Prose(5000));
    const QString book = WriteFile("book.txt", Prose(20000));
    const QString other = WriteFile("other.txt", Prose(1000));
    const std::function<bool()> opens[] = {
        [&] { return Session().OpenFileFromOutside(book); },
        [&] { return Session().OpenChosenFile(book); },
        [&] { return Session().OpenRecent(book); },
    };
    int way = 0;
    for (const auto& open : opens) {
        SCOPED_TRACE(way++);
        StopSession();
        WriteSettings(QStringLiteral("[Files]\nPreviousFile=%1\nPreviousFilePozic=300\n"
                                     "PreviousFileWWord=40\nPreviousFile1=%2\n"
                                     "PreviousFilePozic1=13619\nPreviousFileWWord1=2000\n")
                          .arg(current, book));
        StartSession();
        ASSERT_EQ(Text().FilePozic, 300);
        ASSERT_TRUE(open());
        EXPECT_EQ(Text().FilePozic, 13619);
        EXPECT_EQ(Text().FileWWord, 2000);
        EXPECT_EQ(Book().Pozic, 13619);
        EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t(Prose(20000).at(13619)));
        // The file left behind keeps its place; going back to it resumes it too.
        ASSERT_TRUE(Session().OpenChosenFile(current));
        EXPECT_EQ(Text().FilePozic, 300);
        StopSession();
        TIniFile ini(Path("Ritmolek.ini"));
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic1", 0), 13619);
        StartSession();
    }
    // A file the list does not know starts at its beginning.
    ASSERT_TRUE(Session().OpenChosenFile(other));
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
}

} // namespace

// The file is cut to nothing while it is read. The screen being read may run out, but no later
// line shows a word of the old text (not even the one carried over from the screen before),
// the display stops at the new end, and the place and the run kept lie inside the file, even
// when the program ends before its next screen has seen the cut.
TEST_F(ReadingOpsTest, AFileCutToNothingWhileReadShowsNothingOfItAndKeepsPlacesInsideIt) {
    const struct {
        const char* name;
        settings::DisplayMode mode;
        bool endAtOnce; // the session ends right after the cut
    } cases[] = {
        {"page", settings::DisplayMode::Page, false},
        {"scroll", settings::DisplayMode::Scroll, false},
        {"page, ended at once", settings::DisplayMode::Page, true},
        {"scroll, ended at once", settings::DisplayMode::Scroll, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Session().HistoryPath());
        const QString path = WriteFile("book.txt", Prose(40000));
        Cfg().Regim_skrol = c.mode;
        ComputeGeometry();
        ASSERT_TRUE(Session().OpenChosenFile(path));
        Session().Start();
        // Longer than a run must be to be kept, and past the first screen.
        Scheduler.Advance(12000);
        ASSERT_TRUE(Beats().Running);
        ASSERT_GT(Text().FilePozic, 0);
        ASSERT_TRUE(QFile::resize(path, 0));

        if (!c.endAtOnce) {
            // A beat pair a line: a screen's lines and one more line bring the first line
            // composed after the cut.
            const int beats = 2 * (Geometry().LinesOnScreen + 2);
            for (int i = 0; i < beats && Beats().Running; ++i)
                Scheduler.Advance(Beats().Timer1_metranom.Interval());
            EXPECT_FALSE(Beats().Running) << "the display goes on past the new end";
            EXPECT_EQ(Text().FilePozic, 0);
            EXPECT_TRUE(Text().Words[Text().LastWord].empty()) << Text().Words[Text().LastWord];
            if (c.mode == settings::DisplayMode::Page) {
                EXPECT_TRUE(Blank(View.Page)) << "the screen after the cut shows old words";
            } else {
                const QImage line = Text().LineBitmap.Image();
                EXPECT_TRUE(Blank(line)) << "the line after the cut shows old words";
            }
        }
        StopSession();
        TIniFile ini(Path("Ritmolek.ini"));
        EXPECT_EQ(ini.ReadInt64("Files", QStringLiteral("PreviousFilePozic"), -1), 0);
        history::HistoryReader reader(Path("Ritmolek-history.sqlite"));
        const auto runs = reader.AllRuns().value_or(std::vector<history::RunRecord>{});
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].EndPozic, 0);
        EXPECT_EQ(runs[0].FileSize, 0);
        StartSession();
    }
}
