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

// A contents file larger than this is no contents the cache wrote.
constexpr qint64 kMaxContentsBytes = qint64(64) << 20;
// An older text is read to carry places from it up to the size the converter may write.
constexpr qint64 kMaxOldTextBytes = qint64(512) << 20;

// 16 hex digits are the first 64 bits of the hash: a name of fixed length with no character a path
// could trip over.
QString Hex(const QByteArray& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

// Fills data from the file's start as far as the file goes; data is cut to what was read.
void ReadInto(int fd, QByteArray& data) {
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + got, size_t(data.size() - got), got);
        if (n > 0)
            got += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    data.truncate(got);
}

// The metadata file's first lines (title, author).
QList<QByteArray> ReadMeta(int fd) {
    QByteArray data(qsizetype{64} * 1024, Qt::Uninitialized);
    ReadInto(fd, data);
    return data.split('\n');
}

// The whole of a file the cache made, up to limit bytes; empty when it is larger or unreadable.
QByteArray ReadWhole(int fd, qint64 limit) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > limit) return {};
    QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
    ReadInto(fd, data);
    return data;
}

// The contents file: a line "OFFSET\tLEVEL\tTITLE" for each entry.
QByteArray WriteContents(const Contents& contents) {
    QByteArray out;
    for (const ContentsEntry& e : contents)
        out += QByteArray::number(e.offset) + '\t' + QByteArray::number(e.level) + '\t' +
               e.title.toUtf8() + '\n';
    return out;
}

// Entries past the text or out of order are no contents of it.
Contents ReadContents(const QByteArray& data, qint64 textSize) {
    Contents out;
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3) continue;
        bool offsetOk = false, levelOk = false;
        const qint64 offset = fields[0].toLongLong(&offsetOk);
        const int level = fields[1].toInt(&levelOk);
        if (!offsetOk || !levelOk || offset < 0 || offset > textSize || level < 1) continue;
        if (!out.empty() && offset < out.back().offset) continue;
        out.push_back({QString::fromUtf8(fields[2]), level, offset});
    }
    return out;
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
    // A relative base would move the cache with the current directory.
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
    const QString contentsName = stem + QStringLiteral(".contents");
    const QString textPath = dir + u'/' + textName;
    const QString metaPath = dir + u'/' + metaName;
    const QString contentsPath = dir + u'/' + contentsName;

    // Only what the cache itself made is read: a link or another user's file planted under a
    // cache name is no cached text.
    const QByteArray localDir = QFile::encodeName(dir);
    if (const int dirFd = detail::OpenCacheDir(localDir); dirFd >= 0) {
        const int textFd = detail::OpenCacheFile(dirFd, textName);
        const int metaFd = textFd >= 0 ? detail::OpenCacheFile(dirFd, metaName) : -1;
        const int contentsFd = metaFd >= 0 ? detail::OpenCacheFile(dirFd, contentsName) : -1;
        ::close(dirFd);
        struct stat textSt {};
        const bool textKnown = textFd >= 0 && ::fstat(textFd, &textSt) == 0;
        if (textFd >= 0) ::close(textFd);
        if (metaFd >= 0 && textKnown) {
            const QList<QByteArray> lines = ReadMeta(metaFd);
            out.title = QString::fromUtf8(lines.value(0));
            out.author = QString::fromUtf8(lines.value(1));
            if (contentsFd >= 0)
                out.contents =
                    ReadContents(ReadWhole(contentsFd, kMaxContentsBytes), qint64(textSt.st_size));
            out.textPath = textPath;
        }
        if (metaFd >= 0) ::close(metaFd);
        if (contentsFd >= 0) ::close(contentsFd);
        if (!out.textPath.isEmpty()) return out;
    }

    Converted c = book.kept ? ConvertBytes(book.bytes, info.fileName()) : Convert(path);
    out.title = c.title;
    out.author = c.author;
    if (!c.error.isEmpty()) {
        out.error = c.error;
        return out;
    }
    out.contents = std::move(c.contents);
    // An older text of the same book: the places kept against it are carried to this one.
    const QStringList old =
        QDir(dir).entryList(QStringList{key + QStringLiteral("-*")},
                            QDir::Files | QDir::Hidden | QDir::System, QDir::Time);
    for (const QString& name : old) {
        if (name.startsWith(stem + u'.') || !name.endsWith(QStringLiteral(".txt"))) continue;
        const int dirFd = detail::OpenCacheDir(localDir);
        const int fd = dirFd >= 0 ? detail::OpenCacheFile(dirFd, name) : -1;
        if (dirFd >= 0) ::close(dirFd);
        if (fd < 0) continue;
        QByteArray oldText = ReadWhole(fd, kMaxOldTextBytes);
        ::close(fd);
        if (!oldText.isEmpty())
            out.carrier = std::make_shared<const PlaceCarrier>(std::move(oldText), c.text);
        break; // the newest
    }
    const bool dirOk = detail::MakeCacheDir(dir);
    // Whatever stands under the entry's names goes first: the save would write through a link.
    if (dirOk) {
        ::unlink(QFile::encodeName(metaPath).constData());
        ::unlink(QFile::encodeName(contentsPath).constData());
        ::unlink(QFile::encodeName(textPath).constData());
    }
    // The metadata and the contents go first: the text's presence is what marks the entry
    // complete.
    const bool written =
        dirOk &&
        detail::WriteCacheFile(metaPath, c.title.toUtf8() + '\n' + c.author.toUtf8() + '\n') &&
        detail::WriteCacheFile(contentsPath, WriteContents(out.contents)) &&
        detail::WriteCacheFile(textPath, c.text);
    // Older texts of the same book are of no further use once their places are carried; kept,
    // they would carry the carried places again.
    for (const QString& name : old)
        if (!name.startsWith(stem + u'.')) QFile::remove(dir + u'/' + name);
    if (!written) {
        if (dirOk) {
            QFile::remove(metaPath);
            QFile::remove(contentsPath);
        }
        out.inMemory = std::move(c.text);
        return out;
    }
    out.textPath = textPath;
    return out;
}

} // namespace books
