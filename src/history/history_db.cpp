// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_db.h"

#include <QSqlQuery>

#include <atomic>

namespace history::db {

QString UniqueConnectionName(const char* role) {
    static std::atomic<int> counter{0};
    return QStringLiteral("ritmolek-history-%1-%2").arg(QLatin1String(role)).arg(++counter);
}

bool IsCorrupt(const QSqlError& error) {
    // SQLITE_CORRUPT is 11, SQLITE_NOTADB 26; the driver may give the primary or extended code.
    bool ok = false;
    // The low byte of an extended code is its primary code: 267 & 0xff is 11, so it counts as
    // corrupt. The message text is consulted when the number does not settle it.
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok && ((code & 0xff) == 11 || (code & 0xff) == 26)) return true;
    const QString text = error.databaseText();
    return text.contains(QLatin1String("not a database")) ||
           text.contains(QLatin1String("malformed"));
}

bool IsBusy(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // The same mask applies here: 517 & 0xff is 5, a busy database.
    if (ok && ((code & 0xff) == 5 || (code & 0xff) == 6)) return true;
    return error.databaseText().contains(QLatin1String("database is locked"));
}

bool Exec(QSqlDatabase& db, const QString& sql, QSqlError* error) {
    QSqlQuery query(db);
    if (query.exec(sql)) return true;
    if (error) *error = query.lastError();
    return false;
}

bool EnsureSchema(QSqlDatabase& db, QSqlError* error) {
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS runs ("
        " id INTEGER PRIMARY KEY,"
        " started_utc_ms INTEGER NOT NULL,"
        " duration_ms INTEGER NOT NULL,"
        " book_path TEXT NOT NULL,"
        " book_title TEXT NOT NULL DEFAULT '',"
        " bytes_read INTEGER NOT NULL,"
        " words_read INTEGER NOT NULL,"
        " bpm_start INTEGER NOT NULL,"
        " bpm_end INTEGER NOT NULL,"
        " words_per_minute REAL NOT NULL,"
        " letters_per_minute REAL NOT NULL,"
        " display_mode TEXT NOT NULL,"
        " end_pozic INTEGER NOT NULL,"
        " file_size INTEGER NOT NULL)",
        "CREATE INDEX IF NOT EXISTS runs_by_start ON runs (started_utc_ms)",
        "CREATE INDEX IF NOT EXISTS runs_by_book ON runs (book_path, started_utc_ms)",
        // Since version 2: the reader's bookmarks, keyed by the book's path as the runs are.
        "CREATE TABLE IF NOT EXISTS bookmarks ("
        " id INTEGER PRIMARY KEY,"
        " book_path TEXT NOT NULL,"
        " pozic INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " created_utc_ms INTEGER NOT NULL)",
        "CREATE INDEX IF NOT EXISTS bookmarks_by_book ON bookmarks (book_path, pozic)",
    };
    // One write transaction taken at once: two programs creating the file together would
    // otherwise meet a lock upgrade that SQLite refuses without waiting.
    if (!Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    bool ok = true;
    for (const char* sql : statements)
        if (ok) ok = Exec(db, QString::fromLatin1(sql), error);
    if (ok) ok = Exec(db, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion), error);
    if (ok) ok = Exec(db, QStringLiteral("COMMIT"), error);
    if (!ok) Exec(db, QStringLiteral("ROLLBACK"));
    return ok;
}

} // namespace history::db
