// SPDX-License-Identifier: GPL-3.0-or-later
// Under a dark desktop theme the window's own parts take its colours: no light squares behind
// the buttons' pictures, the book drawn on the panel's colour, the panels and the status bar in
// the theme's colours, also when the theme changes while the program runs.
#include <QApplication>
#include <QPalette>
#include <QToolButton>

#include "support/test_env.h"
#include "ui/form1.h"

namespace {

QPalette Dark() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2e));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x38));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x22));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    return p;
}

class DarkPaletteTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        saved_ = QApplication::palette();
    }
    void TearDown() override {
        StopApp();
        QApplication::setPalette(saved_);
        AppTest::TearDown();
    }
    // The colour of each part as it shows: a button's picture where its corners are, the book's
    // ground, the panels and the bar.
    void ExpectPartsIn(const QColor& window) {
        for (const char* name : {"SpeedButton1_Open", "SpeedButton2_Start"}) {
            SCOPED_TRACE(name);
            auto* button = Find<QToolButton>(Form(), name);
            const QImage shot = button->grab().toImage();
            const QRect glyph(QPoint(0, 0), button->iconSize());
            const QPoint corner =
                QRect(QPoint(0, 0), shot.size()).center() - glyph.center() + QPoint(1, 1);
            EXPECT_EQ(QColor(shot.pixel(corner)), window) << corner.x() << "," << corner.y();
        }
        const QImage book = Session().BukPozic().Picture();
        ASSERT_FALSE(book.isNull());
        EXPECT_EQ(QColor(book.pixel(0, 0)), window);
        for (const char* name : {"Panel1_Button", "Panel2_Metranom", "StatusBar1"})
            EXPECT_EQ(Find<QWidget>(Form(), name)->palette().color(QPalette::Window), window)
                << name;
    }
    QPalette saved_;
};

TEST_F(DarkPaletteTest, PartsTakeTheThemesColours) {
    QApplication::setPalette(Dark());
    StartApp();
    Form().show();
    ExpectPartsIn(Dark().color(QPalette::Window));
}

TEST_F(DarkPaletteTest, PartsFollowAThemeChangedWhileRunning) {
    StartApp();
    Form().show();
    ExpectPartsIn(QApplication::palette().color(QPalette::Window));
    QApplication::setPalette(Dark());
    // The windows hear of it through a posted event.
    QCoreApplication::processEvents();
    ExpectPartsIn(Dark().color(QPalette::Window));
}

} // namespace
