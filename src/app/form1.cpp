/*
 * Builds the main window in code: its controls, menu and timers, each wired to a TForm1 handler,
 * followed by the start-up state, and at the end the orderly shutdown. Nearly all state lives in
 * TForm1's fields, so the constructor's order matters: controls and menu items exist before the
 * steps that use them. A resize by the desktop goes from ClientArea through OnResized to
 * ApplyClientSize and FormResize; a resize by the program enters at SetFormSize and ends in the
 * same two calls. Anchors holds the client size both paths compare against, and applyingSize_
 * keeps one path from setting off the other.
 */
#include "app/form1.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

#include "app/pictures.h"
#include "app/ui_text.h"
#include "app/unit.h"
#include "platform/clock.h"
#include "platform/color.h"
#include "text/ried_file_char.h"

namespace {

// The client area: reports its real size, so a resize by the desktop lays the window out again.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}
    // Empty until the end of BuildComponents; resize events before that reach only QWidget.
    std::function<void(int, int)> OnResized;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (OnResized) OnResized(e->size().width(), e->size().height());
    }
};

// The menu owns the returned action and deletes it, so the fields that keep the pointer must not.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    auto* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* AddSeparator(QMenu* menu, const char* name) {
    auto* a = menu->addSeparator();
    a->setObjectName(QLatin1String(name));
    return a;
}

// Picks the click sound: the working directory's copy first, then the one that comes with the
// program (installed, or the source tree's for a program run from its build folder).
QString FindClickSound() {
    // This result stays relative, so it depends on the working directory not changing before the
    // player opens it; the installed copies are returned as absolute paths.
    if (QFileInfo::exists(QStringLiteral("klic5.wav"))) return QStringLiteral("klic5.wav");
    // Tried in order, first hit wins. With the program in /usr/bin the first entry is
    // /usr/bin/../share/ritmolek/klic5.wav, that is /usr/share/ritmolek/klic5.wav.
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ritmolek/klic5.wav"),
        QStringLiteral(RITMOLEK_DATADIR "/klic5.wav"),
        QStringLiteral(RITMOLEK_SOURCE_ASSETS "/klic5.wav"),
    };
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return QFileInfo(c).absoluteFilePath();
    // Reached when no copy is on disk. The leading colon makes it a Qt resource path, which is
    // returned without an existence check.
    return QStringLiteral(":/assets/klic5.wav");
}

} // namespace

TForm1::TForm1(QWidget* owner) : QMainWindow(owner) {
    BuildComponents();
    BuildMenu();

    // 1-3: fields that the constructor sets before anything else runs.
    StartDir.clear();
    // 65536 entries cover the whole range of the uint16_t LastWord, so an index that passes 65535
    // wraps to 0 and stays inside both vectors. The two share their index and must keep the same
    // length.
    Words.assign(65536, std::string());
    WordWidths.assign(65536, 0);
    // The member hides the global of the same name, hence the leading colons. Both point at one
    // object, which FillUiText dereferences below, so it must exist by now.
    UiText = ::UiText;
    StartClock = platform::NowMs();
    MinHeight = 296;
    MinWidth = 392;
    Running = false;
    LastWord = 0;

    CreateBukPozic();  // 4
    FillUiText(*UiText); // 5
    LoadSettings();    // 6
    InitGeometry();    // 7
    // Set after LoadSettings, so these two starting values replace anything loaded into the
    // fields.
    SpeedWords = 260;  // 8
    SpeedLetters = 2000;

    // 9: the working directory's click sound when there is one, otherwise the bundled one.
    MediaPlayer1 = platform::CreateClickPlayer();
    MediaPlayer1->SetFileName(FindClickSound());
    MediaPlayer1->Open();

    CreateDialFrames(); // 10
    // The interval is read only now so that a rate set by LoadSettings shows on the dial. The
    // untouched 500 ms stands for 60000 / 500 = 120 beats a minute.
    DrawDialFrames(unsigned(Timer1_metranom.Interval()));
    // The middle of the 101 frames, 0 to 100; the frames must be created and drawn first.
    ShowDialFrame(50);
    // Needs BuildMenu to have run, because it puts keys on N2, N4 and N5.
    SetUpShortcuts();
}

// The body runs before the members and child widgets are destroyed, so the handlers called here
// still find them all. Settings are saved while the file is still open, and the words are dropped
// last.
TForm1::~TForm1() {
    if (Running) N5Click(); // a running display stops fully before anything is saved or closed
    SaveSettings();
    CloseTextFile();
    Words.clear();
    StartDir.clear();
}

void TForm1::BuildComponents() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ритмолек // Ritmolek //"));
    setAcceptDrops(true);

    // Filling its own background is what makes the palette colour from SetWindowColor visible.
    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    Client = client;
    setCentralWidget(Client);
    // The design size that all coordinates below assume: the dial panel ends at 496 + 144 = 640
    // and the status bar at 415 + 19 = 434. Anchors gets it before any control is added.
    Anchors.SetInitialSize(640, 434);
    Client->resize(640, 434);

    Color = platform::clBlack;
    Font = platform::Font(); // lime, -24, "MS Sans Serif"
    SetWindowColor(Color);

    auto place = [](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(l, t, wd, h);
    };

    // Created bottom-most first: the field, the strip surface, the target, then the panels.
    Image3_Pole = new platform::ImageControl(Client);
    place(Image3_Pole, "Image3_Pole", 432, 96, 57, 100);
    Image3_Pole->SetTransparent(false);
    // Mouse events pass through the picture to the widget beneath; the strip surface and the
    // target do the same.
    Image3_Pole->setAttribute(Qt::WA_TransparentForMouseEvents);

    ScrollSurface = new platform::ImageControl(Client);
    place(ScrollSurface, "ScrollSurface", 0, 0, 0, 0);
    ScrollSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScrollSurface->hide();

    Image1 = new platform::ImageControl(Client);
    place(Image1, "Image1", 352, 16, 65, 65);
    Image1->Stretch = true;
    Image1->Center = true;
    Image1->SetTransparent(true);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->SetPicture(MakeBuiltInTarget());
    Image1->hide();

    Label_Standart = new QLabel(QStringLiteral(" "), Client);
    place(Label_Standart, "Label_Standart", 1, 1, 6, 29);
    Label_Standart->hide();

    Panel1_Button = new platform::Panel(Client);
    place(Panel1_Button, "Panel1_Button", 0, 304, 497, 111);
    Anchors.Add(Panel1_Button, platform::akLeft | platform::akRight | platform::akBottom);

    SpeedButton1_Open = new platform::SpeedButton(Panel1_Button);
    // Coordinates are relative to the parent panel: 16 here is 304 + 16 = 320 in the client area.
    place(SpeedButton1_Open, "SpeedButton1_Open", 16, 16, 73, 73);
    SpeedButton1_Open->setToolTip(QStringLiteral("Кнопка открытия файлов для чтения"));
    SpeedButton1_Open->SetGlyph(MakeOpenGlyph());
    connect(SpeedButton1_Open, &QToolButton::clicked, this, [this] { N2Click(); });

    // Index 0 is the picture for a running display, 1 for a stopped one; SetStartGlyph uses the
    // same indices.
    ImageList4_Button = {MakeStartGlyph(true), MakeStartGlyph(false)};
    SpeedButton2_Start = new platform::SpeedButton(Panel1_Button);
    place(SpeedButton2_Start, "SpeedButton2_Start", 104, 16, 73, 73);
    SpeedButton2_Start->setToolTip(
        QStringLiteral("Кнопка старта и остановки процесса отображения"));
    SpeedButton2_Start->SetGlyph(ImageList4_Button[1]);
    // Hidden while there is nothing to read; its menu twin N5 starts disabled for the same reason.
    SpeedButton2_Start->hide();
    connect(SpeedButton2_Start, &QToolButton::clicked, this, [this] { N5Click(); });

    Label_Time = new QLabel(Panel1_Button);
    place(Label_Time, "Label_Time", 176, -6, 129, 29);
    Label_Time->hide();
    Label1 = new QLabel(Panel1_Button);
    place(Label1, "Label1", 176, 88, 73, 29);
    Label1->hide();

    Panel2_Metranom = new platform::Panel(Client);
    place(Panel2_Metranom, "Panel2_Metranom", 496, 0, 144, 415);
    Anchors.Add(Panel2_Metranom, platform::akTop | platform::akRight | platform::akBottom);

    ImageList2_MetranomFon = {MakeDialFace()};
    ImageList3_Metranom_Podstav = {MakeDialBase()};
    Image2_Metranom = new platform::ImageControl(Panel2_Metranom);
    place(Image2_Metranom, "Image2_Metranom", 16, 8, 113, 401);
    Image2_Metranom->setToolTip(QStringLiteral(
        "На мераноме (по верхнему краю движка) отображается частота прохода строк в ударах в "
        "минуту. Мышью можно изменить ее  перетянув мышью движок (На медленных компьюторах может "
        "произходить заметное запаздывание видимого движения мыши) или в настройках."));
    // Without tracking, Qt sends moves only while a button is held, so the move handler sees drags
    // and not plain hovering.
    Image2_Metranom->setMouseTracking(false);
    // The swing swaps frames every 5 ms; a display shows about 60 of them a second.
    Image2_Metranom->MinRepaintMs = 15;
    // Qt no longer clears the background before painting, so each paint has to cover the whole 113
    // x 401 area or old pixels remain.
    Image2_Metranom->setAttribute(Qt::WA_OpaquePaintEvent);
    Image2_Metranom->OnMouseDown = [this](Qt::MouseButton b, int x, int y) {
        Image2_MetranomMouseDown(b, x, y);
    };
    Image2_Metranom->OnMouseMove = [this](int x, int y) { Image2_MetranomMouseMove(x, y); };
    Image2_Metranom->OnMouseUp = [this](Qt::MouseButton b, int x, int y) {
        Image2_MetranomMouseUp(b, x, y);
    };

    Panel1 = new platform::Panel(Client);
    place(Panel1, "Panel1", 0, 0, 497, 8);
    Anchors.Add(Panel1, platform::akLeft | platform::akTop | platform::akRight);

    Panel2 = new platform::Panel(Client);
    place(Panel2, "Panel2", 0, 8, 16, 296);
    Anchors.Add(Panel2, platform::akLeft | platform::akTop | platform::akBottom);

    StatusBar1 = new platform::StatusBar(Client);
    place(StatusBar1, "StatusBar1", 0, 415, 640, 19);
    // Panel widths in pixels; the indices below count from 0, so 3 and 4 are the 45 and 40 pixel
    // panels.
    StatusBar1->SetPanels({130, 310, 75, 45, 40});
    StatusBar1->SetPanelText(3, QStringLiteral("0:00:00"));
    StatusBar1->SetPanelText(4, QStringLiteral("000:00:00"));
    Anchors.Add(StatusBar1, platform::akLeft | platform::akRight | platform::akBottom);

    OpenDialog1.Filter = QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)");

    // Timers of the design; the beat timer starts disabled.
    Timer1_metranom.OnTimer = [this] { Timer1_metranomTimer(); };
    // Handlers are assigned before the timers are enabled, so no tick can find an empty one.
    Timer3_vspiska.OnTimer = [this] { Timer3_vspiskaTimer(); };
    Timer4_Metranom_Ris.OnTimer = [this] { Timer4_Metranom_RisTimer(); };
    Timer5_Corect_Ris_Metranom.OnTimer = [this] { Timer5_Corect_Ris_MetranomTimer(); };
    Timer_StartProgramLongir.OnTimer = [this] { Timer_StartProgramLongirTimer(); };
    Timer3_vspiska.SetEnabled(true);
    Timer4_Metranom_Ris.SetEnabled(true);
    Timer5_Corect_Ris_Metranom.SetEnabled(true);
    Timer_StartProgramLongir.SetEnabled(true);

    // The designed outer size is 648 x 480; the smallest the window allows is 395 x 296.
    setMinimumSize(395 - FrameWidth, 296 - FrameHeight + menuBar()->sizeHint().height());
    // 648 - 8 = 640 and 480 - 46 = 434 give the client area. The menu bar lies outside it but
    // inside the Qt window, so its height is added.
    resize(640, 434 + menuBar()->sizeHint().height());
    client->OnResized = [this](int w, int h) {
        // The flag stops resizes that ApplyClientSize or SetFormSize causes. A hidden widget gets
        // its resize event only when shown, after the flag is clear again; the size comparison
        // catches that case.
        if (applyingSize_ || (w == ClientWidth() && h == ClientHeight())) return;
        ApplyClientSize(w, h);
        FormResize();
    };
    // There may be no screen at all, and then the position is left alone. The window must already
    // have its size here: on a 1920 pixel wide area starting at 0 the centre is 959, so x becomes
    // 959 - 320 = 639.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
}

void TForm1::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    N1 = bar->addMenu(QStringLiteral("&Файл"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = AddItem(N1, "N2", QStringLiteral("&Открыть"));
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    FileRazdel = AddSeparator(N1, "FileRazdel");
    FileRazdel->setVisible(false);
    // The nine slots are made once, hidden and without caption, to fix their place between Open
    // and Exit. FileItems[0] is named File1, FileItems[8] File9.
    for (int i = 0; i < 9; ++i) {
        const QByteArray name = "File" + QByteArray::number(i + 1);
        QAction* a = AddItem(N1, name.constData(), QString());
        a->setVisible(false);
        // The pointer is captured by value, so each slot hands over its own action; a reference
        // would dangle once the loop body ends.
        connect(a, &QAction::triggered, this, [this, a] { File1Click(a); });
        FileItems[i] = a;
    }
    N3 = AddSeparator(N1, "N3");
    N4 = AddItem(N1, "N4", QStringLiteral("В&ыход"));
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });

    // An action directly on the bar, not a menu: one click runs N5Click.
    N5 = bar->addAction(QStringLiteral("&Сарт"));
    N5->setObjectName(QStringLiteral("N5"));
    // A disabled action ignores its shortcut too, so Space does nothing until this is enabled.
    N5->setEnabled(false);
    connect(N5, &QAction::triggered, this, [this] { N5Click(); });

    N6 = bar->addMenu(QStringLiteral("&Вид"));
    N6->setObjectName(QStringLiteral("N6"));
    V_Ravnen = N6->addMenu(QStringLiteral("Выравнивание"));
    V_Ravnen->setObjectName(QStringLiteral("V_Ravnen"));
    V_R_Shirina = AddItem(V_Ravnen, "V_R_Shirina", QStringLiteral("По Ширине"));
    V_R_Centr = AddItem(V_Ravnen, "V_R_Centr", QStringLiteral("По Центру"));
    V_R_Left = AddItem(V_Ravnen, "V_R_Left", QStringLiteral("По Левой стороне"));
    V_R_Rait = AddItem(V_Ravnen, "V_R_Rait", QStringLiteral("По Правой стороне"));
    // No QActionGroup joins these four, so Qt toggles only the clicked item and leaves the other
    // marks to the handlers.
    for (QAction* a : {V_R_Shirina, V_R_Centr, V_R_Left, V_R_Rait}) a->setCheckable(true);
    // setChecked does not emit triggered, so marks can be set from code without running a handler.
    V_R_Shirina->setChecked(true);
    connect(V_R_Shirina, &QAction::triggered, this, [this] { V_R_ShirinaClick(); });
    connect(V_R_Centr, &QAction::triggered, this, [this] { V_R_CentrClick(); });
    connect(V_R_Left, &QAction::triggered, this, [this] { V_R_LeftClick(); });
    connect(V_R_Rait, &QAction::triggered, this, [this] { V_R_RaitClick(); });
    V_Zvuk = AddItem(N6, "V_Zvuk", QStringLiteral("Выключить звук"));
    connect(V_Zvuk, &QAction::triggered, this, [this] { V_ZvukClick(); });
    V_raz1 = AddSeparator(N6, "V_raz1");
    V_Buton = AddItem(N6, "V_Buton", QStringLiteral("Панель кнопок"));
    V_Metranom = AddItem(N6, "V_Metranom", QStringLiteral("Метраном"));
    V_Status = AddItem(N6, "V_Status", QStringLiteral("Строка Информации"));
    for (QAction* a : {V_Buton, V_Metranom, V_Status}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // Qt flips the mark before emitting triggered, so these handlers find the new state in
    // isChecked.
    connect(V_Buton, &QAction::triggered, this, [this] { V_ButonClick(); });
    connect(V_Metranom, &QAction::triggered, this, [this] { V_MetranomClick(); });
    connect(V_Status, &QAction::triggered, this, [this] { V_StatusClick(); });

    N7 = bar->addMenu(QStringLiteral("&Режим"));
    N7->setObjectName(QStringLiteral("N7"));
    R_Speed = AddItem(N7, "R_Speed", QStringLiteral("Скорость"));
    connect(R_Speed, &QAction::triggered, this, [this] { R_SpeedClick(); });
    R_Smena = N7->addMenu(QStringLiteral("Способ отображения текста"));
    R_Smena->setObjectName(QStringLiteral("R_Smena"));
    R_S_Ecran = AddItem(R_Smena, "R_S_Ecran", QStringLiteral("Поэкранно"));
    R_S_Skroling = AddItem(R_Smena, "R_S_Skroling", QStringLiteral("Непрерывная прокрутка"));
    R_S_Ecran->setCheckable(true);
    R_S_Skroling->setCheckable(true);
    R_S_Ecran->setChecked(true);
    connect(R_S_Ecran, &QAction::triggered, this, [this] { R_S_EcranClick(); });
    connect(R_S_Skroling, &QAction::triggered, this, [this] { R_S_SkrolingClick(); });
    R_Text = AddItem(N7, "R_Text", QStringLiteral("Количество текста на экране"));
    connect(R_Text, &QAction::triggered, this, [this] { R_TextClick(); });
    R_razd = AddSeparator(N7, "R_razd");
    R_All = AddItem(N7, "R_All", QStringLiteral("Все настройки "));
    connect(R_All, &QAction::triggered, this, [this] { R_AllClick(); });

    N8 = bar->addMenu(QStringLiteral("&Помощь"));
    N8->setObjectName(QStringLiteral("N8"));
    HelpStartform = AddItem(N8, "HelpStartform", QStringLiteral("Стартовое окно"));
    connect(HelpStartform, &QAction::triggered, this, [this] { HelpStartformClick(); });
    N9 = AddItem(N8, "N9", QStringLiteral("Жалобна книга (->Автору)"));
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
}

// Moving the controls resizes Client, which would come back through OnResized; the flag breaks
// that loop. FormResize is left to the caller.
void TForm1::ApplyClientSize(int width, int height) {
    applyingSize_ = true;
    Anchors.Resize(Client, width, height);
    applyingSize_ = false;
}

void TForm1::SetFormSize(int width, int height) {
    // Takes the outer size as stored in the settings. The floor of 1 keeps a tiny value valid: a
    // width of 5 would otherwise give -3.
    const int cw = std::max(1, width - FrameWidth);
    const int ch = std::max(1, height - FrameHeight);
    ApplyClientSize(cw, ch);
    // ApplyClientSize has just cleared the flag, so it is raised again for the window's own
    // resize. With OnResized silenced, FormResize has to be called by hand below.
    applyingSize_ = true;
    // Before the window is shown its menu bar also reports invisible, yet it will take up space,
    // so its height counts then. Only a shown window with a hidden menu bar adds 0.
    resize(cw, ch + (menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0));
    applyingSize_ = false;
    FormResize();
}

int TForm1::WindowStateCode() const {
    // Tested first because a window minimized from the maximized state carries both flags; it
    // yields 1. Full screen alone yields 0.
    if (windowState() & Qt::WindowMinimized) return 1;
    if (windowState() & Qt::WindowMaximized) return 2;
    return 0;
}

// Replaces the whole state, full screen included; an unknown code gives a normal window.
void TForm1::SetWindowStateCode(int state) {
    switch (state) {
    case 1: setWindowState(Qt::WindowMinimized); break;
    case 2: setWindowState(Qt::WindowMaximized); break;
    default: setWindowState(Qt::WindowNoState); break;
    }
}

void TForm1::SetWindowColor(int bgr) {
    // Keeps the low three bytes: 0x01FF8000 becomes 0xFF8000, which is blue FF, green 80, red 00.
    Color = bgr & 0xFFFFFF;
    QPalette pal = Client->palette();
    pal.setColor(QPalette::Window, platform::ToQColor(Color));
    Client->setPalette(pal);
}

// Only stores the font; no measurement or redraw happens here.
void TForm1::SetWindowFont(const platform::Font& font) { Font = font; }

void TForm1::CloseTextFile() {
    // Does nothing without a reader or when its handle is -1. FileIsOpen is left as it was.
    if (RiedFile && RiedFile->Handle != -1) RiedFile->Close();
}

// Only asks the event loop to end; saving and closing belong to the destructor.
void TForm1::N4Click() { QCoreApplication::quit(); }

void TForm1::SetStartGlyph(int imageIndex) {
    // An index outside the list leaves the current picture in place.
    if (imageIndex < 0 || imageIndex >= int(ImageList4_Button.size())) return;
    platform::Raster glyph(70, 70);
    glyph.Draw(0, 0, ImageList4_Button[imageIndex]);
    SpeedButton2_Start->SetGlyph(glyph);
}

// FileEncoding belongs to the open file, so the bytes passed in must come from that file.
QString TForm1::DecodeWord(const std::string& bytes) const { return DecodeBytes(bytes, FileEncoding); }

// No layout here: the menu bar takes part of this height, so the size that counts arrives through
// ClientArea.
void TForm1::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }
