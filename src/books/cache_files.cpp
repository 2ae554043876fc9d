// SPDX-License-Identifier: GPL-3.0-or-later
#include "cache_files.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace books::detail {

bool Ours(const struct stat& st) {
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int OpenCacheDir(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || !Ours(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int OpenCacheFile(int dirFd, const QString& name) {
    const int fd = ::openat(dirFd, QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !Ours(st) ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool MakeCacheDir(const QString& dir) {
    // The folder is the user's alone; one another user could write to would be no cache.
    if (!QDir().mkpath(dir)) return false;
    const QByteArray localDir = QFile::encodeName(dir);
    if (const int dirFd = OpenCacheDir(localDir); dirFd >= 0) {
        ::close(dirFd);
        return true;
    }
    const int fd = ::open(localDir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // Made by the user with a loose umask: tightened.
    const bool ok =
        fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, S_IRWXU) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

bool WriteCacheFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Only the user reads the texts of the user's books; the open checks this mode.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

} // namespace books::detail
