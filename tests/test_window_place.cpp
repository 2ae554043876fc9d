// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's size and place across runs, under the saving tab's box "do not save the
// window's size": ticked, neither is taken from the last run nor written for the next.
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include "dialog_test_env.h"
#include "settings/ini_file.h"

namespace {

class WindowPlaceTest : public DialogTest {
  protected:
    int64_t Stored(const char* section, const char* key) {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadInt64(section, key, -999);
    }
    // Sets the box as a user does, on the saving tab, and closes with OK.
    void SetBox(bool ticked) {
        Show([&](TForm2_Nastroy& d) {
            Select(d, TForm2_Nastroy::SavingTab);
            if (Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->isChecked() != ticked)
                Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->click();
            Find<QPushButton>(d, "BitBtn1")->click();
        });
    }
    // A place well inside the offscreen screen, not where the window opens by itself.
    QPoint SomePlace() const {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        return screen.topLeft() + QPoint(37, 23);
    }
};

TEST_F(WindowPlaceTest, TheBoxStartsTickedAndNamesWhatItDoes) {
    StartApp();
    Show([&](TForm2_Nastroy& d) {
        Select(d, TForm2_Nastroy::SavingTab);
        EXPECT_TRUE(Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->isChecked());
        QLabel* caption = Find<QCheckBox>(d, "CheckBox_SaveParamEcran")->findChild<QLabel*>();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QStringLiteral("Не сохранять размеры окна"));
        Find<QPushButton>(d, "BitBtn1")->click();
    });
}

TEST_F(WindowPlaceTest, UntickedTheSizeAndPlaceAreWrittenAndComeBack) {
    StartApp();
    SetBox(false);
    EXPECT_FALSE(Cfg().SaveSize);
    Form().SetFormSize(700, 520);
    Form().move(SomePlace());
    StopApp();
    EXPECT_EQ(Stored("Global", "SaveSize"), 0);
    EXPECT_EQ(Stored("Interfeis", "Width"), 700);
    EXPECT_EQ(Stored("Interfeis", "Height"), 520);
    EXPECT_EQ(Stored("Window", "Left"), SomePlace().x());
    EXPECT_EQ(Stored("Window", "Top"), SomePlace().y());

    StartApp();
    EXPECT_EQ(Form().FormWidth(), 700);
    EXPECT_EQ(Form().FormHeight(), 520);
    EXPECT_EQ(Form().pos(), SomePlace());
}

TEST_F(WindowPlaceTest, TickedTheStoredSizeAndPlaceStayAndAreNotUsed) {
    WriteSettings(QStringLiteral("[Global]\nSaveSize=0\n[Interfeis]\nWidth=700\nHeight=520\n"
                                 "[Window]\nLeft=%1\nTop=%2\n")
                      .arg(SomePlace().x())
                      .arg(SomePlace().y()));
    StartApp();
    ASSERT_EQ(Form().FormWidth(), 700);
    SetBox(true);
    EXPECT_TRUE(Cfg().SaveSize);
    Form().SetFormSize(800, 560);
    Form().move(SomePlace() + QPoint(50, 40));
    StopApp();
    // Nothing of this run's window went into the file.
    EXPECT_EQ(Stored("Global", "SaveSize"), 1);
    EXPECT_EQ(Stored("Interfeis", "Width"), 700);
    EXPECT_EQ(Stored("Interfeis", "Height"), 520);
    EXPECT_EQ(Stored("Window", "Left"), SomePlace().x());
    EXPECT_EQ(Stored("Window", "Top"), SomePlace().y());

    // And the next start opens at the default size, centred, not at the stored ones.
    StartApp();
    const settings::Settings defaults = settings::Defaults();
    EXPECT_EQ(Form().FormWidth(), defaults.Width);
    EXPECT_EQ(Form().FormHeight(), defaults.Height);
    EXPECT_NE(Form().pos(), SomePlace());
}

// The window then stands in the middle of the screen at the size it opens with, the stored one
// too, not where the designed size was centred.
TEST_F(WindowPlaceTest, APlaceOnNoScreenIsNotUsed) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QPoint place : {QPoint(-32768, -32768), screen.bottomRight() + QPoint(10, 10),
                         QPoint(screen.left() - 2000, screen.top())}) {
        for (const QSize size : {QSize(640, 480), QSize(760, 560)}) {
            SCOPED_TRACE(std::to_string(place.x()) + "," + std::to_string(place.y()) + " " +
                         std::to_string(size.width()));
            WriteSettings(QStringLiteral("[Global]\nSaveSize=0\n[Interfeis]\nWidth=%3\n"
                                         "Height=%4\n[Window]\nLeft=%1\nTop=%2\n")
                              .arg(place.x())
                              .arg(place.y())
                              .arg(size.width())
                              .arg(size.height()));
            StartApp();
            ASSERT_EQ(Form().FormWidth(), size.width());
            const QPoint at = Form().pos() + QPoint(20, 10);
            EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y();
            const QPoint off = Form().geometry().center() - screen.center();
            EXPECT_LE(off.manhattanLength(), 2)
                << "off the middle by " << off.x() << "," << off.y();
            StopApp();
        }
    }
}

} // namespace
