// SPDX-License-Identifier: GPL-3.0-or-later
// The reading history: progress texts, the run tracker, the store and its faults, the reader.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <random>

#include "history/bookmark_store.h"
#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/progress_text.h"
#include "history/run_journal.h"
#include "history/run_tracker.h"
#include "history_fixture.h"

using namespace history;

namespace {

TEST(ProgressText, Table) {
    struct Case {
        int64_t pozic, size;
        double bytesPerLine;
        int linesPerMinute;
        const char* text;
    } cases[] = {
        // 1000 bytes at 50 × 60 bytes a minute: 20 s.
        {0, 1000, 50, 60, "0 % · ещё 0:20"},
        {1000, 1000, 50, 60, "Текст прочитан до конца"},
        {1500, 1000, 50, 60, "Текст прочитан до конца"},
        {-5, 1000, 50, 60, "0 % · ещё 0:20"},
        {0, 0, 50, 60, ""},
        {370, 1000, 0, 60, "37 %"},
        {370, 1000, 50, 0, "37 %"},
        {370, 1000, -3, 60, "37 %"},
        // Rounded down: 100 only at the end.
        {999, 1000, 50, 60, "99 % · ещё 0:01"},
        {3'745, 10'000, 50, 60, "37 % · ещё 2:06"},
        // 630 000 bytes at 50 × 94 a minute: 134.04 minutes.
        {370'000, 1'000'000, 50, 94, "37 % · ещё 2:14"},
        // 10^8 bytes at 100 a minute: 16666 h 40 min.
        {0, 100'000'000, 10, 10, "0 % · ещё 16666:40"},
        // A bigger file than 32 bits holds, position halfway.
        {int64_t(3) << 31, int64_t(3) << 32, 100, 100, "50 % · ещё 10737:25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pozic << " of " << c.size);
        EXPECT_EQ(ProgressText(c.pozic, c.size, c.bytesPerLine, c.linesPerMinute),
                  QString::fromUtf8(c.text));
        // In fewer words the same figures, without "ещё".
        EXPECT_EQ(
            ProgressText(c.pozic, c.size, c.bytesPerLine, c.linesPerMinute, true),
            QString::fromUtf8(c.text).replace(QStringLiteral(" · ещё "), QStringLiteral(" · ")));
    }
}

// Below an hour the text is minutes and seconds, from 3600 s on hours and minutes rounded to the
// nearest minute. 61 s and 3630 s therefore both read 1:01, and 86399 s rounds up to 24:00 without
// turning into days. Negative time shows as 0:00.
TEST(ProgressText, TimeLeftFormsAndRounding) {
    struct Case {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},      {59, "0:59"},       {61, "1:01"},   {3599, "59:59"},
        {3600, "1:00"},   {3629, "1:00"},     {3630, "1:01"}, {5399, "1:30"},
        {86399, "24:00"}, {360000, "100:00"}, {-10, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TimeLeftText(c.seconds), QString::fromUtf8(c.text));
    }
    // A single byte left still shows a second, never 0:00 while text remains.
    EXPECT_EQ(SecondsLeft(999, 1000, 100, 60), 1);
    EXPECT_EQ(SecondsLeft(1000, 1000, 100, 60), 0);
    // An unknown pace is nullopt, which callers can tell from 0, the answer at the end of the
    // text.
    EXPECT_EQ(SecondsLeft(0, 1000, 0, 60), std::nullopt);
    EXPECT_EQ(PercentRead(5, 0), std::nullopt);
}

// LinesPerMinute takes the beat in milliseconds, and a line lasts two beats: 60000 / (2 x 120) =
// 250. A beat of 0 gives 0, which ProgressText treats as no pace.
TEST(ProgressText, PaceFromTheLastLinesAndTheBeat) {
    // 500 bpm is a 120 ms beat: 250 lines a minute; 120 bpm (500 ms) is 60.
    EXPECT_EQ(LinesPerMinute(120), 250);
    EXPECT_EQ(LinesPerMinute(500), 60);
    EXPECT_EQ(LinesPerMinute(0), 0);

    // The pace averages at most the last three lines. Until three have arrived it divides by the
    // number it has, so 10 and 20 give 15 and not 10; with none it is 0.
    LinePace pace(3);
    EXPECT_EQ(pace.BytesPerLine(), 0);
    pace.AddLine(10);
    pace.AddLine(20);
    EXPECT_DOUBLE_EQ(pace.BytesPerLine(), 15);
    pace.AddLine(30);
    pace.AddLine(100); // the 10 drops out
    // (20 + 30 + 100) / 3 = 50.
    EXPECT_DOUBLE_EQ(pace.BytesPerLine(), 50);
    for (int i = 0; i < 3; ++i)
        pace.AddLine(60);
    EXPECT_DOUBLE_EQ(pace.BytesPerLine(), 60);
    pace.Clear();
    EXPECT_EQ(pace.BytesPerLine(), 0);
}

// The three counters are byte position, words and letters, and a record holds the differences
// between End and Begin: 37000 - 1000 = 36000 bytes, 3200 - 200 = 3000 words, 19500 - 1500 = 18000
// letters. Over ten minutes that is 300 words and 1800 letters a minute.
TEST(RunTracker, TenMinuteRunIsOneRecord) {
    RunTracker tracker;
    // The UTC time only stamps the start. The duration comes from the first argument of Begin and
    // End, a separate clock, so changing the system time during a run does not alter it.
    const int64_t utc = 1'714'550'400'000; // 2024-05-01 08:00 UTC
    tracker.Begin(50'000, utc, {1'000, 200, 1'500}, 240, DisplayMode::Scroll,
                  QStringLiteral("/книги/a.fb2"), QStringLiteral("Повесть"), 90'000);
    EXPECT_TRUE(tracker.Running());
    // Ten minutes on the process clock: 3000 words, 18 000 letters, 36 000 bytes.
    const auto run = tracker.End(50'000 + 600'000, {37'000, 3'200, 19'500}, 300, 91'000);
    ASSERT_TRUE(run);
    EXPECT_FALSE(tracker.Running());
    RunRecord expected;
    expected.StartedUtcMs = utc;
    expected.DurationMs = 600'000;
    expected.BookPath = QStringLiteral("/книги/a.fb2");
    expected.BookTitle = QStringLiteral("Повесть");
    expected.BytesRead = 36'000;
    expected.WordsRead = 3'000;
    expected.BpmStart = 240;
    expected.BpmEnd = 300;
    expected.WordsPerMinute = 300;
    expected.LettersPerMinute = 1'800;
    expected.Mode = DisplayMode::Scroll;
    // The end position is absolute, unlike BytesRead, and the file size is the one passed to End,
    // 91000, not the 90000 given to Begin.
    expected.EndPozic = 37'000;
    expected.FileSize = 91'000;
    EXPECT_EQ(*run, expected);
    // One Begin, one record: a second End gives nothing.
    EXPECT_FALSE(tracker.End(50'000 + 700'000, {40'000, 3'500, 20'000}, 300, 91'000));
}

// End returns nothing without a preceding Begin, for a run shorter than MinRunMs and after Cancel.
// The lower bound is inclusive, so the pair MinRunMs - 1 and MinRunMs pins it from both sides.
TEST(RunTracker, ShortRunsJumpsBackAndCancel) {
    RunTracker tracker;
    EXPECT_FALSE(tracker.End(1000, {}, 120, 0)) << "no run begun";

    tracker.Begin(0, 0, {500, 50, 0}, 120, DisplayMode::Page, QStringLiteral("a"), {}, 1000);
    EXPECT_FALSE(tracker.End(MinRunMs - 1, {900, 90, 0}, 120, 1000));

    tracker.Begin(0, 0, {500, 50, 0}, 120, DisplayMode::Page, QStringLiteral("a"), {}, 1000);
    const auto boundary = tracker.End(MinRunMs, {100, 10, 0}, 120, 1000);
    ASSERT_TRUE(boundary) << "exactly the minimum is recorded";
    // The position went from 500 back to 100. The differences for bytes and words are held at 0
    // instead of going negative, while EndPozic still records where the reader stopped.
    EXPECT_EQ(boundary->BytesRead, 0) << "a jump back reads nothing";
    EXPECT_EQ(boundary->WordsRead, 0);
    EXPECT_EQ(boundary->EndPozic, 100);

    tracker.Begin(0, 0, {}, 120, DisplayMode::Page, QStringLiteral("a"), {}, 1000);
    tracker.Cancel();
    EXPECT_FALSE(tracker.End(60'000, {900, 90, 0}, 120, 1000));
}

// A plausible run whose fields agree with each other: at 250 words a minute for 60000 ms it has
// read 250 words, at six letters a word. The title and the mode keep their defaults. Tests tell
// runs apart by startedUtcMs, so each needs its own value.
RunRecord SampleRun(int64_t startedUtcMs, double wpm = 250, int64_t durationMs = 60'000) {
    RunRecord r;
    r.StartedUtcMs = startedUtcMs;
    r.DurationMs = durationMs;
    r.BookPath = QStringLiteral("/home/u/Книги/a.txt");
    r.BytesRead = 5'000;
    r.WordsRead = int64_t(wpm * double(durationMs) / 60000.0);
    r.BpmStart = 120;
    r.BpmEnd = 124;
    r.WordsPerMinute = wpm;
    r.LettersPerMinute = wpm * 6;
    r.EndPozic = 5'000;
    r.FileSize = 20'000;
    return r;
}

class HistoryStoreTest : public testing::Test {
  protected:
    // Each test gets its own folder, removed with the fixture, so databases and the files set
    // aside do not leak between tests.
    QTemporaryDir Dir;
    QString DbPath() const { return Dir.filePath(QString::fromLatin1(HistoryFileName)); }

    // A read fault is reported as a failure but returns an empty list, so the caller's size check
    // stops the test before it indexes into nothing.
    std::vector<RunRecord> ReadAll(const QString& path) {
        HistoryReader reader(path);
        auto runs = reader.AllRuns();
        EXPECT_TRUE(runs) << reader.Error().toStdString();
        return runs ? *runs : std::vector<RunRecord>{};
    }
};

// Collects the store's messages, delivered through the event loop.
struct Faults {
    std::vector<QString> Messages;
    // The handler keeps a pointer to this object, so a Faults must outlive every store it is given
    // to. The tests declare it before the block that holds the store.
    HistoryStore::FaultHandler Handler() {
        return [this](const QString& m) { Messages.push_back(m); };
    }
};

// Call this after Flush and before looking at Messages; without it a reported fault is still
// waiting in the event queue and the list looks empty.
void Deliver() {
    QCoreApplication::processEvents();
}

// The values are chosen to show losses: sizes above 32 bits, a start with odd milliseconds,
// quotes, commas and Cyrillic in the texts. The speeds 312.625 and 1877.125 are exact in binary,
// so the records can be compared with plain equality.
TEST_F(HistoryStoreTest, RoundTripKeepsEveryFieldInWalMode) {
    RunRecord run;
    run.StartedUtcMs = 1'714'550'400'123;
    run.DurationMs = 754'321;
    run.BookPath = QStringLiteral("/home/u/Книги/«Дом», 2.epub");
    run.BookTitle = QStringLiteral("Дом \"у\" дороги, том 2");
    run.BytesRead = int64_t(5) << 32;
    run.WordsRead = 123'456;
    run.BpmStart = 180;
    run.BpmEnd = 500;
    run.WordsPerMinute = 312.625;
    run.LettersPerMinute = 1877.125;
    run.Mode = DisplayMode::Scroll;
    run.EndPozic = (int64_t(5) << 32) + 17;
    run.FileSize = int64_t(6) << 32;
    RunRecord page = SampleRun(run.StartedUtcMs + 1'000'000);
    Faults faults;
    {
        HistoryStore store(DbPath(), faults.Handler());
        store.Record(run);
        store.Record(page);
        store.Flush();
        Deliver();
    }
    EXPECT_TRUE(faults.Messages.empty());
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], run);
    EXPECT_EQ(runs[1], page);

    // WAL mode is stored in the database file itself, so a separate connection opened after the
    // store has closed still sees it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
    db.setDatabaseName(DbPath());
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    // The query, then the connection object, must let go before removeDatabase; Qt warns that a
    // connection is still in use while copies of it exist.
    q = QSqlQuery();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
}

// A history of the first version (runs only) gains the bookmarks beside its runs, which the
// store and the reader go on with; another program's lock fails an act with a message, and the
// next act after it works.
TEST_F(HistoryStoreTest, BookmarksLiveBesideTheRunsOfAnEarlierFile) {
    {
        BookmarkStore none(DbPath());
        const auto empty = none.List(QStringLiteral("/b.epub"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->empty());
        EXPECT_FALSE(QFile::exists(DbPath())) << "listing makes no file";
    }
    ASSERT_TRUE(fixture::WriteHistory(DbPath(), {SampleRun(1'000)}));
    auto exec = [&](const QString& sql) {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(DbPath());
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        const QVariant value = q.next() ? q.value(0) : QVariant();
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("v1"));
        return value;
    };
    exec(QStringLiteral("DROP TABLE bookmarks"));
    exec(QStringLiteral("PRAGMA user_version = 1"));

    const QString epub = QStringLiteral("/home/u/Книга.epub"),
                  fb2 = QStringLiteral("/home/u/Книга.fb2");
    BookmarkStore store(DbPath());
    const auto before = store.List(epub);
    ASSERT_TRUE(before) << store.Error().toStdString();
    EXPECT_TRUE(before->empty());
    const auto late = store.Add(epub, 9'000, QStringLiteral("Глава 9"));
    const auto early = store.Add(epub, 120, QStringLiteral("Глава 1"));
    const auto other = store.Add(fb2, 120, QStringLiteral("Глава 1"));
    ASSERT_TRUE(late && early && other) << store.Error().toStdString();
    EXPECT_EQ(exec(QStringLiteral("PRAGMA user_version")).toInt(), 2);
    EXPECT_EQ(*store.List(epub), (std::vector<Bookmark>{*early, *late}));
    EXPECT_EQ(*store.List(fb2), std::vector<Bookmark>{*other});
    {
        HistoryStore runs(DbPath());
        runs.Record(SampleRun(50'000));
        runs.Flush();
    }
    EXPECT_EQ(ReadAll(DbPath()).size(), 2u);

    ASSERT_TRUE(store.Rename(late->Id, QStringLiteral("Развязка")));
    ASSERT_TRUE(store.Remove(early->Id));
    {
        fixture::LockHolder lock(DbPath());
        ASSERT_TRUE(lock.Holds());
        EXPECT_FALSE(store.Add(epub, 500, QStringLiteral("Занято")));
        EXPECT_TRUE(store.Error().contains(QStringLiteral("закладки")))
            << store.Error().toStdString();
    }
    BookmarkStore again(DbPath());
    const auto after = again.List(epub);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 1u);
    EXPECT_EQ(after->front().Name, QStringLiteral("Развязка"));
    EXPECT_TRUE(store.Add(epub, 500, QStringLiteral("Снова")));
}

// A run passed to a disabled store is dropped, not held back: the one at 4000 is long enough but
// does not appear after the store is enabled again. The length check accepts exactly MinRunMs.
TEST_F(HistoryStoreTest, ShortRunsAndDisabledStoreRecordNothing) {
    {
        HistoryStore store(DbPath());
        store.Record(SampleRun(1'000, 250, 5'000));
        store.Record(SampleRun(2'000, 250, MinRunMs - 1));
        store.Record(SampleRun(3'000, 250, MinRunMs));
        store.SetEnabled(false);
        EXPECT_FALSE(store.Enabled());
        store.Record(SampleRun(4'000, 250, 600'000));
        store.SetEnabled(true);
        store.Record(SampleRun(5'000, 250, 600'000));
    } // the destructor writes what is queued
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].StartedUtcMs, 3'000);
    EXPECT_EQ(runs[1].StartedUtcMs, 5'000);
}

TEST_F(HistoryStoreTest, CorruptFileIsSetAsideAndANewOneWorks) {
    QByteArray junk(64 * 1024, '\0');
    // A fixed seed makes the junk the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : junk)
        c = char(random());
    {
        QFile file(DbPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    Faults faults;
    {
        HistoryStore store(DbPath(), faults.Handler());
        store.Record(SampleRun(1'000));
        store.Flush();
        Deliver();
    }
    // One fault means one message, and it has to name the file that was set aside so that the user
    // can find it.
    ASSERT_EQ(faults.Messages.size(), 1u);
    EXPECT_TRUE(faults.Messages[0].contains(QStringLiteral("повреждён")));

    const QStringList aside =
        QDir(Dir.path()).entryList({QString::fromLatin1(HistoryFileName) + ".corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(faults.Messages[0].contains(aside[0]));
    QFile kept(Dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk) << "the bad file is kept as it was";

    // The run that met the corrupt file is not lost: it is in the new database under the original
    // name.
    EXPECT_EQ(ReadAll(DbPath()).size(), 1u);
}

TEST_F(HistoryStoreTest, DamagedPagesInARealDatabaseAreFoundToo) {
    {
        HistoryStore store(DbPath());
        // Enough runs to grow the file past 64 KiB, which the damage below relies on.
        for (int i = 0; i < 2000; ++i)
            store.Record(SampleRun(i * 1000));
    }
    {
        // Past the header page: the file opens, but its tables are garbage.
        QFile file(DbPath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_GT(file.size(), 64 * 1024);
        // The overwrite covers bytes 4096 to 53247, inside the size just checked, so the file
        // keeps its length and only its content is bad.
        file.seek(4096);
        file.write(QByteArray(48 * 1024, '\x5a'));
    }
    Faults faults;
    {
        HistoryStore store(DbPath(), faults.Handler());
        store.Record(SampleRun(5'000'000));
        store.Flush();
        Deliver();
    }
    ASSERT_EQ(faults.Messages.size(), 1u);
    EXPECT_TRUE(faults.Messages[0].contains(QStringLiteral("повреждён")));
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 1u);
    // The old runs start at 1999000 at the latest, so this value can only be the run recorded
    // after the damage. The earlier 2000 are not carried over to the new file.
    EXPECT_EQ(runs[0].StartedUtcMs, 5'000'000);
}

// Three runs and two flushes fail here, yet the user is told once. The store goes on accepting
// runs, so a history that cannot be written does not interrupt the reading.
TEST_F(HistoryStoreTest, UnwritablePlaceReportsOnceAndReadingGoesOn) {
    // A regular file where the folder should be: no one, root included, can create below it.
    QFile blocker(Dir.filePath(QStringLiteral("settings-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = Dir.filePath(QStringLiteral("settings-folder/") + HistoryFileName);
    Faults faults;
    {
        HistoryStore store(path, faults.Handler());
        store.Record(SampleRun(1'000));
        store.Flush();
        store.Record(SampleRun(2'000));
        store.Record(SampleRun(3'000));
        store.Flush();
        Deliver();
    }
    ASSERT_EQ(faults.Messages.size(), 1u);
    EXPECT_TRUE(faults.Messages[0].contains(QStringLiteral("Не удаётся записать историю")));
    EXPECT_TRUE(faults.Messages[0].contains(QStringLiteral("settings-folder")));
}

// The first store takes the even start times and the second the odd ones. Reading back 0 to 399 in
// sequence shows that no run was lost or doubled and that AllRuns returns them by start time.
TEST_F(HistoryStoreTest, TwoStoresOnOneFileBothKeepTheirRuns) {
    Faults faults;
    {
        HistoryStore first(DbPath(), faults.Handler());
        HistoryStore second(DbPath(), faults.Handler());
        for (int i = 0; i < 200; ++i) {
            first.Record(SampleRun(i * 2));
            second.Record(SampleRun(i * 2 + 1));
        }
        first.Flush();
        second.Flush();
        Deliver();
    }
    // The streamed part is evaluated only when the check fails, so Messages[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(faults.Messages.empty()) << faults.Messages[0].toStdString();
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 400u);
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(runs[size_t(i)].StartedUtcMs, i);
}

TEST_F(HistoryStoreTest, TwoProcessesOnOneFileBothKeepTheirRuns) {
    // This binary run with --write-runs writes runs through a store of its own.
    auto start = [&](int first) {
        auto* p = new QProcess;
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--write-runs"), DbPath(), QString::number(first)});
        return p;
    };
    // Both processes are started before either is waited for, so their writes can overlap. Start
    // values a million apart keep their runs distinguishable.
    std::unique_ptr<QProcess> a(start(0)), b(start(1'000'000));
    for (QProcess* p : {a.get(), b.get()}) {
        ASSERT_TRUE(p->waitForFinished(120'000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const auto runs = ReadAll(DbPath());
    EXPECT_EQ(runs.size(), 600u);
    const auto fromA = std::count_if(runs.begin(), runs.end(),
                                     [](const RunRecord& r) { return r.StartedUtcMs < 1'000'000; });
    EXPECT_EQ(fromA, 300);
}

// Another program holds the write lock on a new file (its journal mode is the default one, so
// even reading waits) or on a history in WAL mode: the store's end does not wait it out, the run
// is kept beside the file, and the next store takes it in, once, when the lock is gone.
TEST_F(HistoryStoreTest, ALockedFileKeepsTheRunForTheNextStart) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "a history in WAL mode" : "a new file");
        QFile::remove(DbPath());
        QFile::remove(DbPath() + "-wal");
        QFile::remove(DbPath() + "-shm");
        const RunRecord earlier = SampleRun(1'000), run = SampleRun(5'000);
        if (existing) {
            ASSERT_TRUE(fixture::WriteHistory(DbPath(), {earlier}));
        }
        const QString kept = journal::PathFor(DbPath());
        Faults faults;
        {
            fixture::LockHolder other(DbPath());
            ASSERT_TRUE(other.Holds());
            {
                HistoryStore store(DbPath(), faults.Handler());
                store.Record(run);
            } // returns although the lock is held
            EXPECT_TRUE(HistoryStore::HasKeptRuns(DbPath()));
        }
        Deliver();
        EXPECT_TRUE(faults.Messages.empty()) << faults.Messages[0].toStdString();
        {
            HistoryStore next(DbPath(), faults.Handler());
            next.Flush();
        }
        EXPECT_FALSE(QFile::exists(kept));
        std::vector<RunRecord> expected = {run};
        if (existing) expected.insert(expected.begin(), earlier);
        EXPECT_EQ(ReadAll(DbPath()), expected);

        // A journal the last start took in but could not remove (a crash at that moment) adds
        // nothing the second time.
        ASSERT_TRUE(journal::Append(kept, {run}, nullptr));
        {
            HistoryStore again(DbPath());
            again.Flush();
        }
        EXPECT_EQ(ReadAll(DbPath()), expected);
        EXPECT_FALSE(QFile::exists(kept));
    }
}

// While the program runs, a run that waited its time for the lock is kept too, without a message,
// and the first write after the lock is gone takes it in with its own.
TEST_F(HistoryStoreTest, ARunKeptWhileRunningGoesInWithTheNextWrite) {
    ASSERT_TRUE(fixture::WriteHistory(DbPath(), {SampleRun(1'000)}));
    Faults faults;
    HistoryStore store(DbPath(), faults.Handler());
    store.Flush();
    {
        fixture::LockHolder other(DbPath());
        ASSERT_TRUE(other.Holds());
        store.Record(SampleRun(2'000));
        store.Flush(); // returns once the run is kept
        EXPECT_TRUE(HistoryStore::HasKeptRuns(DbPath()));
    }
    store.Record(SampleRun(3'000));
    store.Flush();
    Deliver();
    EXPECT_TRUE(faults.Messages.empty()) << faults.Messages[0].toStdString();
    EXPECT_FALSE(HistoryStore::HasKeptRuns(DbPath()));
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], SampleRun(2'000));
    EXPECT_EQ(runs[2], SampleRun(3'000));
}

// A journal line a crash cut short, and one that is no run, are skipped; the runs around them
// are kept, and a run added after the cut line is not glued to it.
TEST_F(HistoryStoreTest, ACutJournalLineLosesOnlyItself) {
    const QString kept = journal::PathFor(DbPath());
    ASSERT_TRUE(journal::Append(kept, {SampleRun(1'000)}, nullptr));
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[1,2]\n{\"started_utc_ms\": 2000, \"book_pa");
    }
    ASSERT_TRUE(journal::Append(kept, {SampleRun(3'000)}, nullptr));
    {
        HistoryStore store(DbPath());
        store.Flush();
    }
    const auto runs = ReadAll(DbPath());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], SampleRun(1'000));
    EXPECT_EQ(runs[1], SampleRun(3'000));
}

// The day and hour are taken in local time and converted to UTC milliseconds, so the expected days
// hold in whatever time zone the test runs.
int64_t At(QDate day, int hour) {
    return QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
}

// Both ends of the period are included, and days without runs get no entry. Each run lasts two
// minutes, so its words are twice its speed. The first day has 100, 400 and 200, median 200, and 3
// x 2 = 6 minutes; the second has 100 and 300, again 200.
TEST_F(HistoryStoreTest, SummaryGroupsByLocalDayWithMediansTotalsAndBooks) {
    const QDate d1(2024, 3, 10), d2(2024, 3, 12), before(2024, 3, 1);
    auto run = [](int64_t at, double wpm, const char* book, int64_t pozic, int64_t size) {
        RunRecord r = SampleRun(at, wpm, 120'000);
        r.BookPath = QString::fromUtf8(book);
        r.EndPozic = pozic;
        r.FileSize = size;
        return r;
    };
    {
        HistoryStore store(DbPath());
        store.Record(run(At(before, 12), 999, "/old.txt", 10, 100)); // outside the period
        store.Record(run(At(d1, 0) + 1, 100, "/a.txt", 100, 1000));  // just after midnight
        store.Record(run(At(d1, 12), 400, "/b.txt", 600, 1000));
        store.Record(run(At(d1, 23), 200, "/a.txt", 250, 1000));
        store.Record(run(At(d2, 9), 100, "/b.txt", 900, 1000));
        store.Record(run(At(d2, 10), 300, "/b.txt", 800, 1000)); // the latest run of b.txt
    }
    HistoryReader reader(DbPath());
    const auto s = reader.Summary(QDate(2024, 3, 5), QDate(2024, 3, 12));
    ASSERT_TRUE(s) << reader.Error().toStdString();
    EXPECT_EQ(s->RunCount, 5);
    EXPECT_EQ(s->DurationMs, 5 * 120'000);
    EXPECT_EQ(s->Words, 2 * (100 + 400 + 200 + 100 + 300));
    ASSERT_EQ(s->Runs.size(), 5u);
    EXPECT_EQ(s->Runs[0].Day, d1);
    EXPECT_EQ(s->Runs[4].WordsPerMinute, 300);
    ASSERT_EQ(s->Days.size(), 2u);
    EXPECT_EQ(s->Days[0].Day, d1);
    EXPECT_EQ(s->Days[0].Runs, 3);
    EXPECT_DOUBLE_EQ(s->Days[0].MedianWordsPerMinute, 200);
    EXPECT_DOUBLE_EQ(s->Days[0].Minutes, 6);
    EXPECT_EQ(s->Days[1].Day, d2);
    EXPECT_DOUBLE_EQ(s->Days[1].MedianWordsPerMinute, 200) << "the mean of the middle two";
    ASSERT_EQ(s->Books.size(), 2u);
    EXPECT_EQ(s->Books[0].Path, QStringLiteral("/b.txt"));
    // The share comes from the book's latest run, not its furthest: 800 / 1000, although an
    // earlier run reached 900. Books are listed with the most recently read first.
    EXPECT_DOUBLE_EQ(s->Books[0].ShareRead, 0.8);
    EXPECT_EQ(s->Books[0].LastDay, d2);
    EXPECT_EQ(s->Books[1].Path, QStringLiteral("/a.txt"));
    EXPECT_DOUBLE_EQ(s->Books[1].ShareRead, 0.25);
    EXPECT_EQ(s->Books[1].LastDay, d1);

    const auto empty = HistoryReader(Dir.filePath(QStringLiteral("none.sqlite")))
                           .Summary(QDate(2024, 3, 5), QDate(2024, 3, 12));
    ASSERT_TRUE(empty) << "a missing file is an empty history";
    EXPECT_EQ(empty->RunCount, 0);
    // Reading must not create the database as a side effect, as opening an SQLite file for writing
    // would.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("none.sqlite"))));
}

// A field is quoted when it holds a comma, a quote, a line feed or a carriage return, or begins
// with a space. Quotes inside are doubled and line breaks are kept as they are; an empty field
// stays empty, without quotes.
TEST(Csv, FieldQuoting) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"Война и мир", "Война и мир"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" edge", "\" edge\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(HistoryStoreTest, CsvHasAHeaderAndEveryRunQuoted) {
    RunRecord odd = SampleRun(1'714'550'400'000);
    odd.BookTitle = QStringLiteral("Сказки, \"новые\"");
    odd.Mode = DisplayMode::Scroll;
    {
        HistoryStore store(DbPath());
        store.Record(odd);
        store.Record(SampleRun(1'714'550'500'000));
    }
    HistoryReader reader(DbPath());
    const QString csv = Dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(reader.ExportCsv(csv)) << reader.Error().toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, two runs, the empty piece after the last CRLF
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Начало (UTC),\"Длительность, мс\",Файл,")));
    // There are 13 columns and so 12 separators; the thirteenth comma is the one inside the quoted
    // duration heading.
    EXPECT_EQ(lines[0].count(QLatin1Char(',')), 13);
    EXPECT_EQ(lines[1], QStringLiteral("2024-05-01T08:00:00.000Z,60000,/home/u/Книги/a.txt,"
                                       "\"Сказки, \"\"новые\"\"\",5000,250,120,124,250.0,1500.0,"
                                       "прокрутка,5000,20000"));
    // SampleRun leaves the mode at its default, which is exported as pages.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",страницы,")));
    EXPECT_TRUE(lines[3].isEmpty());

    EXPECT_FALSE(reader.ExportCsv(Dir.filePath(QStringLiteral("no/such/dir/out.csv"))));
    EXPECT_TRUE(reader.Error().contains(QStringLiteral("Не удаётся записать файл")));
}

TEST_F(HistoryStoreTest, FixtureRisesOverNinetyDays) {
    const QDate last(2024, 6, 30);
    const auto runs = fixture::RisingSpeedRuns(last, 90, 400);
    ASSERT_TRUE(fixture::WriteHistory(DbPath(), runs));
    HistoryReader reader(DbPath());
    // Both ends count, so 89 days back gives a period of 90 days that takes in the whole fixture.
    const auto s = reader.Summary(last.addDays(-89), last);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->RunCount, 400);
    ASSERT_GT(s->Days.size(), 60u);
    // The margin of 80 words a minute demands a clear rise, not just a difference between two
    // noisy days.
    EXPECT_LT(s->Days.front().MedianWordsPerMinute + 80, s->Days.back().MedianWordsPerMinute);
    EXPECT_EQ(s->Books.size(), 4u);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Four arguments are the program, the switch, the database path and the first start time. This
    // branch comes before GoogleTest is initialised, so the child process writes its runs and
    // exits without running tests.
    if (args.size() == 4 && args[1] == QLatin1String("--write-runs")) {
        // One of the two programs of TwoProcessesOnOneFileBothKeepTheirRuns.
        bool fault = false;
        // The fault flag is declared before the store because the handler refers to it.
        HistoryStore store(args[2], [&](const QString&) { fault = true; });
        const int64_t first = args[3].toLongLong();
        for (int i = 0; i < 300; ++i) {
            store.Record(SampleRun(first + i));
            if (i % 10 == 0) store.Flush(); // many small transactions, to meet the other one
        }
        // The last flush inside the loop is at i = 290, so nine runs are still queued here. The
        // events must be processed after it, or a fault would arrive too late to change the exit
        // code.
        store.Flush();
        QCoreApplication::processEvents();
        return fault ? 1 : 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
