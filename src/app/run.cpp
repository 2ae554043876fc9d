// The command line, the termination signals and the message loop around the App.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app.h"
#include "app/text_output.h"
#include "platform/local_names.h"
#include "ui/form1.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT end the message loop, so the normal shutdown saves everything.
void WatchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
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
        if (a == "--text") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ritmolek: --text needs a file\n");
                return 2;
            }
            return WriteTextOf(QString::fromLocal8Bit(argv[i + 1]));
        }
        if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "ritmolek: unknown option '%s'\nTry 'ritmolek --help'.\n",
                         a.c_str());
            return 2;
        }
        // The name exactly as the system gave it, whatever its bytes.
        fileArg = platform::DecodeLocalName(QByteArray(argv[i]));
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ritmolek"));
    QApplication::setApplicationVersion(QStringLiteral(RITMOLEK_VERSION));
    WatchTerminationSignals();
    try {
        App app;
        app.Form1().show();
        if (!fileArg.isEmpty()) app.Form1().OpenFileFromOutside(fileArg);
        qapp.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ritmolek: %s\n", e.what());
    }
    return 0;
}
