// SPDX-License-Identifier: GPL-3.0-or-later
// The open command: choosing, opening, and what stays when nothing is opened.
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

class OpenFileTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }

    // Queue the answer before the click that needs it. A click with an empty queue counts as a
    // cancelled chooser.
    void Choose(const QString& path) { Dialogs.FileAnswers.push_back(path); }

    QString Panel(int i) { return Find<ui::StatusBar>(Form(), "StatusBar1")->PanelText(i); }
};

TEST_F(OpenFileTest, OpensAtTheBeginningAndReadiesTheStart) {
    TForm1& f = Form();
    const QString path = WriteFile("text_open.txt", "alpha beta gamma\r\n");
    Text().FilePozic = 1234;
    Text().FileWWord = 99;
    Choose(path);
    f.N2Click();

    EXPECT_EQ(f.windowTitle(),
              QStringLiteral("Ритмолек ") + path + QStringLiteral(" // Ritmolek //"));
    EXPECT_EQ(f.CurrentFileName(), path);
    EXPECT_EQ(Text().FileSize, 18);
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
    EXPECT_EQ(Panel(0), QStringLiteral("Файл 18 байт"));
    EXPECT_EQ(Panel(1), QStringLiteral("Прочитано 0 (0слов=0страниц)"));
    EXPECT_TRUE(Find<QAction>(f, "N5")->isEnabled());
    EXPECT_FALSE(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->isHidden());
    EXPECT_EQ(Text().RiedFile.ReadChar(), 'a');
    EXPECT_EQ(Dialogs.FileFilters.back(),
              QStringLiteral("Тексты и книги (*.txt *.fb2 *.fb2.zip *.epub *.zip);;"
                             "Текстовые файлы (*.txt);;"
                             "Книги FB2 и EPUB (*.fb2 *.fb2.zip *.epub *.zip);;Все файлы (*)"));
}

// Opening b must first store where a was left. The settings are read straight after the second
// open, without closing the application, and a is then expected under the suffix 1. Place 11 is
// the "g" of "gamma", with two words before it.
TEST_F(OpenFileTest, TheFileLeftBehindKeepsThePlaceItWasReadTo) {
    TForm1& f = Form();
    const QString a = WriteFile("text_a.txt", "alpha beta gamma delta");
    const QString b = WriteFile("text_b.txt", "one two");
    Choose(a);
    f.N2Click();
    Text().FilePozic = 11; // read on since the list was last written
    Text().FileWWord = 2;
    Choose(b);
    f.N2Click();
    const QString ini = ReadSettings();
    EXPECT_TRUE(ini.contains(QStringLiteral("PreviousFile1=") + a)) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("PreviousFilePozic1=11"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("PreviousFileWWord1=2"))) << ini.toStdString();
}

TEST_F(OpenFileTest, CancelLeavesEverythingAsItWas) {
    TForm1& f = Form();
    const QString path = WriteFile("text_a.txt", "alpha beta");
    Choose(path);
    f.N2Click();
    Text().FilePozic = 6;
    EngineProbe::ShowProgress(Session());
    const QString title = f.windowTitle();
    const QString progress = Panel(1);

    f.N2Click(); // no answer queued: the chooser is cancelled
    EXPECT_EQ(f.CurrentFileName(), path);
    EXPECT_EQ(f.windowTitle(), title);
    EXPECT_EQ(Text().FilePozic, 6);
    EXPECT_EQ(Panel(1), progress);
    EXPECT_EQ(Panel(0), QStringLiteral("Файл 10 байт"));
}

TEST_F(OpenFileTest, FailedOpenKeepsTheOldFileAndItsName) {
    TForm1& f = Form();
    const QString path = WriteFile("text_a.txt", "alpha beta");
    Choose(path);
    f.N2Click();
    Text().FilePozic = 6;
    // A seek hands out the byte it lands on, here the space at 5, so the next read gives byte 6.
    // That keeps the reader in step with FilePozic.
    Text().RiedFile.SeekChar(5);
    const QString title = f.windowTitle();

    // No file is written under this name, so the open has to fail after the chooser was answered.
    Choose(Path("missing.txt"));
    f.N2Click();
    EXPECT_EQ(f.CurrentFileName(), path);
    EXPECT_EQ(f.windowTitle(), title);
    EXPECT_EQ(Text().FileSize, 10);
    EXPECT_EQ(Text().FilePozic, 6);
    EXPECT_EQ(Text().RiedFile.ReadChar(), 'b'); // the old file, where it stood
    EXPECT_EQ(Panel(0), QStringLiteral("Файл 10 байт"));
}

TEST_F(OpenFileTest, EmptyFileOpensAndItsRunEndsAtOnce) {
    TForm1& f = Form();
    Choose(WriteFile("text_empty.txt", ""));
    f.N2Click();
    EXPECT_EQ(Panel(0), QStringLiteral("Файл 0 байт"));
    EXPECT_EQ(Panel(1), QStringLiteral("Прочитано 0 (0слов=0страниц)"));
    ASSERT_TRUE(Find<QAction>(f, "N5")->isEnabled());

    f.N5Click();
    Scheduler.Advance(Beats().Timer1_metranom.Interval());
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, 0);
}

TEST_F(OpenFileTest, OpeningWhileRunningStopsAndShowsTheNewFilesScreen) {
    TForm1& f = Form();
    Choose(WriteFile("text_a.txt", "alpha beta gamma delta"));
    f.N2Click();
    f.N5Click();
    ASSERT_TRUE(Beats().Running);
    const QImage shown = Find<ui::ImageControl>(f, "Image3_Pole")->Picture();

    Choose(WriteFile("text_b.txt", "omega psi"));
    f.N2Click();
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_EQ(Text().FileSize, 9);
    // Nothing of the file left behind stays on the field: it shows where the new one resumes.
    const QImage now = Find<ui::ImageControl>(f, "Image3_Pole")->Picture();
    EXPECT_NE(now, shown);
    ASSERT_FALSE(now.isNull());
    QImage blank(now.size(), now.format());
    blank.fill(now.pixel(0, 0));
    EXPECT_NE(now, blank);
    EXPECT_EQ(Text().RiedFile.ReadChar(), 'o');
}

// The counterpart of opening a new file: choosing the current path again must not reset the place
// to 0. The seek to 10 leaves the reader before byte 11, the "g", in step with FilePozic.
TEST_F(OpenFileTest, SameFileAgainResumesWhereItWasRead) {
    TForm1& f = Form();
    const QString path = WriteFile("text_a.txt", "alpha beta gamma");
    Choose(path);
    f.N2Click();
    Text().FilePozic = 11;
    Text().FileWWord = 2;
    Text().RiedFile.SeekChar(10);
    Choose(path);
    f.N2Click();
    EXPECT_EQ(Text().FilePozic, 11);
    EXPECT_EQ(Text().FileWWord, 2);
    EXPECT_EQ(Text().RiedFile.ReadChar(), 'g');
}

} // namespace
