// Beat accuracy and CPU share of the running program in a real event loop, with its own
// composing and drawing. Prints figures; it asserts nothing.
//
//   bench_beat [--beats N] [--bpm B] [--mode page|scroll] [--cpu SECONDS] [--audio]
//              [--log FILE] [--file TEXT]
//
// Default: 500 beats at 500 beats per minute in page mode; prints each beat's error against
// its schedule (median, p99, max) and the drift over the run. --cpu reads for that many seconds
// and prints the process's CPU time as a share of one core. --audio plays the real click (one
// open output stream); --log writes the steady-clock time of every beat, in ns, one a line.
// --file reads that text instead of the built-in one (e.g. a huge file with no separator); the
// peak resident memory of the process is printed at the end.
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
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/sound.h"
#include "reading/reading_session.h"
#include "support/counting_click_player.h"
#include "support/scripted_dialogs.h"
#include "ui/dialogs.h"
#include "ui/form1.h"

// The program under measurement; set while it runs.
App* gApp = nullptr;
std::unique_ptr<App>& AppHolder() {
    static std::unique_ptr<App> app;
    return app;
}
TForm1& Form() {
    return gApp->Form1();
}
ReadingSession& Session() {
    return gApp->Session();
}
settings::Settings& Cfg() {
    return gApp->Session().Cfg;
}
pace::BeatEngine& Beats() {
    return gApp->Session().Beat;
}
PageFlow& Text() {
    return gApp->Session().Text;
}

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
    int beats = 500, bpm = 500, cpuSeconds = 0;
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
        else if (a == "--log")
            logPath = next();
        else if (a == "--file")
            textPath = next();
    }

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

    AppHolder() = std::make_unique<App>();

    gApp = AppHolder().get();
    TForm1& f = Form();
    f.show();
    f.Timer_StartProgramLongir.SetEnabled(false); // no start-up window in the way
    f.N2Click();
    // Diagnostics: without the dial animation, or with the dial painted as opaque.
    if (qEnvironmentVariableIsSet("BENCH_NO_DIAL"))
        Session().Dial.Timer4_Metranom_Ris.OnTimer = [] {};
    if (qEnvironmentVariableIsSet("BENCH_OPAQUE_DIAL"))
        f.Image2_Metranom->setAttribute(Qt::WA_OpaquePaintEvent);
    Cfg().Regim_skrol = settings::DisplayMode(scroll ? 1 : 0);
    Session().ComputeGeometry();
    const int interval = 60000 / bpm;
    Beats().Timer1_metranom.SetInterval(interval);

    // Every tick: when it came, and whether the program re-armed the timer in it (a new
    // screen is composed, then the timer starts its countdown afresh).
    std::vector<int64_t> beatNs, armNs;
    std::vector<char> rearmed;
    beatNs.reserve(size_t(beats) + 16);
    auto beat = Beats().Timer1_metranom.OnTimer;
    Beats().Timer1_metranom.OnTimer = [&] {
        beatNs.push_back(SteadyNs());
        const bool newScreen = !Beats().BeatOdd &&
                               Cfg().Regim_skrol != settings::DisplayMode::Scroll &&
                               Beats().CurLine >= Text().LinesOnScreen;
        beat();
        armNs.push_back(SteadyNs());
        rearmed.push_back(newScreen);
        if (cpuSeconds == 0 && int(beatNs.size()) >= beats) QCoreApplication::quit();
    };
    int64_t firstArm = 0;

    // Let the window settle before timing.
    QTimer::singleShot(500, [&] {
        f.N5Click(); // runs the first beat and arms the timer
        firstArm = SteadyNs();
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

    if (cpuSeconds == 0 && beatNs.size() > 2) {
        // Each beat against its schedule: armed at anchor, the m-th tick after it is due at
        // anchor + m * interval. The anchor moves where the program re-arms the timer.
        std::vector<double> err, signedErr;
        int64_t anchor = firstArm;
        int m = 0;
        double composeMs = 0;
        for (size_t k = 0; k < beatNs.size(); ++k) {
            ++m;
            const double e = double(beatNs[k] - anchor) / 1e6 - double(m) * interval;
            err.push_back(std::abs(e));
            signedErr.push_back(e);
            if (rearmed[k]) {
                composeMs += double(armNs[k] - beatNs[k]) / 1e6;
                anchor = armNs[k];
                m = 0;
            }
        }
        std::printf("signed error, ms: min %.3f, p1 %.3f, median %.3f, p99 %.3f, max %.3f\n",
                    Percentile(signedErr, 0), Percentile(signedErr, 0.01),
                    Percentile(signedErr, 0.5), Percentile(signedErr, 0.99),
                    Percentile(signedErr, 1));
        const double drift =
            double(beatNs.back() - firstArm) / 1e6 - double(beatNs.size()) * interval;
        std::printf("mode %s, %d bpm (interval %d ms), %zu beats, %d screens\n",
                    scroll ? "scroll" : "page", bpm, interval, beatNs.size(),
                    int(std::count(rearmed.begin(), rearmed.end(), 1)));
        std::printf(
            "error of each beat against its schedule, ms: median %.3f, p99 %.3f, max %.3f\n",
            Percentile(err, 0.5), Percentile(err, 0.99), *std::max_element(err.begin(), err.end()));
        std::printf("drift after the run against start + n x interval: %.2f ms, of which %.2f ms "
                    "composing new screens before the timer is re-armed\n",
                    drift, composeMs);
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
    ui::InstallDialogs(nullptr);
    return 0;
}
