// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/text_output.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>

#include "books/books.h"
#include "books/text_headings.h"
#include "platform/local_names.h"
#include "platform/safe_open.h"
#include "text/encoding.h"

namespace {

// The flush matters: a full disk may show only when buffered bytes are really written.
bool WriteAll(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) ==
               size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

int Fail(const QString& message) {
    std::fprintf(stderr, "ritmolek: %s\n", message.toLocal8Bit().constData());
    return 1;
}

QString CannotOpen(const QString& path, const QString& why) {
    return QStringLiteral("Не удаётся открыть файл «%1»: %2")
        .arg(platform::PathForMessage(path), why);
}

} // namespace

int WriteTextOf(const QString& path) {
    if (books::IsBook(path)) {
        const books::Converted book = books::Convert(path);
        if (!book.error.isEmpty()) return Fail(book.error);
        return WriteAll(book.text) ? 0 : 1;
    }
    QString why;
    const QByteArray local = QFile::encodeName(path);
    const std::optional<TextEncoding> encoding = DetectFileEncoding(local, &why);
    if (!encoding) return Fail(CannotOpen(path, why));
    // Read and written in blocks, so a file of any size passes through in little memory.
    const int fd = platform::OpenRegularFileForReading(local, &why);
    if (fd < 0) return Fail(CannotOpen(path, why));
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return Fail(
            QStringLiteral("Не удаётся открыть файл «%1».").arg(platform::PathForMessage(path)));
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) break;
        if (*encoding == TextEncoding::Utf8) {
            if (!WriteAll(block)) return 1;
            continue;
        }
        if (!WriteAll(DecodeBytes(block.constData(), size_t(block.size()), *encoding).toUtf8()))
            return 1;
    }
    return 0;
}

int WriteContentsOf(const QString& path) {
    books::Contents contents;
    if (books::IsBook(path)) {
        // The converter's own text, so each offset is one in what --text writes.
        books::Converted book = books::Convert(path);
        if (!book.error.isEmpty()) return Fail(book.error);
        contents = std::move(book.contents);
    } else {
        QString why;
        const std::optional<TextEncoding> encoding =
            DetectFileEncoding(QFile::encodeName(path), &why);
        if (!encoding) return Fail(CannotOpen(path, why));
        std::optional<books::Contents> found = books::PlainTextContents(path, *encoding);
        if (!found)
            return Fail(QStringLiteral("Не удаётся прочитать файл «%1».")
                            .arg(platform::PathForMessage(path)));
        contents = std::move(*found);
    }
    QByteArray out;
    for (const books::ContentsEntry& e : contents)
        out += QByteArray::number(e.offset) + '\t' + QByteArray::number(e.level) + '\t' +
               e.title.toUtf8() + '\n';
    return WriteAll(out) ? 0 : 1;
}
