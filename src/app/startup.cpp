/*
 * Runs the program from its arguments to its exit code. Options that only print return early;
 * otherwise InitUnit makes the shared objects, a QApplication follows, CreateWindows fills the
 * window pointers and the message loop runs. Afterwards the windows go first, then the
 * QApplication, then the shared objects, and the pointers are nulled on the way. A termination
 * signal reaches the loop through a socket pair and ends it, so it takes the same teardown path.
 */
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "app/form1.h"
#include "app/ui_text.h"
#include "app/unit.h"
#include "dialogs/form2_nastroy.h"
#include "dialogs/form_start_info.h"
#include "platform/raster.h"
#include "settings/ini_file.h"
#include "text/ried_file_char.h"

text* UiText = nullptr;
TRiedFileChar* RiedFile = nullptr;
platform::Raster* PageBitmap = nullptr;
platform::Raster* OverlayBitmap = nullptr;
platform::Raster* LineBitmap = nullptr;

TForm1* Form1 = nullptr;
TFormStartInfo* FormStartInfo = nullptr;
TForm2_Nastroy* Form2_Nastroy = nullptr;

// The macro declares an external function, so it has to be expanded outside any namespace.
static void InitAssets() { Q_INIT_RESOURCE(assets); }

// The local static is built on first use, so it does not depend on the initialisation order of
// other globals. Nothing here empties it: a second start in one process appends to the first.
std::vector<std::string>& StartupLog() {
    static std::vector<std::string> log;
    return log;
}

// Each name is logged once its object exists, so after an exception the last entry is the last
// step completed.
void InitUnit() {
    InitAssets();
    UiText = new text();
    StartupLog().push_back("UiText");
    RiedFile = new TRiedFileChar();
    StartupLog().push_back("RiedFile");
    PageBitmap = new platform::Raster();
    StartupLog().push_back("PageBitmap");
    OverlayBitmap = new platform::Raster();
    StartupLog().push_back("OverlayBitmap");
    LineBitmap = new platform::Raster();
    StartupLog().push_back("LineBitmap");
}

// A handle of -1 means there is nothing to close. The null check and the nulled pointers make a
// repeated call harmless apart from its log entry.
void FinalizeUnit() {
    if (RiedFile && RiedFile->Handle != -1) RiedFile->Close();
    StartupLog().push_back("FinalizeUnit");
    delete UiText;
    UiText = nullptr;
    delete RiedFile;
    RiedFile = nullptr;
    // The rasters live to the end of the process; tests start each case afresh.
    delete PageBitmap;
    delete OverlayBitmap;
    delete LineBitmap;
    PageBitmap = OverlayBitmap = LineBitmap = nullptr;
}

// Widgets need a live QApplication. Form1 comes first because the other two constructors take it.
void CreateWindows() {
    QApplication::setApplicationDisplayName(QStringLiteral("Ритмолек "));
    StartupLog().push_back("Title");
    Form1 = new TForm1();
    StartupLog().push_back("Form1");
    FormStartInfo = new TFormStartInfo(Form1);
    StartupLog().push_back("FormStartInfo");
    Form2_Nastroy = new TForm2_Nastroy(Form1);
    StartupLog().push_back("Form2_Nastroy");
}

// Also runs after a CreateWindows that threw midway: deleting a null pointer does nothing.
void DestroyWindows() {
    // The three windows write their keys in turn; one accessor held around them makes that a
    // single write of the settings file.
    std::optional<TIniFile> batch;
    // The path has to be fetched while Form1 is still alive.
    if (Form1) batch.emplace(Form1->SettingsPath());
    delete Form2_Nastroy;
    Form2_Nastroy = nullptr;
    StartupLog().push_back("~Form2_Nastroy");
    delete FormStartInfo;
    FormStartInfo = nullptr;
    StartupLog().push_back("~FormStartInfo");
    delete Form1;
    Form1 = nullptr;
    StartupLog().push_back("~Form1");
    // Released only after Form1 is gone, so what its destructor writes still falls within the
    // batch.
    batch.reset();
}

namespace {

// The handler writes to end 1 and the notifier reads from end 0.
int signalPipe[2] = {-1, -1};

// A handler may call only async-signal-safe functions; write is one, Qt's are not.
void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the message loop, so the normal shutdown saves everything.
void WatchTerminationSignals() {
    // On failure no handler is installed, and both signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
        // One signal is enough: with the notifier off, bytes from later ones stay unread.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int RunApplication(int argc, char** argv) {
    QString fileArg;
    // Arguments act in order and the last file name wins: "a.txt b.txt" opens b.txt, while
    // "--version --bad" prints the version and returns 0.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: ritmolek [FILE]\n"
                        "Reading trainer: shows a text file line by line to the beat of a "
                        "metronome.\n\n"
                        "  FILE       a text file to open at start-up\n"
                        "  --help     show this help and exit\n"
                        "  --version  show the version and exit\n");
            return 0;
        }
        if (a == "--version") {
            std::printf("ritmolek %s\n", RITMOLEK_VERSION);
            return 0;
        }
        // A lone "-" has length 1, so it passes as a file name.
        if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "ritmolek: unknown option '%s'\nTry 'ritmolek --help'.\n",
                         a.c_str());
            return 2;
        }
        fileArg = QString::fromLocal8Bit(argv[i]);
    }

    InitUnit();
    int result = 0;
    {
        // The inner scope ends the QApplication before FinalizeUnit runs.
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("ritmolek"));
        QApplication::setApplicationVersion(QStringLiteral(RITMOLEK_VERSION));
        WatchTerminationSignals();
        try {
            CreateWindows();
            Form1->show();
            if (!fileArg.isEmpty()) Form1->OpenFileFromOutside(fileArg);
            result = app.exec();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "ritmolek: %s\n", e.what());
        }
        // Outside the try block, so the windows are destroyed after an exception too, while the
        // QApplication still exists.
        DestroyWindows();
    }
    FinalizeUnit();
    (void)result;
    return 0;
}
