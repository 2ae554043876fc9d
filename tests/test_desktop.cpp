// SPDX-License-Identifier: GPL-3.0-or-later
// The file named on the command line or dropped on the window, and the keyboard, checked on the
// window's reading state.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWheelEvent>

#include <map>

#include "progress/buk_pozic.h"
#include "support/test_env.h"
#include "ui/form1.h"

// Qt's own shortcut dispatch for a key press, the step a real key takes before the focused
// widget sees it (QTest uses the same entry point).
extern Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                                      Qt::KeyboardModifiers mods,
                                                      const QString& text, bool autorep,
                                                      ushort count);

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray Prose(int words) {
    QByteArray text;
    for (int i = 0; i < words; ++i)
        text += (i % 12 == 11) ? "слово\r\n" : "слово ";
    return text;
}

class DesktopTest : public AppTest {
  protected:
    // Starts the program with a settings file naming `remembered` at byte `place`.
    void StartRemembering(const QString& remembered, int place, bool reopenAtStart) {
        WriteSettings(QStringLiteral("[Global]\nOpenStartFile=%1\n[Files]\nPreviousFile=%2\n"
                                     "PreviousFilePozic=%3\nPreviousFileWWord=7\n")
                          .arg(reopenAtStart ? 1 : 0)
                          .arg(remembered)
                          .arg(place));
        StartApp();
    }

    void Activate() {
        Form().show();
        Form().activateWindow();
        QApplication::setActiveWindow(&Form());
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), &Form());
    }

    // A key press as the desktop delivers it: shortcuts first, then the focused widget.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Form();
        if (qt_sendShortcutOverrideEvent(target, 0, key, mods, QString(), false, 1)) return;
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(target, &press);
    }

    void Drop(const QList<QUrl>& urls, bool* accepted = nullptr) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &enter);
        if (accepted) *accepted = enter.isAccepted();
        if (!enter.isAccepted()) return;
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Form(), &drop);
        QCoreApplication::sendPostedEvents();
    }

    QString Caption(const QString& path) const {
        return QStringLiteral("Ритмолек ") + path + QStringLiteral(" // Ritmolek //");
    }
};

} // namespace

TEST_F(DesktopTest, NamedFileOpensFromItsBeginningAfterTheSettings) {
    const QString remembered = WriteFile("old.txt", Prose(400));
    const QString named = WriteFile("new.txt", Prose(300));
    StartRemembering(remembered, 120, true);
    ASSERT_EQ(Text().FilePozic, 120); // the remembered file was reopened by the load

    // A relative name, as typed in a terminal, is made absolute.
    EXPECT_TRUE(Form().OpenFileFromOutside(QStringLiteral("new.txt")));
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Form().CurrentFileName(), named);
    EXPECT_EQ(Form().windowTitle(), Caption(named));
    EXPECT_EQ(Text().FileSize, Prose(300).size());
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Text().FileWWord, 0);
    EXPECT_TRUE(Find<QAction>(Form(), "N5")->isEnabled());
    EXPECT_TRUE(Find<ui::SpeedButton>(Form(), "SpeedButton2_Start")
                    ->isVisibleTo(Find<ui::Panel>(Form(), "Panel1_Button")));
    // It heads the recent files; the file it replaced keeps its place behind it.
    EXPECT_EQ(Find<QAction>(Form(), "File1")->text(), remembered);
    StopApp();
    const QString ini = ReadSettings();
    EXPECT_TRUE(ini.contains(QStringLiteral("PreviousFile1=") + remembered)) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("PreviousFilePozic1=120"))) << ini.toStdString();
}

TEST_F(DesktopTest, RememberedFileResumesAtItsPlace) {
    for (bool reopenAtStart : {false, true}) {
        SCOPED_TRACE(reopenAtStart ? "reopened by the load" : "not reopened by the load");
        const QString book = WriteFile("book.txt", Prose(500));
        StartRemembering(book, 300, reopenAtStart);

        EXPECT_TRUE(Form().OpenFileFromOutside(book));
        EXPECT_TRUE(Dialogs.Messages.empty());
        EXPECT_TRUE(Text().FileIsOpen);
        EXPECT_EQ(Form().windowTitle(), Caption(book));
        EXPECT_EQ(Text().FilePozic, 300);
        EXPECT_EQ(Text().FileWWord, 7);
        EXPECT_EQ(Book().Pozic, 300);
        EXPECT_TRUE(Find<QAction>(Form(), "N5")->isEnabled());
        StopApp();
    }
}

TEST_F(DesktopTest, NameThatCannotBeOpenedIsReportedAndChangesNothing) {
    QDir(Dir).mkdir(QStringLiteral("folder"));
    const QString book = WriteFile("book.txt", Prose(500));
    for (const QString& name : {QStringLiteral("missing.txt"), QStringLiteral("folder")}) {
        SCOPED_TRACE(name.toStdString());
        // Once on a bare start, once with the remembered file open at its place.
        for (bool withFile : {false, true}) {
            Dialogs.Messages.clear();
            StartRemembering(book, 300, withFile);
            const QString caption = Form().windowTitle();

            EXPECT_FALSE(Form().OpenFileFromOutside(name));
            ASSERT_EQ(Dialogs.Messages.size(), 1u);
            EXPECT_TRUE(Dialogs.Messages[0].contains(name)) << Dialogs.Messages[0].toStdString();
            EXPECT_EQ(Text().FileIsOpen, withFile);
            EXPECT_EQ(Find<QAction>(Form(), "N5")->isEnabled(), withFile);
            EXPECT_EQ(Form().windowTitle(), caption);
            EXPECT_EQ(Form().CurrentFileName(), book);
            EXPECT_EQ(Text().FilePozic, withFile ? 300 : 0);
            StopApp();
        }
    }
}

TEST_F(DesktopTest, DroppedFileOpensLikeTheOpenDialog) {
    const QString book = WriteFile("dropped.txt", Prose(200));
    StartApp();

    bool accepted = true;
    Drop({QUrl(QStringLiteral("https://example.org/a.txt"))}, &accepted);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(Text().FileIsOpen);

    Drop({QUrl(QStringLiteral("https://example.org/a.txt")), QUrl::fromLocalFile(book)}, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Form().CurrentFileName(), book);
    EXPECT_EQ(Form().windowTitle(), Caption(book));
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_TRUE(Find<QAction>(Form(), "N5")->isEnabled());

    // A dropped file that has gone is reported, not opened.
    Drop({QUrl::fromLocalFile(Path("gone.txt"))});
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("gone.txt")));
    EXPECT_EQ(Form().CurrentFileName(), book);
}

TEST_F(DesktopTest, MenuItemsShowTheirShortcuts) {
    StartApp();
    EXPECT_EQ(Find<QAction>(Form(), "N5")->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(Find<QAction>(Form(), "N2")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(Find<QAction>(Form(), "N4")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(Find<QAction>(Form(), "N2")
                    ->text()
                    .contains(QLatin1Char('&'))); // the mnemonics are untouched
}

TEST_F(DesktopTest, SpaceStartsAndStopsEvenWithAButtonFocused) {
    const QString book = WriteFile("book.txt", Prose(500));
    StartApp();
    Activate();
    Press(Qt::Key_Space); // no file yet: the start command is not available
    EXPECT_FALSE(Beats().Running);

    ASSERT_TRUE(Form().OpenFileFromOutside(book));
    Find<ui::SpeedButton>(Form(), "SpeedButton1_Open")
        ->setFocus(); // Space must not press the open button
    Press(Qt::Key_Space);
    EXPECT_TRUE(Beats().Running);
    EXPECT_TRUE(Dialogs.FileFilters.empty());
    Press(Qt::Key_Space);
    EXPECT_FALSE(Beats().Running);
}

TEST_F(DesktopTest, CtrlOOpensAndCtrlQExits) {
    const QString book = WriteFile("book.txt", Prose(100));
    StartApp();
    Activate();
    Dialogs.FileAnswers.push_back(book);
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Dialogs.FileFilters.size(), 1u);
    EXPECT_EQ(Form().CurrentFileName(), book);
    EXPECT_TRUE(Text().FileIsOpen);

    int exits = 0;
    QObject::connect(Find<QAction>(Form(), "N4"), &QAction::triggered, [&exits] { ++exits; });
    Press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(exits, 1);
}

TEST_F(DesktopTest, RateKeysStepOneBeatWithinTheRange) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int interval;
        int expected;
    };
    const Case cases[] = {
        {Qt::Key_Plus, Qt::NoModifier, 500, 495}, // 120 -> 121 beats per minute
        {Qt::Key_Up, Qt::NoModifier, 500, 495},
        {Qt::Key_Plus, Qt::KeypadModifier, 500, 495}, // the keypad's plus
        {Qt::Key_Minus, Qt::NoModifier, 500, 504},    // 120 -> 119
        {Qt::Key_Down, Qt::NoModifier, 500, 504},
        {Qt::Key_Minus, Qt::KeypadModifier, 500, 504},
        {Qt::Key_Plus, Qt::NoModifier, 120, 120},      // 500 is the top
        {Qt::Key_Minus, Qt::NoModifier, 60000, 60000}, // 1 is the bottom
        {Qt::Key_Plus, Qt::NoModifier, 70000, 60000},  // below 1 comes up to 1
        // 499 beats would be 120 ms like 500; slower goes on to 495, the next rate there is.
        {Qt::Key_Minus, Qt::NoModifier, 120, 121},
        {Qt::Key_Plus, Qt::NoModifier, 121, 120},
    };
    StartApp();
    Activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.interval);
        Session().SetInterval(c.interval);
        Dial().Timer5_Corect_Ris_Metranom.SetEnabled(false);
        Press(c.key, c.mods);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), c.expected);
        // The dial's redraw is armed exactly when the rate changed.
        EXPECT_EQ(Dial().Timer5_Corect_Ris_Metranom.Enabled(), c.expected != c.interval);
    }
}

TEST_F(DesktopTest, PageKeysStepOneScreen) {
    const QByteArray text = Prose(3000);
    const QString book = WriteFile("book.txt", text);
    StartApp();
    Activate();
    ASSERT_TRUE(Form().OpenFileFromOutside(book));

    Press(Qt::Key_PageUp); // at the beginning there is nothing to go back to
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_FALSE(Beats().Running);

    Press(Qt::Key_PageDown);
    // The new place is the first word the first screen did not show.
    const int64_t forward = Text().FilePozic;
    EXPECT_GT(forward, 0);
    EXPECT_TRUE(text.at(qsizetype(forward - 1)) == ' ' || text.at(qsizetype(forward - 1)) == '\n');
    EXPECT_EQ(Book().Pozic, forward);
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled()); // the screen is shown, the beat is not on
    const QImage forwardScreen = Find<ui::ImageControl>(Form(), "Image3_Pole")->Picture();

    Press(Qt::Key_PageDown);
    const int64_t further = Text().FilePozic;
    EXPECT_GT(further, forward);
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Text().FilePozic, forward);
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "Image3_Pole")->Picture(), forwardScreen);

    // While reading, a page key restarts the display at the new place.
    Press(Qt::Key_Space);
    ASSERT_TRUE(Beats().Running);
    const int64_t shownEnd = Text().ComposePozic;
    Press(Qt::Key_PageDown);
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, shownEnd);
}

TEST_F(DesktopTest, F11TogglesFullScreen) {
    StartApp();
    Activate();
    Press(Qt::Key_F11);
    EXPECT_TRUE(Form().windowState() & Qt::WindowFullScreen);
    Press(Qt::Key_F11);
    EXPECT_FALSE(Form().windowState() & Qt::WindowFullScreen);
}

// The window system shows the icon on the title bar and in the task list (_NET_WM_ICON).
TEST_F(DesktopTest, WindowsCarryTheProgramIcon) {
    StartApp();
    Activate();
    // Drawn once the window is shown.
    for (int i = 0; i < 1000 && Form().windowIcon().isNull(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const QIcon icon = Form().windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 32, 48, 128})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    // Drawn, not blank.
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(opaque, 32 * 32 / 4);
    // The other windows and the message boxes share it.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

namespace {

// A wheel turn as the desktop delivers it: to the widget under the pointer, passed up to its
// parents while none takes it.
void Wheel(QWidget* window, const QPoint& at, int angle) {
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    const QPointF local = target->mapFrom(window, at);
    QWheelEvent e(local, window->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST_F(DesktopTest, WheelOverTheDialChangesTheRateABeatANotch) {
    StartApp();
    Form().show();
    QWidget* dial = Find<ui::ImageControl>(Form(), "Image2_Metranom");
    const QPoint over = dial->mapTo(&Form(), dial->rect().center());
    struct Case {
        int interval;
        std::vector<int> angles; // one event each
        int expected;
    } cases[] = {
        {500, {120}, 495},         // 120 -> 121 beats per minute, as +
        {500, {-120}, 504},        // 120 -> 119, as -
        {500, {360}, 60000 / 123}, // three notches in one turn
        {500, {60, 60}, 495},      // a fine wheel adds up to one notch
        {500, {60}, 500},          // half a notch does nothing yet
        {120, {120}, 120},         // 500 is the top
        {120, {-120}, 121},        // 500 -> 495, as - steps there
        {122, {120}, 121},         // 491 -> 495
        {122, {240}, 120},         // 491 -> 495 -> 500
        {60000, {-240}, 60000},    // 1 is the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " " << c.angles.size());
        Session().SetInterval(c.interval);
        for (int a : c.angles)
            Wheel(&Form(), over, a);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), c.expected);
        // Whatever half notch a case left over is spent the other way.
        if (c.angles.size() == 1 && c.angles[0] == 60) Wheel(&Form(), over, -60);
    }
}

// The keys step one beat a minute as long as a whole-millisecond period can hold every rate;
// above that the help and the dial's hint say how they step.
TEST_F(DesktopTest, KeysStepABeatAMinuteUpToWhereTheHelpSaysTheStepGrows) {
    StartApp();
    QAction* faster = Find<QAction>(Form(), "KeyFaster");
    QAction* slower = Find<QAction>(Form(), "KeySlower");
    const auto rate = [&] { return pace::BeatsPerMinute(Beats().Timer1_metranom.Interval()); };
    Session().SetInterval(2000);
    for (int r = 30; r < 245; ++r) {
        ASSERT_EQ(rate(), r);
        faster->trigger();
    }
    EXPECT_EQ(rate(), 245);
    for (int r = 245; r > 30; --r) {
        ASSERT_EQ(rate(), r);
        slower->trigger();
    }
    // At the top one press is five beats: 120 ms, then 121 ms.
    Session().SetInterval(120);
    slower->trigger();
    EXPECT_EQ(rate(), 495);

    Find<QAction>(Form(), "HelpKeys")->trigger();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("выше 245")))
        << Dialogs.Messages[0].toStdString();
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("так же, как клавиши + и -")))
        << "the wheel";
}

TEST_F(DesktopTest, WheelOverTheFieldStepsAScreenAsThePageKeys) {
    const QByteArray text = Prose(3000);
    StartApp();
    Form().show();
    ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", text)));
    const QPoint field = Find<QWidget>(Form(), "Client")->mapTo(&Form(), QPoint(100, 100));
    ASSERT_EQ(Form().childAt(field) == nullptr ||
                  Form().childAt(field) == Find<QWidget>(Form(), "Client"),
              true);

    // The screens Page Down shows, one after another; Page Up comes back over them.
    Session().StepScreen(+1);
    const int64_t first = Text().FilePozic;
    Session().StepScreen(+1);
    const int64_t second = Text().FilePozic;
    ASSERT_GT(second, first);
    Session().StepScreen(-1);
    Session().StepScreen(-1);
    ASSERT_EQ(Text().FilePozic, 0);

    Wheel(&Form(), field, -120); // towards the user: forward, as Page Down
    EXPECT_EQ(Text().FilePozic, first);
    Wheel(&Form(), field, -120);
    EXPECT_EQ(Text().FilePozic, second);
    Wheel(&Form(), field, 120); // away: back, as Page Up
    EXPECT_EQ(Text().FilePozic, first);

    // Over the button panel the wheel does nothing.
    const int64_t before = Text().FilePozic;
    const QPoint panel = Find<ui::Panel>(Form(), "Panel1_Button")->mapTo(&Form(), QPoint(150, 100));
    Wheel(&Form(), panel, -120);
    EXPECT_EQ(Text().FilePozic, before);
}

TEST_F(DesktopTest, EveryKeyIsFoundInTheKeysItemAndTheStartButtonNamesSpace) {
    StartApp();
    EXPECT_TRUE(Find<ui::SpeedButton>(Form(), "SpeedButton2_Start")
                    ->toolTip()
                    .contains(QStringLiteral("Пробел")));
    EXPECT_TRUE(Find<ui::SpeedButton>(Form(), "SpeedButton1_Open")
                    ->toolTip()
                    .contains(QStringLiteral("Ctrl+O")));
    ASSERT_TRUE(Find<QMenu>(Form(), "N8")->actions().contains(Find<QAction>(Form(), "HelpKeys")));
    EXPECT_EQ(Find<QAction>(Form(), "HelpKeys")->text(), QStringLiteral("Клавиши"));
    Find<QAction>(Form(), "HelpKeys")->trigger();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    const QString list = Dialogs.Messages[0];
    // Names in the list for the keys whose own names are not what the user reads.
    const std::map<int, QString> named = {
        {Qt::Key_Space, QStringLiteral("Пробел")},
        {Qt::Key_Up, QStringLiteral("↑")},
        {Qt::Key_Down, QStringLiteral("↓")},
        {Qt::Key_PageUp, QStringLiteral("Page Up")},
        {Qt::Key_PageDown, QStringLiteral("Page Down")},
        {Qt::Key_Minus, QStringLiteral("-")},
    };
    int keys = 0;
    for (QAction* a : Form().findChildren<QAction*>()) {
        for (const QKeySequence& k : a->shortcuts()) {
            SCOPED_TRACE(a->objectName().toStdString() + " " + k.toString().toStdString());
            const int key = k[0].key();
            const auto it = named.find(key);
            const QString name = it != named.end() ? it->second : k.toString();
            EXPECT_TRUE(list.contains(name)) << list.toStdString();
            ++keys;
        }
    }
    EXPECT_GE(keys, 9);
    EXPECT_TRUE(list.contains(QStringLiteral("Колесо")));
}

TEST_F(DesktopTest, FeedbackSaysWhereToWriteWhenNothingOpensTheLetter) {
    StartApp();
    std::vector<QUrl> opened;
    bool mailProgram = false;
    Form().SetOpenUrl([&](const QUrl& url) {
        opened.push_back(url);
        return mailProgram;
    });
    // The build's placeholder and other unusable addresses are never offered as working.
    for (const char* address : {"", "ritmolek-feedback@example.org", "someone@mail.example.com",
                                "a@b.invalid", "nobody", "@example.ru"}) {
        SCOPED_TRACE(address);
        Dialogs.Messages.clear();
        Form().SendFeedback(QString::fromUtf8(address));
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("не указан адрес")));
    }
    // A real address with no mail program: the message names it.
    Dialogs.Messages.clear();
    Form().SendFeedback(QStringLiteral("author@ritmolek.ru"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:author@ritmolek.ru")));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("author@ritmolek.ru")));
    // With one, the letter opens and nothing is said.
    mailProgram = true;
    Dialogs.Messages.clear();
    Form().SendFeedback(QStringLiteral("author@ritmolek.ru"));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(Dialogs.Messages.empty());
    // The menu item goes the same way with the build's address (here the placeholder).
    Find<QAction>(Form(), "N9")->trigger();
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(Dialogs.Messages.size(), 1u);
}
