#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "blocks.h"
#include "books.h"

namespace books {
namespace {

QString Hex(const QByteArray& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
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
    if (!info.isFile()) {
        out.error =
            QStringLiteral("Не удалось открыть файл %1.").arg(detail::Quoted(info.fileName()));
        return out;
    }
    // The book's name keys its cache files; what it is now (size, time, converter) keys the one
    // that is valid, so a changed book or converter never reads an old text.
    const QString absolute =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QString key = Hex(absolute.toUtf8());
    const QString stamp = Hex(absolute.toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                              QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\n' +
                              QByteArray::number(kConverterVersion));
    const QString dir = CacheDir();
    const QString stem = key + u'-' + stamp;
    const QString textPath = dir + u'/' + stem + QStringLiteral(".txt");
    const QString metaPath = dir + u'/' + stem + QStringLiteral(".meta");

    const QFileInfo cached(textPath);
    if (cached.isFile() && cached.isReadable()) {
        QFile meta(metaPath);
        if (meta.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = meta.read(qint64{64} * 1024).split('\n');
            out.title = QString::fromUtf8(lines.value(0));
            out.author = QString::fromUtf8(lines.value(1));
        }
        out.textPath = textPath;
        return out;
    }

    Converted c = Convert(path);
    out.title = c.title;
    out.author = c.author;
    if (!c.error.isEmpty()) {
        out.error = c.error;
        return out;
    }
    // The metadata goes first: the text's presence is what marks the entry complete.
    const bool written = QDir().mkpath(dir) &&
                         WriteFile(metaPath, c.title.toUtf8() + '\n' + c.author.toUtf8() + '\n') &&
                         WriteFile(textPath, c.text);
    if (!written) {
        QFile::remove(metaPath);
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
