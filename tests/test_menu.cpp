// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu's own commands: alignment, display mode, sound, panels, the dialog entries.
#include <QAction>

#include <functional>

#include "support/test_env.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"
#include "ui/form_start_info.h"

namespace {

// Calls the main form's menu handlers directly and checks what they change: panel geometry,
// settings, checked items and the running beat. SetUp starts the application with nothing playing,
// and OpenAndStart brings it to an open text with the beat running. Dialogs answers in place of a
// person, so its answers or callback must be set before the command that shows a dialog.
class MenuTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    void OpenAndStart() {
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += "word" + QByteArray::number(i) + ' ';
        // Queued before N2Click, which asks for the file name and takes this answer.
        Dialogs.FileAnswers.push_back(WriteFile("book.txt", text));
        Form().N2Click();
        ASSERT_TRUE(Text().FileIsOpen);
        Form().N5Click();
        ASSERT_TRUE(Beats().Running);
    }
};

// The defaulted comparison covers every member, so one EXPECT_EQ tells whether the whole
// arrangement came back.
struct Layout {
    QRect buttons, metronome, top, left;
    bool statusShown;
    int poleWidth, poleHeight;
    bool operator==(const Layout&) const = default;
};

Layout Snapshot(TForm1& f) {
    return {Find<ui::Panel>(f, "Panel1_Button")->geometry(),
            Find<ui::Panel>(f, "Panel2_Metranom")->geometry(),
            Find<ui::Panel>(f, "Panel1")->geometry(),
            Find<ui::Panel>(f, "Panel2")->geometry(),
            !Find<ui::StatusBar>(f, "StatusBar1")->isHidden(),
            f.Session.Text().Geometry().PoleWidth,
            f.Session.Text().Geometry().PoleHeight};
}

TEST_F(MenuTest, EachPanelToggleHidesItsPanelAndIsItsOwnInverse) {
    struct Case {
        const char* name;
        void (TForm1::*toggle)();
        const char* item;
        std::function<void(const Layout& before, const Layout& after)> hidden;
    };
    const Case cases[] = {
        {"buttons", &TForm1::V_ButonClick, "V_Buton",
         [](const Layout& b, const Layout& a) {
             EXPECT_EQ(a.buttons, QRect(b.buttons.x(), b.buttons.y() + 95, b.buttons.width(), 16));
             EXPECT_EQ(a.left.height(), b.left.height() + 95);
             EXPECT_EQ(a.poleHeight, b.poleHeight + 95);
             EXPECT_EQ(a.poleWidth, b.poleWidth);
         }},
        {"metronome", &TForm1::V_MetranomClick, "V_Metranom",
         [](const Layout& b, const Layout& a) {
             EXPECT_EQ(a.metronome,
                       QRect(b.metronome.x() + 128, b.metronome.y(), 16, b.metronome.height()));
             EXPECT_EQ(a.buttons.width(), b.buttons.width() + 128);
             EXPECT_EQ(a.top.width(), b.top.width() + 128);
             EXPECT_EQ(a.poleWidth, b.poleWidth + 128);
             EXPECT_EQ(a.poleHeight, b.poleHeight);
         }},
        {"status bar", &TForm1::V_StatusClick, "V_Status",
         [](const Layout& b, const Layout& a) {
             EXPECT_FALSE(a.statusShown);
             EXPECT_EQ(a.metronome.height(), b.metronome.height() + 19);
             EXPECT_EQ(a.left.height(), b.left.height() + 19);
             EXPECT_EQ(a.buttons.y(), b.buttons.y() + 19);
             EXPECT_EQ(a.poleHeight, b.poleHeight + 19);
         }},
    };
    TForm1& f = Form();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout before = Snapshot(f);
        (f.*c.toggle)();
        c.hidden(before, Snapshot(f));
        EXPECT_FALSE(Find<QAction>(f, c.item)->isChecked());
        (f.*c.toggle)();
        EXPECT_EQ(Snapshot(f), before);
        EXPECT_TRUE(Find<QAction>(f, c.item)->isChecked());
    }
    // The three together come back as well, whatever the order.
    const Layout before = Snapshot(f);
    f.V_StatusClick();
    f.V_ButonClick();
    f.V_MetranomClick();
    f.V_ButonClick();
    f.V_MetranomClick();
    f.V_StatusClick();
    EXPECT_EQ(Snapshot(f), before);
}

TEST_F(MenuTest, AModeOrPanelChangeRestartsARunningDisplay) {
    OpenAndStart();
    TForm1& f = Form();
    int plays = Click->Plays;
    f.R_S_SkrolingClick();
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(int(Cfg().Regim_skrol), 1);
    EXPECT_TRUE(Find<QAction>(f, "R_S_Skroling")->isChecked() &&
                !Find<QAction>(f, "R_S_Ecran")->isChecked());
    EXPECT_FALSE(
        Find<ui::ImageControl>(f, "ScrollSurface")->isHidden()); // started again, as a strip
    EXPECT_GT(Click->Plays, plays);                              // with its first beat at once

    plays = Click->Plays;
    f.R_S_SkrolingClick(); // the mode already chosen restarts all the same
    EXPECT_TRUE(Beats().Running);
    EXPECT_GT(Click->Plays, plays);

    plays = Click->Plays;
    f.V_ButonClick();
    EXPECT_TRUE(Beats().Running);
    EXPECT_GT(Click->Plays, plays);

    // The status bar waits for the next recomputation.
    plays = Click->Plays;
    const int lines = Geometry().LinesOnScreen;
    f.V_StatusClick();
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Click->Plays, plays);
    EXPECT_EQ(Geometry().LinesOnScreen, lines);

    f.R_S_EcranClick();
    EXPECT_EQ(int(Cfg().Regim_skrol), 0);
    EXPECT_TRUE(Beats().Running);
    EXPECT_TRUE(Find<QAction>(f, "R_S_Ecran")->isChecked() &&
                !Find<QAction>(f, "R_S_Skroling")->isChecked());
}

TEST_F(MenuTest, AModeChangeDoesNotStartAStoppedDisplay) {
    // OpenAndStart is not called, so the choice is stored and nothing else happens.
    Form().R_S_SkrolingClick();
    EXPECT_EQ(int(Cfg().Regim_skrol), 1);
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Click->Plays, 0);
}

TEST_F(MenuTest, AlignmentItemsCheckOneAndSetTheCode) {
    TForm1& f = Form();
    const struct {
        void (TForm1::*click)();
        int code;
    } cases[] = {{&TForm1::V_R_RaitClick, 3},
                 {&TForm1::V_R_CentrClick, 1},
                 {&TForm1::V_R_LeftClick, 2},
                 {&TForm1::V_R_ShirinaClick, 0}};
    QAction* items[] = {Find<QAction>(f, "V_R_Shirina"), Find<QAction>(f, "V_R_Centr"),
                        Find<QAction>(f, "V_R_Left"), Find<QAction>(f, "V_R_Rait")};
    for (const auto& c : cases) {
        (f.*c.click)();
        EXPECT_EQ(int(Cfg().Ravnen_Status), c.code);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(items[i]->isChecked(), i == c.code) << c.code;
    }
}

TEST_F(MenuTest, TheSoundItemNamesTheNextAction) {
    TForm1& f = Form();
    const QString caption = Find<QAction>(f, "V_Zvuk")->text();
    f.V_ZvukClick();
    EXPECT_FALSE(Cfg().Saund);
    EXPECT_EQ(Find<QAction>(f, "V_Zvuk")->text(), QStringLiteral("Включить звук"));
    f.V_ZvukClick();
    EXPECT_TRUE(Cfg().Saund);
    EXPECT_EQ(Find<QAction>(f, "V_Zvuk")->text(), caption);
    EXPECT_EQ(caption, QStringLiteral("Выключить звук"));
}

TEST_F(MenuTest, TheDialogEntriesOpenOnTheirTab) {
    std::vector<int> tabsSeen;
    std::vector<QDialog*> shown;
    // Records the tab at the moment of showing, since a later command may change it. It refers to
    // local vectors, so it is valid only within this test.
    Dialogs.OnModal = [&](QDialog* d) {
        shown.push_back(d);
        tabsSeen.push_back(TheApp().Form2_Nastroy().CurrentTab());
        return int(QDialog::Accepted);
    };
    Form().R_SpeedClick();
    Form().R_AllClick(); // opens where the last showing left it
    Form().R_TextClick();
    Form().R_AllClick();
    // The second R_AllClick is the telling one: it gives 1, so the dialog keeps its last tab and
    // does not fall back to 0.
    EXPECT_EQ(tabsSeen, (std::vector<int>{0, 0, 1, 1}));
    for (QDialog* d : shown)
        EXPECT_EQ(d, static_cast<QDialog*>(&TheApp().Form2_Nastroy()));

    // Emptied so that the size below counts only the start dialog.
    shown.clear();
    Form().HelpStartformClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], static_cast<QDialog*>(&TheApp().FormStartInfo()));
}

} // namespace
