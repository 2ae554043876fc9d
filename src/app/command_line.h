// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <string>
#include <vector>

class QCoreApplication;

namespace app {

// What the command line asks for. Options come first; "--" ends them, so a file whose name
// starts with "-" can still be named. The options of Qt's application object (-style,
// -platform, -reverse, ...) are set apart for it, with their values.
struct CommandLine {
    enum class Action { Run, Help, Version, Text, Contents, Error };
    Action What = Action::Run;
    QString File;                       // empty: none named; for Text and Contents the book
    QString SettingsFile;               // --settings: empty for the usual place
    std::vector<std::string> QtOptions; // in their order, each value after its option
    std::string Error; // for Action::Error: the message for standard error, ending in a newline
};

// Reads the arguments after the program name (argv[1] .. argv[argc - 1]).
CommandLine ParseCommandLine(int argc, const char* const* argv, bool english);

// Messages on the terminal are Russian, as the program is, except under an English or the
// untranslated C locale; the variables are read in the order gettext reads them.
bool EnglishTerminal(const char* lcAll, const char* lcMessages, const char* lang);
bool EnglishTerminal(); // from the environment

std::string HelpText(bool english);
std::string VersionText();

// Loads Qt's own Russian catalogues (standard dialogs, buttons, context menus) into the
// application, whatever the locale: every other text of the program is Russian. Returns the
// number of catalogues loaded.
int InstallQtTranslations(QCoreApplication& app);

} // namespace app
