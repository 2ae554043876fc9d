/*
 * Stores finished reading runs in SQLite without making the caller wait for the disk. Record puts
 * a run in a queue under the mutex; one worker thread takes the whole queue as a batch and writes
 * it in a single transaction, opening the file again or replacing a corrupt one when needed. Flush
 * waits until the runs queued so far have been dealt with, and the destructor lets the worker
 * empty the queue before joining it. Faults travel back as queued calls to the thread that created
 * the store.
 */
#include "history/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "history/history_db.h"
#include "platform/local_names.h"

namespace history {

QString HistoryPathBeside(const QString& settingsPath) {
    return QFileInfo(settingsPath).absoluteDir().filePath(QString::fromLatin1(HistoryFileName));
}

// Mutex guards Queue, Queued, Processed and Stop. Path, OnFault and Context are set before the
// thread starts and not changed while it runs, so they are read without the lock; Enabled is
// atomic for the same purpose.
struct HistoryStore::Worker {
    QString Path;
    FaultHandler OnFault;
    std::unique_ptr<QObject> Context; // lives on the creating thread; faults are queued to it
    std::atomic<bool> Enabled{true};

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Done;
    std::deque<RunRecord> Queue;
    // Both counters only grow, and Flush compares them to learn when its runs are done.
    uint64_t Queued = 0;    // runs handed to the queue so far
    uint64_t Processed = 0; // runs written or given up on
    bool Stop = false;

    // Touched on the worker thread only.
    QString ConnectionName;
    bool Open = false;
    bool Reported = false;
    std::thread Thread;

    void Run();
    bool OpenFile();
    void CloseFile();
    bool Write(const std::vector<RunRecord>& runs, QSqlError* error);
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

// Only the first fault of a store's life reaches the handler, so a file that fails with each batch
// does not bring a message each time.
void HistoryStore::Worker::Report(const QString& message) {
    if (Reported) return;
    Reported = true;
    if (!OnFault) return;
    // The handler is copied into the call, which runs later in the event loop of Context's thread.
    // Destroying Context drops calls still waiting.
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

bool HistoryStore::Worker::OpenFile() {
    // A lock some steps of opening meet without waiting (the journal mode, a first schema)
    // is waited out here, a few seconds at most, on this thread.
    int busyLeft = 50;
    // The second attempt exists for a corrupt file: the first sets it aside, the second starts a
    // new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // SQLite creates a missing file but not a missing folder.
        QDir().mkpath(QFileInfo(Path).absolutePath());
        ConnectionName = db::UniqueConnectionName("writer");
        QSqlError error;
        bool corrupt = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
            db.setDatabaseName(Path);
            // Another program writing the same file holds the lock briefly; wait for it.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                error = db.lastError();
            } else if (Prepare(db, &error, &corrupt)) {
                Open = true;
                return true;
            }
        }
        // Runs after the block above, when the local handle is gone and the connection can be
        // removed.
        CloseFile();
        if (!corrupt && db::IsBusy(error) && busyLeft-- > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Undoes the loop's increment, so waiting for a lock does not use up an attempt.
            // busyLeft is the limit instead: 50 pauses of 100 ms make 5 seconds of sleep.
            --attempt;
            continue;
        }
        if (!corrupt) {
            Report(CannotWriteMessage(Path, error));
            return false;
        }
        // A second corrupt file in a row is left where it is and the function returns false;
        // SetAside has already made the report.
        if (attempt == 0) SetAside();
    }
    return false;
}

// Writes the whole batch or nothing, so the caller can repeat it on a new file without storing a
// run twice. The connection must be open.
bool HistoryStore::Worker::Write(const std::vector<RunRecord>& runs, QSqlError* error) {
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    // IMMEDIATE takes the write lock at once, so two programs queue on busy_timeout
    // instead of failing to upgrade a read lock.
    if (!db::Exec(db, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO runs (started_utc_ms, duration_ms, book_path, book_title, bytes_read,"
        " words_read, bpm_start, bpm_end, words_per_minute, letters_per_minute, display_mode,"
        " end_pozic, file_size) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const RunRecord& r : runs) {
        insert.bindValue(0, qint64(r.StartedUtcMs));
        insert.bindValue(1, qint64(r.DurationMs));
        insert.bindValue(2, r.BookPath);
        // A null QString would be bound as NULL, which the NOT NULL column refuses; the column's
        // default does not help once a value is given.
        insert.bindValue(3, r.BookTitle.isNull() ? QString(QLatin1String("")) : r.BookTitle);
        insert.bindValue(4, qint64(r.BytesRead));
        insert.bindValue(5, qint64(r.WordsRead));
        insert.bindValue(6, r.BpmStart);
        insert.bindValue(7, r.BpmEnd);
        insert.bindValue(8, r.WordsPerMinute);
        insert.bindValue(9, r.LettersPerMinute);
        insert.bindValue(10, ModeName(r.Mode));
        insert.bindValue(11, qint64(r.EndPozic));
        insert.bindValue(12, qint64(r.FileSize));
        if (!insert.exec()) {
            if (error) *error = insert.lastError();
            // The statement is reset before the transaction ends, here and before COMMIT.
            insert.finish();
            db::Exec(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    insert.finish();
    if (!db::Exec(db, QStringLiteral("COMMIT"), error)) {
        db::Exec(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

void HistoryStore::Worker::Run() {
    // Opening at once, ahead of the first run, brings a fault to light early and keeps the slow
    // integrity check off the caller's thread.
    OpenFile();
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stop || !Queue.empty(); });
        // Stop alone does not end the loop: runs still queued are written first.
        if (Queue.empty() && Stop) break;
        // Everything queued meanwhile goes into one transaction.
        std::vector<RunRecord> batch(std::make_move_iterator(Queue.begin()),
                                     std::make_move_iterator(Queue.end()));
        Queue.clear();
        // The file work happens without the lock, so Record can go on queueing during a slow
        // write.
        lock.unlock();

        // A file that failed to open is tried again with each batch; it may be back.
        bool written = false;
        for (int attempt = 0; attempt < 2 && !written; ++attempt) {
            if (!Open && !OpenFile()) break;
            QSqlError error;
            written = Write(batch, &error);
            if (written) break;
            // Only corruption earns a second try: the file is set aside and the same batch goes
            // into a new one. Other errors give the batch up.
            const bool corrupt = db::IsCorrupt(error);
            CloseFile();
            if (!corrupt) {
                Report(CannotWriteMessage(Path, error));
                break;
            }
            SetAside();
        }

        lock.lock();
        // Runs that were given up count as well; otherwise Flush would wait for them forever.
        Processed += batch.size();
        Done.notify_all();
    }
    lock.unlock();
    CloseFile();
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
    {
        std::lock_guard lock(Worker_->Mutex);
        // Set under the mutex, so the change cannot slip in between the worker's test of Stop and
        // its going to sleep, which would lose the wake-up and hang join().
        Worker_->Stop = true;
    }
    Worker_->Wake.notify_one();
    Worker_->Thread.join();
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
    // The target is fixed on entry: with 7 queued and 5 processed it waits for 7, and runs added
    // meanwhile do not prolong it. Returning does not prove that the runs were stored, only that
    // the worker has finished with them.
    const uint64_t target = Worker_->Queued;
    Worker_->Done.wait(lock, [&] { return Worker_->Processed >= target; });
}

const QString& HistoryStore::Path() const {
    return Worker_->Path;
}

} // namespace history
