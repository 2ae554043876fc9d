// SPDX-License-Identifier: GPL-3.0-or-later
// The history's costs: opening the window on 10 000 runs, the longest the window's thread stops
// while the window opens on 1 000 000 runs, writing one run, and what writes do to a 500 bpm
// beat running beside them. Prints figures; run it on an idle machine.
// bench_history [beats] [runs of the big history]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history_fixture.h"
#include "ui/history_window.h"

namespace {

struct Figures {
    double Median = 0, P99 = 0, Max = 0;
};

Figures Of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

void Print(const char* what, const Figures& f, const char* unit) {
    std::printf("%-46s median %8.3f  p99 %8.3f  max %8.3f %s\n", what, f.Median, f.P99, f.Max,
                unit);
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The window reads a period off its thread: until it shows it.
void WaitShown(const ui::HistoryWindow& w) {
    while (w.Loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Beats at a 120 ms interval on a precise timer; lateness of each beat against the ideal grid.
// With writes, every beat also hands a run to the store, as the beat handler would at a Stop.
std::vector<double> BeatLateness(int beats, history::HistoryStore* store,
                                 const history::RunRecord& run) {
    std::vector<double> late;
    late.reserve(size_t(beats));
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(120);
    QElapsedTimer clock;
    int beat = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++beat;
        late.push_back(Ms(clock) - 120.0 * beat);
        if (store) store->Record(run);
        if (beat == beats) {
            timer.stop();
            QCoreApplication::quit();
        }
    });
    clock.start();
    timer.start();
    QCoreApplication::exec();
    return late;
}

// The window opened on a big history, its period switched to 365 days, until it shows them: how
// long that takes, and the longest the event loop went without a turn meanwhile (a timer that
// wants to run every 5 ms measures it).
void BigHistory(const QString& path, QDate today, int count) {
    QElapsedTimer t;
    t.start();
    if (!history::fixture::WriteHistory(path,
                                        history::fixture::RisingSpeedRuns(today, 365, count))) {
        std::fprintf(stderr, "could not write the big fixture\n");
        return;
    }
    std::printf("fixture: %d runs over 365 days written in %.1f s\n", count, Ms(t) / 1000);
    std::vector<double> shown, stalls;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer sinceTurn, total;
        double stall = 0;
        QTimer turns;
        turns.setTimerType(Qt::PreciseTimer);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            stall = std::max(stall, Ms(sinceTurn));
            sinceTurn.restart();
        });
        total.start();
        sinceTurn.start();
        turns.start(5);
        {
            ui::HistoryWindow w(path, {}, {}, nullptr, [today] { return today; });
            w.show();
            w.SetPeriodDays(365);
            WaitShown(w);
            w.grab();
            shown.push_back(Ms(total));
            QCoreApplication::processEvents();
        }
        stalls.push_back(std::max(stall, Ms(sinceTurn)));
        turns.stop();
    }
    char what[96];
    std::snprintf(what, sizeof what, "open, 365 days, shown + paint (%d runs)", count);
    Print(what, Of(shown), "ms");
    Print("  longest stop of the window's event loop", Of(stalls), "ms");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int beats = argc > 1 ? std::max(10, atoi(argv[1])) : 250;
    const int bigRuns = argc > 2 ? std::max(1000, atoi(argv[2])) : 1'000'000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(history::HistoryFileName));
    const QDate today = QDate::currentDate();

    QElapsedTimer t;
    t.start();
    const auto runs = history::fixture::RisingSpeedRuns(today, 365, 10'000);
    if (!history::fixture::WriteHistory(path, runs)) {
        std::fprintf(stderr, "could not write the fixture\n");
        return 1;
    }
    std::printf("fixture: 10000 runs over 365 days written in %.1f ms\n", Ms(t));

    std::vector<double> query;
    for (int i = 0; i < 7; ++i) {
        history::HistoryReader reader(path);
        t.restart();
        const auto summary = reader.Summary(today.addDays(-364), today);
        query.push_back(Ms(t));
        if (!summary || summary->RunCount != 10'000) std::fprintf(stderr, "bad summary\n");
    }
    Print("summary query alone (365 days, 10000 runs)", Of(query), "ms");

    // Opening: construction (which reads the 30 days), showing, and the first full paint.
    std::vector<double> open, period90, period365;
    for (int i = 0; i < 7; ++i) {
        t.restart();
        ui::HistoryWindow w(path, {}, {}, nullptr, [today] { return today; });
        w.show();
        WaitShown(w);
        w.grab();
        open.push_back(Ms(t));
        t.restart();
        w.SetPeriodDays(90);
        WaitShown(w);
        w.grab();
        period90.push_back(Ms(t));
        t.restart();
        w.SetPeriodDays(365);
        WaitShown(w);
        w.grab();
        period365.push_back(Ms(t));
    }
    Print("window open + first paint (30 days)", Of(open), "ms");
    Print("switch to 90 days + paint (~2500 runs)", Of(period90), "ms");
    Print("switch to 365 days + paint (10000 runs)", Of(period365), "ms");

    {
        QTemporaryDir bigDir;
        BigHistory(bigDir.filePath(QString::fromLatin1(history::HistoryFileName)), today, bigRuns);
    }

    // Writing: what Record() costs the caller, and how long until the run is in the file.
    std::vector<double> call, written;
    {
        history::HistoryStore store(path);
        history::RunRecord run = runs.back();
        for (int i = 0; i < 300; ++i) {
            run.StartedUtcMs += 1000;
            QElapsedTimer w;
            w.start();
            store.Record(run);
            call.push_back(double(w.nsecsElapsed()) / 1e3);
            store.Flush();
            written.push_back(Ms(w));
        }
    }
    Print("Record() call on the caller's thread", Of(call), "us");
    Print("Record() until committed (WAL, 10000 rows)", Of(written), "ms");

    history::RunRecord run = runs.back();
    const Figures quiet = Of(BeatLateness(beats, nullptr, run));
    Figures busy;
    {
        history::HistoryStore store(path);
        // Opened and checked before the beat starts, as at the program's start-up.
        store.Record(run);
        store.Flush();
        busy = Of(BeatLateness(beats, &store, run));
    }
    std::printf("beat at 500 bpm (120 ms), %d beats each:\n", beats);
    Print("  lateness without writes", quiet, "ms");
    Print("  lateness with a write queued every beat", busy, "ms");
    return 0;
}
