// SPDX-License-Identifier: GPL-3.0-or-later
// The headings of a huge plain text: the scan alone, the first and the cached look-up, and the
// program's open of the file, whose scan runs beside the window's thread. Prints figures; asserts
// nothing.
//
//   build/bench_contents [--mb N] [--file PATH]
//
// Without --file it writes a text of N MiB (1024 by default) with a chapter in every MiB into a
// scratch folder under the system's temporary folder, and removes it at the end. The file is in
// the page cache when measured (it was just written, or read once before): the figures are the
// scan's own, not the disk's.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench_app.h"
#include "books/text_headings.h"

namespace {

QByteArray Chunk(int chapter) {
    static const char* const words[] = {"утром",   "над", "рекой",  "стоял",    "густой",
                                        "туман",   "и",   "старый", "паромщик", "долго",
                                        "смотрел", "на",  "воду",   "прежде",   "чем"};
    QByteArray out = "Глава " + QByteArray::number(chapter) + "\n\n";
    int i = chapter;
    while (out.size() < (1 << 20) - 200) {
        for (int w = 0; w < 80; ++w)
            out += QByteArray(words[(i++ * 7) % 15]) + (w % 12 == 11 ? "\n" : " ");
        out += "Конец абзаца.\n\n";
    }
    return out;
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The longest the window's thread went without running a timer of 5 ms, while `until` is false.
double LongestStall(const std::function<bool()>& until) {
    QElapsedTimer since;
    since.start();
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, Ms(since));
        since.restart();
    });
    tick.start(5);
    while (!until())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, Ms(since));
}

} // namespace

int main(int argc, char** argv) {
    int mb = 1024;
    QString file;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) mb = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--file") == 0) file = QString::fromLocal8Bit(argv[i + 1]);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    const QString home = scratch.path();
    for (const char* v : {"HOME", "XDG_CACHE_HOME"})
        qputenv(v, QFile::encodeName(home + (std::strcmp(v, "HOME") == 0 ? "" : "/cache")));
    QApplication app(argc, argv);

    if (file.isEmpty()) {
        file = home + "/huge.txt";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        for (int c = 1; c <= mb; ++c)
            out.write(Chunk(c));
    } else {
        // Read once, so every figure below starts from the page cache.
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return 1;
        while (!in.read(1 << 20).isEmpty()) {
        }
    }
    const double sizeMb = double(QFile(file).size()) / (1 << 20);
    std::printf("file: %.0f MiB\n", sizeMb);

    // The scan alone, three times.
    std::vector<double> scans;
    size_t found = 0;
    for (int run = 0; run < 3; ++run) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QElapsedTimer t;
        t.start();
        const auto c = books::ScanHeadings(fd, TextEncoding::Utf8);
        scans.push_back(Ms(t));
        ::close(fd);
        found = c ? c->size() : 0;
    }
    std::sort(scans.begin(), scans.end());
    std::printf("scan alone: best %.0f ms, median %.0f ms (%.0f MiB/s), %zu headings\n", scans[0],
                scans[1], sizeMb / scans[0] * 1000, found);

    // Through the cache: the first look-up scans and keeps, the next reads what was kept.
    QElapsedTimer t;
    t.start();
    books::PlainTextContents(file, TextEncoding::Utf8);
    const double first = Ms(t);
    t.restart();
    const auto kept = books::PlainTextContents(file, TextEncoding::Utf8);
    std::printf("look-up: first %.0f ms, from the cache %.2f ms (%zu headings)\n", first, Ms(t),
                kept ? kept->size() : 0);
    QDir(home + "/cache").removeRecursively();

    // The program's open: the open returns, the window's thread runs on, the headings arrive.
    {
        QFile ini(home + "/Ritmolek.ini"); // no start-up window, no clicks
        if (!ini.open(QIODevice::WriteOnly)) return 1;
        ini.write("[Interfeis]\nFormStartInfo=0\nSaund=0\n");
    }
    gApp = (AppHolder() = MakeApp(home)).get();
    for (const char* when : {"first open (scanned)", "next open (cached)"}) {
        t.restart();
        if (!Form().OpenFileFromOutside(file)) return 1;
        const double open = Ms(t);
        const double stall = LongestStall([] { return !Session().ContentsPending(); });
        std::printf("%s: open %.0f ms, headings after %.0f ms (%zu), window thread's longest "
                    "stop meanwhile %.1f ms\n",
                    when, open, Ms(t), Session().Contents().size(), stall);
    }
    AppHolder().reset();
    return 0;
}
