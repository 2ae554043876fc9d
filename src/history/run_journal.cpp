// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/run_journal.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace history::journal {

namespace {

// Far more than the runs of any number of exits; a bigger file is not read past this.
constexpr qsizetype MaxJournalBytes = qsizetype{16} * 1024 * 1024;

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Line(const RunRecord& r) {
    QJsonObject o;
    o[QLatin1String("started_utc_ms")] = qint64(r.StartedUtcMs);
    o[QLatin1String("duration_ms")] = qint64(r.DurationMs);
    o[QLatin1String("book_path")] = r.BookPath;
    o[QLatin1String("book_title")] = r.BookTitle;
    o[QLatin1String("bytes_read")] = qint64(r.BytesRead);
    o[QLatin1String("words_read")] = qint64(r.WordsRead);
    o[QLatin1String("bpm_start")] = r.BpmStart;
    o[QLatin1String("bpm_end")] = r.BpmEnd;
    o[QLatin1String("words_per_minute")] = r.WordsPerMinute;
    o[QLatin1String("letters_per_minute")] = r.LettersPerMinute;
    o[QLatin1String("display_mode")] = ModeName(r.Mode);
    o[QLatin1String("end_pozic")] = qint64(r.EndPozic);
    o[QLatin1String("file_size")] = qint64(r.FileSize);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool Parse(const QByteArray& line, RunRecord* r) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    const QJsonValue start = o.value(QLatin1String("started_utc_ms"));
    const QJsonValue path = o.value(QLatin1String("book_path"));
    if (!start.isDouble() || !path.isString()) return false;
    auto integer = [&](const char* key) { return o.value(QLatin1String(key)).toInteger(); };
    r->StartedUtcMs = start.toInteger();
    r->DurationMs = integer("duration_ms");
    r->BookPath = path.toString();
    r->BookTitle = o.value(QLatin1String("book_title")).toString();
    r->BytesRead = integer("bytes_read");
    r->WordsRead = integer("words_read");
    r->BpmStart = int(integer("bpm_start"));
    r->BpmEnd = int(integer("bpm_end"));
    r->WordsPerMinute = o.value(QLatin1String("words_per_minute")).toDouble();
    r->LettersPerMinute = o.value(QLatin1String("letters_per_minute")).toDouble();
    r->Mode = ModeFromName(o.value(QLatin1String("display_mode")).toString());
    r->EndPozic = integer("end_pozic");
    r->FileSize = integer("file_size");
    return true;
}

// The lock is held only for a small write or a merge; one not had soon is not waited for.
bool LockSoon(int fd, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// True while the name still leads to the open file: a merge removes the name under the lock, so
// whoever waited for it must start again on a new file.
bool StillNamed(int fd, const QByteArray& native) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(native.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

QString PathFor(const QString& dbPath) {
    return dbPath + QStringLiteral(".pending");
}

bool Append(const QString& journalPath, const std::vector<RunRecord>& runs, QString* why) {
    if (runs.empty()) return true;
    QByteArray lines;
    for (const RunRecord& r : runs)
        lines += Line(r);
    const QByteArray native = QFile::encodeName(journalPath);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd =
            ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (why) *why = SystemError(errno);
            return false;
        }
        if (!LockSoon(fd, 100)) {
            ::close(fd);
            if (why) *why = QStringLiteral("файл занят другой программой");
            return false;
        }
        if (!StillNamed(fd, native)) {
            ::close(fd);
            continue;
        }
        // A line a crash cut short must not swallow the first of these.
        struct stat st {};
        char last = '\n';
        if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
            ::pread(fd, &last, 1, off_t(st.st_size - 1)) != 1)
            last = '\n'; // unread: taken as whole
        const bool ok = WriteAll(fd, last == '\n' ? lines : '\n' + lines) && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!ok && why) *why = SystemError(error);
        return ok;
    }
    if (why) *why = QStringLiteral("файл занят другой программой");
    return false;
}

Taken::Taken(const QString& journalPath) : Path_(journalPath) {
    const QByteArray native = QFile::encodeName(journalPath);
    Fd_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (Fd_ < 0) return;
    struct stat st {};
    if (!LockSoon(Fd_, 20) || !StillNamed(Fd_, native) || ::fstat(Fd_, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
        ::close(Fd_);
        Fd_ = -1;
        return;
    }
    QByteArray bytes;
    char chunk[65536];
    ssize_t n;
    while (bytes.size() < MaxJournalBytes &&
           ((n = ::read(Fd_, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) bytes.append(chunk, qsizetype(n));
    for (const QByteArray& line : bytes.split('\n')) {
        RunRecord r;
        if (!line.trimmed().isEmpty() && Parse(line, &r)) Runs_.push_back(std::move(r));
    }
}

Taken::~Taken() {
    if (Fd_ >= 0) ::close(Fd_);
}

void Taken::Remove() {
    if (Fd_ < 0) return;
    ::unlink(QFile::encodeName(Path_).constData());
}

} // namespace history::journal
