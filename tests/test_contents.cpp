// SPDX-License-Identifier: GPL-3.0-or-later
// The session's contents: a plain text's headings found after it opens, the chapter being read,
// and the move to a heading, which leaves place, reader, book and screen agreeing as a press on
// the book does.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringEncoder>

#include <thread>

#include "books/books.h"
#include "text_fixture.h"

namespace {

// Chapters of numbered words, each under its heading between empty lines.
QByteArray Chapters(int chapters, int wordsEach) {
    QByteArray out = "ПРОЛОГ\n\nСлова до первой главы.\n\n";
    int n = 0;
    for (int c = 1; c <= chapters; ++c) {
        out += "Глава " + QByteArray::number(c) + "\n\n";
        for (int w = 0; w < wordsEach; ++w)
            out += "слово" + QByteArray::number(++n) + (w % 9 == 8 ? "\n" : " ");
        out += "\n\n";
    }
    return out;
}

class ContentsTest : public TextTest {
  protected:
    // The headings are looked for off the session's thread; what they found arrives as an event.
    void WaitForContents() {
        while (Session().ContentsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

TEST_F(ContentsTest, APlainTextsHeadingsAreFoundAndTheChapterFollowsThePlace) {
    const QByteArray text = Chapters(6, 400);
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", text)));
    WaitForContents();
    const books::Contents& c = Session().Contents();
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0].title, QStringLiteral("ПРОЛОГ"));
    EXPECT_EQ(c[3].title, QStringLiteral("Глава 3"));
    EXPECT_EQ(c[3].offset, text.indexOf("Глава 3"));
    EXPECT_EQ(Session().CurrentChapter(), 0);

    ASSERT_TRUE(Session().GoToContentsEntry(4));
    EXPECT_EQ(Session().CurrentChapter(), 4);
    Session().StepScreen(+1); // further into the same chapter
    EXPECT_GT(Text().FilePozic, c[4].offset);
    EXPECT_EQ(Session().CurrentChapter(), 4);
    EXPECT_FALSE(Session().GoToContentsEntry(7));
    EXPECT_FALSE(Session().GoToContentsEntry(size_t(-1)));
}

// The headings of a text in a code page, at its own bytes: the places the reader gives them.
TEST_F(ContentsTest, AFileInACodePageHasItsHeadingsAtItsOwnBytes) {
    QStringEncoder encode("windows-1251");
    const QByteArray text = encode(QString::fromUtf8(Chapters(3, 200)));
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("cp1251.txt", text)));
    ASSERT_EQ(Text().FileEncoding, TextEncoding::Cp1251);
    WaitForContents();
    ASSERT_EQ(Session().Contents().size(), 4u);
    const QByteArray second = encode(QStringLiteral("Глава 2"));
    EXPECT_EQ(Session().Contents()[2].offset, text.indexOf(second));
    ASSERT_TRUE(Session().GoToContentsEntry(2));
    EXPECT_EQ(Text().FilePozic, text.indexOf(second));
}

TEST_F(ContentsTest, AMoveByContentsWhileReadingThenStopAndStartLinesUpWithTheScreens) {
    const QByteArray text = Chapters(6, 400);
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", text)));
    WaitForContents();
    ASSERT_EQ(Session().Contents().size(), 7u);
    const int64_t third = Session().Contents()[3].offset;

    // Stopped: the field shows the screen the start will show, from the heading on.
    ASSERT_TRUE(Session().GoToContentsEntry(3));
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, third);
    EXPECT_EQ(Book().Pozic, third);
    const QImage stopped = View.Page;
    EXPECT_EQ(StartAndLook(), stopped);
    EXPECT_EQ(Text().FilePozic, third);

    // Reading: a few lines read, then the move; the display reads on from the heading.
    ASSERT_TRUE(Session().GoToContentsEntry(1));
    Session().Start();
    for (int i = 0; i < 7; ++i)
        Scheduler.Advance(Beats().Timer1_metranom.Interval());
    ASSERT_GT(Text().FilePozic, Session().Contents()[1].offset);
    ASSERT_TRUE(Session().GoToContentsEntry(3));
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, third);
    EXPECT_EQ(Book().Pozic, third);
    const QImage whileReading = View.Page;
    EXPECT_EQ(whileReading, stopped) << "the same screen as the stopped move showed";

    // A stop before the next line: the start shows that screen again and the beats read it.
    Session().Stop();
    EXPECT_EQ(Text().FilePozic, third);
    EXPECT_EQ(StartAndLook(), whileReading);
    Session().Start();
    for (int i = 0; i < 2; ++i)
        Scheduler.Advance(Beats().Timer1_metranom.Interval());
    const TLineRecord& line = Record(0);
    EXPECT_EQ(Text().FilePozic, third + line.Chars + line.Skipped) << "the first line was read";
    Session().Stop();
}

TEST_F(ContentsTest, TheFileOpenedLastHasTheContentsAndAShortenedFileIsNotGoneBeyond) {
    // The first file's headings are found (and kept) before the second opens; what the first
    // scan posted arrives after that open.
    const QString first = WriteFile("first.txt", Chapters(3, 100));
    const QString second = WriteFile("plain.txt", "Просто текст без глав.\n");
    ASSERT_TRUE(Session().OpenChosenFile(first));
    const QDir cache(books::CacheDir());
    while (cache.entryList({"contents-*"}, QDir::Files).isEmpty())
        std::this_thread::yield();
    ASSERT_TRUE(Session().OpenChosenFile(second));
    WaitForContents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Session().Contents().empty());
    EXPECT_EQ(Session().CurrentChapter(), -1);
    EXPECT_FALSE(Session().GoToContentsEntry(0));

    const QByteArray text = Chapters(6, 400);
    const QString path = WriteFile("book.txt", text);
    ASSERT_TRUE(Session().OpenChosenFile(path));
    WaitForContents();
    ASSERT_EQ(Session().Contents().size(), 7u);
    const int64_t last = Session().Contents()[6].offset;
    ASSERT_TRUE(QFile::resize(path, last - 1));
    EXPECT_FALSE(Session().GoToContentsEntry(6));
    EXPECT_LE(Text().FilePozic, Text().FileSize);
    EXPECT_TRUE(Session().GoToContentsEntry(2));
}

} // namespace
