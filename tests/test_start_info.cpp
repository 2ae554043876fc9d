// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up information window: when it opens by itself, and how its check box is stored.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "settings/ini_file.h"
#include "support/test_env.h"
#include "ui/form1.h"
#include "ui/form_start_info.h"

namespace {

class StartInfoTest : public AppTest {
  protected:
    // Each showing of the window records the box as shown and leaves it as `leaveBox` says.
    void Script(std::optional<bool> leaveBox = std::nullopt) {
        Dialogs.OnModal = [this, leaveBox](QDialog* d) {
            auto* w = dynamic_cast<TFormStartInfo*>(d);
            EXPECT_NE(w, nullptr);
            if (!w) return int(QDialog::Rejected);
            boxShown.push_back(Find<QCheckBox>(*w, "CheckBox_SaveViewStartInfForm")->isChecked());
            if (leaveBox)
                Find<QCheckBox>(*w, "CheckBox_SaveViewStartInfForm")->setChecked(*leaveBox);
            return int(QDialog::Accepted);
        };
    }
    std::optional<bool> StoredChoice() {
        TIniFile ini(Path("Ritmolek.ini"));
        const int v = ini.ReadInteger("Interfeis", "FormStartInfo", -1);
        return v < 0 ? std::nullopt : std::optional<bool>(v != 0);
    }
    std::vector<bool> boxShown;
};

TEST_F(StartInfoTest, OpensOnceAboutASecondAfterTheFirstStart) {
    Script();
    StartApp();
    Scheduler.Advance(999);
    EXPECT_EQ(Dialogs.ModalCount, 0);
    Scheduler.Advance(1);
    EXPECT_EQ(Dialogs.ModalCount, 1);
    EXPECT_EQ(boxShown, std::vector<bool>{true});
    Scheduler.Advance(10000);
    EXPECT_EQ(Dialogs.ModalCount, 1);
    EXPECT_FALSE(Form().StartInfoTimer().Enabled());
}

TEST_F(StartInfoTest, AClearedBoxKeepsItClosedAtTheNextStartsUntilTickedAgain) {
    Script(false);
    StartApp();
    Scheduler.Advance(1000);
    StopApp();
    EXPECT_EQ(StoredChoice(), false);

    StartApp();
    Scheduler.Advance(3000);
    EXPECT_EQ(Dialogs.ModalCount, 1); // nothing by itself
    Script(true);
    Form().HelpStartformClick(); // the menu shows it all the same, with the box clear
    EXPECT_EQ(boxShown, (std::vector<bool>{true, false}));
    StopApp();
    EXPECT_EQ(StoredChoice(), true);

    StartApp();
    Scheduler.Advance(1000);
    EXPECT_EQ(Dialogs.ModalCount, 3);
}

TEST_F(StartInfoTest, TheChoiceIsStoredWhateverSaveStatSays) {
    WriteSettings("[Global]\nSaveStat=0\n");
    Script(false);
    StartApp();
    Scheduler.Advance(1000);
    StopApp();
    EXPECT_EQ(StoredChoice(), false);
}

// Before the first tick the box shows its design state, which is nobody's choice.
TEST_F(StartInfoTest, EndingBeforeTheFirstTickKeepsTheStoredChoice) {
    WriteSettings("[Interfeis]\nFormStartInfo=0\n");
    StartApp();
    Scheduler.Advance(500);
    StopApp();
    EXPECT_EQ(StoredChoice(), false);
    EXPECT_EQ(Dialogs.ModalCount, 0);
}

TEST_F(StartInfoTest, OpenedFromTheMenuBeforeTheTickItShowsTheStoredChoiceAndOpensOnce) {
    WriteSettings("[Interfeis]\nFormStartInfo=0\n");
    StartApp();
    Scheduler.Advance(500);
    Dialogs.OnModal = [this](QDialog*) {
        boxShown.push_back(
            Find<QCheckBox>(TheApp().FormStartInfo(), "CheckBox_SaveViewStartInfForm")
                ->isChecked());
        Find<QCheckBox>(TheApp().FormStartInfo(), "CheckBox_SaveViewStartInfForm")
            ->setChecked(true);
        Scheduler.Advance(1000); // the timer ticks while the window is open
        return int(QDialog::Accepted);
    };
    Form().HelpStartformClick();
    EXPECT_EQ(Dialogs.ModalCount, 1);
    EXPECT_EQ(boxShown, std::vector<bool>{false});
    // The tick did not overwrite the user's tick mark with the stored value.
    EXPECT_TRUE(
        Find<QCheckBox>(TheApp().FormStartInfo(), "CheckBox_SaveViewStartInfForm")->isChecked());
    EXPECT_FALSE(Form().StartInfoTimer().Enabled());
    StopApp();
    EXPECT_EQ(StoredChoice(), true);
}

// Each paragraph is one line of the memo, which wraps it at its own width: no hard breaks make
// ragged lines.
TEST_F(StartInfoTest, TheWindowExplainsTheMethodInFiveWrappedParagraphs) {
    StartApp();
    TFormStartInfo& w = TheApp().FormStartInfo();
    const QStringList paragraphs = Find<QPlainTextEdit>(w, "Memo1")->toPlainText().split('\n');
    ASSERT_EQ(paragraphs.size(), 5);
    for (const QString& p : paragraphs) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_TRUE(p.startsWith('\t'));
        EXPECT_FALSE(p.endsWith(' '));
        EXPECT_TRUE(p.endsWith('.'));
    }
    EXPECT_TRUE(paragraphs[0].startsWith(
        QStringLiteral("\tЗапущенная вами программа предназначена для чтения текстов методом "
                       "фиксаций")));
    // The closing paragraph thanks the method's author and the newspaper in general words.
    EXPECT_TRUE(paragraphs[4].contains(QStringLiteral("автора методики")));
    EXPECT_TRUE(paragraphs[4].contains(QStringLiteral("редакцию газеты")));
    EXPECT_EQ(Find<QPlainTextEdit>(w, "Memo1")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(Find<QPlainTextEdit>(w, "Memo1")->isReadOnly());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Назначение программы \"Ритмолек // Ritmolek //\""));
    EXPECT_TRUE(Find<QCheckBox>(w, "CheckBox_SaveViewStartInfForm")->isChecked());
}

// A file named on the command line opens before the window's tick: the window shows in front of
// it at the first start only, and still at starts without a file.
TEST_F(StartInfoTest, AFileNamedAtStartIsNotCoveredAfterTheFirstStart) {
    Script();
    const QString book = WriteFile("book.txt", "одно два три\r\n");
    struct Run {
        bool withFile;
        int shown; // times the window opened by itself
    } runs[] = {{true, 1}, {true, 0}, {true, 0}, {false, 1}, {true, 0}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.withFile);
        Dialogs.ModalCount = 0;
        StartApp();
        if (r.withFile) {
            ASSERT_TRUE(Form().OpenFileFromOutside(book));
        }
        Scheduler.Advance(3000);
        EXPECT_EQ(Dialogs.ModalCount, r.shown);
        StopApp();
        EXPECT_EQ(StoredChoice(), true);
    }
    // The menu opens it all the same.
    StartApp();
    ASSERT_TRUE(Form().OpenFileFromOutside(book));
    Scheduler.Advance(3000);
    Dialogs.ModalCount = 0;
    Form().HelpStartformClick();
    EXPECT_EQ(Dialogs.ModalCount, 1);
}

// Enter presses OK; Escape does not close the window.
TEST_F(StartInfoTest, EnterClosesAndEscapeDoesNot) {
    StartApp();
    TFormStartInfo& w = TheApp().FormStartInfo();
    w.show();
    QApplication::processEvents();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &escape);
    EXPECT_TRUE(w.isVisible());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
}

} // namespace
