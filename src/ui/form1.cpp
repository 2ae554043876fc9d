// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWheelEvent>

#include "books/books.h"
#include "pace/pictures.h"
#include "platform/color.h"
#include "ui/accessibility.h"
#include "ui/form_start_info.h"
#include "ui/long_work.h"
#include "ui/program_icon.h"

namespace {

// The client area: reports its real size, so a resize by the desktop lays the window out again.
class ClientArea : public QWidget {
  public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) {}
    std::function<void(int, int)> OnResized;
    // The wheel over the parts that do not take it themselves (the field lets mouse events
    // through to here).
    std::function<void(const QPoint&, int notches)> OnWheel;

  protected:
    void wheelEvent(QWheelEvent* e) override {
        e->accept();
        if (const int notches = ui::TakeWheelNotches(wheelRest_, e->angleDelta().y()))
            if (OnWheel) OnWheel(e->position().toPoint(), notches);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (OnResized) OnResized(e->size().width(), e->size().height());
    }

  private:
    int wheelRest_ = 0;
};

// Runs a function just before a widget's tooltip shows, so that it can bring the text up to
// date.
class BeforeToolTip : public QObject {
  public:
    BeforeToolTip(QWidget* widget, std::function<void()> update)
        : QObject(widget), update_(std::move(update)) {
        widget->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ToolTip) update_();
        return false;
    }

  private:
    std::function<void()> update_;
};

QString BeatsWord(int n) {
    if (n % 10 == 1 && n % 100 != 11) return QStringLiteral("удар");
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
        return QStringLiteral("удара");
    return QStringLiteral("ударов");
}

// The dial's hint, beginning with the rate it is set to: the weight's place is not always
// readable.
QString DialToolTip(int interval) {
    const int rate = pace::BeatsPerMinute(interval);
    return QStringLiteral("Частота сейчас: %1 %2 в минуту.\n").arg(rate).arg(BeatsWord(rate)) +
           QStringLiteral(
               "На метрономе (по верхнему краю движка) отображается частота прохода строк в "
               "ударах в минуту; выше %1 движок уходит за основание, и частота написана на нём "
               "цифрами. Мышью можно изменить ее, перетянув мышью движок (на медленных "
               "компьютерах может происходить заметное запаздывание видимого движения мыши), "
               "колесом мыши, клавишами + и - или в настройках. Колесо и клавиши меняют частоту "
               "на один удар в минуту, а выше 245 — до ближайшей частоты, которую даёт период "
               "удара в целых миллисекундах, и шаг там бывает больше одного удара.")
               .arg(pace::Dial::ScaleTop);
}

void CentreOnScreen(QWidget* window) {
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        window->move(avail.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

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

} // namespace

TForm1::TForm1(ReadingSession& session, QWidget* owner) : QMainWindow(owner), Session(session) {
    BuildComponents();
    BuildMenu();
    SetUpShortcuts();
    DrawPicturesAtScreenRatio();
    DescribeForScreenReaders();
}

TForm1::~TForm1() {
    Session.SetView(nullptr);
}

void TForm1::BuildComponents() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ритмолек // Ritmolek //"));
    setAcceptDrops(true);

    auto* client = new ClientArea(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    Client = client;
    setCentralWidget(Client);
    Anchors.SetInitialSize(640, 434);
    Client->resize(640, 434);

    SetWindowColor(Session.Cfg().FonColor);

    auto place = [](QWidget* w, const char* name, int l, int t, int wd, int h) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(l, t, wd, h);
    };

    // Created bottom-most first: the field, the strip surface, the target, then the panels.
    Image3_Pole = new ui::ImageControl(Client);
    place(Image3_Pole, "Image3_Pole", 432, 96, 57, 100);
    Image3_Pole->SetTransparent(false);
    Image3_Pole->setAttribute(Qt::WA_TransparentForMouseEvents);

    ScrollSurface = new ui::ImageControl(Client);
    place(ScrollSurface, "ScrollSurface", 0, 0, 0, 0);
    ScrollSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
    ScrollSurface->ShowDirectly(); // a copy in the display server for each scrolled frame
    ScrollSurface->hide();

    Image1 = new ui::ImageControl(Client);
    place(Image1, "Image1", 352, 16, 65, 65);
    Image1->Stretch = true;
    Image1->Center = true;
    Image1->SetTransparent(true);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->SetPicture(Session.TargetPicture());
    Image1->hide();

    Label_Standart = new QLabel(QStringLiteral(" "), Client);
    place(Label_Standart, "Label_Standart", 1, 1, 6, 29);
    Label_Standart->hide();

    Panel1_Button = new ui::Panel(Client);
    place(Panel1_Button, "Panel1_Button", 0, 304, 497, 111);
    Anchors.Add(Panel1_Button, ui::akLeft | ui::akRight | ui::akBottom);

    SpeedButton1_Open = new ui::SpeedButton(Panel1_Button);
    place(SpeedButton1_Open, "SpeedButton1_Open", 16, 16, 73, 73);
    SpeedButton1_Open->setToolTip(QStringLiteral("Кнопка открытия файлов для чтения (Ctrl+O)"));
    SpeedButton1_Open->SetGlyph(MakeOpenGlyph());
    connect(SpeedButton1_Open, &QToolButton::clicked, this, [this] { N2Click(); });

    ImageList4_Button = {MakeStartGlyph(true), MakeStartGlyph(false)};
    SpeedButton2_Start = new ui::SpeedButton(Panel1_Button);
    place(SpeedButton2_Start, "SpeedButton2_Start", 104, 16, 73, 73);
    SpeedButton2_Start->setToolTip(
        QStringLiteral("Кнопка старта и остановки процесса отображения (Пробел)"));
    SpeedButton2_Start->SetGlyph(ImageList4_Button[1]);
    SpeedButton2_Start->hide();
    connect(SpeedButton2_Start, &QToolButton::clicked, this, [this] { N5Click(); });

    Label_Time = new QLabel(Panel1_Button);
    place(Label_Time, "Label_Time", 176, -6, 129, 29);
    Label_Time->hide();
    Label1 = new QLabel(Panel1_Button);
    place(Label1, "Label1", 176, 88, 73, 29);
    Label1->hide();

    Panel2_Metranom = new ui::Panel(Client);
    place(Panel2_Metranom, "Panel2_Metranom", 496, 0, 144, 415);
    Anchors.Add(Panel2_Metranom, ui::akTop | ui::akRight | ui::akBottom);

    Image2_Metranom = new ui::ImageControl(Panel2_Metranom);
    place(Image2_Metranom, "Image2_Metranom", 16, 8, 113, 401);
    Image2_Metranom->setToolTip(DialToolTip(Session.Beat().Interval()));
    new BeforeToolTip(Image2_Metranom, [this] {
        Image2_Metranom->setToolTip(DialToolTip(Session.Beat().Interval()));
    });
    Image2_Metranom->setMouseTracking(false);
    // The swing already comes at the display's pace; this only keeps a burst of pictures (a
    // drag, the wheel) from being drawn faster than that. Under the swing's own interval, so
    // that a late tick does not put off the next frame.
    Image2_Metranom->MinRepaintMs = 8;
    Image2_Metranom->setAttribute(Qt::WA_OpaquePaintEvent);
    // The swing changes the picture at the display's pace: past the backing store, each frame
    // costs a few requests instead of a repaint with a round trip to the display server.
    Image2_Metranom->ShowDirectly();
    Image2_Metranom->OnMouseDown = [this](Qt::MouseButton b, int x, int y) {
        Session.DialMouseDown(int(b), x, y);
        Image2_Metranom->setCursor(Qt::PointingHandCursor);
    };
    Image2_Metranom->OnMouseMove = [this](int x, int y) { Session.DialMouseMove(x, y); };
    // A notch of the wheel steps the rate as a press of + or - does.
    Image2_Metranom->OnWheel = [this](int notches) {
        for (int i = 0; i < std::abs(notches); ++i)
            Session.ChangeRateBy(notches > 0 ? +1 : -1);
    };
    Image2_Metranom->OnMouseUp = [this](Qt::MouseButton b, int x, int y) {
        Session.DialMouseUp(int(b), x, y);
        Image2_Metranom->unsetCursor();
    };

    // Owned through the button panel; the control keeps the default 105 x 105 of an image
    // control, the picture fills its top rows.
    BukPozic = new ui::ImageControl(Panel1_Button);
    BukPozic->setObjectName(QStringLiteral("BukPozic"));
    ui::SetBounds(BukPozic, 192, 16, 105, 105);
    BukPozic->setCursor(Qt::PointingHandCursor);
    BukPozic->OnMouseDown = [this](Qt::MouseButton button, int x, int y) {
        if (button != Qt::LeftButton) return; // only the left button moves the place
        Session.BukPozicPress(x, y);
    };
    BukPozic->OnClick = [this] { Session.BukPozicClick(); };

    Panel1 = new ui::Panel(Client);
    place(Panel1, "Panel1", 0, 0, 497, 8);
    Anchors.Add(Panel1, ui::akLeft | ui::akTop | ui::akRight);

    Panel2 = new ui::Panel(Client);
    place(Panel2, "Panel2", 0, 8, 16, 296);
    Anchors.Add(Panel2, ui::akLeft | ui::akTop | ui::akBottom);

    StatusBar1 = new ui::StatusBar(Client);
    place(StatusBar1, "StatusBar1", 0, 415, 640, 19);
    StatusBar1->SetPanels({130, 310, 75, 45, 40, 130});
    StatusBar1->SetPanelText(3, QStringLiteral("0:00:00"));
    StatusBar1->SetPanelText(4, QStringLiteral("000:00:00"));
    // What the figures are: a narrow bar shows them with fewer words.
    const QString tips[StatusPanelCount] = {
        QStringLiteral("Размер открытого файла, байт"),
        QStringLiteral("Прочитано от начала файла: байт, в скобках — слов и страниц "
                       "(страница — 3000 байт)"),
        QStringLiteral("Скорость чтения, в среднем по последним строкам: слов в минуту (или букв "
                       "в минуту, как выбрано в настройках скорости)"),
        QStringLiteral("Время работы программы в этом сеансе, ч:мм:сс"),
        QStringLiteral("Время работы программы во всех сеансах вместе, ч:мм:сс"),
        QStringLiteral("Прочитанная доля файла, %, и сколько ещё читать до конца при нынешней "
                       "частоте: до часа — мин:сс, дольше — ч:мм"),
    };
    for (int i = 0; i < StatusPanelCount; ++i)
        StatusBar1->SetPanelToolTip(i, tips[i]);
    Anchors.Add(StatusBar1, ui::akLeft | ui::akRight | ui::akBottom);

    // Texts and books first, then each kind alone.
    OpenDialog1.Filter = QStringLiteral("Тексты и книги (*.txt ") +
                         QLatin1String(books::kBookPatterns) +
                         QStringLiteral(");;Текстовые файлы (*.txt);;") +
                         QString::fromUtf8(books::kOpenFilter) + QStringLiteral(";;Все файлы (*)");

    Timer_StartProgramLongir.OnTimer = [this] { Timer_StartProgramLongirTimer(); };
    Timer_StartProgramLongir.SetEnabled(true);

    // The designed outer size is 648 x 480; the smallest the window allows is 395 x 296.
    setMinimumSize(395 - FrameWidth, 296 - FrameHeight + menuBar()->sizeHint().height());
    resize(640, 434 + menuBar()->sizeHint().height());
    // Over the field a notch of the wheel is a screen, as Page Up and Page Down.
    client->OnWheel = [this](const QPoint& at, int notches) {
        if (at.x() >= Panel2_Metranom->x() || at.y() >= Panel1_Button->y()) return;
        for (int i = 0; i < std::abs(notches); ++i)
            Session.StepScreen(notches > 0 ? -1 : +1);
    };
    client->OnResized = [this](int w, int h) {
        if (applyingSize_ || (w == ClientWidth() && h == ClientHeight())) return;
        ApplyClientSize(w, h);
        FormResize();
    };
    CentreOnScreen(this);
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
    for (int i = 0; i < 9; ++i) {
        const QByteArray name = "File" + QByteArray::number(i + 1);
        QAction* a = AddItem(N1, name.constData(), QString());
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, a] { File1Click(a); });
        FileItems[i] = a;
    }
    // After the recent files, so their keys stay where they were.
    AddSeparator(N1, "N_SoderzhanieRazdel");
    N_Soderzhanie = AddItem(N1, "N_Soderzhanie", QStringLiteral("Содержание…"));
    N_Soderzhanie->setEnabled(false);
    connect(N_Soderzhanie, &QAction::triggered, this, [this] { N_SoderzhanieClick(); });
    AddSeparator(N1, "N_ZakladkiRazdel");
    N_Zakladka = AddItem(N1, "N_Zakladka", QStringLiteral("Закладка"));
    N_Zakladki = AddItem(N1, "N_Zakladki", QStringLiteral("Закладки…"));
    for (QAction* a : {N_Zakladka, N_Zakladki})
        a->setEnabled(false);
    connect(N_Zakladka, &QAction::triggered, this, [this] { N_ZakladkaClick(); });
    connect(N_Zakladki, &QAction::triggered, this, [this] { N_ZakladkiClick(); });
    AddSearchItems();
    N3 = AddSeparator(N1, "N3");
    N4 = AddItem(N1, "N4", QStringLiteral("В&ыход"));
    connect(N4, &QAction::triggered, this, [this] { N4Click(); });

    N5 = bar->addAction(QStringLiteral("&Старт"));
    N5->setObjectName(QStringLiteral("N5"));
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
    for (QAction* a : {V_R_Shirina, V_R_Centr, V_R_Left, V_R_Rait})
        a->setCheckable(true);
    V_R_Shirina->setChecked(true);
    connect(V_R_Shirina, &QAction::triggered, this, [this] { V_R_ShirinaClick(); });
    connect(V_R_Centr, &QAction::triggered, this, [this] { V_R_CentrClick(); });
    connect(V_R_Left, &QAction::triggered, this, [this] { V_R_LeftClick(); });
    connect(V_R_Rait, &QAction::triggered, this, [this] { V_R_RaitClick(); });
    V_Zvuk = AddItem(N6, "V_Zvuk", QStringLiteral("Выключить звук"));
    connect(V_Zvuk, &QAction::triggered, this, [this] { V_ZvukClick(); });
    V_raz1 = AddSeparator(N6, "V_raz1");
    V_Buton = AddItem(N6, "V_Buton", QStringLiteral("Панель кнопок"));
    V_Metranom = AddItem(N6, "V_Metranom", QStringLiteral("Метроном"));
    V_Status = AddItem(N6, "V_Status", QStringLiteral("Строка Информации"));
    for (QAction* a : {V_Buton, V_Metranom, V_Status}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(V_Buton, &QAction::triggered, this, [this] { V_ButonClick(); });
    connect(V_Metranom, &QAction::triggered, this, [this] { V_MetranomClick(); });
    connect(V_Status, &QAction::triggered, this, [this] { V_StatusClick(); });
    V_History = AddItem(N6, "V_History", QStringLiteral("История чтения…"));
    connect(V_History, &QAction::triggered, this, [this] { V_HistoryClick(); });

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
    HelpKeys = AddItem(N8, "HelpKeys", QStringLiteral("Клавиши"));
    connect(HelpKeys, &QAction::triggered, this, [this] { HelpKeysClick(); });
    N9 = AddItem(N8, "N9", QStringLiteral("Жалобная книга (->Автору)"));
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
}

void TForm1::ApplyClientSize(int width, int height) {
    applyingSize_ = true;
    Anchors.Resize(Client, width, height);
    applyingSize_ = false;
}

void TForm1::SetFormSize(int width, int height) {
    const int cw = std::max(1, width - FrameWidth);
    const int ch = std::max(1, height - FrameHeight);
    ApplyClientSize(cw, ch);
    applyingSize_ = true;
    resize(cw, ch + (menuBar()->isVisible() || !isVisible() ? menuBar()->sizeHint().height() : 0));
    applyingSize_ = false;
    FormResize();
}

int TForm1::WindowStateCode() const {
    if (windowState() & Qt::WindowMinimized) return 1;
    if (windowState() & Qt::WindowMaximized) return 2;
    return 0;
}

void TForm1::SetWindowStateCode(int state) {
    switch (state) {
    case 1:
        setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        setWindowState(Qt::WindowMaximized);
        break;
    default:
        setWindowState(Qt::WindowNoState);
        break;
    }
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) ShowDialInSight();
}

void TForm1::ShowDialInSight() {
    Session.SetDialShown(V_Metranom->isChecked() && !(windowState() & Qt::WindowMinimized));
}

void TForm1::SetWindowColor(int bgr) {
    QPalette pal = Client->palette();
    pal.setColor(QPalette::Window, platform::ToQColor(bgr & 0xFFFFFF));
    Client->setPalette(pal);
}

bool TForm1::event(QEvent* event) {
    // A new desktop theme reaches the top-level window only: the panels and the bar, which
    // hold the desktop's colours as their own, take them again, and the book, drawn on them,
    // is drawn again.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        for (ui::Panel* panel : {Panel1_Button, Panel2_Metranom, Panel1, Panel2})
            panel->TakeDesktopColours();
        StatusBar1->TakeDesktopColours();
        Session.DesktopColoursChanged();
    }
    if (event->type() == QEvent::Show && !iconDrawn_) {
        iconDrawn_ = true;
        // Drawn on this thread once the window is up: the first screen does not wait for it.
        // The other windows and the message boxes take the application's icon.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QIcon icon = ui::ProgramIcon();
                QApplication::setWindowIcon(icon);
                setWindowIcon(icon);
            },
            Qt::QueuedConnection);
    }
    const bool firstPaint = event->type() == QEvent::Paint && !firstScreenDrawn_;
    const bool handled = QMainWindow::event(event);
    if (firstPaint) {
        firstScreenDrawn_ = true;
        // Queued: the children paint after the window itself, and the screen reaches the
        // display before what comes after it is begun.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (AfterFirstScreen) AfterFirstScreen();
            },
            Qt::QueuedConnection);
    }
    return handled;
}

void TForm1::ShowTargetPicture(const QImage& picture) {
    Image1->SetPicture(picture);
}

void TForm1::N4Click() {
    QCoreApplication::quit();
}

void TForm1::SetStartGlyph(int imageIndex) {
    if (imageIndex < 0 || imageIndex >= int(ImageList4_Button.size())) return;
    SpeedButton2_Start->SetGlyph(ImageList4_Button[imageIndex], [imageIndex](qreal ratio) {
        return StartGlyphAtRatio(imageIndex, ratio);
    });
}

int TForm1::FieldWidth() const {
    return Panel2_Metranom->x() - 16;
}

int TForm1::FieldHeight() const {
    return Panel1_Button->y();
}

void TForm1::FormResize() {
    if (FormWidth() == LastWidth && FormHeight() == LastHeight) return;
    if (FormHeight() < MinHeight) {
        SetFormHeight(MinHeight);
        SetClientHeight(MinHeight - FrameHeight);
    }
    if (FormWidth() < MinWidth) {
        SetFormWidth(MinWidth);
        SetClientWidth(MinWidth);
    }
    LastWidth = FormWidth();
    LastHeight = FormHeight();
    Session.SetFieldSize(FieldWidth(), FieldHeight());
    if (FormWidth() > 430) StatusBar1->SetPanelWidth(1, FormWidth() - 330);
    Session.Stop();
}

namespace {

QSize ScreenSize() {
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().size();
    return {};
}

// Wayland neither tells a window where it is nor lets it choose.
bool WindowSystemPlacesWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool OnAScreen(const QPoint& topLeft) {
    // The title bar's start must be reachable to move the window back.
    const QPoint grip = topLeft + QPoint(20, 10);
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(grip)) return true;
    return false;
}

} // namespace

void TForm1::ApplyWindowSettings() {
    const settings::Settings& cfg = Session.Cfg();
    SetWindowColor(cfg.FonColor);
    if (!cfg.PanelButton) V_ButonClick();
    if (!cfg.PanelMetranom) V_MetranomClick();
    if (!cfg.StatusBar) V_StatusClick();
    SetWindowStateCode(cfg.WindowState);
    // SaveSize is the saving tab's box "do not save the window's size": ticked, the window
    // opens at the default size, centred.
    if (cfg.WindowState == 0) {
        const settings::Settings defaults = settings::Defaults();
        int width = cfg.SaveSize ? defaults.Width : cfg.Width;
        int height = cfg.SaveSize ? defaults.Height : cfg.Height;
        const QSize screen = ScreenSize();
        if (screen.isValid()) {
            width = std::min(width, std::max(MinWidth, screen.width()));
            height = std::min(height, std::max(MinHeight, screen.height()));
        }
        SetFormSize(std::max(width, MinWidth), std::max(height, MinHeight));
        const QPoint place(cfg.Left, cfg.Top);
        // Without a place of its own the window stands in the middle at its new size, not
        // where the designed size was centred, which may leave its right part off the screen.
        if (!cfg.SaveSize && WindowSystemPlacesWindows() && OnAScreen(place))
            move(place);
        else
            CentreOnScreen(this);
    }
}

void TForm1::StoreWindowSettings(settings::Settings& s) const {
    s.PanelButton = V_Buton->isChecked();
    s.PanelMetranom = V_Metranom->isChecked();
    s.StatusBar = V_Status->isChecked();
    s.WindowState = WindowStateCode();
    // Ticked, the box keeps the stored size and place as they were.
    if (s.WindowState == 0 && !s.SaveSize) {
        s.Width = FormWidth();
        s.Height = FormHeight();
        if (WindowSystemPlacesWindows()) {
            s.Left = pos().x();
            s.Top = pos().y();
        }
    }
}

// ---- What the session shows ----

void TForm1::ShowPage(const platform::Raster& page) {
    Image3_Pole->SetPicture(page);
    ui::NotifyTextChanged(Image3_Pole);
}

void TForm1::PlaceField(int width, int height) {
    Image3_Pole->setGeometry(0, 0, width, height);
}

void TForm1::MoveTarget(int x, int y) {
    Image1->move(x, y);
}

void TForm1::ShowTarget(bool shown) {
    Image1->setVisible(shown);
}

void TForm1::ShowStrip(bool on, int width, int height) {
    if (on) {
        Image3_Pole->hide();
        // The strip surface shows the merged page shifted up by the smooth-scroll offset.
        // The surface paints every pixel it covers, the window's colour where the strip ends,
        // so the window's background under it is not filled again on every frame.
        ScrollSurface->CustomPaint = [this](QPainter& p) {
            const QRegion all(ScrollSurface->rect());
            const platform::Raster& overlay = Session.Text().OverlayBitmap;
            QRect shown;
            if (!overlay.Empty()) {
                const QImage& img = overlay.Image();
                const int offset = std::max(0, Session.Beat().ScrollOffset);
                const int h =
                    std::min(Session.Text().Geometry().FieldImageHeight, img.height() - offset);
                if (h > 0) {
                    shown = QRect(0, 0, img.width(), h);
                    p.drawImage(QPoint(0, 0), img, QRect(0, offset, img.width(), h));
                }
            }
            const QBrush window = Client->palette().window();
            for (const QRect& r : all.subtracted(QRegion(shown)))
                p.fillRect(r, window);
        };
        ScrollSurface->setAttribute(Qt::WA_OpaquePaintEvent);
        ScrollSurface->setGeometry(0, 0, width, height);
        ScrollSurface->show();
    } else {
        ScrollSurface->hide();
        Image3_Pole->show();
    }
}

void TForm1::UpdateStrip() {
    ui::NotifyTextChanged(ScrollSurface);
    const platform::Raster& overlay = Session.Text().OverlayBitmap;
    if (overlay.Empty()) {
        ScrollSurface->update();
        return;
    }
    const int offset = std::max(0, Session.Beat().ScrollOffset);
    ScrollSurface->ShowPart(
        overlay.Image(),
        QRect(0, offset, overlay.Width(),
              std::min(Session.Text().Geometry().FieldImageHeight, overlay.Height() - offset)));
}

void TForm1::Starting() {
    // The settings dialog builds the target picture.
    if (MakeDialogs) MakeDialogs();
}

void TForm1::ShowRunning(bool running) {
    N5->setText(running ? Session.Texts().MenuStop : Session.Texts().MenuStart);
    SetStartGlyph(running ? 0 : 1);
    NameStartButton(running);
}

void TForm1::RunLongWork(const QString& label, const std::function<void()>& work) {
    // Before the window is on screen (the book reopened at start) there is nothing to keep
    // responsive.
    if (!isVisible()) {
        work();
        return;
    }
    ui::RunOffWindowThread(this, label, work);
}

void TForm1::ShowFileReady() {
    SetStartGlyph(Session.Running() ? 0 : 1);
    SpeedButton2_Start->show();
    N5->setEnabled(true);
    N_Zakladka->setEnabled(true);
    N_Zakladki->setEnabled(true);
    N_Nayti->setEnabled(true);
    N_NaytiDalee->setEnabled(true);
    N_Soderzhanie->setEnabled(true);
}

void TForm1::ShowStatusText(StatusPanel panel, const QString& text, const QString& brief) {
    StatusBar1->SetPanelText(int(panel), text, brief);
    // The share read and the time left are the book's hint too, also when the bar is too
    // narrow to show their panel.
    if (panel == StatusPanel::Share && BukPozic) BukPozic->setToolTip(BookHint(text));
    ui::NotifyStatusPanelChanged(StatusBar1, int(panel));
}

namespace {
QRect ToRect(const dial::Box& b) {
    return QRect(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top);
}
} // namespace

void TForm1::ShowDialFrame(const dial::FrameSource& frame, const dial::Change& changed) {
    TellRateToScreenReaders();
    QRect boxes[dial::BandCount];
    for (int i = 0; i < changed.Count; ++i)
        boxes[i] = ToRect(changed.Boxes[i]);
    QRegion region;
    region.setRects(boxes, changed.Count);
    if (!changed.SpriteKey || !changed.Ground) {
        Image2_Metranom->SetPicture(frame(), region);
        return;
    }
    std::vector<QRect> sprite(size_t(changed.SpriteCount));
    for (int i = 0; i < changed.SpriteCount; ++i)
        sprite[size_t(i)] = ToRect(changed.Sprite[i]);
    Image2_Metranom->SetPicture(frame, region, *changed.Ground, changed.SpriteKey,
                                std::move(sprite));
}

void TForm1::ShowBook(const platform::Raster& book) {
    if (!BukPozic) return;
    BukPozic->SetPicture(book);
    ui::NotifyDescriptionChanged(BukPozic);
}

// The caption names what the next click does.
void TForm1::ShowSound(bool on) {
    V_Zvuk->setText(on ? Session.Texts().SoundOff : Session.Texts().SoundOn);
}

void TForm1::ShowAlignment(settings::Alignment alignment) {
    using A = settings::Alignment;
    V_R_Shirina->setChecked(alignment == A::Justify);
    V_R_Centr->setChecked(alignment == A::Centre);
    V_R_Left->setChecked(alignment == A::Left);
    V_R_Rait->setChecked(alignment == A::Right);
}

void TForm1::ShowDisplayMode(settings::DisplayMode mode) {
    R_S_Ecran->setChecked(mode == settings::DisplayMode::Page);
    R_S_Skroling->setChecked(mode == settings::DisplayMode::Scroll);
}

void TForm1::ShowRecentFiles(const settings::RecentList& list, int first, int count) {
    FileRazdel->setVisible(false);
    for (QAction* item : FileItems)
        item->setVisible(false);
    for (int k = 1; k <= 9; ++k) {
        const settings::RecentEntry& e = list[size_t(first + k - 1)];
        if (count < k || e.Name.isEmpty()) break;
        QAction* item = FileItems[k - 1];
        // The path is the item's identity; its text doubles "&" so none becomes a mnemonic.
        item->setData(e.Name);
        item->setText(QString(e.Name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setVisible(true);
        if (k == 1) FileRazdel->setVisible(true);
    }
}

// ---- Files ----

void TForm1::N2Click() {
    Session.Stop();
    OpenDialog1.FileName = Session.FileName();
    if (!OpenDialog1.Execute(this)) return;
    Session.OpenChosenFile(OpenDialog1.FileName);
}

void TForm1::File1Click(QAction* sender) {
    Session.OpenRecent(sender ? sender->data().toString() : QString());
}

// Ticks once, about a second after start: the window opens by itself when its box says so.
void TForm1::Timer_StartProgramLongirTimer() {
    if (MakeDialogs) MakeDialogs();
    // A tick that comes while the windows are still being created waits for the next one.
    if (!FormStartInfo) return;
    Timer_StartProgramLongir.SetEnabled(false);
    // Opened from the menu before this tick, the box already holds the stored value or the
    // user's change to it.
    if (!FormStartInfo->ShowAtStartRead()) FormStartInfo->ReadShowAtStart();
    // A file named on the command line is what the user came for: the window stands in front
    // of it at the first start only.
    if (FileOpenedBeforeStartInfo && FormStartInfo->ChoiceStored()) return;
    if (FormStartInfo->ShowAtStartChecked() && !FormStartInfo->Showing())
        FormStartInfo->ShowModal();
}
