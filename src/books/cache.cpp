// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "blocks.h"
#include "books.h"
#include "cache_files.h"
#include "formats.h"
#include "platform/local_names.h"
#include "platform/safe_open.h"

namespace books {
namespace {

QString Hex(const QByteArray& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

// The metadata file's first lines (title, author).
QList<QByteArray> ReadMeta(int fd) {
    QByteArray data(qsizetype{64} * 1024, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n > 0)
            got += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    data.truncate(got);
    return data.split('\n');
}

// The book's bytes, all read for the hash that knows the book by its content. Those of an FB2
// file are kept, and converted as they were hashed; an archive is read again by the converter,
// which takes from it only what it needs.
struct BookBytes {
    QByteArray hash;
    QByteArray bytes;
    bool kept = false;
    bool ok = false;
};

BookBytes ReadBook(const QString& path) {
    BookBytes out;
    const int fd = platform::OpenRegularFileForReading(platform::EncodeLocalName(path), nullptr);
    if (fd < 0) return out;
    struct stat st {};
    char head[4] = {};
    const bool zip =
        ::fstat(fd, &st) == 0 && ::pread(fd, head, 4, 0) == 4 &&
        (QByteArrayView(head, 4) == "PK\x03\x04" || QByteArrayView(head, 4) == "PK\x05\x06");
    out.kept = !zip && st.st_size <= kMaxBookFileBytes;
    if (out.kept) out.bytes.reserve(qsizetype(st.st_size));
    // BLAKE2b: a cryptographic hash at two and a half times the speed of SHA-256 here.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (true) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (out.kept) {
            // Grown past the cap since: the converter refuses it by its path.
            if (out.bytes.size() + n > kMaxBookFileBytes + 1) {
                out.kept = false;
                out.bytes.clear();
            } else {
                out.bytes.append(chunk.constData(), n);
            }
        }
    }
    ::close(fd);
    out.hash = hash.result();
    out.ok = true;
    return out;
}

} // namespace

QString CacheDir() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QStringLiteral("/ritmolek"));
}

Readable OpenBook(const QString& path) {
    Readable out;
    const QFileInfo info(path);
    const BookBytes book = ReadBook(path);
    if (!book.ok) {
        out.error =
            QStringLiteral("Не удалось открыть файл %1.").arg(detail::Quoted(info.fileName()));
        return out;
    }
    // The book's name keys its cache files; its content and the converter key the one that is
    // valid, so a changed book or converter never reads an old text, whatever its size and time
    // say.
    const QString absolute =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QString key = Hex(absolute.toUtf8());
    const QString stamp = Hex(absolute.toUtf8() + '\n' + book.hash.toHex() + '\n' +
                              QByteArray::number(kConverterVersion));
    const QString dir = CacheDir();
    const QString stem = key + u'-' + stamp;
    const QString textName = stem + QStringLiteral(".txt");
    const QString metaName = stem + QStringLiteral(".meta");
    const QString textPath = dir + u'/' + textName;
    const QString metaPath = dir + u'/' + metaName;

    // Only what the cache itself made is read: a link or another user's file planted under a
    // cache name is no cached text.
    const QByteArray localDir = QFile::encodeName(dir);
    if (const int dirFd = detail::OpenCacheDir(localDir); dirFd >= 0) {
        const int textFd = detail::OpenCacheFile(dirFd, textName);
        const int metaFd = textFd >= 0 ? detail::OpenCacheFile(dirFd, metaName) : -1;
        ::close(dirFd);
        if (textFd >= 0) ::close(textFd);
        if (metaFd >= 0) {
            const QList<QByteArray> lines = ReadMeta(metaFd);
            ::close(metaFd);
            out.title = QString::fromUtf8(lines.value(0));
            out.author = QString::fromUtf8(lines.value(1));
            out.textPath = textPath;
            return out;
        }
    }

    Converted c = book.kept ? ConvertBytes(book.bytes, info.fileName()) : Convert(path);
    out.title = c.title;
    out.author = c.author;
    if (!c.error.isEmpty()) {
        out.error = c.error;
        return out;
    }
    const bool dirOk = detail::MakeCacheDir(dir);
    // Whatever stands under the entry's names goes first: the save would write through a link.
    if (dirOk) {
        ::unlink(QFile::encodeName(metaPath).constData());
        ::unlink(QFile::encodeName(textPath).constData());
    }
    // The metadata goes first: the text's presence is what marks the entry complete.
    const bool written =
        dirOk &&
        detail::WriteCacheFile(metaPath, c.title.toUtf8() + '\n' + c.author.toUtf8() + '\n') &&
        detail::WriteCacheFile(textPath, c.text);
    if (!written) {
        if (dirOk) QFile::remove(metaPath);
        out.inMemory = std::move(c.text);
        return out;
    }
    // Older texts of the same book are of no further use.
    const QStringList old = QDir(dir).entryList(QStringList{key + QStringLiteral("-*")},
                                                QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : old)
        if (!name.startsWith(stem + u'.')) QFile::remove(dir + u'/' + name);
    out.textPath = textPath;
    return out;
}

} // namespace books
