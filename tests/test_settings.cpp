// SPDX-License-Identifier: GPL-3.0-or-later
// Loading at start-up and saving at exit, through the real start-up and shutdown.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <functional>
#include <set>

#include "platform/ui_text.h"
#include "progress/buk_pozic.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "support/key_values.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

// Adds ways to look at the settings file from outside the program, so a test can compare what the
// running program holds with what it left on disk.
class SettingsTest : public AppTest {
  protected:
    // The value of one key in the settings file as it stands.
    int64_t StoredInt(const char* section, const char* key, int64_t def = -999) {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadInt64(section, key, def);
    }
    QString StoredString(const char* section, const char* key) {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadString(section, key, "<none>");
    }
    // A text file whose byte at i is 'a' + i % 26, so a place can be read back from the reader.
    QString WriteAlphabet(const QString& name, int size) {
        // For example place 300 holds 'o', as 300 % 26 is 14. Places a multiple of 26 apart hold
        // the same letter and cannot be told from each other this way.
        QByteArray bytes(size, ' ');
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        return WriteFile(name, bytes);
    }
};

TEST_F(SettingsTest, NoSettingsFileGivesEveryDefault) {
    StartApp();
    TForm1& f = Form();
    const settings::Settings defaults;
    for (const settings::Key& k : settings::Keys())
        EXPECT_EQ(KeyValue(k, Cfg()), KeyValue(k, defaults)) << k.Name;
    EXPECT_EQ(f.FormWidth(), defaults.Width);
    EXPECT_EQ(f.FormHeight(), defaults.Height);
    EXPECT_EQ(f.WindowStateCode(), defaults.WindowState);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), defaults.Spid);
    // What the windows show of them.
    EXPECT_EQ(Find<ui::Panel>(f, "Panel1_Button")->height(), 111);
    EXPECT_EQ(Find<ui::Panel>(f, "Panel2_Metranom")->width(), 144);
    EXPECT_FALSE(Find<ui::StatusBar>(f, "StatusBar1")->isHidden());
    EXPECT_TRUE(Find<QAction>(f, "V_Buton")->isChecked() &&
                Find<QAction>(f, "V_Metranom")->isChecked() &&
                Find<QAction>(f, "V_Status")->isChecked());
    EXPECT_TRUE(Find<QAction>(f, "V_R_Shirina")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "V_R_Centr")->isChecked() ||
                 Find<QAction>(f, "V_R_Left")->isChecked() ||
                 Find<QAction>(f, "V_R_Rait")->isChecked());
    EXPECT_TRUE(Find<QAction>(f, "R_S_Ecran")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "R_S_Skroling")->isChecked());
    EXPECT_EQ(Find<QAction>(f, "V_Zvuk")->text(), QStringLiteral("Выключить звук"));
    EXPECT_FALSE(Text().FileIsOpen);
    EXPECT_FALSE(Find<QAction>(f, "N5")->isEnabled());
    EXPECT_FALSE(Find<QAction>(f, "FileRazdel")->isVisible());
    for (QAction* item : FileItems(f))
        EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(Session().SettingsPath(), Path("Ritmolek.ini"));

    Scheduler.Advance(1000); // the start-up window has shown and read its box
    StopApp();
    // The first run leaves every key behind at its default, but for the second it ran.
    TIniFile ini(Path("Ritmolek.ini"));
    for (const settings::Key& k : settings::Keys()) {
        const bool runTime = std::strcmp(k.Name, "TimePrevedSeans") == 0;
        EXPECT_EQ(ini.ReadString(k.Section, QLatin1String(k.Name), "<none>").toStdString(),
                  runTime ? "1" : KeyValue(k, defaults))
            << k.Name;
    }
}

TEST_F(SettingsTest, TheLastFileReopensAtItsPlace) {
    const QString book = WriteAlphabet("book.txt", 1000);
    WriteSettings("[Files]\nPreviousFile=" + book +
                  "\nPreviousFilePozic=300\nPreviousFileWWord=45\n");
    StartApp();
    TForm1& f = Form();
    ASSERT_TRUE(Text().FileIsOpen);
    EXPECT_EQ(Text().FilePozic, 300);
    EXPECT_EQ(Text().FileWWord, 45);
    EXPECT_EQ(Text().FileSize, 1000);
    EXPECT_EQ(Book().Pozic, 300);
    EXPECT_EQ(Book().FileSize, 1000);
    EXPECT_TRUE(Find<ui::StatusBar>(f, "StatusBar1")
                    ->PanelText(1)
                    .startsWith(Session().Texts().ReadCaption + "300 (45"))
        << Find<ui::StatusBar>(f, "StatusBar1")->PanelText(1).toStdString();
    EXPECT_TRUE(Find<QAction>(f, "N5")->isEnabled());
    EXPECT_FALSE(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->isHidden());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ритмолек ") + book + " // Ritmolek //");
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('a' + 300 % 26));
    // The reopened file heads the list and is left out of the menu.
    EXPECT_FALSE(Find<QAction>(f, "File1")->isVisible());

    // Exit saves the place reached.
    Text().FilePozic = 520;
    Text().FileWWord = 80;
    StopApp();
    EXPECT_EQ(StoredInt("Files", "PreviousFilePozic"), 520);
    EXPECT_EQ(StoredInt("Files", "PreviousFileWWord"), 80);
    EXPECT_EQ(StoredString("Files", "PreviousFile"), book);
}

TEST_F(SettingsTest, OpenStartFileOffOrAMissingFileKeepsTheNameAndThePlace) {
    const QString book = WriteAlphabet("book.txt", 1000);
    for (const QString& ini : {"[Global]\nOpenStartFile=0\n[Files]\nPreviousFile=" + book,
                               QStringLiteral("[Files]\nPreviousFile=") + Path("gone.txt")}) {
        WriteSettings(ini + "\nPreviousFilePozic=300\nPreviousFileWWord=45\n");
        StartApp();
        EXPECT_FALSE(Text().FileIsOpen);
        EXPECT_FALSE(Find<QAction>(Form(), "N5")->isEnabled());
        EXPECT_EQ(Text().FilePozic, 0);
        // Without a reopened file the remembered one is the first recent item.
        EXPECT_TRUE(Find<QAction>(Form(), "File1")->isVisible());
        EXPECT_EQ(Find<QAction>(Form(), "File1")->data().toString(), Form().CurrentFileName());
        StopApp();
        EXPECT_EQ(StoredInt("Files", "PreviousFilePozic"), 300);
        EXPECT_EQ(StoredInt("Files", "PreviousFileWWord"), 45);
    }
}

TEST_F(SettingsTest, StoredViewAndModeAreRestored) {
    WriteSettings("[Interfeis]\nPanelMetranom=0\nRegim_skrol=7\nRavnen_Status=2\nSaund=0\n"
                  "[Font]\nfsBold=1\nfsItalic=0\nSize=30\nName=DejaVu Serif\nColor=255\n");
    StartApp();
    TForm1& f = Form();
    EXPECT_EQ(Find<ui::Panel>(f, "Panel2_Metranom")->width(), 16);
    EXPECT_FALSE(Find<QAction>(f, "V_Metranom")->isChecked());
    EXPECT_EQ(Find<ui::Panel>(f, "Panel1_Button")->height(), 111);
    EXPECT_FALSE(Find<ui::StatusBar>(f, "StatusBar1")->isHidden());
    EXPECT_EQ(int(Cfg().Regim_skrol), 0);
    EXPECT_TRUE(Find<QAction>(f, "R_S_Ecran")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "R_S_Skroling")->isChecked());
    EXPECT_EQ(int(Cfg().Ravnen_Status), 2);
    EXPECT_TRUE(Find<QAction>(f, "V_R_Left")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "V_R_Shirina")->isChecked());
    EXPECT_FALSE(Cfg().Saund);
    EXPECT_EQ(Find<QAction>(f, "V_Zvuk")->text(), QStringLiteral("Включить звук"));
    EXPECT_TRUE(Cfg().Font.Bold);
    EXPECT_FALSE(Cfg().Font.Italic);
    EXPECT_EQ(Cfg().Font.Size(), 30);
    EXPECT_EQ(Cfg().Font.Name, "DejaVu Serif");
    EXPECT_EQ(Cfg().Font.Color, 255);
    StopApp();
    EXPECT_EQ(StoredInt("Interfeis", "PanelMetranom"), 0);
    EXPECT_EQ(StoredInt("Interfeis", "Regim_skrol"), 0);
    EXPECT_EQ(StoredInt("Font", "fsBold"), 1);

    StartApp(); // and the next start hides it again
    EXPECT_EQ(Find<ui::Panel>(Form(), "Panel2_Metranom")->width(), 16);
}

TEST_F(SettingsTest, AMaximizedWindowKeepsTheStoredSize) {
    WriteSettings("[Interfeis]\nWindowState=2\nWidth=700\nHeight=500\n");
    StartApp();
    EXPECT_EQ(Form().WindowStateCode(), 2);
    StopApp();
    // The size stored for a maximized window has to remain 700 by 500 and not become the size it
    // has while filling the screen.
    EXPECT_EQ(StoredInt("Interfeis", "WindowState"), 2);
    EXPECT_EQ(StoredInt("Interfeis", "Width"), 700);
    EXPECT_EQ(StoredInt("Interfeis", "Height"), 500);

    // With SaveSize=0 the size already in the file is still applied at the start.
    WriteSettings("[Global]\nSaveSize=0\n[Interfeis]\nWindowState=0\nWidth=700\nHeight=500\n");
    StartApp();
    EXPECT_EQ(Form().FormWidth(), 700);
    EXPECT_EQ(Form().FormHeight(), 500);
}

TEST_F(SettingsTest, SaveStatOffWritesOnlySaveStat) {
    WriteSettings("[Global]\nSaveStat=0\n[Interfeis]\nSaund=1\nTimePrevedSeans=5\n");
    StartApp();
    const QString before = ReadSettings();
    Form().V_ZvukClick();
    Form().V_MetranomClick();
    Session().SetInterval(300);
    Scheduler.Advance(5000);
    StopApp();
    auto lines = [](const QString& text) {
        const QStringList l = text.split('\n', Qt::SkipEmptyParts);
        return std::set<QString>(l.begin(), l.end());
    };
    const std::set<QString> was = lines(before), now = lines(ReadSettings());
    // Only the keys of the dialog and of the start-up window may have changed.
    const QStringList allowed = {"accelerationRest=", "MishenObod=",    "MishenCentr=",
                                 "FileMishen=",       "FormStartInfo=", "[Regim]"};
    auto isAllowed = [&](const QString& line) {
        for (const QString& a : allowed)
            if (line.startsWith(a)) return true;
        return false;
    };
    for (const QString& line : now) {
        if (!was.count(line)) {
            EXPECT_TRUE(isAllowed(line)) << "new: " << line.toStdString();
        }
    }
    for (const QString& line : was) {
        if (!now.count(line)) {
            EXPECT_TRUE(isAllowed(line)) << "gone: " << line.toStdString();
        }
    }
    EXPECT_EQ(StoredInt("Global", "SaveStat"), 0);
    EXPECT_EQ(StoredInt("Interfeis", "Saund"), 1);

    StartApp();
    EXPECT_FALSE(Cfg().SaveStat);
}

// Window sizes and states a hand-edited file may hold that the program cannot work with.
TEST_F(SettingsTest, HandEditedWindowValuesAreBroughtIntoRange) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    struct Case {
        const char* ini;
        std::function<void(TForm1&)> check;
    };
    const Case cases[] = {
        {"[Interfeis]\nWidth=10\nHeight=-3\n",
         [](TForm1& f) {
             EXPECT_GE(f.FormWidth(), f.MinFormWidth());
             EXPECT_GE(f.FormHeight(), f.MinFormHeight());
         }},
        {"[Interfeis]\nWidth=100000\nHeight=90000\n",
         [&](TForm1& f) {
             EXPECT_LE(f.FormWidth(), screen.width());
             EXPECT_LE(f.FormHeight(), screen.height());
             EXPECT_GE(f.FormWidth(), f.MinFormWidth());
         }},
        {"[Interfeis]\nWindowState=5\n", [](TForm1& f) { EXPECT_EQ(f.WindowStateCode(), 0); }},
        {"[Interfeis]\nWindowState=-1\n", [](TForm1& f) { EXPECT_EQ(f.WindowStateCode(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteSettings(QString::fromUtf8(c.ini));
        StartApp();
        c.check(Form());
        StopApp();
    }
}

// Root writes through file modes, so the settings file is made a directory: no rename can
// replace it.
TEST_F(SettingsTest, AnUnwritableSettingsFileIsToldOnceAndTheRunGoesOn) {
    ASSERT_TRUE(QDir(Dir).mkdir("Ritmolek.ini"));
    StartApp();
    // Told from the event loop, not while the main window is being built.
    EXPECT_TRUE(Dialogs.Messages.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Form().FormWidth(), 640);
    Form().V_MetranomClick();
    Scheduler.Advance(2000);
    EXPECT_EQ(Find<ui::Panel>(Form(), "Panel2_Metranom")->width(),
              16); // the run goes on with what it holds
    StopApp();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("не будут")));
    // The file in use, by its whole name.
    EXPECT_TRUE(
        Dialogs.Messages[0].contains(QStringLiteral("файл настроек ") + Path("Ritmolek.ini")))
        << Dialogs.Messages[0].toStdString();

    StartApp(); // each run tells once
    QCoreApplication::processEvents();
    StopApp();
    EXPECT_EQ(Dialogs.Messages.size(), 2u);
}

} // namespace
