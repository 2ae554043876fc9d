// The command line, the termination signals and the message loop around the App.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app.h"
#include "app/command_line.h"
#include "app/text_output.h"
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
    const bool english = app::EnglishTerminal();
    const app::CommandLine line = app::ParseCommandLine(argc, argv, english);
    switch (line.What) {
    case app::CommandLine::Action::Help:
        std::fputs(app::HelpText(english).c_str(), stdout);
        return 0;
    case app::CommandLine::Action::Version:
        std::fputs(app::VersionText().c_str(), stdout);
        return 0;
    case app::CommandLine::Action::Error:
        std::fputs(line.Error.c_str(), stderr);
        return 2;
    case app::CommandLine::Action::Text:
        return WriteTextOf(line.File);
    case app::CommandLine::Action::Run:
        break;
    }
    const QString fileArg = line.File;

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ritmolek"));
    QApplication::setApplicationVersion(QStringLiteral(RITMOLEK_VERSION));
    app::InstallQtTranslations(qapp);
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
