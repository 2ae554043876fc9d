// SPDX-License-Identifier: GPL-3.0-or-later
// The book position indicator on the main window: where it sits and what a press on it does.
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "progress/buk_pozic.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

// The indicator on the main window, with a file of 10-byte words.
class BookClickTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
        QByteArray bytes;
        for (int i = 0; i < 10000; ++i)
            bytes += "abcdefghi ";
        path_ = WriteFile("words.txt", bytes);
        ASSERT_TRUE(EngineProbe::OpenTextFile(Session(), path_));
        Text().FilePozic = 40000;
        Book().SetFileSize(Text().FileSize);
        Book().SetStep(600);
        Book().SetPozic(Text().FilePozic);
        Text().RiedFile.SeekChar(Text().FilePozic - 1);
    }
    // A press and a release on the control, as the pointer gives them.
    void ClickAt(int x, int y) {
        QWidget* w = Find<ui::ImageControl>(Form(), "BukPozic");
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), w->mapToGlobal(QPointF(x, y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y),
                            w->mapToGlobal(QPointF(x, y)), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    QString path_;
};

TEST_F(BookClickTest, IndicatorSitsOnTheButtonPanel) {
    const QWidget* b = Find<ui::ImageControl>(Form(), "BukPozic");
    EXPECT_EQ(b->parentWidget(), Find<ui::Panel>(Form(), "Panel1_Button"));
    EXPECT_EQ(b->geometry(), QRect(192, 16, 105, 105));
    EXPECT_EQ(Book().Book.Width(), 105);
    EXPECT_EQ(Book().Book.Height(), 73);
    EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Find<ui::ImageControl>(Form(), "BukPozic")->Picture(), Book().Picture());
}

TEST_F(BookClickTest, ClickThatChoseNothingLeavesTheReadingAlone) {
    for (QPoint p : {QPoint(30, 10), QPoint(30, 90)}) { // above the read stack; below the book
        ClickAt(p.x(), p.y());
        EXPECT_FALSE(Book().Seeked);
        EXPECT_EQ(Text().FilePozic, 40000);
        EXPECT_EQ(Book().Pozic, 40000);
    }
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('a'))
        << "the reader has not moved from byte 40000";
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('b'));
}

TEST_F(BookClickTest, ClickMovesTheReadingToTheNextWord) {
    ClickAt(70, 30); // a screen on: byte 40600, the first letter of a word
    EXPECT_TRUE(Book().Seeked);
    EXPECT_EQ(Text().FilePozic, 40610) << "resumes after the next separator";
    EXPECT_EQ(Book().Pozic, 40610);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled()) << "a stopped display stays stopped";

    ClickAt(0, 40); // the start of the file is used as it is
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_EQ(Book().Pozic, 0);
}

// Only the left button moves the place; the others leave the reading where it is.
TEST_F(BookClickTest, RightAndMiddleButtonsLeaveThePlaceAlone) {
    QWidget* w = Find<ui::ImageControl>(Form(), "BukPozic");
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(b));
        const QPointF at(70, 30);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        EXPECT_EQ(Text().FilePozic, 40000);
        EXPECT_EQ(Book().Pozic, 40000);
    }
    ClickAt(70, 30);
    EXPECT_EQ(Text().FilePozic, 40610) << "the left button still does";
}

} // namespace
