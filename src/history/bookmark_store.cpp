// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/bookmark_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <chrono>
#include <thread>

#include "history/history_db.h"
#include "platform/local_names.h"

namespace history {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int BusyTimeoutMs = 2000;

QString Describe(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
}

QString FaultText(const QString& path, const QSqlError& error) {
    return QStringLiteral("Не удаётся сохранить или прочитать закладки в файле «%1»: %2.")
        .arg(platform::PathForMessage(QDir::toNativeSeparators(path)), Describe(error));
}

bool IsMissingTable(const QSqlError& error) {
    return error.databaseText().contains(QLatin1String("no such table"));
}

} // namespace

BookmarkStore::BookmarkStore(const QString& path) : Path_(path) {}

BookmarkStore::~BookmarkStore() {
    if (ConnectionName_.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(ConnectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName_);
}

bool BookmarkStore::Connect(bool create) {
    if (ConnectionName_.isEmpty()) {
        if (create) QDir().mkpath(QFileInfo(Path_).absolutePath());
        ConnectionName_ = db::UniqueConnectionName("bookmarks");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName_);
        db.setDatabaseName(Path_);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        if (!db.open()) {
            Error_ = FaultText(Path_, db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(ConnectionName_);
            ConnectionName_.clear();
            return false;
        }
    }
    if (!create || Ready_) return true;
    QSqlDatabase db = QSqlDatabase::database(ConnectionName_, false);
    // As the history writer opens it; the steps that meet a lock without waiting on
    // busy_timeout are tried again for as long.
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
    QSqlError error;
    for (;;) {
        if (db::Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error) &&
            db::EnsureSchema(db, &error)) {
            Ready_ = true;
            return true;
        }
        if (!db::IsBusy(error) || Clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Error_ = FaultText(Path_, error);
    return false;
}

std::optional<std::vector<Bookmark>> BookmarkStore::List(const QString& bookPath) {
    std::vector<Bookmark> all;
    if (!QFileInfo::exists(Path_)) return all;
    if (!Connect(false)) return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(ConnectionName_, false));
    q.setForwardOnly(true);
    const bool prepared =
        q.prepare(QStringLiteral("SELECT id, pozic, name, created_utc_ms FROM"
                                 " bookmarks WHERE book_path = ? ORDER BY pozic, id"));
    if (prepared) q.addBindValue(bookPath);
    if (!prepared || !q.exec()) {
        // A history of an earlier version has no bookmarks yet.
        if (IsMissingTable(q.lastError())) return all;
        Error_ = FaultText(Path_, q.lastError());
        return std::nullopt;
    }
    while (q.next())
        all.push_back(Bookmark{q.value(0).toLongLong(), q.value(1).toLongLong(),
                               q.value(2).toString(), q.value(3).toLongLong()});
    return all;
}

std::optional<Bookmark> BookmarkStore::Add(const QString& bookPath, int64_t pozic,
                                           const QString& name) {
    if (!Connect(true)) return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(ConnectionName_, false);
    Bookmark b{0, pozic, name, QDateTime::currentMSecsSinceEpoch()};
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral(
            "INSERT INTO bookmarks (book_path, pozic, name, created_utc_ms) VALUES (?,?,?,?)"))) {
        Error_ = FaultText(Path_, q.lastError());
        return std::nullopt;
    }
    q.addBindValue(bookPath);
    q.addBindValue(qint64(pozic));
    q.addBindValue(name.isNull() ? QString(QLatin1String("")) : name);
    q.addBindValue(qint64(b.CreatedUtcMs));
    if (!q.exec()) {
        Error_ = FaultText(Path_, q.lastError());
        return std::nullopt;
    }
    b.Id = q.lastInsertId().toLongLong();
    return b;
}

bool BookmarkStore::Change(const QString& sql, const QVariantList& values) {
    if (!Connect(true)) return false;
    QSqlQuery q(QSqlDatabase::database(ConnectionName_, false));
    if (q.prepare(sql)) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec()) return true;
    }
    Error_ = FaultText(Path_, q.lastError());
    return false;
}

bool BookmarkStore::Rename(int64_t id, const QString& name) {
    return Change(QStringLiteral("UPDATE bookmarks SET name = ? WHERE id = ?"),
                  {name.isNull() ? QString(QLatin1String("")) : name, qint64(id)});
}

bool BookmarkStore::Move(int64_t id, int64_t pozic) {
    return Change(QStringLiteral("UPDATE bookmarks SET pozic = ? WHERE id = ?"),
                  {qint64(pozic), qint64(id)});
}

bool BookmarkStore::Remove(int64_t id) {
    return Change(QStringLiteral("DELETE FROM bookmarks WHERE id = ?"), {qint64(id)});
}

} // namespace history
