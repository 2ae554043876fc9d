// SPDX-License-Identifier: GPL-3.0-or-later
// Opening an e-book: the first open converts a 5 MB FB2 and writes the cache, a later open of
// the unchanged book finds the cached text. The zipped variant adds unpacking.
//
//   BM_OpenBookFirst/0   a 5 MB FB2, converted and cached
//   BM_OpenBookFirst/1   the same book as .fb2.zip
//   BM_OpenBookCached    the 5 MB FB2 again, from the cache
//   BM_OpenBookCached20  a 20 MB FB2 again, from the cache: the hash of its bytes that knows
//                        the book by its content is most of this
//   BM_OpenBookFirst10   a 10 MB FB2 of 10 000 sections in three levels, converted and cached
//   BM_ConvertContents/1 the same 10 MB FB2 converted from memory with its contents
//   BM_ConvertContents/0 ... and without gathering them: the difference is what contents cost
//   BM_ConvertLinks/0    about 21 MB of paragraphs converted from memory
//   BM_ConvertLinks/250  the same inside 250 nested links (l:href="#n")
// peak_rss_mb is the process's peak resident size after the run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <zip.h>

#include <cstdlib>

#include "books/books.h"
#include "books/formats.h"

namespace {

const char* kWords =
    "Поздней осенью в нашем саду становится тихо Листья уже лежат на дорожках яблони стоят голые "
    "и только рябина ещё держит свои тяжёлые красные кисти По утрам на траве белеет иней а к "
    "полудню солнце ненадолго выглядывает из-за облаков согревает скамейку у забора Дед выходит "
    "туда с газетой садится долго читает потом говорит что зима в этом году придёт рано птицы "
    "улетели раньше обычного кошка спит у самой печки";

// Paragraphs of words in a pseudo-random order: packs about as well as real prose (3 to 4 to 1),
// where one repeated paragraph would pack like a zip bomb.
QByteArray Paragraph(uint32_t& seed) {
    static const QList<QByteArray> words = QByteArray(kWords).split(' ');
    QByteArray p = "<p>";
    const int count = 40 + int(seed % 60);
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (i) p += (seed >> 8) % 9 == 0 ? ", " : (seed >> 8) % 13 == 0 ? "&#160;— " : " ";
        p += (seed >> 12) % 29 == 0
                 ? "<emphasis>" + words[(seed >> 16) % words.size()] + "</emphasis>"
                 : words[(seed >> 16) % words.size()];
    }
    return p + ".</p>\n";
}

// A book of about 5 MB as they come: sections of paragraphs, now and then a poem, notes and a
// cover picture.
QByteArray MakeFb2() {
    QByteArray b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                   "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
                   "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><author>"
                   "<first-name>Иван</first-name><last-name>Петров</last-name></author>"
                   "<book-title>Осенний сад</book-title></title-info></description><body>";
    const qsizetype textSize = 4700 * 1024;
    uint32_t seed = 1;
    for (int section = 1; b.size() < textSize; ++section) {
        b += "<section><title><p>Глава " + QByteArray::number(section) + "</p></title>";
        for (int p = 0; p < 40; ++p)
            b += Paragraph(seed);
        if (section % 5 == 0)
            b += "<poem><stanza><v>Первая строка,</v><v>вторая строка,</v><v>третья.</v>"
                 "</stanza></poem><p>Сноска<a l:href=\"#n1\" type=\"note\">[1]</a>.</p>";
        b += "</section>\n";
    }
    b += "</body><body name=\"notes\"><section id=\"n1\"><p>Текст сноски.</p></section></body>"
         "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">";
    while (b.size() < 5 * 1024 * 1024)
        b += "/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsN\n";
    b += "</binary></FictionBook>\n";
    return b;
}

// About 10 MB in parts, chapters and sections: the contents of a large, well-kept book.
QByteArray SectionedFb2() {
    QByteArray b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                   "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                   "<book-title>Разделы</book-title></title-info></description><body>";
    uint32_t seed = 1;
    for (int part = 1; b.size() < (10 << 20); ++part) {
        b += "<section><title><p>Часть " + QByteArray::number(part) + "</p></title>";
        for (int chapter = 1; chapter <= 10; ++chapter) {
            b += "<section><title><p>Глава " + QByteArray::number(chapter) +
                 "</p><p>Подзаголовок</p></title>";
            for (int s = 1; s <= 4; ++s) {
                b += "<section><title><p>Раздел " + QByteArray::number(s) + "</p></title>";
                b += Paragraph(seed) + Paragraph(seed);
                b += "</section>";
            }
            b += "</section>\n";
        }
        b += "</section>\n";
    }
    return b + "</body></FictionBook>\n";
}

// Paragraphs of about `bytes`, inside `links` nested links.
QByteArray LinkedFb2(qsizetype bytes, int links) {
    QByteArray b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
                   "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
                   "<book-title>Ссылки</book-title></title-info></description><body><section><p>";
    for (int i = 0; i < links; ++i)
        b += "<a l:href=\"#n\">";
    b += "</p>";
    uint32_t seed = 1;
    while (b.size() < bytes)
        b += Paragraph(seed);
    b += "<p>";
    for (int i = 0; i < links; ++i)
        b += "</a>";
    return b + "</p></section></body></FictionBook>\n";
}

struct Books {
    QTemporaryDir dir;
    QString fb2, zipped, large, sectioned;
    qint64 size = 0;
    Books() {
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        const QByteArray book = MakeFb2();
        size = book.size();
        fb2 = dir.path() + "/book.fb2";
        QFile f(fb2);
        if (f.open(QIODevice::WriteOnly)) f.write(book);
        f.close();
        zipped = dir.path() + "/book.fb2.zip";
        int err = 0;
        zip_t* za =
            zip_open(QFile::encodeName(zipped).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        zip_file_add(za, "book.fb2", zip_source_buffer(za, book.constData(), book.size(), 0), 0);
        zip_close(za);
        large = dir.path() + "/large.fb2";
        QFile l(large);
        if (l.open(QIODevice::WriteOnly)) l.write(LinkedFb2(20 << 20, 0));
        sectioned = dir.path() + "/sectioned.fb2";
        QFile s(sectioned);
        if (s.open(QIODevice::WriteOnly)) s.write(SectionedFb2());
    }
};

Books& Fixture() {
    static Books books;
    return books;
}

void PeakRss(benchmark::State& state) {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_rss_mb"] = double(u.ru_maxrss) / 1024.0;
}

void BM_OpenBookFirst(benchmark::State& state) {
    Books& b = Fixture();
    const QString path = state.range(0) ? b.zipped : b.fb2;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(books::CacheDir()).removeRecursively();
        state.ResumeTiming();
        const books::Readable r = books::OpenBook(path);
        if (r.textPath.isEmpty()) state.SkipWithError("no cached text");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * b.size);
    PeakRss(state);
}
BENCHMARK(BM_OpenBookFirst)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenBookCached(benchmark::State& state) {
    Books& b = Fixture();
    const QString first = books::OpenBook(b.fb2).textPath;
    for (auto _ : state) {
        const books::Readable r = books::OpenBook(b.fb2);
        if (r.textPath != first) state.SkipWithError("converted again");
        benchmark::DoNotOptimize(r);
    }
    PeakRss(state);
}
BENCHMARK(BM_OpenBookCached)->Unit(benchmark::kMicrosecond);

void BM_OpenBookCached20(benchmark::State& state) {
    Books& b = Fixture();
    const QString first = books::OpenBook(b.large).textPath;
    for (auto _ : state) {
        const books::Readable r = books::OpenBook(b.large);
        if (r.textPath != first) state.SkipWithError("converted again");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(b.large).size());
    PeakRss(state);
}
BENCHMARK(BM_OpenBookCached20)->Unit(benchmark::kMillisecond);

void BM_OpenBookFirst10(benchmark::State& state) {
    Books& b = Fixture();
    size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(books::CacheDir()).removeRecursively();
        state.ResumeTiming();
        const books::Readable r = books::OpenBook(b.sectioned);
        if (r.textPath.isEmpty()) state.SkipWithError("no cached text");
        entries = r.contents.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["entries"] = double(entries);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(b.sectioned).size());
}
BENCHMARK(BM_OpenBookFirst10)->Unit(benchmark::kMillisecond);

void BM_ConvertContents(benchmark::State& state) {
    QFile f(Fixture().sectioned);
    const QByteArray book = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    size_t entries = 0;
    for (auto _ : state) {
        const books::Converted c =
            books::detail::ConvertFb2(book, QStringLiteral("sectioned.fb2"), state.range(0) != 0);
        if (c.text.isEmpty()) state.SkipWithError(qPrintable(c.error));
        entries = c.contents.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["entries"] = double(entries);
    state.SetBytesProcessed(int64_t(state.iterations()) * book.size());
}
BENCHMARK(BM_ConvertContents)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ConvertLinks(benchmark::State& state) {
    const QByteArray book = LinkedFb2(21 << 20, int(state.range(0)));
    for (auto _ : state) {
        const books::Converted c = books::ConvertBytes(book, QStringLiteral("links.fb2"));
        if (c.text.isEmpty()) state.SkipWithError(qPrintable(c.error));
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * book.size());
}
BENCHMARK(BM_ConvertLinks)->Arg(0)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
