// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/local_names.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace app {

namespace {

// A lone "-" is too short to be an option and is taken as a file name.
bool IsOption(const std::string& a) {
    return a.size() > 1 && a[0] == '-';
}

// The "en" prefix covers values such as en_US.UTF-8, and "C." covers C.UTF-8. Plain C must match
// whole. Null and empty both give false.
bool English(const char* value) {
    if (!value || !*value) return false;
    return std::strncmp(value, "en", 2) == 0 || std::strcmp(value, "C") == 0 ||
           std::strncmp(value, "C.", 2) == 0 || std::strcmp(value, "POSIX") == 0;
}

// The options QGuiApplication and QApplication take from the command line, by name without the
// dash (Qt takes each with one dash or two). Those of X11 alone are there too: on another
// platform Qt leaves them unused, as it would without this program.
constexpr const char* kQtWithValue[] = {"platform",
                                        "platformpluginpath",
                                        "platformtheme",
                                        "plugin",
                                        "qwindowgeometry",
                                        "geometry",
                                        "qwindowtitle",
                                        "title",
                                        "qwindowicon",
                                        "icon",
                                        "session",
                                        "style",
                                        "stylesheet",
                                        "display",
                                        "name"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "testability",
                                    "nograb",  "dograb",      "sync"};
constexpr const char* kQtJoined[] = {"style=", "stylesheet=", "qmljsdebugger="};

enum class QtOption { No, Flag, WithValue };

QtOption QtOptionOf(const std::string& a) {
    if (!IsOption(a)) return QtOption::No;
    const std::string name = a.substr(a.compare(0, 2, "--") == 0 ? 2 : 1);
    for (const char* o : kQtWithValue)
        if (name == o) return QtOption::WithValue;
    for (const char* o : kQtFlags)
        if (name == o) return QtOption::Flag;
    for (const char* o : kQtJoined)
        if (name.size() > std::strlen(o) && name.compare(0, std::strlen(o), o) == 0)
            return QtOption::Flag;
    return QtOption::No;
}

CommandLine Failure(std::string message) {
    CommandLine c;
    c.What = CommandLine::Action::Error;
    c.Error = std::move(message);
    return c;
}

CommandLine NeedsValue(const std::string& option, bool english) {
    return Failure(english ? "ritmolek: " + option + " needs a value\nTry 'ritmolek --help'.\n"
                           : "ritmolek: после " + option +
                                 " нужно значение\nСправка: ritmolek --help\n");
}

} // namespace

// An empty variable counts as unset. With LC_ALL empty, LC_MESSAGES ru_RU.UTF-8 and LANG
// en_US.UTF-8, the second decides and the answer is Russian; LANG is not looked at.
bool EnglishTerminal(const char* lcAll, const char* lcMessages, const char* lang) {
    // The first variable that is set decides, as it does for every other program's messages.
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) return English(v);
    return true; // no locale at all is the C locale
}

bool EnglishTerminal() {
    return EnglishTerminal(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

CommandLine ParseCommandLine(int argc, const char* const* argv, bool english) {
    CommandLine c;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && (a == "--help" || a == "-h")) {
            c.What = CommandLine::Action::Help;
            return c;
        }
        if (options && a == "--version") {
            c.What = CommandLine::Action::Version;
            return c;
        }
        if (options && (a == "--settings" || a.compare(0, 11, "--settings=") == 0)) {
            const bool joined = a.size() > 10;
            if (!joined && i + 1 >= argc)
                return Failure(english ? "ritmolek: --settings needs a file\n"
                                       : "ritmolek: после --settings нужно имя файла\n");
            const std::string value = joined ? a.substr(11) : std::string(argv[++i]);
            if (value.empty())
                return Failure(english ? "ritmolek: --settings needs a file\n"
                                       : "ritmolek: после --settings нужно имя файла\n");
            c.SettingsFile = platform::DecodeLocalName(QByteArray::fromStdString(value));
            continue;
        }
        if (const QtOption qt = options ? QtOptionOf(a) : QtOption::No; qt != QtOption::No) {
            if (qt == QtOption::WithValue && i + 1 >= argc) return NeedsValue(a, english);
            c.QtOptions.push_back(a);
            if (qt == QtOption::WithValue) c.QtOptions.emplace_back(argv[++i]);
            continue;
        }
        if (options && (a == "--text" || a == "--contents")) {
            if (i + 1 >= argc) {
                c.What = CommandLine::Action::Error;
                c.Error = english ? "ritmolek: " + a + " needs a file\n"
                                  : "ritmolek: после " + a + " нужно имя файла\n";
                return c;
            }
            c.What = a == "--text" ? CommandLine::Action::Text : CommandLine::Action::Contents;
            c.File = platform::DecodeLocalName(QByteArray(argv[i + 1]));
            return c;
        }
        if (options && IsOption(a)) {
            c.What = CommandLine::Action::Error;
            c.Error =
                english ? "ritmolek: unknown option '" + a + "'\nTry 'ritmolek --help'.\n"
                        : "ritmolek: неизвестный параметр «" + a + "»\nСправка: ritmolek --help\n";
            return c;
        }
        if (!c.File.isEmpty()) {
            c.What = CommandLine::Action::Error;
            c.Error = english ? std::string("ritmolek: only one file can be opened\n"
                                            "Try 'ritmolek --help'.\n")
                              : std::string("ritmolek: открыть можно только один файл\n"
                                            "Справка: ritmolek --help\n");
            return c;
        }
        // The name exactly as the system gave it, whatever its bytes.
        c.File = platform::DecodeLocalName(QByteArray(argv[i]));
    }
    return c;
}

std::string HelpText(bool english) {
    if (english)
        return "Usage: ritmolek [OPTION]... [--] [FILE]\n"
               "Reading trainer: shows a text file line by line to the beat of a metronome.\n"
               "The window is in Russian.\n"
               "\n"
               "  FILE        a text file to open at start-up\n"
               "  --help, -h  show this help and exit\n"
               "  --version   show the version and exit\n"
               "  --text FILE write the text the program reads from FILE (a plain text or\n"
               "              an e-book: FB2, zipped FB2, EPUB) to standard output, in UTF-8\n"
               "  --contents FILE\n"
               "              write the headings the program finds in FILE, one a line:\n"
               "              OFFSET<TAB>LEVEL<TAB>TITLE (the offset of the heading's first\n"
               "              word in the bytes the program reads: those --text writes for\n"
               "              an e-book, the file's own for a plain text)\n"
               "  --settings FILE\n"
               "              keep the settings in FILE and the reading history beside it\n"
               "              (without it: Ritmolek.ini in the start folder when it holds\n"
               "              one, otherwise ~/.config/ritmolek/Ritmolek.ini)\n"
               "  --          end of options: what follows is a file name, even one\n"
               "              beginning with '-'\n"
               "\n"
               "Qt's own options (-style, -platform, -reverse, -qwindowgeometry, ...) are\n"
               "passed to Qt; they are described in Qt's documentation of QGuiApplication\n"
               "and QApplication:\n"
               "https://doc.qt.io/qt-6/qguiapplication.html#supported-command-line-options\n"
               "https://doc.qt.io/qt-6/qapplication.html#QApplication\n"
               "\n"
               "The keys are listed in the window's Help menu and in the manual page:\n"
               "man ritmolek\n";
    return "Использование: ritmolek [ПАРАМЕТР]... [--] [ФАЙЛ]\n"
           "Тренажёр чтения: показывает текстовый файл строка за строкой в ритме метронома.\n"
           "\n"
           "  ФАЙЛ        текстовый файл, который нужно открыть при запуске\n"
           "  --help, -h  показать эту справку и выйти\n"
           "  --version   показать версию и выйти\n"
           "  --text ФАЙЛ вывести текст, который программа читает из ФАЙЛА (простого\n"
           "              текста или книги FB2, FB2 в zip, EPUB), в UTF-8 и выйти\n"
           "  --contents ФАЙЛ\n"
           "              вывести заголовки, которые программа находит в ФАЙЛЕ, по одному\n"
           "              в строке: СМЕЩЕНИЕ<TAB>УРОВЕНЬ<TAB>ЗАГОЛОВОК (смещение первого\n"
           "              слова заголовка в байтах, которые читает программа: для книги\n"
           "              в выводе --text, для простого текста в самом файле)\n"
           "  --settings ФАЙЛ\n"
           "              хранить настройки в ФАЙЛЕ, а историю чтения рядом с ним\n"
           "              (без него: Ritmolek.ini в папке запуска, если он там есть,\n"
           "              иначе ~/.config/ritmolek/Ritmolek.ini)\n"
           "  --          конец параметров: дальше идёт имя файла, даже если оно\n"
           "              начинается с «-»\n"
           "\n"
           "Собственные параметры Qt (-style, -platform, -reverse, -qwindowgeometry, …)\n"
           "передаются Qt; они описаны в документации Qt к QGuiApplication\n"
           "и QApplication:\n"
           "https://doc.qt.io/qt-6/qguiapplication.html#supported-command-line-options\n"
           "https://doc.qt.io/qt-6/qapplication.html#QApplication\n"
           "\n"
           "Клавиши перечислены в меню «Помощь» окна программы и в справочной странице:\n"
           "man ritmolek\n";
}

std::string VersionText() {
    return std::string("ritmolek ") + RITMOLEK_VERSION + "\n";
}

int InstallQtTranslations(QCoreApplication& app) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int loaded = 0;
    for (const char* catalogue : {"qtbase"}) {
        // The application is the parent and deletes the translator with itself, because installing
        // one does not hand over ownership. One that fails to load is deleted at once and not
        // counted, so a missing qtbase_ru gives 0 and no error.
        auto* t = new QTranslator(&app);
        if (t->load(QLatin1String(catalogue) + QLatin1String("_ru"), dir) &&
            QCoreApplication::installTranslator(t)) {
            ++loaded;
        } else {
            delete t;
        }
    }
    return loaded;
}

} // namespace app
