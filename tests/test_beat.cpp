// SPDX-License-Identifier: GPL-3.0-or-later
// The beat as the main window shows it: the start command, the target, the field and the
// scrolling strip follow starts and stops; opening and closing stop a running display.
#include <QAction>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <vector>

#include "beat_fixture.h"
#include "beat_text.h"
#include "pace/beat.h"
#include "platform/color.h"
#include "platform/ui_text.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

class BeatTest : public BeatFixture<AppTest> {
  protected:
    void StartWith(const QByteArray& bytes, int linesT = 5, int wordsT = 1000) {
        StartApp();
        Book = bytes;
        Dialogs.FileAnswers.push_back(WriteFile("book.txt", bytes));
        Form().N2Click();
        ASSERT_EQ(Text().FileSize, bytes.size());
        SetLimits(linesT, wordsT);
    }
    // Reading started as a scrolling strip, the given lines on screen.
    void StartScrolling(int linesT) {
        Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(1);
        SetLimits(linesT);
        Form().N5Click();
    }
    int HalfTarget() { return Find<ui::ImageControl>(Form(), "Image1")->width() / 2; }
    int StartLeft() { return Geometry().LineLeft - HalfTarget(); }
    int EndLeft() { return Geometry().FieldImageWidth - HalfTarget() - Cfg().Pole.PoleRait; }
    int FirstLineTargetTop() {
        TForm1& f = Form();
        return Cfg().Font.Height / 2 + Geometry().FirstLineTop -
               Find<ui::ImageControl>(f, "Image1")->height() / 2 + Geometry().LinePitch;
    }
};

TEST_F(BeatTest, StartRunsTheFirstLineStartBeatAtOnce) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    ASSERT_EQ(Geometry().LinesOnScreen, 5);
    const int64_t t0 = Scheduler.NowMs();
    f.N5Click();
    EXPECT_TRUE(Beats().Running);
    // This beat's click at once, the next one queued a beat ahead, so it sounds when the target
    // jumps.
    EXPECT_EQ(Click->Scheduled, (std::vector<int64_t>{t0, t0 + Interval()}));
    EXPECT_TRUE(Click->Active);
    // The output is readied after the first click is asked for: readying writes a block at
    // once, which a click asked after it would follow.
    ASSERT_FALSE(Click->ScheduledWhenReadied.empty());
    EXPECT_GE(Click->ScheduledWhenReadied.back(), 1u);
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_TRUE(Beats().BeatOdd);
    EXPECT_TRUE(Beats().Timer1_metranom.Enabled());
    EXPECT_TRUE(Dial().Timer4_Metranom_Ris.Enabled());
    EXPECT_EQ(Find<QAction>(f, "N5")->text(), Session().Texts().MenuStop);
    EXPECT_TRUE(Find<ui::ImageControl>(f, "Image1")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->x(), StartLeft());
    EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->y(), FirstLineTargetTop());
    EXPECT_EQ(Beats().BeatClock, Scheduler.NowMs());
    EXPECT_EQ(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->Glyph(), f.StartGlyphs()[0].Image());
}

TEST_F(BeatTest, RunStopsItselfAtTheEndOfTheFile) {
    StartWith(NumberedText(40), 3);
    TForm1& f = Form();
    f.N5Click();
    int beats = 0;
    while (Beats().Running && beats < 1000) {
        Beat();
        ++beats;
    }
    ASSERT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, Text().FileSize);
    EXPECT_EQ(Text().FileWWord, 40);
    EXPECT_TRUE(Find<ui::StatusBar>(f, "StatusBar1")
                    ->PanelText(1)
                    .contains(QString::number(Text().FileSize)))
        << Find<ui::StatusBar>(f, "StatusBar1")->PanelText(1).toStdString();
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    EXPECT_FALSE(Find<ui::ImageControl>(f, "Image1")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Find<QAction>(f, "N5")->text(), Session().Texts().MenuStart);
    EXPECT_EQ(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->Glyph(), f.StartGlyphs()[1].Image());
    const int plays = Click->Plays;
    Scheduler.Advance(10 * Interval());
    EXPECT_EQ(Click->Plays, plays); // nothing beats after the stop
}

TEST_F(BeatTest, StopPutsTheReaderBackOnTheFirstUnreadByte) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    f.N5Click();
    Beat();
    Beat();
    Beat(); // two lines read, the third begun
    f.N5Click();
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    EXPECT_FALSE(Find<ui::ImageControl>(f, "Image1")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_TRUE(Find<ui::ImageControl>(f, "Image3_Pole")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Find<QAction>(f, "N5")->text(), Session().Texts().MenuStart);
    EXPECT_EQ(Find<ui::SpeedButton>(f, "SpeedButton2_Start")->Glyph(), f.StartGlyphs()[1].Image());
    ASSERT_GT(Text().FilePozic, 0);
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t(Book[qsizetype(Text().FilePozic)]));
}

// The strip is painted as opaque, so the window's background is not filled under it on every
// frame: where the strip ends, the surface itself must paint the window's colour.
TEST_F(BeatTest, StripSurfacePaintsEveryPixelItCovers) {
    StartWith(NumberedText(400), 3);
    TForm1& f = Form();
    StartScrolling(3);
    ASSERT_TRUE(Find<ui::ImageControl>(f, "ScrollSurface")->testAttribute(Qt::WA_OpaquePaintEvent));
    const QImage& overlay = Text().OverlayBitmap.Image();
    const int past = 5; // rows below the strip's end
    Beats().ScrollOffset = overlay.height() - Geometry().FieldImageHeight + past;
    // Rendered over a colour of its own, without the window's background, as the screen shows
    // an opaque widget: what it leaves unpainted keeps that colour.
    QImage shot(Find<ui::ImageControl>(f, "ScrollSurface")->size(), QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    Find<ui::ImageControl>(f, "ScrollSurface")
        ->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    ASSERT_EQ(shot.height(), Geometry().FieldImageHeight);
    const int width = std::min(shot.width(), overlay.width());
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(shot.pixel(x, 0) | 0xFF000000u,
                  overlay.pixel(x, Beats().ScrollOffset) | 0xFF000000u)
            << x;
    const QRgb window = platform::ToQRgb(Cfg().FonColor) | 0xFF000000u;
    for (int y = shot.height() - past; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_EQ(shot.pixel(x, y) | 0xFF000000u, window) << x << "," << y;
    f.N5Click();
}

TEST_F(BeatTest, ScrollingAppendsOneLineBelowTheLastAtEveryLineStart) {
    StartWith(NumberedText(400), 3);
    TForm1& f = Form();
    StartScrolling(3);
    EXPECT_FALSE(Find<ui::ImageControl>(f, "Image3_Pole")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_TRUE(
        Find<ui::ImageControl>(f, "ScrollSurface")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Find<ui::ImageControl>(f, "ScrollSurface")->size(),
              QSize(Geometry().FieldImageWidth, Geometry().FieldImageHeight));
    EXPECT_FALSE(Find<ui::ImageControl>(f, "Image1")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Text().ScrollNextLine, Geometry().LinesOnScreen + 1);

    const int pitch = Geometry().LinePitch;
    const int insertY = Text().ScrollInsertY;
    for (int line = 0; line < 8; ++line) {
        Beat(); // line end: the strip stays, the target goes to the right end of the row
        EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->x(), EndLeft());
        EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->y(),
                  Text().ScrollTargetTop + Geometry().LineHeight / 2 - HalfTarget());
        const QImage before = Text().PageBitmap.Image().copy();
        const uint8_t next = Text().ScrollNextLine;
        const int64_t composeBefore = Text().ComposePozic;
        Beats().ScrollOffset = 7; // as the smooth scroll leaves it
        Beat();                   // line start
        EXPECT_EQ(Beats().ScrollOffset, 0);
        EXPECT_EQ(Text().ScrollNextLine, uint8_t(next + 1));
        EXPECT_EQ(Text().ComposePozic,
                  composeBefore + Text().LineTable[next].Chars + Text().LineTable[next].Skipped);
        EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->x(), StartLeft());
        EXPECT_EQ(Find<ui::ImageControl>(f, "Image1")->y(),
                  Text().ScrollTargetTop + Geometry().LineHeight / 2 - HalfTarget());
        const QImage& after = Text().PageBitmap.Image();
        // Everything moved up by one pitch, nothing lost or drawn over ...
        EXPECT_EQ(after.copy(0, 0, after.width(), insertY),
                  before.copy(0, pitch, before.width(), insertY))
            << "line " << line;
        // ... and the new line sits right below the last one.
        const int w = std::min(after.width(), Text().LineBitmap.Width());
        EXPECT_EQ(after.copy(0, insertY, w, pitch), Text().LineBitmap.Image().copy(0, 0, w, pitch))
            << "line " << line;
        EXPECT_EQ(Find<ui::ImageControl>(f, "Image3_Pole")->y(), 0);
    }
    // The overlay is the page with the target merged at its place.
    EXPECT_EQ(Text().OverlayBitmap.Width(), Text().PageBitmap.Width());
    EXPECT_EQ(Text().OverlayBitmap.Height(), Text().PageBitmap.Height());
    const QRect target(Find<ui::ImageControl>(f, "Image1")->x(),
                       Find<ui::ImageControl>(f, "Image1")->y(),
                       Find<ui::ImageControl>(f, "Image1")->width(),
                       Find<ui::ImageControl>(f, "Image1")->height());
    int changed = 0;
    for (int y = 0; y < Text().PageBitmap.Height(); ++y)
        for (int x = 0; x < Text().PageBitmap.Width(); ++x)
            if (Text().OverlayBitmap.Pixel(x, y) != Text().PageBitmap.Pixel(x, y)) {
                ++changed;
                ASSERT_TRUE(target.contains(x, y)) << x << "," << y;
            }
    EXPECT_GT(changed, 0);

    f.N5Click();
    EXPECT_TRUE(Find<ui::ImageControl>(f, "Image3_Pole")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_FALSE(
        Find<ui::ImageControl>(f, "ScrollSurface")->isVisibleTo(Find<QWidget>(f, "Client")));
}

TEST_F(BeatTest, OpeningAnotherFileWhileRunningStopsFully) {
    StartWith(NumberedText(200));
    TForm1& f = Form();
    StartScrolling(5);
    Beat();
    Dialogs.FileAnswers.push_back(WriteFile("other.txt", NumberedText(30)));
    f.N2Click();
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
    EXPECT_FALSE(Dial().Timer4_Metranom_Ris.Enabled());
    EXPECT_TRUE(Find<ui::ImageControl>(f, "Image3_Pole")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_FALSE(
        Find<ui::ImageControl>(f, "ScrollSurface")->isVisibleTo(Find<QWidget>(f, "Client")));
    EXPECT_EQ(Text().FilePozic, 0);
    f.N5Click();
    while (Beats().Running)
        Beat();
    EXPECT_EQ(Text().FileWWord, 30);
}

TEST_F(BeatTest, ClosingTheWindowWhileRunningStopsAndSaves) {
    StartWith(NumberedText(200));
    Form().N5Click();
    Beat();
    Beat();
    const int64_t pozic = Text().FilePozic;
    const int fd = Text().RiedFile.Handle;
    StopApp();
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1); // the file is closed
    EXPECT_TRUE(
        ReadSettings().contains(QStringLiteral("PreviousFilePozic=") + QString::number(pozic)))
        << ReadSettings().toStdString();
    Scheduler.Advance(5000); // no timer of the closed window fires
}
