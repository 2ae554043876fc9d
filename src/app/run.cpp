// The command line, the termination signals and the message loop around the App.
#include <QApplication>

#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/termination.h"
#include "ui/form1.h"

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
        if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "ritmolek: unknown option '%s'\nTry 'ritmolek --help'.\n",
                         a.c_str());
            return 2;
        }
        fileArg = QString::fromLocal8Bit(argv[i]);
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ritmolek"));
    QApplication::setApplicationVersion(QStringLiteral(RITMOLEK_VERSION));
    app::WatchTerminationSignals();
    try {
        App app;
        app.Form1().show();
        if (!fileArg.isEmpty()) app.Form1().OpenFileFromOutside(fileArg);
        // A signal in a box at start-up has already asked for the end the loop would bring.
        if (!app::TerminationRequested()) qapp.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ritmolek: %s\n", e.what());
    }
    return 0;
}
