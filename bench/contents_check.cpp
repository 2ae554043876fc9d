// SPDX-License-Identifier: GPL-3.0-or-later
// Checks a real book's contents against its text as `ritmolek --text BOOK` wrote it: every entry
// must stand on the start of its heading's line (set apart by two empty lines), that line must
// hold the title, and the text must be the one the contents were made for. Prints the figures and
// the first entries; exits 1 on a mismatch.
//
//   ritmolek --text BOOK > text.txt && contents_check BOOK text.txt
#include <QFile>

#include <cstdio>

#include "books/books.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: contents_check BOOK TEXT\n");
        return 2;
    }
    const books::Converted c = books::Convert(QFile::decodeName(argv[1]));
    QFile f(QFile::decodeName(argv[2]));
    if (!c.error.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read: %s\n", qPrintable(c.error));
        return 2;
    }
    const QByteArray text = f.readAll();
    int bad = 0;
    if (text != c.text) {
        std::printf("the text differs from the conversion\n");
        ++bad;
    }
    for (size_t i = 0; i < c.contents.size(); ++i) {
        const books::ContentsEntry& e = c.contents[i];
        const qsizetype at = qsizetype(e.offset);
        const qsizetype end = text.indexOf('\n', at);
        const QString line = QString::fromUtf8(text.mid(at, end - at));
        const bool atLine = at == 0 || (at < text.size() && text[at - 1] == '\n');
        // A heading stands on a line of its own: two empty lines before it.
        const bool alone = at >= 3 && text.mid(at - 3, 3) == "\n\n\n";
        // The heading's line holds the title, after a section number the title may leave out.
        const bool ok = atLine && alone && line.contains(e.title, Qt::CaseInsensitive);
        if (!ok) ++bad;
        if (i < 12 || !ok)
            std::printf("%s%lld\t%d\t%s\n", ok ? "" : "MISMATCH ", static_cast<long long>(e.offset),
                        e.level, qPrintable(e.title));
    }
    std::printf("entries: %zu, text bytes: %lld, mismatches: %d\n", c.contents.size(),
                static_cast<long long>(text.size()), bad);
    return bad == 0 ? 0 : 1;
}
