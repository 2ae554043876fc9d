// SPDX-License-Identifier: GPL-3.0-or-later
// Beat accuracy and CPU share of the running program in a real event loop, with its own
// composing and drawing. Prints figures; it asserts nothing.
//
//   bench_beat [--beats N] [--bpm B] [--mode page|scroll] [--pt P] [--size WxH] [--cpu SECONDS]
//              [--audio] [--log FILE] [--file TEXT]
//
// Default: 500 beats at 500 beats per minute in page mode, a 1920 x 1080 field, 72 pt; prints
// each beat's error against its schedule (median, p99, max) and the drift over the run. The
// schedule starts where the metronome's countdown starts (noted by a timer engine passed
// between the program and its own), so time spent before or after arming in the start command
// does not count. --cpu reads for that many seconds and prints the process's CPU time as a
// share of one core. --audio plays the real click (one open output stream); --log writes the
// steady-clock time of every beat, in ns, one a line. --file reads that text instead of the
// built-in one (e.g. a huge file with no separator); the peak resident memory of the process is
// printed at the end.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_app.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "reading/reading_session.h"
#include "support/counting_click_player.h"
#include "support/scripted_dialogs.h"
#include "ui/dialogs.h"
#include "ui/form1.h"

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A long text of ordinary words, so the run never reaches the end of the file.
QByteArray BookText() {
    static const char* words[] = {"the",       "reader",  "follows",  "target",  "across",
                                  "every",     "line",    "of",       "text",    "while",
                                  "metronome", "beats",   "steadily", "and",     "pages",
                                  "turn",      "without", "pause",    "through", "evening"};
    QByteArray b;
    for (int i = 0; b.size() < 4 << 20; ++i) {
        b += words[(i * 7 + i / 20) % 20];
        b += (i % 13 == 12) ? "\r\n" : " ";
    }
    return b;
}

// Hands every timer on to the program's own engine and notes when the watched one's countdown
// starts: its ticks are due from there on.
class NotingEngine : public platform::TimerEngine {
  public:
    explicit NotingEngine(platform::TimerEngine& real) : real_(real) {}
    void Start(platform::Timer* timer, int intervalMs) override {
        if (timer->Name() == "Timer_StartProgramLongir") return; // no start-up window in the way
        if (timer == Watched) Starts.push_back(SteadyNs());
        real_.Start(timer, intervalMs);
    }
    void Stop(platform::Timer* timer) override { real_.Stop(timer); }
    void Forget(platform::Timer* timer) override { real_.Forget(timer); }

    const platform::Timer* Watched = nullptr;
    std::vector<int64_t> Starts;

  private:
    platform::TimerEngine& real_;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// The kernel's high-water mark of the resident set (VmHWM), as it prints it.
std::string PeakResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return "unknown";
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).simplified().toStdString();
    return "unknown";
}

} // namespace

int main(int argc, char** argv) {
    int beats = 500, bpm = 500, cpuSeconds = 0, points = 72, width = 1920, height = 1080;
    bool scroll = false, audio = false;
    std::string logPath, textPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--beats")
            beats = std::stoi(next());
        else if (a == "--bpm")
            bpm = std::stoi(next());
        else if (a == "--mode")
            scroll = next() == "scroll";
        else if (a == "--cpu")
            cpuSeconds = std::stoi(next());
        else if (a == "--audio")
            audio = true;
        else if (a == "--pt")
            points = std::stoi(next());
        else if (a == "--size")
            std::sscanf(next().c_str(), "%dx%d", &width, &height);
        else if (a == "--log")
            logPath = next();
        else if (a == "--file")
            textPath = next();
    }
    // Named from where the program was started; it works in a folder of its own later.
    if (!logPath.empty()) logPath = std::filesystem::absolute(logPath).string();

    QApplication app(argc, argv);
    QTemporaryDir dir;
    QString book = dir.path() + "/book.txt";
    if (!textPath.empty()) book = QFileInfo(QString::fromStdString(textPath)).absoluteFilePath();
    QDir::setCurrent(dir.path());
    if (textPath.empty()) {
        QFile f(book);
        f.open(QIODevice::WriteOnly);
        f.write(BookText());
    }
    ui::ScriptedDialogs dialogs;
    dialogs.FileAnswers.push_back(book);
    ui::InstallDialogs(&dialogs);
    if (!audio)
        platform::InstallClickPlayerFactory(
            [] { return std::make_unique<platform::CountingClickPlayer>(); });

    NotingEngine engine(platform::CurrentTimerEngine());
    platform::InstallTimerEngine(&engine);
    AppHolder() = MakeApp(dir.path());

    gApp = AppHolder().get();
    engine.Watched = &Beats().Timer1_metranom;
    TForm1& f = Form();
    Cfg().Font.SetSize(points);
    SizeField(f, width, height);
    f.show();
    f.N2Click();
    // Diagnostics: without the dial animation, or with the dial painted as opaque.
    if (qEnvironmentVariableIsSet("BENCH_NO_DIAL"))
        EngineProbe::Dial(Session()).Timer4_Metranom_Ris.OnTimer = [] {};
    if (qEnvironmentVariableIsSet("BENCH_OPAQUE_DIAL"))
        f.findChild<QWidget*>(QStringLiteral("Image2_Metranom"))
            ->setAttribute(Qt::WA_OpaquePaintEvent);
    Cfg().Regim_skrol = settings::DisplayMode(scroll ? 1 : 0);
    EngineProbe::ComputeGeometry(Session());
    const int interval = 60000 / bpm;
    Session().SetInterval(interval);

    // Every tick: when it came, when its handler was done, and whether it composed a new
    // screen.
    std::vector<int64_t> beatNs, doneNs;
    std::vector<char> newScreens;
    beatNs.reserve(size_t(beats) + 16);
    auto beat = Beats().Timer1_metranom.OnTimer;
    Beats().Timer1_metranom.OnTimer = [&] {
        beatNs.push_back(SteadyNs());
        const bool newScreen = !Beats().BeatOdd &&
                               Cfg().Regim_skrol != settings::DisplayMode::Scroll &&
                               Beats().CurLine >= Geometry().LinesOnScreen;
        beat();
        doneNs.push_back(SteadyNs());
        newScreens.push_back(newScreen);
        if (cpuSeconds == 0 && int(beatNs.size()) >= beats) QCoreApplication::quit();
    };
    // Let the window settle before timing.
    QTimer::singleShot(500, [&] {
        engine.Starts.clear();
        f.N5Click(); // runs the first beat and arms the timer
        if (cpuSeconds > 0) {
            const double cpu0 = CpuSeconds();
            const int64_t wall0 = SteadyNs();
            QTimer::singleShot(cpuSeconds * 1000, [&, cpu0, wall0] {
                const double cpu = CpuSeconds() - cpu0;
                const double wall = double(SteadyNs() - wall0) / 1e9;
                std::printf("mode %s, %d bpm, %.1f s: CPU %.3f s = %.2f %% of one core, %zu "
                            "beats, running %d\n",
                            scroll ? "scroll" : "page", bpm, wall, cpu, 100.0 * cpu / wall,
                            beatNs.size(), int(Beats().Running));
                QCoreApplication::quit();
            });
        }
    });
    app.exec();

    if (cpuSeconds == 0 && beatNs.size() > 2 && !engine.Starts.empty()) {
        // Each beat against its schedule: the m-th tick after the countdown last started is due
        // m intervals after that start.
        const std::vector<int64_t>& starts = engine.Starts;
        std::vector<double> err, signedErr, screenMs;
        size_t s = 0;
        int m = 0;
        for (size_t k = 0; k < beatNs.size(); ++k) {
            if (s + 1 < starts.size() && starts[s + 1] <= beatNs[k]) {
                while (s + 1 < starts.size() && starts[s + 1] <= beatNs[k])
                    ++s;
                m = 0;
            }
            ++m;
            const double e = double(beatNs[k] - starts[s]) / 1e6 - double(m) * interval;
            err.push_back(std::abs(e));
            signedErr.push_back(e);
            if (newScreens[k]) screenMs.push_back(double(doneNs[k] - beatNs[k]) / 1e6);
        }
        std::printf("signed error, ms: min %.3f, p1 %.3f, median %.3f, p99 %.3f, max %.3f\n",
                    Percentile(signedErr, 0), Percentile(signedErr, 0.01),
                    Percentile(signedErr, 0.5), Percentile(signedErr, 0.99),
                    Percentile(signedErr, 1));
        const double drift =
            double(beatNs.back() - starts.front()) / 1e6 - double(beatNs.size()) * interval;
        std::printf("mode %s, %d bpm (interval %d ms), %d pt, field %dx%d (asked %dx%d) with %d "
                    "lines, %zu beats, %zu screens, countdown started %zu times\n",
                    scroll ? "scroll" : "page", bpm, interval, points, Geometry().PoleWidth,
                    Geometry().PoleHeight, width, height, Geometry().LinesOnScreen, beatNs.size(),
                    screenMs.size(), starts.size());
        std::printf(
            "error of each beat against its schedule, ms: median %.3f, p99 %.3f, max %.3f\n",
            Percentile(err, 0.5), Percentile(err, 0.99), *std::max_element(err.begin(), err.end()));
        std::printf("beats composing a screen, ms in the handler: median %.3f, max %.3f\n",
                    Percentile(screenMs, 0.5), Percentile(screenMs, 1));
        std::printf("drift after the run against the first start + n x interval: %.3f ms\n", drift);
    }
    if (!logPath.empty()) {
        if (FILE* out = std::fopen(logPath.c_str(), "w")) {
            for (int64_t t : beatNs)
                std::fprintf(out, "%lld\n", static_cast<long long>(t));
            std::fclose(out);
        }
    }
    std::printf("peak resident memory: %s\n", PeakResident().c_str());
    if (Beats().Running) f.N5Click();
    gApp = nullptr;
    AppHolder().reset();
    platform::InstallTimerEngine(nullptr);
    ui::InstallDialogs(nullptr);
    return 0;
}
