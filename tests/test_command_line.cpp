// SPDX-License-Identifier: GPL-3.0-or-later
// The command line (options, "--", the messages' language) and Qt's own Russian catalogues.
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

using Action = app::CommandLine::Action;

// Takes the list by value, so putting the program name in front changes a copy and leaves the
// caller's row as it was. The name fills the place of argv[0]: {"--", "-x.txt"} goes in as three
// arguments, and an empty list still gives a count of 1.
app::CommandLine Parse(std::vector<const char*> args, bool english = false) {
    args.insert(args.begin(), "ritmolek");
    return app::ParseCommandLine(int(args.size()), args.data(), english);
}

// One letter in U+0400 to U+04FF is enough, so Russian text mixed with Latin option names counts,
// while a false result means not a single such letter. Empty text gives false.
bool HasCyrillic(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

TEST(CommandLine, OptionsFilesAndTheEndOfOptions) {
    struct Case {
        std::vector<const char*> args;
        Action what;
        const char* file;
    } cases[] = {
        {{}, Action::Run, ""},
        {{"book.txt"}, Action::Run, "book.txt"},
        {{"-"}, Action::Run, "-"},
        {{"--help"}, Action::Help, ""},
        {{"-h"}, Action::Help, ""},
        {{"book.txt", "--help"}, Action::Help, ""},
        {{"--version"}, Action::Version, ""},
        {{"--"}, Action::Run, ""},
        {{"--", "book.txt"}, Action::Run, "book.txt"},
        // After "--" nothing is an option, not even "--" or "--help".
        {{"--", "-x.txt"}, Action::Run, "-x.txt"},
        {{"--", "--help"}, Action::Run, "--help"},
        {{"--", "--"}, Action::Run, "--"},
        {{"--text", "book.fb2"}, Action::Text, "book.fb2"},
        {{"--text"}, Action::Error, ""},
        {{"--", "--text"}, Action::Run, "--text"},
        {{"--contents", "book.txt"}, Action::Contents, "book.txt"},
        {{"--contents"}, Action::Error, ""},
        {{"-x"}, Action::Error, ""},
        {{"--verbose", "book.txt"}, Action::Error, ""},
        {{"a.txt", "b.txt"}, Action::Error, ""},
        {{"--", "a.txt", "-b.txt"}, Action::Error, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        const app::CommandLine line = Parse(c.args);
        EXPECT_EQ(line.What, c.what);
        if (c.what == Action::Run || c.what == Action::Contents) {
            EXPECT_EQ(line.File, QString::fromUtf8(c.file));
        }
        EXPECT_EQ(line.Error.empty(), c.what != Action::Error);
    }
}

// Qt's options go to Qt's application object with their values, in their order; ours and the
// file are not among them, nor is anything after "--".
TEST(CommandLine, QtOptionsAreSetApartForQt) {
    using Args = std::vector<const char*>;
    using Strings = std::vector<std::string>;
    struct Case {
        Args args;
        Action what;
        const char* file;
        const char* settings;
        Strings qt;
    } cases[] = {
        {{"-style", "Fusion"}, Action::Run, "", "", {"-style", "Fusion"}},
        {{"--style", "Fusion", "book.txt"}, Action::Run, "book.txt", "", {"--style", "Fusion"}},
        {{"-style=Fusion"}, Action::Run, "", "", {"-style=Fusion"}},
        {{"-reverse", "-platform", "offscreen", "book.txt"},
         Action::Run,
         "book.txt",
         "",
         {"-reverse", "-platform", "offscreen"}},
        {{"-qwindowgeometry", "640x480+10+20", "-qwindowtitle", "Чтение"},
         Action::Run,
         "",
         "",
         {"-qwindowgeometry", "640x480+10+20", "-qwindowtitle", "Чтение"}},
        // A value that looks like a file or an option is still the value.
        {{"-stylesheet", "book.txt", "-session", "--help"},
         Action::Run,
         "",
         "",
         {"-stylesheet", "book.txt", "-session", "--help"}},
        {{"book.txt", "-reverse"}, Action::Run, "book.txt", "", {"-reverse"}},
        {{"--", "-reverse"}, Action::Run, "-reverse", "", {}},
        {{"-style"}, Action::Error, "", "", {}},
        {{"-stylex"}, Action::Error, "", "", {}},
        {{"--settings", "my.ini", "book.txt"}, Action::Run, "book.txt", "my.ini", {}},
        {{"--settings=/tmp/a b.ini", "-reverse"}, Action::Run, "", "/tmp/a b.ini", {"-reverse"}},
        {{"--settings"}, Action::Error, "", "", {}},
        {{"--settings="}, Action::Error, "", "", {}},
        {{"--", "--settings", "x"}, Action::Error, "", "", {}}, // two files
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const char* a : c.args)
            joined += std::string(a) + " ";
        SCOPED_TRACE(joined);
        const app::CommandLine line = Parse(c.args);
        EXPECT_EQ(line.What, c.what);
        EXPECT_EQ(line.Error.empty(), c.what != Action::Error);
        if (c.what != Action::Run) continue;
        EXPECT_EQ(line.File, QString::fromUtf8(c.file));
        EXPECT_EQ(line.SettingsFile, QString::fromUtf8(c.settings));
        EXPECT_EQ(line.QtOptions, c.qt);
    }
    for (const bool english : {false, true}) {
        const QString help = QString::fromStdString(app::HelpText(english));
        EXPECT_TRUE(help.contains(QLatin1String("--settings")));
        EXPECT_TRUE(help.contains(QLatin1String("-style")));
        EXPECT_TRUE(help.contains(QLatin1String("qguiapplication.html")));
    }
}

TEST(CommandLine, MessagesAreRussianUnlessTheLocaleIsEnglish) {
    // A null stands for a variable that is not set, "" for one set to nothing. Both give way to
    // the next variable: {"", "en_US.UTF-8", "ru_RU.UTF-8"} is decided by the second.
    struct Case {
        const char *all, *messages, *lang;
        bool english;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", false},
        {nullptr, nullptr, "en_GB.UTF-8", true},
        {nullptr, nullptr, "de_DE.UTF-8", false}, // the program itself is Russian
        {nullptr, nullptr, "C", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "POSIX", true},
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {"ru_RU.UTF-8", nullptr, "en_US.UTF-8", false}, // LC_ALL wins
        {"", "en_US.UTF-8", "ru_RU.UTF-8", true},       // then LC_MESSAGES
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", false},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so null is shown as "-". This also
        // keeps the unset row apart from the row of empty strings.
        SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") +
                     " " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(app::EnglishTerminal(c.all, c.messages, c.lang), c.english);
    }

    const QString ru = QString::fromStdString(app::HelpText(false));
    const QString en = QString::fromStdString(app::HelpText(true));
    EXPECT_TRUE(HasCyrillic(ru));
    EXPECT_FALSE(HasCyrillic(en));
    for (const QString& help : {ru, en}) {
        EXPECT_TRUE(help.contains(QLatin1String("--help")));
        EXPECT_TRUE(help.contains(QLatin1String("--version")));
        // The spaces on both sides matter: a bare "--" would already be found inside "--help".
        EXPECT_TRUE(help.contains(QLatin1String("  --  ")));
    }
    EXPECT_TRUE(HasCyrillic(QString::fromStdString(Parse({"-x"}, false).Error)));
    const QString englishError = QString::fromStdString(Parse({"-x"}, true).Error);
    EXPECT_FALSE(HasCyrillic(englishError));
    EXPECT_TRUE(englishError.contains(QLatin1String("'-x'")));
}

// The standard dialogs and buttons, as the user sees them, once the catalogues are in.
TEST(QtTranslations, StandardDialogsAndButtonsSpeakRussian) {
    // An assertion that ends the test, since without the catalogues every check below would fail
    // too. It runs before the dialogs are built, so that their texts are looked up with the
    // translators in place.
    ASSERT_EQ(app::InstallQtTranslations(*QCoreApplication::instance()), 1)
        << "Qt's Russian catalogues are missing: scripts/install-deps installs them";

    QColorDialog colour;
    // Equality alone proves little: translate() returns the source text when it finds no
    // translation, so both sides could be English. The Cyrillic check after it rules that out.
    EXPECT_EQ(colour.windowTitle(), QCoreApplication::translate("QColorDialog", "Select Color"));
    EXPECT_TRUE(HasCyrillic(colour.windowTitle())) << colour.windowTitle().toStdString();
    QFontDialog font;
    EXPECT_TRUE(HasCyrillic(font.windowTitle())) << font.windowTitle().toStdString();

    QFileDialog files;
    // A native dialog has no Qt child widgets to search, so Qt's own must be chosen before the
    // label is looked up.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QLabel* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_TRUE(HasCyrillic(lookIn->text())) << lookIn->text().toStdString();

    // button() returns null for a button the box was not given, so whatever the loop asks for must
    // be among these flags.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    for (auto which : {QDialogButtonBox::Cancel, QDialogButtonBox::Open}) {
        const QString text = box.button(which)->text();
        EXPECT_TRUE(HasCyrillic(text)) << text.toStdString();
    }
    // A text field's context menu.
    EXPECT_TRUE(HasCyrillic(QCoreApplication::translate("QWidgetTextControl", "&Copy")));
}

} // namespace
