// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-files list: its upkeep in the settings file, the File menu, and resuming a file.
#include <QAction>

#include "platform/local_names.h"
#include "progress/buk_pozic.h"
#include "settings/ini_file.h"
#include "settings/recent.h"
#include "settings/settings.h"
#include "support/ini_fixture.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

class RecentTest : public AppTest {
  protected:
    QString Book(const QString& name, int size = 2000) {
        QByteArray bytes(size, ' ');
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        return WriteFile(name, bytes);
    }
    // Opens through the open command, as a user choosing the file would.
    void Open(const QString& path) {
        Dialogs.FileAnswers.push_back(path);
        Form().N2Click();
        ASSERT_EQ(Form().CurrentFileName(), path);
    }
    // The paths the File menu shows, in order.
    QStringList Menu() {
        QStringList shown;
        for (QAction* item : FileItems(Form()))
            if (item->isVisible()) shown << item->data().toString();
        return shown;
    }
    QStringList StoredList() {
        TIniFile ini(Path("Ritmolek.ini"));
        QStringList names;
        for (int n = 0; n <= 10; ++n)
            names << ini.ReadString("Files", "PreviousFile" + (n ? QString::number(n) : ""),
                                    "<none>");
        return names;
    }
    int64_t Stored(const QString& key) {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadInt64("Files", key, -999);
    }
    QAction* ItemFor(const QString& path) {
        for (QAction* item : FileItems(Form()))
            if (item->isVisible() && item->data().toString() == path) return item;
        return nullptr;
    }
};

using RecentKeysTest = IniFixture;

// The current file's place written alone, and one slot read alone, use the keys the list and
// the settings table use: the table loads what the place write left, the list keeps it.
TEST_F(RecentKeysTest, TheCurrentPlaceAndOneSlotGoThroughTheListsKeys) {
    const QString odd = platform::DecodeLocalName("/mnt/old/\xCA\xED.txt"); // not UTF-8
    {
        TIniFile ini(path_);
        settings::UpdateRecent(ini, {odd, 20, 2}, true);
        settings::UpdateRecent(ini, {"a.txt", 10, 1}, true);
        settings::WriteCurrentPlace(ini, 4'500'000'123LL, 77);
    }
    const QByteArray bytes = Read();
    EXPECT_TRUE(bytes.contains("PreviousFile=a.txt\n")) << bytes.constData(); // name untouched
    EXPECT_EQ(bytes.count("PreviousFilePozic="), 1);

    TIniFile ini(path_);
    const settings::RecentEntry head{"a.txt", 4'500'000'123LL, 77};
    EXPECT_EQ(settings::ReadRecentEntry(ini, 0), head);
    EXPECT_EQ(settings::ReadRecentEntry(ini, 1), (settings::RecentEntry{odd, 20, 2}));
    EXPECT_EQ(settings::ReadRecentEntry(ini, 5), settings::RecentEntry{});
    EXPECT_EQ(settings::ReadRecent(ini)[0], head);
    settings::Settings s;
    settings::Load(ini, s);
    EXPECT_EQ(s.PreviousFile, head.Name);
    EXPECT_EQ(s.PreviousFilePozic, head.Place);
    EXPECT_EQ(s.PreviousFileWWord, head.Words);
}

TEST_F(RecentTest, OpenedFilesQueueUpMostRecentFirst) {
    StartApp();
    const QString a = Book("a.txt"), b = Book("b.txt"), c = Book("c.txt");
    Open(a);
    EXPECT_TRUE(Menu().isEmpty()); // the open file is left out
    EXPECT_FALSE(Find<QAction>(Form(), "FileRazdel")->isVisible());
    Open(b);
    Open(c);
    EXPECT_EQ(Menu(), (QStringList{b, a}));
    EXPECT_TRUE(Find<QAction>(Form(), "FileRazdel")->isVisible());
    const QStringList stored = StoredList();
    EXPECT_EQ(stored.mid(0, 4), (QStringList{c, b, a, ""}));
    EXPECT_EQ(stored[10], "<none>"); // the slot that falls off is never written
}

TEST_F(RecentTest, ChoosingAFileResumesItAndKeepsThePlaceOfTheOneLeft) {
    StartApp();
    const QString a = Book("a.txt"), b = Book("b.txt"), c = Book("c.txt");
    Open(a);
    Open(b);
    Form().File1Click(ItemFor(a)); // back to A, at its start
    Text().FilePozic = 700;        // read some of A
    Text().FileWWord = 90;
    Form().File1Click(ItemFor(b)); // leaving A stores its place
    Open(c);
    EXPECT_EQ(Menu(), (QStringList{b, a}));
    EXPECT_EQ(Stored("PreviousFilePozic2"), 700); // A's place went down the list with it
    Text().FilePozic = 123;
    Text().FileWWord = 17;

    QAction* itemA = ItemFor(a);
    ASSERT_NE(itemA, nullptr);
    Form().File1Click(itemA);
    TForm1& f = Form();
    EXPECT_EQ(f.CurrentFileName(), a);
    EXPECT_EQ(Text().FilePozic, 700);
    EXPECT_EQ(Text().FileWWord, 90);
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('a' + 700 % 26));
    EXPECT_EQ(EngineProbe::BukPozic(Session()).Pozic, 700);
    EXPECT_TRUE(Find<ui::StatusBar>(f, "StatusBar1")->PanelText(1).contains("700"));
    EXPECT_TRUE(Find<QAction>(f, "N5")->isEnabled());
    EXPECT_FALSE(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->isHidden());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ритмолек ") + a + " // Ritmolek //");
    EXPECT_EQ(Menu(), (QStringList{c, b}));
    EXPECT_EQ(StoredList().mid(0, 4), (QStringList{a, c, b, ""}));
    EXPECT_EQ(Stored("PreviousFilePozic1"), 123); // where C was left
    EXPECT_EQ(Stored("PreviousFileWWord1"), 17);
}

TEST_F(RecentTest, ChoosingWhileTheDisplayRunsStopsItFirst) {
    StartApp();
    const QString a = Book("a.txt"), b = Book("b.txt");
    Open(a);
    Open(b);
    Form().N5Click();
    ASSERT_TRUE(Beats().Running);
    Form().File1Click(ItemFor(a));
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Form().CurrentFileName(), a);
}

TEST_F(RecentTest, WithoutAReopenedFileTheRememberedOneResumesFromTheUnnumberedKeys) {
    const QString a = Book("a.txt"), b = Book("b.txt");
    WriteSettings("[Global]\nOpenStartFile=0\n[Files]\nPreviousFile=" + a +
                  "\nPreviousFilePozic=333\nPreviousFileWWord=44\nPreviousFile1=" + b +
                  "\nPreviousFilePozic1=55\n");
    StartApp();
    ASSERT_EQ(Menu(), (QStringList{a, b}));
    Form().File1Click(Find<QAction>(Form(), "File1"));
    EXPECT_TRUE(Text().FileIsOpen);
    EXPECT_EQ(Text().FilePozic, 333);
    EXPECT_EQ(Text().FileWWord, 44);
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('a' + 333 % 26));
    EXPECT_EQ(Menu(), (QStringList{b}));
    EXPECT_EQ(Stored("PreviousFilePozic"), 333);
}

// The open file stays open and stays the current file; the chosen one stays listed.
TEST_F(RecentTest, AFileThatCannotBeOpenedChangesNothingButThePlaceSaved) {
    StartApp();
    const QString a = Book("a.txt"), b = Book("b.txt");
    Open(a);
    Open(b);
    QFile::remove(a);
    Text().FilePozic = 250;
    Form().File1Click(ItemFor(a));
    EXPECT_EQ(Form().CurrentFileName(), b);
    EXPECT_EQ(Text().FilePozic, 250);
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("Ритмолек ") + b + " // Ritmolek //");
    EXPECT_EQ(Menu(), (QStringList{a}));
    EXPECT_EQ(Stored("PreviousFilePozic"), 250);
    EXPECT_TRUE(Dialogs.Messages.empty());
    StopApp();
    // The place saved at exit belongs to the file saved with it.
    TIniFile ini(Path("Ritmolek.ini"));
    EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), b);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 250);
}

TEST_F(RecentTest, TheEleventhFileFallsOff) {
    StartApp();
    QStringList opened;
    for (int i = 0; i < 11; ++i) {
        opened.prepend(Book(QString("f%1.txt").arg(i)));
        Open(opened.front());
    }
    const QStringList stored = StoredList();
    EXPECT_EQ(stored.mid(0, 10), opened.mid(0, 10));
    EXPECT_EQ(stored[10], "<none>");
    EXPECT_EQ(Menu(), opened.mid(1, 4)); // FileString 4
}

TEST_F(RecentTest, ARepeatedNameIsKeptOnceAtItsFirstPlace) {
    WriteSettings("[Global]\nOpenStartFile=0\n[Files]\nFileString=9\nPreviousFile=x\n"
                  "PreviousFile1=y\nPreviousFilePozic1=1\nPreviousFile2=x\nPreviousFilePozic2=2\n"
                  "PreviousFile3=z\nPreviousFilePozic3=3\nPreviousFile4=y\nPreviousFile5=w\n");
    StartApp();
    EXPECT_EQ(Menu(), (QStringList{"x", "y", "z", "w"}));
    EXPECT_EQ(StoredList().mid(0, 6), (QStringList{"x", "y", "z", "w", "", ""}));
    EXPECT_EQ(Stored("PreviousFilePozic2"), 3); // z moved up with its place
}

TEST_F(RecentTest, FileStringLimitsTheMenuOnly) {
    WriteSettings("[Files]\nFileString=2\nPreviousFile=p\nPreviousFile1=q\nPreviousFile2=r\n"
                  "PreviousFile3=s\nPreviousFile4=t\n");
    StartApp();
    Open(Book("open.txt"));
    EXPECT_EQ(Menu(), (QStringList{"p", "q"}));
    EXPECT_TRUE(Find<QAction>(Form(), "FileRazdel")->isVisible());
    EXPECT_EQ(StoredList().mid(0, 7), (QStringList{Path("open.txt"), "p", "q", "r", "s", "t", ""}));
}

TEST_F(RecentTest, ReopeningTheHeadOfTheListMovesNothing) {
    const QString a = Book("a.txt");
    WriteSettings("[Files]\nPreviousFile=" + a +
                  "\nPreviousFilePozic=40\nPreviousFile1=b\nPreviousFilePozic1=9\n");
    StartApp();
    EXPECT_EQ(Text().FilePozic, 40);
    EXPECT_EQ(Menu(), (QStringList{"b"}));
    EXPECT_EQ(Stored("PreviousFilePozic"), 40);
    EXPECT_EQ(Stored("PreviousFilePozic1"), 9);
}

TEST_F(RecentTest, PathsWithAmpersandsStayWhole) {
    StartApp();
    const QString odd = Book("Tom & Jerry.txt");
    Open(odd);
    Open(Book("b.txt"));
    QAction* item = ItemFor(odd);
    ASSERT_NE(item, nullptr);
    Form().File1Click(item);
    EXPECT_EQ(Form().CurrentFileName(), odd);
    EXPECT_TRUE(Text().FileIsOpen);
}

// Another program using the same settings file saved its list while this one ran (its own
// file first, this one's file further down at the place of its start). The save at exit takes
// the list as the file holds it then: this program's file first at the place it read to, the
// other program's entries at their places, each name once.
TEST_F(RecentTest, TheSaveAtExitMergesWhatAnotherProgramSaved) {
    const QString book = Book("book.txt", 8000), mixed = Book("mixed.txt"), old = Book("old.txt");
    struct Case {
        const char* name;
        bool reopen;                // this program has book.txt open
        QStringList otherList;      // the other program's save, names in order
        QList<int64_t> otherPlaces; // and their places
        QStringList expectedList;
        QList<int64_t> expectedPlaces; // -1: this program's place at exit
    };
    const Case cases[] = {
        {"the other program opened a new file",
         true,
         {mixed, book, old},
         {431, 5000, 77},
         {book, mixed, old, ""},
         {-1, 431, 77, 0}},
        {"the other program read the same file further",
         true,
         {book, old},
         {7000, 77},
         {book, old, ""},
         {-1, 77, 0}},
        {"the other program saved this file twice",
         true,
         {mixed, book, book},
         {431, 5000, 5000},
         {book, mixed, ""},
         {-1, 431, 0}},
        {"no file open here: the other program's list stays",
         false,
         {mixed, book, old},
         {431, 5000, 77},
         {mixed, book, old, "<none>"},
         {431, 5000, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(QStringLiteral("[Global]\nOpenStartFile=%1\n[Files]\nPreviousFile=%2\n"
                                     "PreviousFilePozic=5000\nPreviousFileWWord=700\n"
                                     "PreviousFile1=%3\nPreviousFilePozic1=77\n")
                          .arg(c.reopen ? 1 : 0)
                          .arg(book, old));
        StartApp();
        ASSERT_EQ(Text().FileIsOpen, c.reopen);
        QString other = "[Global]\nOpenStartFile=1\n[Files]\n";
        for (int n = 0; n < c.otherList.size(); ++n) {
            const QString k = n ? QString::number(n) : QString();
            other += QStringLiteral("PreviousFile%1=%2\nPreviousFilePozic%1=%3\n")
                         .arg(k, c.otherList[n])
                         .arg(c.otherPlaces[n]);
        }
        WriteSettings(other);
        int64_t place = -1;
        if (c.reopen) {
            Form().N5Click();
            Scheduler.Advance(10000);
            Form().N5Click();
            place = Text().FilePozic;
            ASSERT_GT(place, 5000);
        }
        StopApp();
        EXPECT_EQ(StoredList().mid(0, c.expectedList.size()), c.expectedList);
        for (int n = 0; n < c.expectedPlaces.size(); ++n) {
            SCOPED_TRACE(n);
            const QString k = "PreviousFilePozic" + (n ? QString::number(n) : QString());
            EXPECT_EQ(Stored(k), c.expectedPlaces[n] < 0 ? place : c.expectedPlaces[n]);
        }
    }
}

} // namespace
