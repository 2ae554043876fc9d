// SPDX-License-Identifier: GPL-3.0-or-later
// The search over a 1 GiB text file in the real program (its window on the offscreen platform):
// the time from the command to the found phrase, which stands at the file's very end, and the
// longest the window's event loop went without a turn meanwhile (a 5 ms timer on its thread;
// the same timer over an idle stretch of the same length is printed beside it). Measured with the
// display stopped and while it reads at 500 beats a minute, in UTF-8 and in windows-1251; beside
// each, reading the file alone through the same 1 MiB reads, with no matching.
//
//   build/bench_search [MiB] [rounds]   (1024 and 3 by default)
//
// The files are written to the temporary folder and removed at the end; the first round of each
// reads them from the page cache the writing left, as a file just read would be.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_app.h"
#include "platform/sound.h"
#include "support/counting_click_player.h"
#include "support/scripted_dialogs.h"
#include "text/encoding.h"
#include "text/text_search.h"
#include "ui/dialogs.h"

namespace {

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

const char kParagraph[] =
    "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства. "
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n";
const char kEnd[] = "Последняя фраза этой очень длинной книги.\n";

// A text of the given size, the phrase in its last bytes; in a code page when asked.
bool WriteBook(const QString& path, int64_t size, bool cp1251) {
    auto encode = [cp1251](const QByteArray& utf8) {
        if (!cp1251) return utf8;
        QByteArray out;
        for (const QChar c : QString::fromUtf8(utf8)) {
            const char16_t u = c.unicode();
            if (u < 0x80)
                out += char(u);
            else if (u >= 0x410 && u <= 0x44F)
                out += char(0xC0 + (u - 0x410));
            else if (u == 0x451)
                out += char(0xB8);
            else
                out += '?';
        }
        return out;
    };
    const QByteArray paragraph = encode(kParagraph);
    const QByteArray end = encode(kEnd);
    QByteArray block;
    while (block.size() < (1 << 20))
        block += paragraph;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    int64_t left = size - end.size();
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, block.size());
        if (f.write(block.constData(), n) != n) return false;
        left -= n;
    }
    return f.write(end) == end.size();
}

// The file read through the search's reads, matching nothing: the floor under the search.
double ReadAlone(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::vector<char> buffer(text_search::ReadBytes);
    QElapsedTimer t;
    t.start();
    off_t at = 0;
    for (ssize_t n; (n = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;)
        at += n;
    const double ms = Ms(t);
    ::close(fd);
    return ms;
}

struct Round {
    double foundMs = 0;
    double longestTurnMs = 0; // the longest gap between the timer's turns
    bool found = false;
};

// The search from the file's start, waited for in the window's own event loop.
Round SearchOnce(const QString& phrase, bool reading) {
    Round r;
    if (Beats().Running) Session().Stop();
    Text().FilePozic = 0;
    Text().RiedFile.Rewind();
    if (reading) Session().Start();
    QElapsedTimer sinceTurn, total;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        r.longestTurnMs = std::max(r.longestTurnMs, Ms(sinceTurn));
        sinceTurn.restart();
        if (!Session().Searching()) loop.quit();
    });
    turns.start(5);
    sinceTurn.start();
    total.start();
    Session().Find(phrase);
    loop.exec();
    r.foundMs = Ms(total);
    r.found = Text().FilePozic >= Text().FileSize - int64_t(sizeof kEnd);
    turns.stop();
    return r;
}

// The same timer over an idle stretch: what the loop's turns look like with no search.
double IdleLongestTurn(double ms) {
    double longest = 0;
    QElapsedTimer sinceTurn, total;
    QTimer turns;
    turns.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, Ms(sinceTurn));
        sinceTurn.restart();
        if (Ms(total) >= ms) loop.quit();
    });
    turns.start(5);
    sinceTurn.start();
    total.start();
    loop.exec();
    return longest;
}

void Print(const char* what, std::vector<double> v, const char* unit) {
    std::sort(v.begin(), v.end());
    std::printf("  %-46s min %8.1f  median %8.1f  max %8.1f %s\n", what, v.front(), v[v.size() / 2],
                v.back(), unit);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int64_t mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString folder = QDir::tempPath() + QStringLiteral("/ritmolek-bench-search");
    QDir().mkpath(folder);
    QDir::setCurrent(folder);

    ui::ScriptedDialogs dialogs;
    ui::InstallDialogs(&dialogs);
    platform::InstallClickPlayerFactory(
        [] { return std::make_unique<platform::CountingClickPlayer>(); });
    AppHolder() = MakeApp(folder);
    gApp = AppHolder().get();
    Form().show();
    QCoreApplication::processEvents();

    for (const bool cp1251 : {false, true}) {
        const QString path = folder + (cp1251 ? "/book-1251.txt" : "/book-utf8.txt");
        if (!WriteBook(path, mib << 20, cp1251)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
        dialogs.FileAnswers.push_back(path);
        Form().N2Click();
        std::printf("%lld MiB, %s (read as %s), phrase in the last %d bytes:\n",
                    static_cast<long long>(mib), cp1251 ? "windows-1251" : "UTF-8",
                    Text().FileEncoding == TextEncoding::Cp1251 ? "windows-1251"
                    : Text().FileEncoding == TextEncoding::Utf8 ? "UTF-8"
                                                                : "another code page",
                    int(sizeof kEnd));
        std::vector<double> alone;
        for (int i = 0; i < rounds; ++i)
            alone.push_back(ReadAlone(path));
        Print("reading the file alone, 1 MiB reads", alone, "ms");
        for (const bool reading : {false, true}) {
            if (reading) Session().SetInterval(120);
            std::vector<double> found, turn, idle;
            bool allFound = true;
            for (int i = 0; i < rounds; ++i) {
                const Round r = SearchOnce(QStringLiteral("ФРАЗА ЭТОЙ очень длинной"), reading);
                allFound = allFound && r.found;
                found.push_back(r.foundMs);
                turn.push_back(r.longestTurnMs);
                idle.push_back(IdleLongestTurn(r.foundMs));
            }
            std::printf(" %s%s\n", reading ? "while reading at 500 bpm" : "stopped",
                        allFound ? "" : " (NOT FOUND in some round)");
            Print("command to phrase found", found, "ms");
            Print("longest gap of the 5 ms timer, searching", turn, "ms");
            Print("longest gap of the 5 ms timer, idle as long", idle, "ms");
            if (Beats().Running) Session().Stop();
        }
        QFile::remove(path);
    }
    for (const QString& m : dialogs.Messages)
        std::printf("message: %s\n", qPrintable(m));
    gApp = nullptr;
    AppHolder().reset();
    platform::InstallClickPlayerFactory({});
    ui::InstallDialogs(nullptr);
    QDir(folder).removeRecursively();
    return 0;
}
