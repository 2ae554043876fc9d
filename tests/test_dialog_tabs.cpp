// SPDX-License-Identifier: GPL-3.0-or-later
// The text amount, output field, target and saving tabs of the settings dialog.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>

#include "dialog_test_env.h"
#include "pace/pictures.h"
#include "picture_fixtures.h"
#include "platform/color.h"
#include "platform/ui_text.h"
#include "settings/settings.h"
#include "text/geometry.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

namespace {

class DialogTabsTest : public DialogTest {
  protected:
    // Shows the dialog on one tab, runs the script and closes with OK.
    void OnTab(int tab, const std::function<void(TForm2_Nastroy&)>& script) {
        Show([&](TForm2_Nastroy& d) {
            Select(d, tab);
            script(d);
            Find<QPushButton>(d, "BitBtn1")->click();
        });
    }
    // The geometry leaves its mark in LineWordLimit; a sentinel there shows whether it ran.
    void MarkGeometry() { Geometry().LineWordLimit = -12345; }
    bool GeometryRan() { return Geometry().LineWordLimit != -12345; }
    void UseField(int width, int height) {
        Geometry().PoleWidth = width;
        Geometry().PoleHeight = height;
        ComputeGeometry();
    }
};

// ---- Text amount ----

TEST_F(DialogTabsTest, LinesBoxShowsTheLimitOrThePhraseWhenMoreThanFit) {
    StartApp();
    struct Case {
        int limit;
        QString shown;
    } cases[] = {{5, "5"},
                 {12, "12"},
                 {20, Session().Texts().AmountAsFits},
                 {1000, Session().Texts().AmountAsFits}};
    for (const Case& c : cases) {
        Cfg().LinesT = c.limit;
        Geometry().LinesFit = 12;
        OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_Lines")->currentText(), c.shown) << c.limit;
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_Lines")->count(), 13);
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_Lines")->itemText(0),
                      Session().Texts().AmountAsFits);
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_Lines")->itemText(12), "12");
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_word")->itemText(1), "2");
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_simvol")->itemText(1), "11");
            EXPECT_EQ(Find<QComboBox>(d, "ComboBox_simvol")->count(), 991);
        });
        EXPECT_EQ(Cfg().LinesT, c.limit); // showing does not touch the limit
    }
}

TEST_F(DialogTabsTest, LeavingABoxTakesANumberOrItsOwnPhraseAndRefusesTheRest) {
    StartApp();
    struct Case {
        const char* box; // l, w or s
        QString typed;
        int limitAfter; // the limit starts at 9 in every box
        QString textAfter;
        bool recomputed;
    } cases[] = {
        {"w", "abc", 9, "9", false},
        {"w", "7", 7, "7", true},
        {"w", "1", 2, "2", true}, // a line shows one word fewer: 2 at least, as loading has it
        {"s", "1", 1, "1", true},
        {"s", "1000", 1000, "1000", true},
        {"s", Session().Texts().AmountMaximum, 1000, Session().Texts().AmountMaximum, true},
        {"l", Session().Texts().AmountMaximum, 9, "9", false}, // another box's phrase
        {"l", Session().Texts().AmountAsFits, 1000, Session().Texts().AmountAsFits, true},
        {"l", "3", 3, "3", true},
        {"l", "0", 9, "9", false}, // below one line per screen is refused
        {"l", "-4", 9, "9", false},
        {"w", "0", 9, "9", false},
        {"s", "", 9, "9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        Cfg().LinesT = Cfg().WordsT = Cfg().SimvolT = 9;
        OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
            QComboBox* box = *c.box == 'l'   ? Find<QComboBox>(d, "ComboBox_Lines")
                             : *c.box == 'w' ? Find<QComboBox>(d, "ComboBox_word")
                                             : Find<QComboBox>(d, "ComboBox_simvol");
            int& limit = *c.box == 'l'   ? Cfg().LinesT
                         : *c.box == 'w' ? Cfg().WordsT
                                         : Cfg().SimvolT;
            MarkGeometry();
            TypeAndLeave(box, c.typed);
            EXPECT_EQ(limit, c.limitAfter);
            EXPECT_EQ(box->currentText(), c.textAfter);
            EXPECT_EQ(GeometryRan(), c.recomputed);
        });
    }
}

// A limit of one word would show none on a line: the box takes two, says why, and the limit
// it took is the one the next start reads.
TEST_F(DialogTabsTest, WordsBoxTakesTwoAtLeastAndTheLimitSurvivesARestart) {
    StartApp();
    OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
        QComboBox* box = Find<QComboBox>(d, "ComboBox_word");
        EXPECT_TRUE(box->toolTip().startsWith("Не меньше 2")) << box->toolTip().toStdString();
        TypeAndLeave(box, "1");
        EXPECT_EQ(box->currentText(), "2");
    });
    EXPECT_EQ(Cfg().WordsT, 2);
    StopApp();
    EXPECT_TRUE(ReadSettings().contains("\nWordsT=2\n")) << ReadSettings().toStdString();
    StartApp();
    EXPECT_EQ(Cfg().WordsT, 2);
    OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_word")->currentText(), "2");
    });
}

TEST_F(DialogTabsTest, MovingTheFocusOnTakesTheTypedLimit) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        d.show();
        d.activateWindow();
        Select(d, TForm2_Nastroy::TextAmountTab);
        Find<QComboBox>(d, "ComboBox_word")->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(Find<QComboBox>(d, "ComboBox_word")->hasFocus());
        Find<QComboBox>(d, "ComboBox_word")->setEditText("8");
        EXPECT_EQ(Cfg().WordsT, 1000);
        Find<QComboBox>(d, "ComboBox_simvol")->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(Cfg().WordsT, 8);
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    // Escape while a box holds typed text: Cancel wins, closing takes nothing afterwards.
    Show([&](TForm2_Nastroy& d) {
        d.show();
        d.activateWindow();
        Select(d, TForm2_Nastroy::TextAmountTab);
        Find<QComboBox>(d, "ComboBox_word")->setFocus();
        QCoreApplication::processEvents();
        Find<QComboBox>(d, "ComboBox_word")->setEditText("9");
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &esc);
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(Cfg().WordsT, 8);
    // Enter in the box presses OK, which keeps the typed limit.
    Show([&](TForm2_Nastroy& d) {
        d.show();
        d.activateWindow();
        Select(d, TForm2_Nastroy::TextAmountTab);
        Find<QComboBox>(d, "ComboBox_simvol")->setFocus();
        QCoreApplication::processEvents();
        Find<QComboBox>(d, "ComboBox_simvol")->setEditText("40");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &enter);
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(Cfg().SimvolT, 40);
}

TEST_F(DialogTabsTest, ThousandShowsAsThePhraseAtTheNextFillAndFullLoadSetsAllThree) {
    StartApp();
    Cfg().LinesT = 4;
    Cfg().WordsT = 5;
    Cfg().SimvolT = 1000;
    OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_simvol")->currentText(),
                  Session().Texts().AmountMaximum);
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_word")->currentText(), "5");
        MarkGeometry();
        Find<QPushButton>(d, "Button_MaxText")->click();
        EXPECT_TRUE(GeometryRan());
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_Lines")->currentText(),
                  Session().Texts().AmountAsFits);
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_word")->currentText(),
                  Session().Texts().AmountAsComes);
        EXPECT_EQ(Find<QComboBox>(d, "ComboBox_simvol")->currentText(),
                  Session().Texts().AmountMaximum);
    });
    EXPECT_EQ(Cfg().LinesT, 1000);
    EXPECT_EQ(Cfg().WordsT, 1000);
    EXPECT_EQ(Cfg().SimvolT, 1000);
}

// The paragraph box shows the setting, sets it, and Cancel puts it back.
TEST_F(DialogTabsTest, ParagraphBoxSetsTheOptionAndCancelPutsItBack) {
    StartApp();
    ASSERT_FALSE(Cfg().NewLineParagraph) << "off by default";
    OnTab(TForm2_Nastroy::TextAmountTab, [&](TForm2_Nastroy& d) {
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBox_Paragraph")->isChecked());
        MarkGeometry();
        Find<QCheckBox>(d, "CheckBox_Paragraph")->setChecked(true);
        EXPECT_TRUE(GeometryRan());
    });
    EXPECT_TRUE(Cfg().NewLineParagraph);
    Show([&](TForm2_Nastroy& d) {
        Select(d, TForm2_Nastroy::TextAmountTab);
        EXPECT_TRUE(Find<QCheckBox>(d, "CheckBox_Paragraph")->isChecked());
        Find<QCheckBox>(d, "CheckBox_Paragraph")->setChecked(false);
        Find<QPushButton>(d, "BitBtn2")->click(); // Cancel
    });
    EXPECT_TRUE(Cfg().NewLineParagraph);
}

// ---- Output field ----

TEST_F(DialogTabsTest, PreviewFrameArithmetic) {
    struct Case {
        int w, h;
        TPole pole;
        PreviewFrame frame;
    } cases[] = {
        {480, 304, TPole{14, 14, 14, 14, 0}, {122, 50, 93, 53}},
        {480, 304, TPole{0, 0, 0, 0, 0}, {120, 48, 97, 57}},
        {480, 304, TPole{40, 0, 100, 50, 0}, {140, 55, 67, 50}},
    };
    for (const Case& c : cases) {
        const PreviewFrame f = PlacePreviewFrame(c.w, c.h, c.pole);
        EXPECT_EQ(f.Left, c.frame.Left) << c.w;
        EXPECT_EQ(f.Top, c.frame.Top) << c.w;
        EXPECT_EQ(f.Width, c.frame.Width) << c.w;
        EXPECT_EQ(f.Height, c.frame.Height) << c.w;
    }
    // A field not laid out yet must not divide by zero.
    EXPECT_LT(PlacePreviewFrame(0, 0, settings::Defaults().Pole).Width, 97);
}

TEST_F(DialogTabsTest, MarginArrowsSetTheMarginMoveThePreviewAndRecompute) {
    StartApp();
    UseField(480, 304);
    OnTab(TForm2_Nastroy::FieldTab, [&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<UpDownBox>(d, "UpDownTopPole")->maximum(), 156);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDownButtonPole")->maximum(), 156);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDownLeftPole")->maximum(), 248);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDownReitPole")->maximum(), 248);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDown_Interval")->maximum(), 104);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDownLeftPole")->value(), 14);
        EXPECT_EQ(Find<QFrame>(d, "Bevel_pole")->geometry(), QRect(122, 50, 93, 53));

        // Typed text is taken only at the next arrow click.
        Find<UpDownBox>(d, "UpDownLeftPole")->findChild<QLineEdit*>()->setText("40");
        EXPECT_EQ(Cfg().Pole.PoleLeft, 14);
        MarkGeometry();
        Find<UpDownBox>(d, "UpDownLeftPole")->stepBy(1);
        EXPECT_EQ(Cfg().Pole.PoleLeft, 41);
        EXPECT_TRUE(GeometryRan());
        EXPECT_EQ(Geometry().UsableWidth, 480 - 41 - 14);
        EXPECT_EQ(Find<QFrame>(d, "Bevel_pole")->geometry(), QRect(128, 50, 87, 53));

        Find<UpDownBox>(d, "UpDownButtonPole")->stepBy(-14);
        EXPECT_EQ(Cfg().Pole.PoleBottom, 0);
        EXPECT_EQ(Find<QFrame>(d, "Bevel_pole")->geometry().height(), 55);

        const QRect before = Find<QFrame>(d, "Bevel_pole")->geometry();
        Find<UpDownBox>(d, "UpDown_Interval")->stepBy(2);
        EXPECT_EQ(Cfg().Pole.interval, 2);
        EXPECT_EQ(Find<QFrame>(d, "Bevel_pole")->geometry(), before);
    });
}

// ---- Number boxes ----

// Types into a number box key by key, as a user does, over whatever it showed.
void TypeKeys(QSpinBox* box, const QString& text) {
    box->selectAll();
    for (const QChar ch : text) {
        const int key = ch == '-' ? Qt::Key_Minus : Qt::Key_0 + ch.digitValue();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(box, &press);
        QCoreApplication::sendEvent(box, &release);
    }
}

// A number typed into any box with arrows is taken when the focus leaves the box or at Enter;
// one past the range is brought to its end and shown so. Escape takes nothing typed before it.
TEST_F(DialogTabsTest, TypedNumbersAreTakenAtEnterOrWhenTheFocusLeaves) {
    StartApp();
    UseField(480, 304);
    // Past its box's top a margin is more than half the field, which the field takes as a
    // quarter of it; the interval likewise gives way to the lines.
    auto quarterHigh = [&] { return Geometry().PoleHeight / 4; };
    auto quarterWide = [&] { return Geometry().PoleWidth / 4; };
    struct Case {
        int tab;
        const char* box;
        std::function<int()> setting;
        const char* typed;        // within the range, left with Tab
        const char* beyond;       // past the range, taken with Enter
        std::function<int()> end; // what that is brought to
    } cases[] = {
        {TForm2_Nastroy::FieldTab, "UpDownTopPole", [&] { return Cfg().Pole.PoleTop; }, "30",
         "9999", quarterHigh},
        {TForm2_Nastroy::FieldTab, "UpDownButtonPole", [&] { return Cfg().Pole.PoleBottom; }, "40",
         "9999", quarterHigh},
        {TForm2_Nastroy::FieldTab, "UpDownLeftPole", [&] { return Cfg().Pole.PoleLeft; }, "40",
         "9999", quarterWide},
        {TForm2_Nastroy::FieldTab, "UpDownReitPole", [&] { return Cfg().Pole.PoleRait; }, "50",
         "9999", quarterWide},
        {TForm2_Nastroy::FieldTab, "UpDown_Interval", [&] { return Cfg().Pole.interval; }, "6",
         "9999", [&] { return Geometry().PoleHeight / EffectiveLinesLimit(Cfg().LinesT); }},
        {TForm2_Nastroy::SpeedTab, "UpDown_uscoren", [&] { return Cfg().accelerationInterval; },
         "7", "99999", [] { return 32000; }},
        {TForm2_Nastroy::SpeedTab, "SpinEdit_zvuk_sdvig", [&] { return Cfg().SoundOffsetMs; },
         "-45", "-999", [] { return -300; }},
        {TForm2_Nastroy::SavingTab, "UpDown_FileMenu", [&] { return Cfg().FileString; }, "7", "12",
         [] { return 9; }},
    };
    Cfg().acceleration = true; // the minutes box takes the focus only then
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto open = [&](const std::function<void(TForm2_Nastroy&, UpDownBox*)>& script) {
            Show([&](TForm2_Nastroy& d) {
                d.show();
                d.activateWindow();
                Select(d, c.tab);
                auto* box = Find<UpDownBox>(d, c.box);
                box->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                ASSERT_TRUE(box->hasFocus());
                script(d, box);
                if (d.isVisible()) Find<QPushButton>(d, "BitBtn1")->click();
            });
        };
        const int before = c.setting();
        open([&](TForm2_Nastroy&, UpDownBox* box) {
            TypeKeys(box, c.typed);
            EXPECT_EQ(c.setting(), before) << "not taken while typing";
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
            QCoreApplication::processEvents();
            EXPECT_FALSE(box->hasFocus()) << "Tab leaves the box, the last of its page too";
            EXPECT_EQ(c.setting(), QString(c.typed).toInt());
            if (c.tab == TForm2_Nastroy::FieldTab) {
                EXPECT_EQ(Geometry().UsableWidth, 480 - Cfg().Pole.PoleLeft - Cfg().Pole.PoleRait);
            }
        });
        EXPECT_EQ(c.setting(), QString(c.typed).toInt()) << "kept at OK";
        open([&](TForm2_Nastroy& d, UpDownBox* box) {
            EXPECT_EQ(box->text(), c.typed) << "shown again";
            TypeKeys(box, c.beyond);
            EXPECT_EQ(box->text(), c.beyond) << "shown as typed until taken";
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &enter);
            EXPECT_EQ(c.setting(), c.end());
            EXPECT_EQ(box->text(), QString::number(c.end()));
            EXPECT_FALSE(d.isVisible()) << "Enter also presses OK";
        });
        const int end = c.setting();
        open([&](TForm2_Nastroy& d, UpDownBox* box) {
            EXPECT_EQ(box->value(), end);
            TypeKeys(box, c.typed);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &esc);
            QCoreApplication::processEvents();
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(c.setting(), end) << "Escape takes nothing";
    }
    EXPECT_EQ(Click->OffsetMs, -300) << "the player follows the typed offset";
}

TEST_F(DialogTabsTest, ColourAndFontChoicesWarnWhenTextAndBackgroundMatch) {
    StartApp();
    const QString bgWarning = QStringLiteral(
        "Выбранный цвет фона совпадает с цветом текста. Для нормальной работы вам необходимо "
        "изменить либо цвет текста (кнопка «Цвет текста»), либо вновь цвет фона");
    const QString fontWarning = QStringLiteral(
        "Выбранный цвет текста совпадает с цветом фона. Для нормальной работы вам необходимо "
        "изменить либо цвет фона, либо вновь цвет текста (кнопка «Цвет текста»)");
    OnTab(TForm2_Nastroy::FieldTab, [&](TForm2_Nastroy& d) {
        Dialogs.ColorAnswers = {platform::clNavy, platform::clLime, std::nullopt};
        Find<QPushButton>(d, "BitBtn_Fon")->click();
        EXPECT_EQ(Cfg().FonColor, platform::clNavy);
        EXPECT_EQ(Find<ShapeBox>(d, "Shape1")->Color(), platform::clNavy);
        EXPECT_TRUE(Dialogs.Messages.empty());
        Find<QPushButton>(d, "BitBtn_Fon")->click(); // lime on lime text
        EXPECT_EQ(Cfg().FonColor, platform::clLime);
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Messages[0], bgWarning);
        Find<QPushButton>(d, "BitBtn_Fon")->click(); // cancelled
        EXPECT_EQ(Cfg().FonColor, platform::clLime);

        platform::Font black = Cfg().Font;
        black.Color = platform::clBlack;
        platform::Font lime = black;
        lime.Color = platform::clLime;
        Dialogs.FontAnswers = {black, lime};
        Find<QPushButton>(d, "BitBtn_Font")->click();
        EXPECT_EQ(Cfg().Font.Color, platform::clBlack);
        EXPECT_EQ(Dialogs.Messages.size(), 1u);
        Find<QPushButton>(d, "BitBtn_Font")->click();
        EXPECT_EQ(Cfg().Font.Color, platform::clLime); // kept as chosen
        ASSERT_EQ(Dialogs.Messages.size(), 2u);
        EXPECT_EQ(Dialogs.Messages[1], fontWarning);

        Find<QPushButton>(d, "BitBtn_Miisen")->click();
        EXPECT_EQ(d.CurrentTab(), TForm2_Nastroy::TargetTab);
    });
}

// Qt's font chooser, handed a font as the settings hold it, opens on the family's own style with
// its weight and slant and gives it back as chosen, and the font drawn from it has those too; a
// family picked in it keeps them. In English and with the Russian names Qt gives made-up styles.
TEST(FontChooser, AChosenStyleComesBackAsChosen) {
    const QStringList families = {"DejaVu Serif", "DejaVu Sans", "DejaVu Sans Mono", "Nimbus Roman",
                                  "Nimbus Sans"};
    for (const QString& family : families)
        ASSERT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString() << " not installed";
    struct Style {
        bool bold;
        bool italic;
    } const styles[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    auto pick = [](QFontDialog& d, const QString& family) {
        QListView* list = d.findChildren<QListView*>().value(0);
        ASSERT_NE(list, nullptr);
        const QModelIndexList found = list->model()->match(
            list->model()->index(0, 0), Qt::DisplayRole, family, 1, Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty()) << family.toStdString();
        list->setCurrentIndex(found.front());
    };
    // The chooser names a family with its foundry ("Nimbus Roman [urw]"); Qt reads it so too.
    auto familyOf = [](const QString& name) { return name.section(" [", 0, 0); };
    auto chosen = [](QFontDialog& d, const platform::Font& initial) {
        d.accept();
        platform::Font f = initial;
        f.AssignFrom(d.selectedFont());
        return f;
    };
    QTranslator russian;
    ASSERT_TRUE(russian.load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    for (const bool translated : {false, true}) {
        if (translated) QCoreApplication::installTranslator(&russian);
        for (const Style& st : styles) {
            platform::Font initial;
            initial.SetSize(22);
            initial.Bold = st.bold;
            initial.Italic = st.italic;
            for (const QString& family : families) {
                SCOPED_TRACE(family.toStdString() + (st.bold ? " bold" : "") +
                             (st.italic ? " italic" : "") + (translated ? " ru" : ""));
                initial.Name = family;
                QFontDialog opened;
                ui::PrepareFontDialog(opened, initial);
                const platform::Font back = chosen(opened, initial);
                EXPECT_EQ(familyOf(back.Name), family);
                EXPECT_EQ(back.Size(), 22);
                EXPECT_EQ(back.Bold, st.bold);
                EXPECT_EQ(back.Italic, st.italic);
                const QFontInfo drawn(back.ToQFont());
                EXPECT_EQ(familyOf(drawn.family()), family);
                EXPECT_EQ(drawn.bold(), st.bold);
                EXPECT_EQ(drawn.italic(), st.italic);

                // Another family picked in the chooser, from one of its own and from the default
                // face, which is not installed.
                for (const QString& from : {families[(families.indexOf(family) + 1) % 5],
                                            settings::Defaults().Font.Name}) {
                    platform::Font start = initial;
                    start.Name = from;
                    QFontDialog switched;
                    ui::PrepareFontDialog(switched, start);
                    pick(switched, family);
                    const platform::Font after = chosen(switched, start);
                    EXPECT_EQ(familyOf(after.Name), family) << "from " << from.toStdString();
                    EXPECT_EQ(after.Bold, st.bold) << "from " << from.toStdString();
                    EXPECT_EQ(after.Italic, st.italic) << "from " << from.toStdString();
                }
            }
        }
        if (translated) QCoreApplication::removeTranslator(&russian);
    }
}

// A style picked in the chooser is the one kept through the next family.
TEST(FontChooser, AStylePickedInTheChooserIsKeptWhenTheFamilyChanges) {
    platform::Font initial;
    initial.Name = "DejaVu Sans";
    QFontDialog d;
    ui::PrepareFontDialog(d, initial);
    const QList<QListView*> lists = d.findChildren<QListView*>();
    ASSERT_GE(lists.size(), 2);
    auto select = [](QListView* list, const QString& text) {
        const QModelIndexList found = list->model()->match(
            list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchStartsWith);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        list->setCurrentIndex(found.front());
    };
    select(lists[1], "Bold Oblique");
    select(lists[0], "Nimbus Roman");
    EXPECT_EQ(lists[1]->currentIndex().data().toString(), "Bold Italic");
    select(lists[0], "DejaVu Serif");
    EXPECT_EQ(lists[1]->currentIndex().data().toString(), "Bold Italic");
    d.accept();
    EXPECT_TRUE(d.selectedFont().bold());
    EXPECT_TRUE(d.selectedFont().italic());
}

// The text colour has its own chooser: the font keeps it, the page is drawn in it, and it is
// stored and read back as the font's colour.
TEST_F(DialogTabsTest, TextColourIsChosenDrawnStoredAndRestored) {
    QByteArray prose;
    for (int i = 0; i < 300; ++i)
        prose += (i % 10 == 9) ? "слово\r\n" : "слово ";
    const QString book = WriteFile("book.txt", prose);
    StartApp();
    ASSERT_TRUE(Form().OpenFileFromOutside(book));
    const platform::Font before = Cfg().Font;
    OnTab(TForm2_Nastroy::FieldTab, [&](TForm2_Nastroy& d) {
        EXPECT_TRUE(Find<QPushButton>(d, "BitBtn_FontColor")->isVisibleTo(&d));
        Dialogs.ColorAnswers = {platform::clNavy, platform::clWhite, std::nullopt};
        Find<QPushButton>(d, "BitBtn_Fon")->click();
        Find<QPushButton>(d, "BitBtn_FontColor")->click();
        EXPECT_EQ(Cfg().Font.Color, platform::clWhite);
        Find<QPushButton>(d, "BitBtn_FontColor")->click(); // cancelled: the colour stays
        EXPECT_EQ(Cfg().Font.Color, platform::clWhite);
        EXPECT_TRUE(Dialogs.Messages.empty());
    });
    // Only the colour changed.
    platform::Font expected = before;
    expected.Color = platform::clWhite;
    EXPECT_EQ(Cfg().Font, expected);

    auto countOnPage = [&](int bgr) {
        platform::Raster page;
        page.Assign(Find<ui::ImageControl>(Form(), "Image3_Pole")->Picture());
        int n = 0;
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x)
                n += page.Pixel(x, y) == bgr;
        return n;
    };
    Session().N5Click();
    EXPECT_GT(countOnPage(platform::clWhite), 200);
    EXPECT_EQ(countOnPage(platform::clLime), 0);
    Session().N5Click();

    StopApp();
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("Color=16777215")))
        << ReadSettings().toStdString();
    StartApp();
    EXPECT_EQ(Cfg().Font.Color, platform::clWhite);
    EXPECT_EQ(Cfg().FonColor, platform::clNavy);
}

TEST_F(DialogTabsTest, TextHardToSeeOnTheBackgroundIsReported) {
    StartApp();
    OnTab(TForm2_Nastroy::FieldTab, [&](TForm2_Nastroy& d) {
        struct Case {
            int background, text;
            bool warned;
        } cases[] = {
            {platform::clWhite, platform::clLime, true},   // 1.4 : 1
            {platform::clWhite, platform::clYellow, true}, // 1.1 : 1
            {platform::clWhite, platform::clBlack, false},
            {platform::clNavy, platform::clWhite, false},
            {platform::clBlack, platform::clLime, false},
            {platform::clBlack, platform::clNavy, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.background) + " " + std::to_string(c.text));
            Dialogs.ColorAnswers = {c.background, c.text};
            Find<QPushButton>(d, "BitBtn_Fon")->click();
            Dialogs.Messages.clear();
            Find<QPushButton>(d, "BitBtn_FontColor")->click();
            EXPECT_EQ(Cfg().Font.Color, c.text);
            ASSERT_EQ(Dialogs.Messages.size(), c.warned ? 1u : 0u);
            if (c.warned) {
                EXPECT_TRUE(Dialogs.Messages[0].contains(QStringLiteral("Цвет текста")));
            }
        }
    });
}

// ---- Target ----

TEST_F(DialogTabsTest, RimColourRecoloursOnlyTheRingAndDefaultsButtonFollows) {
    StartApp();
    const platform::Raster builtIn = MakeBuiltInTarget();
    OnTab(TForm2_Nastroy::TargetTab, [&](TForm2_Nastroy& d) {
        EXPECT_FALSE(Find<QPushButton>(d, "Button_MishenDefalt")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(d, "Button_ColorCant")->isVisibleTo(&d));
        Dialogs.ColorAnswers = {platform::clLime};
        Find<QPushButton>(d, "Button_ColorCant")->click();
        EXPECT_EQ(Cfg().MishenObod, platform::clLime);
        EXPECT_TRUE(Find<QPushButton>(d, "Button_MishenDefalt")->isEnabled());
        platform::Raster target;
        target.Assign(Find<ui::ImageControl>(Form(), "Image1")->Picture());
        int rim = 0;
        for (int x = 0; x < 65; ++x) {
            for (int y = 0; y < 65; ++y) {
                const int was = builtIn.Pixel(x, y);
                const int now = target.Pixel(x, y);
                if (was == platform::clMaroon) {
                    ++rim;
                    EXPECT_EQ(now, platform::clLime) << x << "," << y;
                } else {
                    EXPECT_EQ(now, was) << x << "," << y;
                }
            }
        }
        EXPECT_GT(rim, 300);
        EXPECT_EQ(Find<ui::ImageControl>(d, "Image1")->Picture(),
                  Find<ui::ImageControl>(Form(), "Image1")->Picture()); // the preview follows

        Find<QPushButton>(d, "Button_MishenDefalt")->click();
        EXPECT_EQ(Cfg().MishenObod, 128);
        EXPECT_EQ(Find<ui::ImageControl>(Form(), "Image1")->Picture(), builtIn.Image());
        EXPECT_FALSE(Find<QPushButton>(d, "Button_MishenDefalt")->isEnabled());

        // A rim colour equal to the centre's is not recoloured again as centre.
        Dialogs.ColorAnswers = {platform::clNavy, platform::clYellow};
        Find<QPushButton>(d, "Button_ColorCant")->click();
        Find<QPushButton>(d, "Button_ColorMishen")->click();
        target.Assign(Find<ui::ImageControl>(Form(), "Image1")->Picture());
        EXPECT_EQ(target.Pixel(32, 32), platform::clYellow);
        EXPECT_EQ(target.Pixel(32, 32 - 27), platform::clNavy);
    });
}

TEST_F(DialogTabsTest, PictureFilesLoadAndHideTheColourButtons) {
    StartApp();
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Path("t.bmp"), "BMP"));
    ASSERT_TRUE(red.save(Path("t.ico"), "ICO"));
    WriteFile("t.emf", picture_fixtures::MakeEmf(0x0000FF));
    WriteFile("t.wmf", picture_fixtures::MakeWmf(0x0000FF));
    for (const char* name : {"t.bmp", "t.ico", "t.emf", "t.wmf"}) {
        SCOPED_TRACE(name);
        Dialogs.FileAnswers = {Path(name)};
        OnTab(TForm2_Nastroy::TargetTab, [&](TForm2_Nastroy& d) {
            Find<QPushButton>(d, "Button_FileOfMisen")->click();
            EXPECT_EQ(Cfg().FileMishen, Path(name));
            EXPECT_FALSE(Find<QPushButton>(d, "Button_ColorCant")->isVisibleTo(&d));
            EXPECT_FALSE(Find<QPushButton>(d, "Button_ColorMishen")->isVisibleTo(&d));
            EXPECT_TRUE(Find<QPushButton>(d, "Button_MishenDefalt")->isEnabled());
            const QImage p = Find<ui::ImageControl>(Form(), "Image1")->Picture();
            EXPECT_EQ(p.size(), QSize(65, 65));
            EXPECT_EQ(QColor(p.pixel(32, 32)), QColor(Qt::red));
        });
        EXPECT_TRUE(Dialogs.Messages.empty());
    }
    EXPECT_EQ(Dialogs.FileFilters.back(), TForm2_Nastroy::PictureFilter());
    EXPECT_EQ(TForm2_Nastroy::PictureFilter(),
              "All (*.bmp *.ico *.emf *.wmf *.png *.svg);;Bitmaps (*.bmp);;Icons (*.ico);;"
              "Enhanced Metafiles (*.emf);;Metafiles (*.wmf);;PNG (*.png);;SVG (*.svg)");
}

TEST_F(DialogTabsTest, UnloadablePictureShowsItsPathAndKeepsTheOldPicture) {
    StartApp();
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Path("good.bmp"), "BMP"));
    const QString bad = WriteFile("notes.bmp", "Just some words, not a bitmap.\n");
    Dialogs.FileAnswers = {Path("good.bmp"), bad};
    OnTab(TForm2_Nastroy::TargetTab, [&](TForm2_Nastroy& d) {
        Find<QPushButton>(d, "Button_FileOfMisen")->click();
        const QImage before = Find<ui::ImageControl>(Form(), "Image1")->Picture();
        Find<QPushButton>(d, "Button_FileOfMisen")->click();
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Messages[0],
                  QStringLiteral("Указанный путь: /") + bad +
                      QStringLiteral(" не является путем к рисунку в поддерживаемом формате"));
        EXPECT_TRUE(Cfg().FileMishen.isEmpty());
        EXPECT_EQ(Find<ui::ImageControl>(Form(), "Image1")->Picture(), before);
        EXPECT_TRUE(Find<QPushButton>(d, "Button_ColorCant")->isVisibleTo(&d));
        EXPECT_TRUE(Find<QPushButton>(d, "Button_ColorMishen")->isVisibleTo(&d));
    });
}

TEST_F(DialogTabsTest, StoredPictureThatNoLongerLoadsIsReportedAtStartUp) {
    const QString bad = WriteFile("gone.wmf", "not a metafile");
    WriteSettings("[Interfeis]\nMishenObod=65280\nFileMishen=" + bad + "\n");
    StartApp();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].contains(bad));
    EXPECT_TRUE(Cfg().FileMishen.isEmpty());
    // The built-in picture, not recoloured, until the next rebuild.
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "Image1")->Picture(), MakeBuiltInTarget().Image());
}

TEST_F(DialogTabsTest, CancelPutsTheBuiltInTargetBack) {
    StartApp();
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Path("t.png"), "PNG"));
    Dialogs.FileAnswers = {Path("t.png")};
    Show([&](TForm2_Nastroy& d) {
        Select(d, TForm2_Nastroy::TargetTab);
        Find<QPushButton>(d, "Button_FileOfMisen")->click();
        EXPECT_EQ(QColor(Find<ui::ImageControl>(Form(), "Image1")->Picture().pixel(32, 32)),
                  QColor(Qt::red));
        Find<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_TRUE(Cfg().FileMishen.isEmpty());
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "Image1")->Picture(), MakeBuiltInTarget().Image());
}

// ---- Saving ----

TEST_F(DialogTabsTest, SaveBoxIsSilentTheFirstTimeAndWarnsLater) {
    StartApp();
    OnTab(TForm2_Nastroy::SavingTab, [&](TForm2_Nastroy& d) {
        EXPECT_EQ(Find<UpDownBox>(d, "UpDown_FileMenu")->value(), 4);
        Find<QCheckBox>(d, "CheckBox_SaveYes")->click();
        EXPECT_FALSE(Cfg().SaveStat);
        EXPECT_EQ(Cfg().FileString, 0);
        EXPECT_EQ(Find<UpDownBox>(d, "UpDown_FileMenu")->value(), 0);
        EXPECT_FALSE(Find<UpDownBox>(d, "UpDown_FileMenu")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBox_Open")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->isEnabled());
        EXPECT_TRUE(Dialogs.Messages.empty());
        Find<QCheckBox>(d, "CheckBox_SaveYes")->click();
        EXPECT_TRUE(Cfg().SaveStat);
        EXPECT_TRUE(Find<UpDownBox>(d, "UpDown_FileMenu")->isEnabled());
        EXPECT_TRUE(Find<QCheckBox>(d, "CheckBox_Open")->isEnabled());
        EXPECT_EQ(Cfg().FileString, 0);
        Find<QCheckBox>(d, "CheckBox_SaveYes")->click();
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Messages[0], Session().Texts().KeepSettingsNotice);
    });
}

TEST_F(DialogTabsTest, ShowingWithSavingOffRunsTheBoxHandlingSilentlyAndDefaultsEnable) {
    StartApp();
    Cfg().SaveStat = false;
    Cfg().FileString = 6;
    Cfg().SaveINI = false;
    OnTab(TForm2_Nastroy::SavingTab, [&](TForm2_Nastroy& d) {
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBox_SaveYes")->isChecked());
        EXPECT_EQ(Cfg().FileString, 0);
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBox_Open")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBoxINI")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(d, "CheckBoxINI")->isVisibleTo(&d));
        EXPECT_TRUE(Dialogs.Messages.empty());
        Cfg().SaveSize = false;
        Cfg().OpenStartFile = false;
        Find<QPushButton>(d, "BitBtn4")->click();
        EXPECT_TRUE(Cfg().SaveStat && Cfg().SaveSize && Cfg().OpenStartFile && Cfg().SaveReestr &&
                    Cfg().SaveINI);
        EXPECT_EQ(Cfg().FileString, 4);
        EXPECT_TRUE(Find<QCheckBox>(d, "CheckBox_Open")->isEnabled());
        EXPECT_TRUE(Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->isChecked());
        EXPECT_EQ(Find<UpDownBox>(d, "UpDown_FileMenu")->value(), 4);
    });
}

TEST_F(DialogTabsTest, ArrowsAndBoxesSetTheirFields) {
    StartApp();
    OnTab(TForm2_Nastroy::SavingTab, [&](TForm2_Nastroy& d) {
        Find<UpDownBox>(d, "UpDown_FileMenu")->stepBy(3);
        EXPECT_EQ(Cfg().FileString, 7);
        Find<UpDownBox>(d, "UpDown_FileMenu")->stepBy(5);
        EXPECT_EQ(Cfg().FileString, 9);
        Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->click();
        EXPECT_FALSE(Cfg().SaveSize);
        Find<QCheckBox>(d, "CheckBox_Open")->click();
        EXPECT_FALSE(Cfg().OpenStartFile);
        // A press on the wrapped caption toggles its box too.
        QLabel* caption = Find<QCheckBox>(d, "CheckBox_Open")->findChild<QLabel*>();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), "Открывать с места, где читали перед закрытием программы");
        const QPointF at(caption->width() - 5, caption->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, caption->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, caption->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(caption, &press);
        QCoreApplication::sendEvent(caption, &release);
        EXPECT_TRUE(Cfg().OpenStartFile);
    });
}

TEST_F(DialogTabsTest, ClearingLeavesOnlyTheCurrentFileInTheList) {
    WriteFile("book.txt", "one two three\r\n");
    WriteFile("old.txt", "old\r\n");
    WriteSettings("[Files]\nPreviousFile=" + Path("book.txt") + "\nPreviousFile1=" +
                  Path("old.txt") + "\nPreviousFilePozic1=5\n[Interfeis]\nWordsT=33\n");
    StartApp();
    Text().FilePozic = 4;
    Text().FileWWord = 1;
    OnTab(TForm2_Nastroy::SavingTab,
          [&](TForm2_Nastroy& d) { Find<QPushButton>(d, "Button_DeleteInf")->click(); });
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_TRUE(Dialogs.Messages[0].startsWith("Сейчас происходит удаление файла настройки " +
                                               Path("Ritmolek.ini") + ", но если"))
        << Dialogs.Messages[0].toStdString();
    const QString ini = ReadSettings();
    EXPECT_TRUE(ini.contains("PreviousFile=" + Path("book.txt"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains("PreviousFilePozic=4"));
    EXPECT_FALSE(ini.contains("old.txt"));
    EXPECT_FALSE(ini.contains("WordsT"));
    for (int n = 1; n <= 9; ++n)
        EXPECT_TRUE(ini.contains(QString("\nPreviousFile%1=\n").arg(n)));
}

} // namespace
