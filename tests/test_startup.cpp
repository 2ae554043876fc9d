// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown: the order of the process objects and windows, the main window's
// components and its reading state as a first start leaves them, and the interface texts.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>

#include "pace/pictures.h"
#include "platform/ui_text.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"
#include "ui/widgets.h"

using Log = std::vector<std::string>;

// The fixture adds nothing to AppTest and leaves StartApp to each test, so the clock, the settings
// file and the working directory can be prepared first. Whatever a test wants the start to see
// must be in place before that call.
class StartupTest : public AppTest {};

TEST_F(StartupTest, ObjectsAndWindowsAreCreatedInOrderAndTornDownInReverse) {
    WriteSettings("[Regim]\nSpid=250\n");
    Log log;
    // The main window is whole when the session begins on it, and the two dialogs come after.
    auto app = std::make_unique<App>([&](TForm1& f) {
        log.push_back("Form1");
        EXPECT_EQ(f.Session.Beat().Interval(), 250); // the session has read its settings
        EXPECT_EQ(f.Session.Text().Geometry().PoleWidth, f.FieldWidth());
        EXPECT_EQ(f.Session.Text().Geometry().PoleHeight, f.FieldHeight());
        EXPECT_EQ(f.findChild<QDialog*>("FormStartInfo"), nullptr);
        EXPECT_EQ(f.findChild<QDialog*>("Form2_Nastroy"), nullptr);
    });
    EXPECT_EQ(log, Log{"Form1"});
    // The dialogs are made after the first screen.
    EXPECT_EQ(app->Form1().findChild<QDialog*>("Form2_Nastroy"), nullptr);
    app->Form1().AfterFirstScreen();
    for (const char* name : {"Form2_Nastroy", "FormStartInfo"}) {
        QObject* w = app->Form1().findChild<QDialog*>(name);
        ASSERT_NE(w, nullptr) << name;
        QObject::connect(w, &QObject::destroyed, [&log, name] { log.push_back(name); });
    }
    // The session outlives the main window: its file is still open when the window goes.
    WriteFile("book.txt", "one two three\r\n");
    ASSERT_TRUE(app->Session().OpenFileFromOutside(Path("book.txt")));
    ReadingSession* session = &app->Session();
    QObject::connect(&app->Form1(), &QObject::destroyed, [&log, session] {
        log.push_back("Form1");
        EXPECT_TRUE(EngineProbe::Text(*session).RiedFile.IsOpen());
    });
    app.reset();
    EXPECT_EQ(log, (Log{"Form1", "Form2_Nastroy", "FormStartInfo", "Form1"}));
}

// Until a state holds, turning the event loop; false if it never came.
static bool Eventually(const std::function<bool()>& state) {
    QElapsedTimer waited;
    waited.start();
    while (!state()) {
        if (waited.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST_F(StartupTest, TheDialogsAndTheClickOutputComeAfterTheFirstScreen) {
    StartAppBeforeFirstScreen();
    ASSERT_NE(Click, nullptr);
    EXPECT_EQ(Click->Opens, 0);
    EXPECT_EQ(Form().findChild<QDialog*>("Form2_Nastroy"), nullptr);
    EXPECT_EQ(Form().findChild<QDialog*>("FormStartInfo"), nullptr);
    // The window's own first paint readies them, once.
    Form().show();
    ASSERT_TRUE(Eventually([this] { return Click->Opens > 0; }));
    EXPECT_NE(Form().findChild<QDialog*>("Form2_Nastroy"), nullptr);
    EXPECT_NE(Form().findChild<QDialog*>("FormStartInfo"), nullptr);
    Form().repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Click->Opens, 1);
    Form().hide();
}

TEST_F(StartupTest, AStartBeforeTheFirstScreenClicksWithTheStoredTarget) {
    QImage picture(24, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(Path("target.bmp"), "BMP"));
    WriteSettings("[Interfeis]\nFormStartInfo=0\nFileMishen=" + Path("target.bmp") + "\n");
    WriteFile("book.txt", "one two three four five six seven eight nine ten\r\n");
    StartAppBeforeFirstScreen();
    ASSERT_TRUE(Form().OpenFileFromOutside(Path("book.txt")));
    Form().N5Click();
    ASSERT_TRUE(Beats().Running);
    // The output was opened before the first beat's click was asked for, and readied after it.
    EXPECT_EQ(Click->Opens, 1);
    EXPECT_EQ(Click->PlaysWhenOpened, 0);
    EXPECT_TRUE(Click->Active);
    ASSERT_EQ(Click->ScheduledWhenReadied.size(), 1u);
    EXPECT_GE(Click->ScheduledWhenReadied[0], 1u);
    // The dialog that builds the stored target was made first: the built-in one is not shown.
    EXPECT_NE(Form().findChild<QDialog*>("Form2_Nastroy"), nullptr);
    EXPECT_NE(Find<ui::ImageControl>(Form(), "Image1")->Picture(), MakeBuiltInTarget().Image());
    // The first screen's own readying later opens nothing again.
    Form().AfterFirstScreen();
    EXPECT_EQ(Click->Opens, 1);
    Form().N5Click();
}

TEST_F(StartupTest, ShutdownClosesTheOpenFile) {
    StartApp();
    WriteFile("book.txt", "one two three\r\n");
    ASSERT_TRUE(Form().OpenFileFromOutside(Path("book.txt")));
    // The number is copied while the program runs, since it is needed again after StopApp.
    const int fd = Text().RiedFile.Handle;
    // Without this check a handle of -1 would make the test pass with no file open, because fcntl
    // gives -1 for it too.
    ASSERT_GE(fd, 0);
    StopApp();
    // This has to follow StopApp directly: the system hands out freed descriptor numbers again, so
    // opening another file in between could make the old number valid.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the descriptor is gone
}

TEST_F(StartupTest, FirstStartHasTheInitialReadingState) {
    Scheduler.Skip(7000);
    StartApp();
    TForm1& f = Form();
    EXPECT_EQ(EngineProbe::StartClock(Session()), 7000);
    EXPECT_EQ(f.MinFormHeight(), 296);
    EXPECT_EQ(f.MinFormWidth(), 392);
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_FALSE(Beats().BeatOdd);
    EXPECT_EQ(Beats().SpeedWords, 260u);
    EXPECT_EQ(Beats().SpeedLetters, 2000u);
    // The word ring comes with the first line composed: a start without a text has none.
    EXPECT_TRUE(Text().Words.empty());
    EXPECT_TRUE(Text().WordWidths.empty());
    EXPECT_EQ(Text().LastWord, 0);
    EXPECT_EQ(Text().FileSize, 0);
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
    EXPECT_EQ(Cfg().TimePrevedSeans, 0);
    EXPECT_EQ(Geometry().BorderLeft, 16);
    EXPECT_EQ(Geometry().BorderTop, 8);
    EXPECT_EQ(Cfg().Pole.PoleTop, 14);
    EXPECT_EQ(Cfg().Pole.PoleBottom, 14);
    EXPECT_EQ(Cfg().Pole.PoleLeft, 14);
    EXPECT_EQ(Cfg().Pole.PoleRait, 14);
    EXPECT_EQ(Cfg().Pole.interval, 0);
    EXPECT_EQ(int(Cfg().Regim_skrol), 0);
    EXPECT_EQ(int(Cfg().Ravnen_Status), 0);
    EXPECT_TRUE(Cfg().Saund);
    EXPECT_EQ(Cfg().WordsT, 1000);
    EXPECT_EQ(Cfg().LinesT, 1000);
    EXPECT_EQ(Cfg().SimvolT, 1000);
    EXPECT_EQ(int(Cfg().SpidAccount), 0);
    EXPECT_TRUE(Cfg().SaveStat && Cfg().SaveSize && Cfg().OpenStartFile && Cfg().SaveReestr &&
                Cfg().SaveINI);
    EXPECT_EQ(Cfg().FileString, 4);
    EXPECT_EQ(Cfg().FonColor, 0);
    EXPECT_EQ(Cfg().Font.Color, 65280);
    EXPECT_EQ(Cfg().Font.Name, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(Cfg().Font.Height, -24);
    EXPECT_EQ(Session().SettingsPath(), Dir + "/Ritmolek.ini");
    EXPECT_EQ(Session().HistoryPath(), Dir + "/Ritmolek-history.sqlite");

    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
    struct {
        const platform::Timer& timer;
        int interval;
    } running[] = {{EngineProbe::StatusClock(Session()), 1000},
                   {Dial().Timer4_Metranom_Ris, pace::Dial::SwingFrameMs},
                   {Dial().Timer5_Corect_Ris_Metranom, 25},
                   {f.StartInfoTimer(), 1000}};
    for (auto& t : running) {
        EXPECT_TRUE(t.timer.Enabled()) << t.timer.Name();
        EXPECT_EQ(t.timer.Interval(), t.interval) << t.timer.Name();
    }
    // The click sound falls back to the bundled one when the folder has none.
    ASSERT_NE(Click, nullptr);
    EXPECT_EQ(Click->Opens, 1);
    EXPECT_TRUE(Click->FileName().endsWith(QStringLiteral("klic5.wav")));
    EXPECT_NE(Click->FileName(), QStringLiteral("klic5.wav"));
}

TEST_F(StartupTest, AClickSoundInTheWorkingDirectoryIsPreferred) {
    // The file must exist before StartApp, which chooses the sound. Four letters of content are
    // enough because only the chosen name is checked.
    WriteFile("klic5.wav", "RIFF");
    StartApp();
    EXPECT_EQ(Click->FileName(), QStringLiteral("klic5.wav"));
}

TEST_F(StartupTest, ComponentsStandAtTheirDesignedPlaces) {
    // A window of the designed 648 x 480 has the designed 640 x 434 client area.
    WriteSettings("[Global]\nSaveSize=0\n[Interfeis]\nWidth=648\nHeight=480\n");
    StartApp();
    TForm1& f = Form();
    ASSERT_EQ(f.FormWidth(), 648);
    ASSERT_EQ(f.FormHeight(), 480);
    EXPECT_EQ(f.ClientWidth(), 640);
    EXPECT_EQ(f.ClientHeight(), 434);
    struct {
        QWidget* w;
        QRect r;
    } places[] = {
        {Find<ui::StatusBar>(f, "StatusBar1"), {0, 415, 640, 19}},
        {Find<ui::Panel>(f, "Panel1_Button"), {0, 304, 497, 111}},
        {Find<ui::SpeedButton>(f, "SpeedButton1_Open"), {16, 16, 73, 73}},
        {Find<ui::SpeedButton>(f, "SpeedButton2_Start"), {104, 16, 73, 73}},
        {Find<QLabel>(f, "Label_Time"), {176, -6, 129, 29}},
        {Find<QLabel>(f, "Label1"), {176, 88, 73, 29}},
        {Find<ui::Panel>(f, "Panel2_Metranom"), {496, 0, 144, 415}},
        {Find<ui::ImageControl>(f, "Image2_Metranom"), {16, 8, 113, 401}},
        {Find<ui::Panel>(f, "Panel1"), {0, 0, 497, 8}},
        {Find<ui::Panel>(f, "Panel2"), {0, 8, 16, 296}},
    };
    for (auto& p : places)
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->objectName().toStdString();
    EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->size(), QSize(65, 65));
    EXPECT_EQ(Find<ui::ImageControl>(f, "Image3_Pole")->pos(), QPoint(0, 0));

    // The anchored panels follow a resize of the window.
    f.SetFormSize(848, 580);
    EXPECT_EQ(Find<ui::Panel>(f, "Panel2_Metranom")->geometry(), QRect(696, 0, 144, 515));
    EXPECT_EQ(Find<ui::Panel>(f, "Panel1_Button")->geometry(), QRect(0, 404, 697, 111));
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->geometry(), QRect(0, 515, 840, 19));
    EXPECT_EQ(Find<ui::Panel>(f, "Panel1")->geometry(), QRect(0, 0, 697, 8));
    EXPECT_EQ(Find<ui::Panel>(f, "Panel2")->geometry(), QRect(0, 8, 16, 396));
}

TEST_F(StartupTest, HiddenPartsAndMenuStartAsDesigned) {
    StartApp();
    TForm1& f = Form();
    EXPECT_TRUE(Find<QLabel>(f, "Label_Standart")->isHidden());
    EXPECT_TRUE(Find<ui::ImageControl>(f, "Image1")->isHidden());
    EXPECT_TRUE(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->isHidden());
    EXPECT_TRUE(Find<QLabel>(f, "Label_Time")->isHidden());
    EXPECT_TRUE(Find<QLabel>(f, "Label1")->isHidden());
    EXPECT_FALSE(Find<ui::SpeedButton>(f, "SpeedButton1_Open")->isHidden());
    EXPECT_EQ(Find<ui::SpeedButton>(f, "SpeedButton1_Open")->toolTip(),
              QStringLiteral("Кнопка открытия файлов для чтения (Ctrl+O)"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ритмолек // Ritmolek //"));
    // The five panels of the design, then the share read and the time left.
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelCount(), 6);
    const int widths[] = {130, 310, 75, 45, 40, 130};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelWidth(i), widths[i]) << i;
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelText(3), QStringLiteral("0:00:00"));
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelText(4), QStringLiteral("000:00:00"));

    QStringList titles;
    for (QAction* a : f.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&Файл", "&Старт", "&Вид", "&Режим", "&Помощь"}));
    EXPECT_FALSE(Find<QAction>(f, "N5")->isEnabled());
    EXPECT_FALSE(Find<QAction>(f, "FileRazdel")->isVisible());
    for (QAction* a : FileItems(f))
        EXPECT_FALSE(a->isVisible());
    for (QAction* a : {Find<QAction>(f, "V_Buton"), Find<QAction>(f, "V_Metranom"),
                       Find<QAction>(f, "V_Status")})
        EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(Find<QAction>(f, "V_R_Shirina")->isChecked());
    EXPECT_TRUE(Find<QAction>(f, "R_S_Ecran")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "R_S_Skroling")->isChecked());
    EXPECT_EQ(Find<QAction>(f, "V_Zvuk")->text(), QStringLiteral("Выключить звук"));
    EXPECT_EQ(Find<QAction>(f, "R_All")->text(), QStringLiteral("Все настройки "));
    EXPECT_EQ(Find<QAction>(f, "N9")->text(), QStringLiteral("Жалобная книга (->Автору)"));
    // Items are found by their names.
    EXPECT_EQ(f.findChild<QAction*>(QStringLiteral("R_S_Skroling")),
              Find<QAction>(f, "R_S_Skroling"));
    EXPECT_EQ(f.findChild<QAction*>(QStringLiteral("File9")), Find<QAction>(f, "File9"));
    EXPECT_TRUE(Find<QMenu>(f, "N1")->actions().contains(Find<QAction>(f, "File9")));
}

TEST(UiTextTest, FilledInTheirFixedOrderAndEmptyBefore) {
    InterfaceTexts t;
    for (int i = 0; i < InterfaceTexts::FieldCount; ++i)
        EXPECT_TRUE(t.Field(i)->isEmpty()) << i;
    FillInterfaceTexts(t);
    // Blanks at the ends and the program's own spellings are part of the texts.
    const QString expected[InterfaceTexts::FieldCount] = {"Файл ",
                                                          " байт",
                                                          "Прочитано ",
                                                          "слов=",
                                                          "страниц",
                                                          "слов/мин",
                                                          "букв/мин",
                                                          ")/Всего:",
                                                          "&Файл",
                                                          "&Старт",
                                                          "&Стоп",
                                                          "&Вид",
                                                          "&Режим",
                                                          "&Помощь",
                                                          "&Открыть",
                                                          "В&ыход",
                                                          "Включить звук",
                                                          "Выключить звук",
                                                          "Сколь влезет",
                                                          "Как получится",
                                                          "По максимуму",
                                                          t.DeleteSettingsNotice,
                                                          t.KeepSettingsNotice};
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(*t.Field(i), expected[i]) << i;
    EXPECT_TRUE(t.DeleteSettingsNotice.startsWith(
        QStringLiteral("Сейчас происходит удаление файла настройки %1, но если")));
    EXPECT_TRUE(
        t.DeleteSettingsNotice.endsWith(QStringLiteral("только список открываемых ранее файлов")));
    EXPECT_TRUE(t.KeepSettingsNotice.contains(QStringLiteral("'Очистить настроечный файл'")));
    EXPECT_TRUE(t.KeepSettingsNotice.endsWith(QStringLiteral("перед снятием галочки")));
    EXPECT_EQ(t.Field(InterfaceTexts::FieldCount), nullptr);
}
