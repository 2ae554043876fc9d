// SPDX-License-Identifier: GPL-3.0-or-later
// The e-book converter over arbitrary bytes: an FB2 document or any archive as it stands, an
// EPUB or a zipped FB2 built around the input, and the same bytes read from a file. Nothing may
// crash or run away, a refusal carries no text, and a text keeps the reader's format: UTF-8,
// non-empty trimmed lines, exactly one empty line between them, "\n" after the last.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <cstdlib>

#include "books/books.h"
#include "support.h"

namespace {

struct Part {
    const char* name;
    QByteArray data;
};

// A zip archive in memory, built with libzip.
QByteArray Zip(const QList<Part>& parts, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    FUZZ_CHECK(out, "no buffer source");
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    FUZZ_CHECK(za, "cannot create an archive");
    for (const Part& p : parts) {
        zip_source_t* src = zip_source_buffer(za, p.data.constData(), p.data.size(), 0);
        const zip_int64_t i = zip_file_add(za, p.name, src, ZIP_FL_OVERWRITE);
        FUZZ_CHECK(i >= 0, "cannot add %s", p.name);
        zip_set_file_compression(za, zip_uint64_t(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    FUZZ_CHECK(zip_close(za) == 0, "cannot write the archive");
    QByteArray bytes;
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(out, bytes.data(), st.size);
        bytes.resize(n < 0 ? 0 : qsizetype(n));
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

QList<QByteArray> Split(const QByteArray& data, int count) {
    QList<QByteArray> parts = data.split('\x1e');
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

QByteArray Epub(fuzz::Input& in) {
    const uint8_t flags = in.Byte();
    const QList<QByteArray> parts = Split(in.Rest(), 4);
    // The package document comes from the input, or names the three documents in an order the
    // flags choose; the third may be the navigation document.
    QByteArray opf = parts[0];
    if (!(flags & 1)) {
        static const char* orders[] = {"123", "321", "213", "312"};
        opf = "<package version=\"3.0\"><metadata><title>T</title><creator>A</creator></metadata>"
              "<manifest>";
        for (int i = 1; i <= 3; ++i)
            opf += "<item id=\"d" + QByteArray::number(i) + "\" href=\"t/d" +
                   QByteArray::number(i) + ".xhtml\" media-type=\"application/xhtml+xml\"" +
                   (i == 3 && (flags & 16) ? " properties=\"nav\"" : "") + "/>";
        opf += "</manifest><spine>";
        for (const char* c = orders[(flags >> 2) & 3]; *c; ++c)
            opf += QByteArray("<itemref idref=\"d") + *c + "\"/>";
        opf += "</spine></package>";
    }
    return Zip({{"mimetype", "application/epub+zip"},
                {"META-INF/container.xml",
                 "<container><rootfiles><rootfile full-path=\"o/p.opf\" "
                 "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
                {"o/p.opf", opf},
                {"o/t/d1.xhtml", parts[1]},
                {"o/t/d2.xhtml", parts[2]},
                {"o/t/d3.xhtml", parts[3]}},
               flags & 2);
}

void CheckFormat(const books::Converted& c, const QByteArray& input, bool bounded) {
    if (!c.error.isEmpty()) {
        FUZZ_CHECK(c.text.isEmpty(), "a refusal with %lld bytes of text", (long long)c.text.size());
        return;
    }
    const QByteArray& t = c.text;
    if (t.isEmpty()) return;
    FUZZ_CHECK(t.isValidUtf8(), "text is not UTF-8");
    FUZZ_CHECK(t.endsWith('\n'), "text does not end with a line end");
    FUZZ_CHECK(!t.contains('\r') && !t.contains('\t'), "a CR or a tab in the text");
    // Every paragraph a line, one empty line between paragraphs, two around a heading.
    const QList<QByteArray> lines = t.left(t.size() - 1).split('\n');
    int empty = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) {
            FUZZ_CHECK(i > 0 && ++empty <= 2, "too many empty lines at line %lld", (long long)i);
            continue;
        }
        FUZZ_CHECK(i == 0 || empty > 0, "two paragraphs with no empty line at line %lld",
                   (long long)i);
        empty = 0;
        FUZZ_CHECK(!line.startsWith(' ') && !line.endsWith(' ') && !line.contains("  ") &&
                       !line.startsWith("\xC2\xA0") && !line.endsWith("\xC2\xA0"),
                   "untrimmed line %lld", (long long)i);
    }
    // The contents stand in order, each on the start of a line of the text, titles one line.
    int64_t last = 0;
    for (const books::ContentsEntry& e : c.contents) {
        FUZZ_CHECK(e.offset >= last && e.offset < t.size(), "contents entry out of place");
        FUZZ_CHECK(e.offset == 0 || t[qsizetype(e.offset) - 1] == '\n',
                   "contents entry inside a line");
        FUZZ_CHECK(e.level >= 1 && !e.title.isEmpty() && !e.title.contains(u'\n'),
                   "contents entry with no title or level");
        last = e.offset;
    }
    // Nothing amplifies: each paragraph comes from input bytes, the title and author twice, and
    // what entities expand to is within the book's budget (its documents are the input and the
    // few hundred bytes built around it).
    FUZZ_CHECK(c.expanded <= input.size() + books::kEntityAllowance + 1024,
               "entities expanded to %lld bytes from %lld of input", (long long)c.expanded,
               (long long)input.size());
    if (bounded)
        FUZZ_CHECK(t.size() <= 3 * input.size() + 64 + c.expanded,
                   "%lld bytes of text from %lld of input (%lld from entities)",
                   (long long)t.size(), (long long)input.size(), (long long)c.expanded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::Input in(data, size);
    const uint8_t mode = in.Byte() % 4;
    QByteArray bytes;
    bool bounded = true;
    switch (mode) {
    case 0: // the bytes as they stand: an FB2 document, or an archive
        bytes = in.Rest();
        bounded = !bytes.startsWith("PK");
        break;
    case 1:
        bytes = Epub(in);
        break;
    case 2: {
        const bool deflate = in.Byte() & 1;
        bytes = Zip({{"book.fb2", in.Rest()}}, deflate);
        break;
    }
    default: { // the file path reads what the memory read does
        static QTemporaryDir dir;
        bytes = in.Rest();
        const QString path = dir.path() + "/book";
        {
            QFile f(path);
            FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write");
            f.write(bytes);
        }
        const books::Converted fromFile = books::Convert(path);
        const books::Converted fromMemory = books::ConvertBytes(bytes, QStringLiteral("book"));
        FUZZ_CHECK(fromFile.text == fromMemory.text && fromFile.error == fromMemory.error,
                   "file and memory differ: %s / %s", qPrintable(fromFile.error),
                   qPrintable(fromMemory.error));
        CheckFormat(fromFile, input, !bytes.startsWith("PK"));
        books::IsBook(path);
        return 0;
    }
    }
    const books::Converted c = books::ConvertBytes(bytes, QStringLiteral("book"));
    CheckFormat(c, input, bounded);
    return 0;
}
