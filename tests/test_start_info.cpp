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
            boxShown.push_back(w->CheckBox_SaveViewStartInfForm->isChecked());
            if (leaveBox) w->CheckBox_SaveViewStartInfForm->setChecked(*leaveBox);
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
    EXPECT_FALSE(Form().Timer_StartProgramLongir.Enabled());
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
        boxShown.push_back(TheApp().FormStartInfo().CheckBox_SaveViewStartInfForm->isChecked());
        TheApp().FormStartInfo().CheckBox_SaveViewStartInfForm->setChecked(true);
        Scheduler.Advance(1000); // the timer ticks while the window is open
        return int(QDialog::Accepted);
    };
    Form().HelpStartformClick();
    EXPECT_EQ(Dialogs.ModalCount, 1);
    EXPECT_EQ(boxShown, std::vector<bool>{false});
    // The tick did not overwrite the user's tick mark with the stored value.
    EXPECT_TRUE(TheApp().FormStartInfo().CheckBox_SaveViewStartInfForm->isChecked());
    EXPECT_FALSE(Form().Timer_StartProgramLongir.Enabled());
    StopApp();
    EXPECT_EQ(StoredChoice(), true);
}

TEST_F(StartInfoTest, TheWindowExplainsTheMethodInFiveParagraphs) {
    StartApp();
    TFormStartInfo& w = TheApp().FormStartInfo();
    const QStringList lines = w.Memo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(lines[i].startsWith('\t'), i == 0 || i == 2 || i == 8 || i == 11 || i == 14)
            << i + 1;
    EXPECT_EQ(
        lines[0],
        QStringLiteral("\tЗапущенная вами программа предназначена для чтения текстов методом "));
    EXPECT_EQ(lines[13], QStringLiteral("реакция движка). "));
    EXPECT_TRUE(w.Memo1->isReadOnly());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Назначение программы \"Ритмолек // Ritmolek //\""));
    EXPECT_TRUE(w.CheckBox_SaveViewStartInfForm->isChecked());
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
