// SPDX-License-Identifier: GPL-3.0-or-later
// Bookmarks: kept in the history file, whether runs are kept or not, listed for their book only,
// and gone to as a press on the book goes, so the screen shown is the one a start shows.
#include <QFile>
#include <QImage>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "text_fixture.h"

namespace {

// Numbered words, so every place names different words; a line end after every ninth.
QByteArray NumberedWords(int count) {
    QByteArray out;
    for (int i = 1; i <= count; ++i) {
        out += "слово" + QByteArray::number(i);
        out += i % 9 == 0 ? "\n" : " ";
    }
    return out;
}

class BookmarksTest : public TextTest {
  protected:
    // The word that starts at pos.
    static QString WordAt(const QByteArray& text, int64_t pos) {
        int64_t end = pos;
        while (end < text.size() && text.at(end) != ' ' && text.at(end) != '\n')
            ++end;
        return QString::fromUtf8(text.mid(pos, end - pos));
    }
};

TEST_F(BookmarksTest, KeptListedAndGoneToAfterARestartWithStatisticsOff) {
    const QByteArray text = NumberedWords(1500);
    const QString book = WriteFile("book.txt", text);
    const QString other = WriteFile("other.txt", NumberedWords(300));
    Session().EditSettings([](settings::Settings& s) { s.SaveStat = false; });
    ASSERT_TRUE(Session().OpenChosenFile(book));

    // Stopped: the place Page Down left.
    Session().StepScreen(+1);
    const int64_t first = Text().FilePozic;
    ASSERT_GT(first, 0);
    const auto a = Session().AddBookmark();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Pozic, first);
    EXPECT_TRUE(a->Name.startsWith(WordAt(text, first) + " ")) << a->Name.toStdString();
    EXPECT_TRUE(QString::fromUtf8(text.mid(first)).simplified().startsWith(a->Name));
    EXPECT_LE(a->Name.size(), 48);

    // Reading: the place of the line being read, and the reading goes on undisturbed.
    Session().StepScreen(+1);
    Session().StepScreen(+1);
    Session().Start();
    for (int i = 0; i < 5; ++i)
        Scheduler.Advance(Beats().Timer1_metranom.Interval());
    ASSERT_TRUE(Beats().Running);
    const int64_t reading = Text().FilePozic;
    const int64_t composed = Text().ComposePozic;
    const TRiedFileChar& r = Text().RiedFile;
    const int64_t readerAt = (r.BlockNo - 1) * TRiedFileChar::BlockSize + r.BufPos;
    const auto b = Session().AddBookmark();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Pozic, reading);
    EXPECT_TRUE(b->Name.startsWith(WordAt(text, reading)));
    EXPECT_EQ((r.BlockNo - 1) * TRiedFileChar::BlockSize + r.BufPos, readerAt);
    EXPECT_EQ(Text().ComposePozic, composed);
    Session().Stop();

    // Taken at the start of the file, renamed, and one deleted.
    Session().StepScreen(-1);
    Session().StepScreen(-1);
    Session().StepScreen(-1);
    ASSERT_EQ(Text().FilePozic, 0);
    const auto c = Session().AddBookmark();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->Name.startsWith(QStringLiteral("слово1 слово2 ")));
    EXPECT_TRUE(Session().RenameBookmark(b->Id, QStringLiteral("  Моё  место ")));
    EXPECT_TRUE(Session().RemoveBookmark(c->Id));

    ASSERT_TRUE(Session().OpenChosenFile(other));
    EXPECT_TRUE(Session().Bookmarks().empty()) << "another file has none of them";
    ASSERT_TRUE(Session().AddBookmark());

    StopSession();
    StartSession();
    EXPECT_FALSE(Cfg().SaveStat);
    // No run was kept, yet the bookmarks were.
    const auto runs = history::HistoryReader(Session().HistoryPath()).AllRuns();
    ASSERT_TRUE(runs);
    EXPECT_TRUE(runs->empty());

    ASSERT_TRUE(Session().OpenChosenFile(book));
    const std::vector<history::Bookmark> list = Session().Bookmarks();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], *a) << "in the order of their places";
    EXPECT_EQ(list[1].Id, b->Id);
    EXPECT_EQ(list[1].Pozic, reading);
    EXPECT_EQ(list[1].Name, QStringLiteral("Моё место"));

    // Gone to while stopped: reader, book and field agree, and the start begins exactly there.
    ASSERT_TRUE(Session().GoToBookmark(list[1]));
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, reading);
    EXPECT_EQ(Book().Pozic, reading);
    const QImage stopped = View.Page;
    const QImage started = StartAndLook();
    EXPECT_EQ(started, stopped) << "the field showed the screen the start shows";
    EXPECT_EQ(Text().FilePozic, reading);

    // Gone to while reading: the reading goes on from there, with the same screen.
    Session().Start();
    ASSERT_TRUE(Session().GoToBookmark(list[0]));
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, first);
    EXPECT_EQ(Book().Pozic, first);
    const QImage whileReading = View.Page;
    Session().Stop();
    ASSERT_TRUE(Session().GoToBookmark(list[0]));
    EXPECT_EQ(View.Page, whileReading);
}

TEST_F(BookmarksTest, APlaceBeyondAShortenedFileIsNotGoneTo) {
    const QByteArray text = NumberedWords(1500);
    const QString book = WriteFile("book.txt", text);
    ASSERT_TRUE(Session().OpenChosenFile(book));
    Session().StepScreen(+1);
    Session().StepScreen(+1);
    const auto far = Session().AddBookmark();
    ASSERT_TRUE(far);
    Session().StepScreen(-1);
    const int64_t before = Text().FilePozic;
    ASSERT_TRUE(QFile::resize(book, far->Pozic - 1));
    EXPECT_FALSE(Session().GoToBookmark(*far));
    EXPECT_EQ(Text().FilePozic, before);
    EXPECT_LE(Text().FilePozic, Text().FileSize);
}

} // namespace
