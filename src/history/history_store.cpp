// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "history/history_db.h"
#include "history/run_journal.h"
#include "platform/local_names.h"

namespace history {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each statement waits this long for another program's lock, so the thread looks at the clock
// (and at a stop) several times a second.
constexpr int BusyTimeoutMs = 250;
// How long a batch may wait for a lock while the program runs, before it goes to the journal.
constexpr Clock::duration BusyPatience = std::chrono::seconds(10);
// At exit: the time the last runs get to reach the file before they go to the journal, and the
// most the exit waits for the thread at all.
constexpr Clock::duration ExitBudget = std::chrono::seconds(2);
constexpr Clock::duration ExitLimit = std::chrono::seconds(3);

enum class Outcome { Written, Busy, Failed };

} // namespace

QString HistoryPathBeside(const QString& settingsPath) {
    return QFileInfo(settingsPath).absoluteDir().filePath(QString::fromLatin1(HistoryFileName));
}

struct HistoryStore::Worker {
    QString Path;
    FaultHandler OnFault;
    std::unique_ptr<QObject> Context; // lives on the creating thread; faults are queued to it
    std::atomic<bool> Enabled{true};

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::deque<RunRecord> Queue;
    uint64_t Queued = 0;    // runs handed to the queue so far
    uint64_t Processed = 0; // runs written, kept in the journal or given up on
    bool Started = false;   // the journal an earlier run left has had its try
    bool Stop = false;
    Clock::time_point StopBy; // with Stop: when the last runs go to the journal
    bool Finished = false;
    std::vector<RunRecord> InFlight; // the batch being written, for an exit that cannot wait

    // Touched on the worker thread only.
    QString ConnectionName;
    bool Open = false;
    bool Reported = false;
    std::thread Thread;

    QString JournalPath() const { return journal::PathFor(Path); }
    void Run();
    Outcome OpenFile(Clock::time_point giveUp);
    void CloseFile();
    bool Write(const std::vector<RunRecord>& runs, QSqlError* error);
    Outcome WriteBatch(const std::vector<RunRecord>& runs, Clock::time_point giveUp);
    void Keep(const std::vector<RunRecord>& runs);
    bool TimeLeft(Clock::time_point giveUp);
    bool Stopping();
    void SetAside();
    void Report(const QString& message);
};

namespace {

QString Describe(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("неизвестная ошибка") : text;
}

QString CannotWriteMessage(const QString& path, const QSqlError& error) {
    return QStringLiteral("Не удаётся записать историю чтения в файл «%1»: %2. Чтение "
                          "продолжается, но эти сеансы в историю не попадут.")
        .arg(platform::PathForMessage(QDir::toNativeSeparators(path)), Describe(error));
}

// WAL so a reader and a second program never block a write for long; a file that fails the
// quick check is corrupt even when its header reads.
bool Prepare(QSqlDatabase& db, QSqlError* error, bool* corrupt) {
    // Both pointers must be valid here, since *error is read on failure. corrupt tells OpenFile
    // whether to replace the file or merely report the error.
    if (!db::Exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) ||
        !db::Exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"), error)) {
        *corrupt = db::IsCorrupt(*error);
        return false;
    }
    {
        // The block ends the query before EnsureSchema starts its write transaction.
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()) {
            *error = check.lastError();
            *corrupt = db::IsCorrupt(*error);
            return false;
        }
        // A sound database answers with the one row "ok"; otherwise the row describes damage.
        // *error stays empty in this case, so corrupt alone carries the result.
        if (check.value(0).toString() != QLatin1String("ok")) {
            *corrupt = true;
            return false;
        }
    }
    if (!db::EnsureSchema(db, error)) {
        *corrupt = db::IsCorrupt(*error);
        return false;
    }
    return true;
}

} // namespace

bool HistoryStore::Worker::Stopping() {
    std::lock_guard lock(Mutex);
    return Stop;
}

bool HistoryStore::Worker::TimeLeft(Clock::time_point giveUp) {
    std::lock_guard lock(Mutex);
    return Clock::now() < (Stop ? std::min(giveUp, StopBy) : giveUp);
}

void HistoryStore::Worker::Report(const QString& message) {
    if (Reported) return;
    Reported = true;
    // At exit no event loop is left to deliver it.
    if (Stopping()) {
        std::fprintf(stderr, "ritmolek: %s\n", message.toLocal8Bit().constData());
        return;
    }
    if (!OnFault) return;
    QMetaObject::invokeMethod(
        Context.get(), [handler = OnFault, message] { handler(message); }, Qt::QueuedConnection);
}

void HistoryStore::Worker::CloseFile() {
    // The test is on the name and not on Open, because a connection that was added but failed to
    // open has to be removed too.
    if (ConnectionName.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
    ConnectionName.clear();
    Open = false;
}

// Expects the connection to be closed already, as both callers do: the database file and its
// journals are about to be renamed or deleted.
void HistoryStore::Worker::SetAside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = Path + QStringLiteral(".corrupt-") + stamp;
    // A name already taken gets "-2", then "-3", so an earlier copy is not overwritten.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = Path + QStringLiteral(".corrupt-") + stamp + QStringLiteral("-%1").arg(n);
    const bool moved = QFile::rename(Path, aside);
    // The journal files belong to the bad file; a new database must not replay them.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = Path + QLatin1String(suffix);
        if (!QFileInfo::exists(side)) continue;
        // The journals follow the main file under matching names, as the copy may need them to be
        // complete. If the main file did not move, they are deleted along with it.
        if (!moved || !QFile::rename(side, aside + QLatin1String(suffix))) QFile::remove(side);
    }
    if (!moved) QFile::remove(Path);
    Report(moved ? QStringLiteral("Файл истории чтения «%1» повреждён. Он сохранён как «%2», "
                                  "история начата заново.")
                       .arg(platform::PathForMessage(QDir::toNativeSeparators(Path)),
                            platform::PathForMessage(QDir::toNativeSeparators(aside)))
                 : QStringLiteral("Файл истории чтения «%1» повреждён и удалён, история "
                                  "начата заново.")
                       .arg(platform::PathForMessage(QDir::toNativeSeparators(Path))));
}

Outcome HistoryStore::Worker::OpenFile(Clock::time_point giveUp) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        QDir().mkpath(QFileInfo(Path).absolutePath());
        ConnectionName = db::UniqueConnectionName("writer");
        QSqlError error;
        bool corrupt = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
            db.setDatabaseName(Path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
            if (!db.open()) {
                error = db.lastError();
            } else if (Prepare(db, &error, &corrupt)) {
                Open = true;
                return Outcome::Written;
            }
        }
        CloseFile();
        // Another program holds the lock: some steps of opening meet it without waiting (the
        // journal mode, a first schema), so it is waited out here, until giveUp at most.
        if (!corrupt && db::IsBusy(error)) {
            if (!TimeLeft(giveUp)) return Outcome::Busy;
            std::this_thread::sleep_for(milliseconds(20));
            --attempt;
            continue;
        }
        if (!corrupt) {
            Report(CannotWriteMessage(Path, error));
            return Outcome::Failed;
        }
        if (attempt == 0) SetAside();
    }
    return Outcome::Failed;
}

bool HistoryStore::Worker::Write(const std::vector<RunRecord>& runs, QSqlError* error) {
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    // IMMEDIATE takes the write lock at once, so two programs queue on busy_timeout
    // instead of failing to upgrade a read lock.
    if (!db::Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    // Runs an earlier write left in the journal go in with these. A journal run may be in the
    // file already (a crash between the commit and the journal's removal, two programs taking
    // it in): those are known by their start, length and book.
    journal::Taken kept(JournalPath());
    const QString columns = QStringLiteral(
        "started_utc_ms, duration_ms, book_path, book_title, bytes_read, words_read, bpm_start,"
        " bpm_end, words_per_minute, letters_per_minute, display_mode, end_pozic, file_size");
    QSqlQuery insert(db), insertKept(db);
    insert.prepare(
        QStringLiteral("INSERT INTO runs (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)").arg(columns));
    if (!kept.Runs().empty())
        insertKept.prepare(QStringLiteral("INSERT INTO runs (%1) SELECT ?,?,?,?,?,?,?,?,?,?,?,?,?"
                                          " WHERE NOT EXISTS (SELECT 1 FROM runs WHERE"
                                          " started_utc_ms = ? AND duration_ms = ? AND"
                                          " book_path = ?)")
                               .arg(columns));
    auto add = [&](QSqlQuery& q, const RunRecord& r, bool once) {
        q.bindValue(0, qint64(r.StartedUtcMs));
        q.bindValue(1, qint64(r.DurationMs));
        q.bindValue(2, r.BookPath);
        q.bindValue(3, r.BookTitle.isNull() ? QString(QLatin1String("")) : r.BookTitle);
        q.bindValue(4, qint64(r.BytesRead));
        q.bindValue(5, qint64(r.WordsRead));
        q.bindValue(6, r.BpmStart);
        q.bindValue(7, r.BpmEnd);
        q.bindValue(8, r.WordsPerMinute);
        q.bindValue(9, r.LettersPerMinute);
        q.bindValue(10, ModeName(r.Mode));
        q.bindValue(11, qint64(r.EndPozic));
        q.bindValue(12, qint64(r.FileSize));
        if (once) {
            q.bindValue(13, qint64(r.StartedUtcMs));
            q.bindValue(14, qint64(r.DurationMs));
            q.bindValue(15, r.BookPath);
        }
        if (q.exec()) return true;
        if (error) *error = q.lastError();
        return false;
    };
    bool ok = true;
    for (const RunRecord& r : kept.Runs())
        ok = ok && add(insertKept, r, true);
    for (const RunRecord& r : runs)
        ok = ok && add(insert, r, false);
    if (!ok) {
        insert.finish();
        insertKept.finish();
        db::Exec(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    insert.finish();
    insertKept.finish();
    if (!db::Exec(db, QStringLiteral("COMMIT"), error)) {
        db::Exec(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    kept.Remove();
    return true;
}

Outcome HistoryStore::Worker::WriteBatch(const std::vector<RunRecord>& runs,
                                         Clock::time_point giveUp) {
    // A file that failed to open is tried again with each batch; it may be back.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Open) {
            const Outcome opened = OpenFile(giveUp);
            if (opened != Outcome::Written) return opened;
        }
        QSqlError error;
        if (Write(runs, &error)) return Outcome::Written;
        if (db::IsBusy(error)) {
            if (!TimeLeft(giveUp)) return Outcome::Busy;
            std::this_thread::sleep_for(milliseconds(20));
            --attempt;
            continue;
        }
        const bool corrupt = db::IsCorrupt(error);
        CloseFile();
        if (!corrupt) {
            Report(CannotWriteMessage(Path, error));
            return Outcome::Failed;
        }
        SetAside();
    }
    return Outcome::Failed;
}

// Runs the file would not take in time wait in the journal for a later write or start.
void HistoryStore::Worker::Keep(const std::vector<RunRecord>& runs) {
    QString why;
    if (journal::Append(JournalPath(), runs, &why)) {
        if (Stopping())
            std::fprintf(stderr,
                         "ritmolek: the reading history %s is locked by another program; %zu "
                         "run(s) are kept in %s for the next start\n",
                         QFile::encodeName(Path).constData(), runs.size(),
                         QFile::encodeName(JournalPath()).constData());
        return;
    }
    Report(QStringLiteral("Файл истории чтения «%1» занят другой программой, и сеансы не "
                          "удаётся сохранить в файле «%2»: %3. Эти сеансы в историю не попадут.")
               .arg(platform::PathForMessage(QDir::toNativeSeparators(Path)),
                    platform::PathForMessage(QDir::toNativeSeparators(JournalPath())), why));
}

void HistoryStore::Worker::Run() {
    OpenFile(Clock::now() + BusyPatience);
    // What an earlier run left in the journal goes in at the start; a file still locked keeps
    // it for the next write.
    if (Open && QFileInfo::exists(JournalPath())) WriteBatch({}, Clock::now() + BusyPatience);
    std::unique_lock lock(Mutex);
    Started = true;
    Done.notify_all();
    for (;;) {
        Wake.wait(lock, [this] { return Stop || !Queue.empty(); });
        if (Queue.empty() && Stop) break;
        // Everything queued meanwhile goes into one transaction.
        std::vector<RunRecord> batch(std::make_move_iterator(Queue.begin()),
                                     std::make_move_iterator(Queue.end()));
        Queue.clear();
        InFlight = batch;
        lock.unlock();

        if (WriteBatch(batch, Clock::now() + BusyPatience) == Outcome::Busy) Keep(batch);

        lock.lock();
        InFlight.clear();
        Processed += batch.size();
        Done.notify_all();
    }
    lock.unlock();
    CloseFile();
    lock.lock();
    Finished = true;
    Done.notify_all();
}

HistoryStore::HistoryStore(const QString& path, FaultHandler onFault)
    : Worker_(std::make_unique<Worker>()) {
    Worker_->Path = path;
    Worker_->OnFault = std::move(onFault);
    Worker_->Context = std::make_unique<QObject>();
    // The thread starts last, when all that Run reads without the lock is in place.
    Worker_->Thread = std::thread([w = Worker_.get()] { w->Run(); });
}

HistoryStore::~HistoryStore() {
    std::unique_lock lock(Worker_->Mutex);
    Worker_->Stop = true;
    Worker_->StopBy = Clock::now() + ExitBudget;
    Worker_->Wake.notify_one();
    if (Worker_->Done.wait_until(lock, Clock::now() + ExitLimit,
                                 [this] { return Worker_->Finished; })) {
        lock.unlock();
        Worker_->Thread.join();
        return;
    }
    // The thread is stuck where no lock timeout reaches (a disk that does not answer): its runs
    // go to the journal from here, and it is left to end with the process.
    std::vector<RunRecord> left = Worker_->InFlight;
    left.insert(left.end(), Worker_->Queue.begin(), Worker_->Queue.end());
    lock.unlock();
    QString why;
    if (!journal::Append(Worker_->JournalPath(), left, &why))
        std::fprintf(stderr, "ritmolek: %zu run(s) of the reading history are lost: %s\n",
                     left.size(), why.toLocal8Bit().constData());
    Worker_->Thread.detach();
    static_cast<void>(Worker_.release());
}

void HistoryStore::Record(RunRecord run) {
    // A run of exactly MinRunMs is kept; shorter ones are dropped without a message.
    if (!Worker_->Enabled.load() || run.DurationMs < MinRunMs) return;
    {
        std::lock_guard lock(Worker_->Mutex);
        Worker_->Queue.push_back(std::move(run));
        ++Worker_->Queued;
    }
    Worker_->Wake.notify_one();
}

void HistoryStore::SetEnabled(bool enabled) {
    // Affects later calls of Record only; runs already queued are still written.
    Worker_->Enabled = enabled;
}
bool HistoryStore::Enabled() const {
    return Worker_->Enabled.load();
}

void HistoryStore::Flush() {
    std::unique_lock lock(Worker_->Mutex);
    const uint64_t target = Worker_->Queued;
    Worker_->Done.wait(lock, [&] { return Worker_->Started && Worker_->Processed >= target; });
}

bool HistoryStore::HasKeptRuns(const QString& path) {
    return QFileInfo::exists(journal::PathFor(path));
}

const QString& HistoryStore::Path() const {
    return Worker_->Path;
}

} // namespace history
