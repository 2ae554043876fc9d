// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Helpers shared by the writer and the reader of the history file; not part of the API.
namespace history::db {

// A connection name no other store or reader in the process uses.
QString UniqueConnectionName(const char* role);

// True when SQLite says the file is not a database or is malformed.
bool IsCorrupt(const QSqlError& error);

// True when another connection holds the lock (SQLITE_BUSY or SQLITE_LOCKED).
bool IsBusy(const QSqlError& error);

// Runs one statement; on failure fills *error (when given) and returns false.
bool Exec(QSqlDatabase& db, const QString& sql, QSqlError* error = nullptr);

// Creates the runs and bookmarks tables and their indexes when missing; a file of an earlier
// version gains what it lacks.
bool EnsureSchema(QSqlDatabase& db, QSqlError* error);

// The schema's version, kept in PRAGMA user_version.
inline constexpr int SchemaVersion = 2;

} // namespace history::db
