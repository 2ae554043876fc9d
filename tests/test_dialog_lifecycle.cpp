// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog's life: the snapshot taken at showing, Cancel putting it back, Apply per
// tab, Defaults per tab, the tab row, the keys it reads at creation and writes at destruction,
// and the acceleration period carried from one run to the next.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_env.h"
#include "pace/pictures.h"
#include "platform/color.h"
#include "ui/widgets.h"

namespace {

// Drives the real settings dialog through whole program runs and checks what is left in the
// session, the beat timer and the settings file. StartApp builds the windows, and Show hands the
// open dialog to a lambda that plays the user and closes it with BitBtn1 (OK) or BitBtn2 (Cancel),
// with BitBtn3 (Apply) or BitBtn4 (Defaults) pressed before that where a test needs them. Changes
// reach the session at once, so Cancel has to undo them, while OK merely closes. Settings must be
// written before StartApp and read after StopApp, because the dialog loads its keys when created
// and stores them when destroyed.
class DialogLifecycleTest : public DialogTest {};

TEST_F(DialogLifecycleTest, CancelAtOnceRestoresTheRateThatShowingChanged) {
    StartApp();
    Session().SetInterval(100); // 600 beats per minute: beyond the coarse bar
    int shownInterval = 0;
    const int result = Show([&](TForm2_Nastroy& d) {
        shownInterval = Beats().Timer1_metranom.Interval();
        Find<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_EQ(shownInterval, 120); // the fill moved the bar to 500 and took its rate
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 100);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(Dlg().isVisible());
}

TEST_F(DialogLifecycleTest, CancelGivesTheOldFontBack) {
    StartApp();
    const platform::Font before = Cfg().Font;
    platform::Font chosen = before;
    chosen.Name = QStringLiteral("DejaVu Serif");
    chosen.SetSize(30);
    chosen.Bold = true;
    chosen.Color = platform::clYellow;
    Dialogs.FontAnswers.push_back(chosen);
    platform::Font during;
    Show([&](TForm2_Nastroy& d) {
        Select(d, TForm2_Nastroy::FieldTab);
        Find<QPushButton>(d, "BitBtn_Font")->click();
        during = Cfg().Font;
        Find<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_EQ(during, chosen);
    EXPECT_EQ(Cfg().Font, before);
}

TEST_F(DialogLifecycleTest, ApplyOnSpeedThenRateChangeThenCancelReturnsToTheApplyTimeRate) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(200);
        Find<QPushButton>(d, "BitBtn3")->click();
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(60);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), 1000);
        Find<QPushButton>(d, "BitBtn2")->click();
    });
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 300);
}

// One change on every tab, then Apply on one tab and Cancel: only that tab's change stays.
TEST_F(DialogLifecycleTest, ApplyProtectsOnlyTheCurrentTab) {
    for (int applied = 0; applied < 5; ++applied) {
        SCOPED_TRACE(applied);
        QFile::remove(Path("Ritmolek.ini")); // each round starts from a first start
        StartApp();
        Dialogs.ColorAnswers.push_back(platform::clLime);
        Show([&](TForm2_Nastroy& d) {
            Find<QSlider>(d, "TrackBar1_Grubo")->setValue(200);     // speed: 300 ms
            TypeAndLeave(Find<QComboBox>(d, "ComboBox_word"), "7"); // text amount
            Find<UpDownBox>(d, "UpDownLeftPole")->stepBy(1);        // field: left margin 15
            Select(d, TForm2_Nastroy::TargetTab);
            Find<QPushButton>(d, "Button_ColorCant")->click(); // target: lime rim
            Find<UpDownBox>(d, "UpDown_FileMenu")->stepBy(1);  // saving: 5 recent files
            Select(d, applied);
            Find<QPushButton>(d, "BitBtn3")->click();
            Find<QPushButton>(d, "BitBtn2")->click();
        });
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), applied == 0 ? 300 : 500);
        EXPECT_EQ(Cfg().WordsT, applied == 1 ? 7 : 1000);
        EXPECT_EQ(Cfg().Pole.PoleLeft, applied == 2 ? 15 : 14);
        EXPECT_EQ(Cfg().MishenObod, applied == 3 ? platform::clLime : 128);
        EXPECT_EQ(Cfg().FileString, applied == 4 ? 5 : 4);
        StopApp();
    }
}

TEST_F(DialogLifecycleTest, OkAndTheCloseBoxKeepTheChanges) {
    StartApp();
    EXPECT_EQ(Show([](TForm2_Nastroy& d) {
                  Find<QSlider>(d, "TrackBar1_Grubo")->setValue(200);
                  Find<QPushButton>(d, "BitBtn1")->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 300);
    Show([](TForm2_Nastroy& d) {
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(100);
        d.reject(); // what the window's close box does
    });
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 600);
}

TEST_F(DialogLifecycleTest, EscapePressesCancelAndEnterPressesOk) {
    StartApp();
    auto press = [](QWidget* w, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
    };
    int result = Show([&](TForm2_Nastroy& d) {
        d.show();
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(200);
        press(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
    result = Show([&](TForm2_Nastroy& d) {
        d.show();
        Find<QSlider>(d, "TrackBar1_Grubo")->setValue(200);
        press(&d, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(Dlg().isVisible());
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 300);
}

TEST_F(DialogLifecycleTest, DefaultsResetOnlyTheCurrentTab) {
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        QFile::remove(Path("Ritmolek.ini"));
        StartApp();
        Session().SetInterval(300);
        Cfg().SpidAccount = decltype(Cfg().SpidAccount)(1);
        Cfg().WordsT = 7;
        Session().SetParagraphs(true);
        Cfg().Pole.PoleLeft = 20;
        Cfg().Pole.interval = 3;
        Session().SetBackground(platform::clNavy);
        platform::Font font = Cfg().Font;
        font.Name = QStringLiteral("DejaVu Serif");
        Session().SetFont(font);
        Cfg().SaveSize = false;
        Cfg().FileString = 2;
        Dialogs.ColorAnswers.push_back(platform::clLime);
        bool armed = false;
        bool paragraphShown = false;
        int leftShown = 0;
        Show([&](TForm2_Nastroy& d) {
            Select(d, TForm2_Nastroy::TargetTab);
            Find<QPushButton>(d, "Button_ColorCant")->click();
            Select(d, tab);
            DisarmRedraw();
            Find<QPushButton>(d, "BitBtn4")->click();
            armed = RedrawArmed();
            // The tab shows what Defaults left in effect.
            paragraphShown = Find<QCheckBox>(d, "CheckBox_Paragraph")->isChecked();
            leftShown = Find<UpDownBox>(d, "UpDownLeftPole")->value();
            Find<QPushButton>(d, "BitBtn1")->click();
        });
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), tab == 0 ? 500 : 300);
        EXPECT_EQ(armed, tab == 0);
        EXPECT_EQ(int(Cfg().SpidAccount), tab == 0 ? 0 : 1);
        EXPECT_EQ(Cfg().WordsT, tab == 1 ? 1000 : 7);
        EXPECT_EQ(Cfg().NewLineParagraph, tab != 1);
        EXPECT_EQ(paragraphShown, tab != 1);
        EXPECT_EQ(leftShown, Cfg().Pole.PoleLeft);
        EXPECT_EQ(Cfg().Pole.PoleLeft, tab == 2 ? 14 : 20);
        EXPECT_EQ(Cfg().Pole.interval, tab == 2 ? 0 : 3);
        EXPECT_EQ(Cfg().FonColor, tab == 2 ? platform::clBlack : platform::clNavy);
        EXPECT_EQ(Cfg().Font.Name, tab == 2 ? QStringLiteral("MS Sans Serif") : font.Name);
        EXPECT_EQ(Cfg().MishenObod, tab == 3 ? 128 : platform::clLime);
        EXPECT_EQ(Cfg().SaveSize, tab == 4);
        EXPECT_EQ(Cfg().FileString, tab == 4 ? 4 : 2);
        StopApp();
    }
}

TEST_F(DialogLifecycleTest, SpeedDefaultsAtFiveHundredMsDoNotArmTheDialRedraw) {
    StartApp();
    bool armed = true;
    Show([&](TForm2_Nastroy& d) {
        DisarmRedraw();
        Find<QPushButton>(d, "BitBtn4")->click();
        armed = RedrawArmed();
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    EXPECT_FALSE(armed);
}

TEST_F(DialogLifecycleTest, OneTabShownThenAllAgainKeepsItCurrent) {
    StartApp();
    QTabWidget* pages = Find<QTabWidget>(Dlg(), "PageControl1_All_Nastroik");
    const QStringList captions = {"Скорость отображения текста", "Количество текста на экране",
                                  "Формат поля вывода", "Мишень", "Сохранение"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pages->tabText(i), captions[i]);
    EXPECT_EQ(pages->currentIndex(), 0);
    Form().R_TextClick(); // the menu's own run, answered "cancelled" by the seam
    EXPECT_EQ(Dialogs.ModalCount, 1);
    int visibleDuring = 0;
    Show(
        [&](TForm2_Nastroy& d) {
            for (int i = 0; i < 5; ++i)
                visibleDuring += Find<QTabWidget>(d, "PageControl1_All_Nastroik")->isTabVisible(i);
            EXPECT_EQ(d.CurrentTab(), TForm2_Nastroy::TextAmountTab);
            EXPECT_FALSE(
                Find<TabRows>(d, "PageControl1_Tabs")->TabRect(TForm2_Nastroy::SpeedTab).isValid());
        },
        TForm2_Nastroy::TextAmountTab);
    Dlg().SetTabsVisible(-1);
    EXPECT_EQ(visibleDuring, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pages->isTabVisible(i));
    EXPECT_EQ(pages->currentIndex(), TForm2_Nastroy::TextAmountTab);
    // A press on a tab of the wrapped row makes it current.
    const QRect r = Find<TabRows>(Dlg(), "PageControl1_Tabs")->TabRect(TForm2_Nastroy::SavingTab);
    ASSERT_TRUE(r.isValid());
    EXPECT_EQ(Find<TabRows>(Dlg(), "PageControl1_Tabs")->TabAt(r.center()),
              TForm2_Nastroy::SavingTab);
    EXPECT_GT(Find<TabRows>(Dlg(), "PageControl1_Tabs")->RowCount(), 1);
}

// What of a control lies outside its tab page, or the room it has short of what its text needs;
// empty when it is whole.
std::string CutOf(const QWidget& w, const QWidget& page) {
    const QRect r(w.mapTo(&page, QPoint(0, 0)), w.size());
    std::string cut;
    if (!page.rect().contains(r)) cut += " outside the page";
    const auto* label = qobject_cast<const QLabel*>(&w);
    const auto* push = qobject_cast<const QPushButton*>(&w);
    if (label && label->wordWrap()) {
        if (label->heightForWidth(w.width()) > w.height()) cut += " wrapped text too high";
    } else if (push) {
        // A push button's size hint keeps a least width of its own, whatever its text.
        if (push->fontMetrics().horizontalAdvance(push->text()) + 8 > w.width())
            cut += " text too wide";
    } else if ((label || qobject_cast<const QAbstractButton*>(&w) ||
                qobject_cast<const QAbstractSpinBox*>(&w)) &&
               w.sizeHint().width() > w.width()) {
        cut += " text too wide";
    }
    if (label && !label->wordWrap() && label->sizeHint().height() > w.height())
        cut += " text too high";
    return cut;
}

// Every control of every tab is whole, at the usual font and a larger one, with all tabs in
// their rows or one tab alone; the rows keep their order whichever tab is clicked.
TEST_F(DialogLifecycleTest, EveryControlIsWholeOnEveryTabAndTheRowsKeepTheirOrder) {
    const QFont usual = QApplication::font();
    for (const double scale : {1.0, 1.25, 1.5}) {
        SCOPED_TRACE(scale);
        QFont larger = usual;
        larger.setPointSizeF(usual.pointSizeF() * scale);
        QApplication::setFont(larger);
        StartApp();
        for (const int onlyTab : {-1, int(TForm2_Nastroy::SpeedTab)}) {
            Show(
                [&](TForm2_Nastroy& d) {
                    d.show();
                    QCoreApplication::processEvents();
                    auto* rows = Find<TabRows>(d, "PageControl1_Tabs");
                    auto* pages = Find<QTabWidget>(d, "PageControl1_All_Nastroik");
                    std::vector<QRect> places;
                    for (int tab = 0; tab < pages->count(); ++tab)
                        places.push_back(rows->TabRect(tab));
                    for (int tab = 0; tab < pages->count(); ++tab) {
                        if (!pages->isTabVisible(tab)) continue;
                        const QPoint at = rows->TabRect(tab).center();
                        QMouseEvent press(QEvent::MouseButtonPress, at, rows->mapToGlobal(at),
                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                        QCoreApplication::sendEvent(rows, &press);
                        QCoreApplication::processEvents();
                        ASSERT_EQ(pages->currentIndex(), tab);
                        for (int i = 0; i < pages->count(); ++i)
                            EXPECT_EQ(rows->TabRect(i), places[size_t(i)]) << "tab " << i;
                        EXPECT_TRUE(d.rect().contains(rows->geometry()));
                        QWidget* page = pages->widget(tab);
                        EXPECT_TRUE(
                            d.rect().contains(QRect(page->mapTo(&d, QPoint(0, 0)), page->size())));
                        // The captions of wrapped check boxes are labels of their own.
                        for (QWidget* w : page->findChildren<QWidget*>()) {
                            if (!w->isVisibleTo(page) || w->isWindow()) continue;
                            const QWidget* named =
                                w->objectName().isEmpty() ? w->parentWidget() : w;
                            const std::string cut = CutOf(*w, *page);
                            EXPECT_TRUE(cut.empty()) << named->objectName().toStdString() << " "
                                                     << w->metaObject()->className() << cut;
                        }
                    }
                    Find<QPushButton>(d, "BitBtn1")->click();
                },
                onlyTab);
            Dlg().SetTabsVisible(-1);
        }
        StopApp();
    }
    QApplication::setFont(usual);
}

TEST_F(DialogLifecycleTest, OwnKeysAreWrittenAtDestructionEvenWithoutSaving) {
    StartApp();
    Cfg().SaveStat = false;
    Dialogs.ColorAnswers.push_back(platform::clLime);
    Show([](TForm2_Nastroy& d) {
        Find<QCheckBox>(d, "CheckBox_uscor")->setChecked(true);
        Select(d, TForm2_Nastroy::TargetTab);
        Find<QPushButton>(d, "Button_ColorCant")->click();
        Find<QPushButton>(d, "BitBtn1")->click();
    });
    Scheduler.Advance(90500);
    StopApp();
    const QString ini = ReadSettings();
    EXPECT_TRUE(ini.contains("accelerationRest=90")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("MishenObod=65280"));
    EXPECT_TRUE(ini.contains("MishenCentr=8388608"));
    EXPECT_TRUE(ini.contains("FileMishen="));
    EXPECT_FALSE(ini.contains("acceleration=")); // the main window's key, not saved this time
}

TEST_F(DialogLifecycleTest, KeysReadAtCreationAndHandedToTheMainWindowAtDestruction) {
    WriteSettings("[Regim]\nacceleration=1\naccelerationInterval=7\n"
                  "[Interfeis]\nMishenObod=65280\nMishenCentr=255\n");
    StartApp();
    EXPECT_TRUE(Cfg().acceleration);
    EXPECT_TRUE(Find<QCheckBox>(Dlg(), "CheckBox_uscor")->isChecked());
    EXPECT_TRUE(Find<UpDownBox>(Dlg(), "UpDown_uscoren")->isEnabled());
    EXPECT_EQ(Cfg().accelerationInterval, 7);
    EXPECT_TRUE(Dlg().AccelerationTimer().Enabled());
    // The target was rebuilt from the stored colours.
    const platform::Raster builtIn = MakeBuiltInTarget();
    QImage target = Find<ui::ImageControl>(Form(), "Image1")->Picture();
    EXPECT_EQ(platform::FromQRgb(target.pixel(32, 32)), 255);
    EXPECT_EQ(builtIn.Pixel(32, 32), platform::clNavy);
    // The dialog's keys are the session's settings, so the save at exit carries them whatever
    // order the windows go in.
    EXPECT_TRUE(Cfg().acceleration);
    EXPECT_EQ(Cfg().accelerationInterval, 7);
    StopApp();
    const QString saved = ReadSettings();
    EXPECT_TRUE(saved.contains("acceleration=1")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("accelerationInterval=7")) << saved.toStdString();
}

// The next step comes a full interval after the last one, counting only time the program ran.
TEST_F(DialogLifecycleTest, AccelerationPeriodIsCarriedAcrossRuns) {
    struct Case {
        int storedRest; // seconds already spent of the 10-minute period
        bool on;
        int64_t firstStepAfterMs;
    } cases[] = {{240, true, 360000}, {0, true, 600000}, {99999, true, 1}, {-5, true, 600000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedRest);
        WriteSettings(QString("[Regim]\nacceleration=%1\naccelerationInterval=10\n"
                              "accelerationRest=%2\n")
                          .arg(int(c.on))
                          .arg(c.storedRest));
        StartApp();
        const int64_t start = Scheduler.NowMs();
        EXPECT_EQ(Scheduler.DueTime(&Dlg().AccelerationTimer()), start + c.firstStepAfterMs);
        Scheduler.Advance(c.firstStepAfterMs);
        EXPECT_EQ(Beats().Timer1_metranom.Interval(), 495);
        // Every later step follows a full interval after the one before.
        EXPECT_EQ(Scheduler.DueTime(&Dlg().AccelerationTimer()), Scheduler.NowMs() + 600000);
        Scheduler.Advance(100000);
        StopApp();
        EXPECT_TRUE(ReadSettings().contains("accelerationRest=100"));
    }
}

TEST_F(DialogLifecycleTest, NoPeriodIsCarriedWhileAccelerationIsOff) {
    WriteSettings("[Regim]\nacceleration=0\naccelerationRest=300\n");
    StartApp();
    EXPECT_FALSE(Dlg().AccelerationTimer().Enabled());
    Scheduler.Advance(400000);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
    StopApp();
    EXPECT_TRUE(ReadSettings().contains("accelerationRest=0"));
}

} // namespace
