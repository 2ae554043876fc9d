// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

#include "history/history_db.h"
#include "platform/local_names.h"

namespace history {

namespace {

// Midnight is taken in local time, so a day with a clock change is not 24 hours long; adding a
// fixed number of milliseconds would drift from the calendar.
int64_t DayStartMs(QDate day) {
    return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
}

// A file can exist before its schema has been committed; callers treat that as no history rather
// than as a fault.
bool IsMissingTable(const QSqlError& error) {
    return error.databaseText().contains(QLatin1String("no such table"));
}

QString ReadError(const QString& path, const QSqlError& error) {
    return QStringLiteral("Не удаётся прочитать историю чтения из файла «%1»: %2.")
        .arg(platform::PathForMessage(QDir::toNativeSeparators(path)),
             error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

// RunFromRow reads these columns by position, so a change of order here must be made there as
// well.
const char* const RunColumns =
    "started_utc_ms, duration_ms, book_path, book_title, bytes_read, words_read, bpm_start,"
    " bpm_end, words_per_minute, letters_per_minute, display_mode, end_pozic, file_size";

RunRecord RunFromRow(const QSqlQuery& q) {
    RunRecord r;
    r.StartedUtcMs = q.value(0).toLongLong();
    r.DurationMs = q.value(1).toLongLong();
    r.BookPath = q.value(2).toString();
    r.BookTitle = q.value(3).toString();
    r.BytesRead = q.value(4).toLongLong();
    r.WordsRead = q.value(5).toLongLong();
    r.BpmStart = q.value(6).toInt();
    r.BpmEnd = q.value(7).toInt();
    r.WordsPerMinute = q.value(8).toDouble();
    r.LettersPerMinute = q.value(9).toDouble();
    r.Mode = ModeFromName(q.value(10).toString());
    r.EndPozic = q.value(11).toLongLong();
    r.FileSize = q.value(12).toLongLong();
    return r;
}

} // namespace

HistoryReader::HistoryReader(const QString& path) : Path_(path) {}

HistoryReader::~HistoryReader() {
    // An empty name means that no connection was ever opened, or that opening failed and was
    // undone.
    if (ConnectionName_.isEmpty()) return;
    {
        // The handle lives in its own block because Qt requires every QSqlDatabase copy to be gone
        // before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(ConnectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName_);
}

bool HistoryReader::Connect() {
    if (!ConnectionName_.isEmpty()) return true;
    ConnectionName_ = db::UniqueConnectionName("reader");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName_);
    db.setDatabaseName(Path_);
    // Only a file in another program's rollback mode keeps a reader out; the wait is short, so a
    // reading cut off by the exit does not hold the exit up.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
    if (db.open()) return true;
    Error_ = ReadError(Path_, db.lastError());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(ConnectionName_);
    ConnectionName_.clear();
    return false;
}

std::optional<PeriodSummary> HistoryReader::Summary(QDate firstDay, QDate lastDay) {
    PeriodSummary summary;
    if (!QFileInfo::exists(Path_) || lastDay < firstDay) return summary;
    if (!Connect()) return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(ConnectionName_, false);

    // Local day boundaries once per day, not a time-zone conversion per run.
    std::vector<int64_t> bounds;
    // One bound more than there are days: a period of three days gives four midnights, the last
    // being the exclusive end of the period.
    for (QDate d = firstDay; d <= lastDay.addDays(1); d = d.addDays(1))
        bounds.push_back(DayStartMs(d));
    const int64_t from = bounds.front(), to = bounds.back();

    QSqlQuery runs(db);
    runs.setForwardOnly(true);
    runs.prepare(QStringLiteral("SELECT started_utc_ms, duration_ms, words_per_minute, words_read"
                                " FROM runs WHERE started_utc_ms >= ? AND started_utc_ms < ?"
                                " ORDER BY started_utc_ms"));
    runs.addBindValue(qint64(from));
    runs.addBindValue(qint64(to));
    if (!runs.exec()) {
        // Nothing has been added to summary yet, so it can be returned as the empty result.
        if (IsMissingTable(runs.lastError())) return summary;
        Error_ = ReadError(Path_, runs.lastError());
        return std::nullopt;
    }
    size_t day = 0;
    std::vector<double> dayRates;
    // Finishes the newest day by turning its gathered rates into a median. It must run before the
    // next day is pushed, since it writes to Days.back(), and once more after the loop for the
    // last day. The clear() gives the moved-from vector a known state again.
    auto closeDay = [&] {
        if (summary.Days.empty() || summary.Days.back().Runs == 0) return;
        summary.Days.back().MedianWordsPerMinute = Median(std::move(dayRates));
        dayRates.clear();
    };
    while (runs.next()) {
        const int64_t start = runs.value(0).toLongLong();
        const int64_t duration = runs.value(1).toLongLong();
        const double rate = runs.value(2).toDouble();
        size_t runDay = day;
        // Rows come in time order, so the search goes on from the previous run's day and never
        // back. With four bounds the index stops at 2, the third day: a run past bounds[1] and
        // bounds[2] moves from 0 to 2.
        while (runDay + 1 < bounds.size() - 1 && start >= bounds[runDay + 1])
            ++runDay;
        const QDate date = firstDay.addDays(qint64(runDay));
        if (summary.Days.empty() || summary.Days.back().Day != date) {
            closeDay();
            summary.Days.push_back(DaySummary{date, 0, 0, 0});
        }
        day = runDay;
        DaySummary& d = summary.Days.back();
        // Milliseconds to minutes: a run of 90000 adds 1.5.
        d.Minutes += double(duration) / 60000.0;
        ++d.Runs;
        dayRates.push_back(rate);
        summary.Runs.push_back(RunPoint{start, date, rate});
        summary.DurationMs += duration;
        summary.Words += runs.value(3).toLongLong();
        ++summary.RunCount;
    }
    closeDay();

    // SQLite takes the bare columns from the row that holds MAX(), i.e. the latest run.
    QSqlQuery books(db);
    books.setForwardOnly(true);
    books.prepare(QStringLiteral("SELECT book_path, book_title, end_pozic, file_size,"
                                 " MAX(started_utc_ms) AS last FROM runs GROUP BY book_path"
                                 " HAVING last >= ? AND last < ? ORDER BY last DESC"));
    books.addBindValue(qint64(from));
    books.addBindValue(qint64(to));
    if (!books.exec()) {
        // A missing table is not looked for here, because the query above has already read from
        // it.
        Error_ = ReadError(Path_, books.lastError());
        return std::nullopt;
    }
    while (books.next()) {
        BookSummary b;
        b.Path = books.value(0).toString();
        b.Title = books.value(1).toString();
        const int64_t pozic = books.value(2).toLongLong(), size = books.value(3).toLongLong();
        // A stored size of 0 gives 0 instead of a division by zero, and a position past the end is
        // held at 1. Position 250 in a file of 1000 gives 0.25.
        b.ShareRead = size > 0 ? std::clamp(double(pozic) / double(size), 0.0, 1.0) : 0.0;
        b.LastDay = QDateTime::fromMSecsSinceEpoch(books.value(4).toLongLong()).date();
        summary.Books.push_back(std::move(b));
    }
    return summary;
}

// An empty vector means no history and nullopt means a fault, so callers must test the optional
// before the contents. The id breaks ties between runs with the same start time.
std::optional<std::vector<RunRecord>> HistoryReader::AllRuns() {
    std::vector<RunRecord> all;
    if (!QFileInfo::exists(Path_)) return all;
    if (!Connect()) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(ConnectionName_, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM runs ORDER BY started_utc_ms, id")
                    .arg(QLatin1String(RunColumns)))) {
        if (IsMissingTable(q.lastError())) return all;
        Error_ = ReadError(Path_, q.lastError());
        return std::nullopt;
    }
    while (q.next())
        all.push_back(RunFromRow(q));
    return all;
}

QString CsvField(const QString& value) {
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                       value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' '));
    if (!quote) return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, so a "b" becomes "a ""b""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool HistoryReader::ExportCsv(const QString& target) {
    // The runs are read before the target is opened, so a read fault leaves the target alone.
    const auto runs = AllRuns();
    if (!runs) return false;
    // QSaveFile writes to a temporary file and replaces the target only at commit(); any earlier
    // return keeps the old file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        Error_ = QStringLiteral("Не удаётся записать файл «%1»: %2.")
                     .arg(platform::PathForMessage(QDir::toNativeSeparators(target)),
                          file.errorString());
        return false;
    }
    const QStringList header = {
        QStringLiteral("Начало (UTC)"),
        QStringLiteral("Длительность, мс"),
        QStringLiteral("Файл"),
        QStringLiteral("Название"),
        QStringLiteral("Прочитано байт"),
        QStringLiteral("Прочитано слов"),
        QStringLiteral("Ударов/мин в начале"),
        QStringLiteral("Ударов/мин в конце"),
        QStringLiteral("Слов/мин"),
        QStringLiteral("Букв/мин"),
        QStringLiteral("Режим"),
        QStringLiteral("Позиция в конце"),
        QStringLiteral("Размер файла"),
    };
    QStringList quotedHeader;
    for (const QString& name : header)
        quotedHeader << CsvField(name);
    QString text = quotedHeader.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const RunRecord& r : *runs) {
        // Only the path and the title can hold commas or quotes. QString::number uses a decimal
        // point whatever the locale, so the numbers need no quoting.
        const QStringList row = {
            QDateTime::fromMSecsSinceEpoch(r.StartedUtcMs, Qt::UTC).toString(Qt::ISODateWithMs),
            QString::number(r.DurationMs),
            CsvField(QDir::toNativeSeparators(r.BookPath)),
            CsvField(r.BookTitle),
            QString::number(r.BytesRead),
            QString::number(r.WordsRead),
            QString::number(r.BpmStart),
            QString::number(r.BpmEnd),
            QString::number(r.WordsPerMinute, 'f', 1),
            QString::number(r.LettersPerMinute, 'f', 1),
            r.Mode == DisplayMode::Scroll ? QStringLiteral("прокрутка")
                                          : QStringLiteral("страницы"),
            QString::number(r.EndPozic),
            QString::number(r.FileSize),
        };
        text += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        // Text goes out in pieces of a little over 65536 UTF-16 units, which spares building the
        // whole file in memory.
        if (text.size() > (1 << 16)) {
            file.write(text.toUtf8());
            text.clear();
        }
    }
    file.write(text.toUtf8());
    // The results of write() are not tested one by one: QSaveFile remembers a write error and
    // makes commit() fail.
    if (!file.commit()) {
        Error_ = QStringLiteral("Не удаётся записать файл «%1»: %2.")
                     .arg(platform::PathForMessage(QDir::toNativeSeparators(target)),
                          file.errorString());
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2) return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + upper) / 2;
}

} // namespace history
