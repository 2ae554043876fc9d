// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QFileInfo>

#include "platform/safe_open.h"

#include "blocks.h"
#include "books.h"
#include "formats.h"

namespace books {
namespace detail {

QString ArchiveMessage(Archive::Status status, const QString& name, const QString& entry) {
    const QString file = Quoted(name);
    switch (status) {
    case Archive::Status::Missing:
        return QStringLiteral("Не удалось открыть файл %1.").arg(file);
    case Archive::Status::TooLarge:
        return QStringLiteral("Книга %1 не открыта: её текст («%2») после распаковки больше "
                              "256 МБ.")
            .arg(file, entry);
    case Archive::Status::Bomb:
        return QStringLiteral("Книга %1 не открыта: файл «%2» в архиве распаковывается в "
                              "недопустимо большой объём.")
            .arg(file, entry);
    case Archive::Status::TooMany:
        return QStringLiteral("Книга %1 не открыта: в архиве больше %2 файлов.")
            .arg(file)
            .arg(kMaxEntries);
    case Archive::Status::Encrypted:
        return QStringLiteral("Книга %1 не открыта: файл «%2» в архиве зашифрован.")
            .arg(file, entry);
    case Archive::Status::Broken:
    case Archive::Status::Ok:
        break;
    }
    return QStringLiteral("Файл %1 повреждён или не является архивом ZIP.").arg(file);
}

bool Refuses(Archive::Status status) {
    return status == Archive::Status::TooLarge || status == Archive::Status::Bomb ||
           status == Archive::Status::Encrypted;
}

QString BudgetMessage(const QString& name) {
    return QStringLiteral("Книга %1 не открыта: ссылки на сущности XML в ней разворачиваются в "
                          "текст, намного больший самой книги.")
        .arg(Quoted(name));
}

QString DepthMessage(const QString& name) {
    return QStringLiteral("Книга %1 не открыта: в ней слишком глубокая вложенность элементов "
                          "(больше 256 уровней).")
        .arg(Quoted(name));
}

Converted Refused(const QString& message) {
    Converted out;
    out.error = message;
    return out;
}

namespace {

// The second signature is the end record, with which an archive without entries begins. It goes to
// the archive reader too, not to the XML parser.
bool IsZip(QByteArrayView head) {
    return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06");
}

// The container's name alone settles the matter without unpacking. The mimetype entry is trimmed,
// so a line end after the type does no harm.
bool IsEpub(Archive& archive) {
    if (archive.Has(QStringLiteral("META-INF/container.xml"))) return true;
    QByteArray mime;
    if (!archive.Has(QStringLiteral("mimetype"))) return false;
    archive.Read(QStringLiteral("mimetype"), &mime);
    return mime.trimmed() == "application/epub+zip";
}

Converted ConvertArchive(Archive& archive, const QString& name) {
    if (IsEpub(archive)) return ConvertEpub(archive, name);
    QStringList fb2;
    for (const QString& entry : archive.Names())
        if (entry.endsWith(u".fb2", Qt::CaseInsensitive)) fb2 << entry;
    Converted out;
    if (fb2.isEmpty()) {
        out.error = archive.UnsafeCount() > 0
                        ? QStringLiteral("В архиве %1 нет книги FB2: файлы с путями, ведущими "
                                         "за пределы архива, не читаются.")
                              .arg(Quoted(name))
                        : QStringLiteral("В архиве %1 нет книги FB2.").arg(Quoted(name));
        return out;
    }
    if (fb2.size() > 1) {
        out.error = QStringLiteral("В архиве %1 несколько книг FB2 (%2); откройте архив с одной "
                                   "книгой.")
                        .arg(Quoted(name))
                        .arg(fb2.size());
        return out;
    }
    QByteArray bytes;
    const Archive::Status status = archive.Read(fb2.front(), &bytes);
    // A broken entry that still gave some bytes is converted as far as it goes. TooLarge and Bomb
    // are refused even if bytes came with them.
    if (status != Archive::Status::Ok && !(status == Archive::Status::Broken && !bytes.isEmpty())) {
        out.error = ArchiveMessage(status, name, fb2.front());
        return out;
    }
    return ConvertFb2(bytes, name);
}

} // namespace
} // namespace detail

using namespace detail;

// A matching name is answered without opening the file, so true does not promise that it exists.
bool IsBook(const QString& path) {
    const QString lower = QFileInfo(path).fileName().toLower();
    for (const char* ext : {".fb2", ".fb2.zip", ".zip", ".epub"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    // A pipe or a device is no book, and opening one to look would wait for ever.
    if (!platform::IsRegularFile(path)) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4096);
    // A local zip header takes 30 bytes, then comes the name: "mimetype" fills bytes 30 to 37 and
    // the type bytes 38 to 57. This fits an archive whose first entry is mimetype, stored unpacked
    // with no extra field, as EPUB requires.
    if (IsZip(head))
        return head.size() > 58 && head.mid(30, 8) == "mimetype" &&
               head.mid(38, 20) == "application/epub+zip";
    return head.contains("<FictionBook");
}

Converted Convert(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    QFile f(path);
    // The test for a regular file must come before open(), which could block on a pipe.
    if (!platform::IsRegularFile(path) || !f.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("Не удалось открыть файл %1.").arg(Quoted(name)));
    // peek() leaves the position at the start, so the read further down still gets these four
    // bytes.
    const QByteArray head = f.peek(4);
    if (IsZip(head)) {
        f.close();
        Archive::Status status;
        const std::unique_ptr<Archive> archive = Archive::OpenFile(path, &status);
        if (!archive) return Refused(ArchiveMessage(status, name));
        return ConvertArchive(*archive, name);
    }
    if (f.size() > kMaxBookFileBytes)
        return Refused(
            QStringLiteral("Книга %1 не открыта: файл больше 256 МБ.").arg(Quoted(name)));
    // One byte more than the size, to see a file that grew past the cap since.
    const QByteArray bytes = f.read(qMin(f.size(), kMaxBookFileBytes) + 1);
    // A file of exactly the cap yields the cap's bytes and passes; if it has grown, the extra byte
    // arrives and it is refused.
    if (bytes.size() > kMaxBookFileBytes)
        return Refused(
            QStringLiteral("Книга %1 не открыта: файл больше 256 МБ.").arg(Quoted(name)));
    return ConvertFb2(bytes, name);
}

Converted ConvertBytes(const QByteArray& bytes, const QString& name) {
    if (!IsZip(bytes)) return ConvertFb2(bytes.left(kMaxBookFileBytes), name);
    Archive::Status status;
    const std::unique_ptr<Archive> archive = Archive::OpenBytes(bytes, &status);
    if (!archive) return Refused(ArchiveMessage(status, name));
    return ConvertArchive(*archive, name);
}

} // namespace books
