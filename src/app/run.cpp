// SPDX-License-Identifier: GPL-3.0-or-later
// The command line, the termination signals and the message loop around the App.
#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/termination.h"
#include "app/text_output.h"
#include "platform/font.h"
#include "ui/form1.h"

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
    case app::CommandLine::Action::Contents:
        return WriteContentsOf(line.File);
    case app::CommandLine::Action::Run:
        break;
    }
    const QString fileArg = line.File;

    // Qt's application object sees its own options only: a file named after "--" is never
    // taken for one of them.
    std::vector<std::string> qtArgs{argc > 0 ? std::string(argv[0]) : std::string("ritmolek")};
    qtArgs.insert(qtArgs.end(), line.QtOptions.begin(), line.QtOptions.end());
    std::vector<char*> qtArgv;
    for (std::string& a : qtArgs)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArgs.size());

    platform::FontConfigAhead fonts;
    QApplication qapp(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("ritmolek"));
    QApplication::setApplicationVersion(QStringLiteral(RITMOLEK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(RITMOLEK_APP_ID));
    app::InstallQtTranslations(qapp);
    app::WatchTerminationSignals();
    fonts.Wait();
    try {
        App app([](TForm1& form) { form.show(); }, line.SettingsFile);
        if (!fileArg.isEmpty()) app.Form1().OpenFileFromOutside(fileArg);
        // A signal in a box at start-up has already asked for the end the loop would bring.
        if (!app::TerminationRequested()) qapp.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ritmolek: %s\n", e.what());
    }
    return 0;
}
