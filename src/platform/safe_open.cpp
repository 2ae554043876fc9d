// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/safe_open.h"

#include "platform/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

void Tell(QString* why, const QString& text) {
    if (why) *why = text;
}

QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("это папка, а не файл");
    if (S_ISFIFO(mode)) return QStringLiteral("это канал, а не файл");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("это устройство, а не файл");
    if (S_ISSOCK(mode)) return QStringLiteral("это сокет, а не файл");
    return QStringLiteral("это не обычный файл");
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int OpenRegularFileForReading(const QByteArray& localPath, QString* why) {
    // The system calls take the name up to its first NUL, so a name with one inside would reach a
    // different, shorter name.
    if (localPath.isEmpty() || localPath.contains('\0')) {
        Tell(why, QStringLiteral("имя файла пусто"));
        return -1;
    }
    // Looking first keeps devices from being opened at all (some act on open or close); the
    // fstat after the open is what counts, since the name may change in between.
    struct stat st {};
    if (::stat(localPath.constData(), &st) != 0) {
        Tell(why, SystemError(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Tell(why, KindOf(st.st_mode));
        return -1;
    }
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting if the name has meanwhile become a FIFO, and
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(localPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Tell(why, SystemError(errno));
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        Tell(why, S_ISREG(st.st_mode) ? SystemError(error) : KindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool IsRegularFile(const QByteArray& localPath) {
    if (localPath.isEmpty() || localPath.contains('\0')) return false;
    struct stat st {};
    return ::stat(localPath.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRegularFile(const QString& path) {
    return IsRegularFile(EncodeLocalName(path));
}

QByteArray ReadRegularFile(const QByteArray& localPath, qint64 maxBytes, QString* why) {
    // Cleared first, so that when the result is empty an empty reason means there was no failure.
    if (why) why->clear();
    const int fd = OpenRegularFileForReading(localPath, why);
    if (fd < 0) return {};
    QByteArray out;
    struct stat st {};
    // The size is a hint only: the file may grow or shrink while it is read.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(qsizetype(std::min<qint64>(maxBytes, qint64(st.st_size))));
    char chunk[65536];
    while (maxBytes > 0 && out.size() < maxBytes) {
        // Each read is capped by what is left: with maxBytes 100000 the first asks for 65536 bytes
        // and, if that is filled, the second for 34464.
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), maxBytes - out.size());
        const ssize_t n = ::read(fd, chunk, size_t(want));
        if (n > 0) {
            out.append(chunk, qsizetype(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // Zero is the end of the file and keeps what was read; an error drops it, so a partly
            // read file is not taken for a whole one.
            if (n < 0) {
                Tell(why, SystemError(errno));
                out.clear();
            }
            break;
        }
    }
    ::close(fd);
    return out;
}

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, QString* why) {
    return ReadRegularFile(EncodeLocalName(path), maxBytes, why);
}

} // namespace platform
