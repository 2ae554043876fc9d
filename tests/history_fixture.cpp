// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <random>

#include "history/history_store.h"

namespace history::fixture {

std::vector<RunRecord> RisingSpeedRuns(QDate lastDay, int days, int runCount, uint32_t seed) {
    std::mt19937 random(seed);
    const QDate firstDay = lastDay.addDays(1 - days);
    // Rest days: about one in six has no reading.
    std::vector<QDate> readingDays;
    // The last day is kept without a draw, so with days at least 1 the list is never empty and its
    // size minus one is a valid index.
    for (int d = 0; d < days; ++d)
        if (d == days - 1 || random() % 6 != 0) readingDays.push_back(firstDay.addDays(d));

    struct Book {
        QString Path, Title;
    };
    const Book books[] = {
        {QStringLiteral("/home/reader/Книги/Капитанская дочка.txt"), QString()},
        {QStringLiteral("/home/reader/Книги/war_and_peace.fb2"), QStringLiteral("Война и мир")},
        {QStringLiteral("/home/reader/Книги/Рассказы, том 1.txt"), QString()},
        {QStringLiteral("/home/reader/Книги/Мёртвые души.epub"), QStringLiteral("Мёртвые души")},
    };
    const int bookCount = int(std::size(books));

    std::normal_distribution<double> noise(0, 18);
    std::uniform_int_distribution<int> minutes(4, 45);
    std::vector<RunRecord> runs;
    runs.reserve(size_t(runCount));
    size_t lastDayIndex = size_t(-1);
    int slot = 0;
    for (int i = 0; i < runCount; ++i) {
        const double t = runCount > 1 ? double(i) / double(runCount - 1) : 1.0;
        // Rounds to the nearest reading day: of 10 days, t = 0.5 gives 4.5 + 0.5, index 5. A
        // single run has t = 1 and lands on lastDay.
        const size_t dayIndex =
            std::min(readingDays.size() - 1, size_t(t * double(readingDays.size() - 1) + 0.5));
        const QDate day = readingDays[dayIndex];
        // An average rounded down, so a day can hold more runs than this; the cap on slot keeps
        // those at 23:00. With 60 runs on 20 days it is 3, the step is 320 minutes, and slots
        // begin at 7:00, 12:20 and 17:40.
        const int runsThatDay = std::max(1, runCount / int(readingDays.size()));
        slot = dayIndex == lastDayIndex ? slot + 1 : 0;
        lastDayIndex = dayIndex;
        // Spread the day's runs between 7:00 and 23:00.
        const int startMinute =
            7 * 60 + std::min(slot, runsThatDay) * (16 * 60 / runsThatDay) + int(random() % 10);
        RunRecord r;
        r.StartedUtcMs = QDateTime(day, QTime(0, 0)).addSecs(startMinute * 60).toMSecsSinceEpoch();
        r.DurationMs = int64_t(minutes(random)) * 60'000 + int64_t(random() % 60'000);
        // The final run has t = 1, which would give index 4, one past the last book.
        const int book = std::min(bookCount - 1, int(t * bookCount));
        r.BookPath = books[book].Path;
        r.BookTitle = books[book].Title;
        r.Mode = random() % 3 == 0 ? DisplayMode::Scroll : DisplayMode::Page;
        r.WordsPerMinute = std::max(60.0, 180 + 140 * t + noise(random));
        r.LettersPerMinute = r.WordsPerMinute * 6.2;
        r.WordsRead = int64_t(r.WordsPerMinute * double(r.DurationMs) / 60000.0);
        r.BytesRead = r.WordsRead * 12; // Cyrillic: two bytes a letter, and the blank
        // Comes out even: 250 words per minute gives 62 * 2 = 124.
        r.BpmStart = int(r.WordsPerMinute / 4) * 2;
        r.BpmEnd = r.BpmStart + 2 * int(random() % 3);
        runs.push_back(std::move(r));
    }
    // The books before the last are read to the end; the last one to about three fifths.
    std::vector<int64_t> read(size_t(bookCount), 0);
    for (const RunRecord& r : runs)
        read[size_t(std::find_if(std::begin(books), std::end(books),
                                 [&](const Book& b) { return b.Path == r.BookPath; }) -
                    std::begin(books))] += r.BytesRead;
    std::vector<int64_t> pozic(size_t(bookCount), 0);
    for (RunRecord& r : runs) {
        const size_t book =
            size_t(std::find_if(std::begin(books), std::end(books),
                                [&](const Book& b) { return b.Path == r.BookPath; }) -
                   std::begin(books));
        pozic[book] += r.BytesRead;
        r.EndPozic = pozic[book];
        // If 30000 bytes of the last book were read, its size becomes 50000; an earlier book's
        // final EndPozic equals its size.
        r.FileSize =
            std::max<int64_t>(1, book + 1 == size_t(bookCount) ? read[book] * 5 / 3 : read[book]);
    }
    return runs;
}

bool WriteHistory(const QString& path, const std::vector<RunRecord>& runs) {
    // Outlives the store, whose callback writes to it by reference.
    bool fault = false;
    {
        // Faults arrive through the event loop; a flag set beside it is enough here.
        HistoryStore store(path, [&](const QString&) { fault = true; });
        for (const RunRecord& r : runs)
            store.Record(r);
        store.Flush();
        // A fault is queued to this thread's event loop while the store lives.
        QCoreApplication::processEvents();
    }
    return !fault;
}

LockHolder::LockHolder(const QString& path) : Name_(QStringLiteral("lock-holder")) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name_);
    db.setDatabaseName(path);
    Holds_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

LockHolder::~LockHolder() {
    {
        QSqlDatabase db = QSqlDatabase::database(Name_, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(Name_);
}

} // namespace history::fixture
