// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of the output field: the formulas with a given line height, and the window that
// applies them on a resize.
#include <QFontMetrics>

#include "platform/color.h"
#include "platform/raster.h"
#include "support/test_env.h"
#include "text/geometry.h"
#include "ui/form1.h"

namespace {

// Gives all four sides the same margin, so a case can state its margins as one number: Margins(14)
// takes 28 off the height.
TPole Margins(int all, int interval = 0) {
    TPole p;
    p.PoleTop = p.PoleBottom = p.PoleLeft = p.PoleRait = all;
    p.interval = interval;
    return p;
}

// With no effective limit a page holds (300 - 28 - 29) / 29 + 1 = 9 lines and starts at 14 + 8 =
// 22. When the limit allows fewer, regim 0 keeps the pitch and moves the first line down, while
// regim 1 keeps the first line at 22 and widens the pitch.
TEST(LayOutLines, FieldOf300WithLinesOf29) {
    struct Case {
        const char* name;
        int regim;
        int linesLimit;
        int fit, onScreen, firstTop, pitch;
    } cases[] = {
        {"page", 0, 1000, 9, 9, 22, 29},
        {"scrolling", 1, 1000, 11, 11, 22, 29},
        // 14 + 8 + (29 x 9 / 3) / 2
        {"page, three lines", 0, 3, 9, 3, 65, 29},
        // 29 + (300 - 87) / 3
        {"scrolling, three lines", 1, 3, 11, 3, 22, 100},
        // A limit below 1 counts as 1: 22 + (29 x 9 / 1) / 2
        {"page, limit 0", 0, 0, 9, 1, 152, 29},
        {"page, negative limit", 0, -5, 9, 1, 152, 29},
        {"scrolling, limit 0", 1, 0, 11, 1, 22, 29 + 271},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineLayout l = LayOutLines(300, Margins(14), 8, 29, c.regim, c.linesLimit);
        EXPECT_EQ(l.LinesFit, c.fit);
        EXPECT_EQ(l.LinesOnScreen, c.onScreen);
        EXPECT_EQ(l.FirstLineTop, c.firstTop);
        EXPECT_EQ(l.LinePitch, c.pitch);
    }
}

TEST(LayOutLines, StaysWithinTheLineTable) {
    // Lines of 1 pixel in a field of 2000: far more than the table's 256 slots fit.
    const LineLayout page = LayOutLines(2000, Margins(14), 8, 1, 0, 1000);
    // The page formula gives (2000 - 28 - 1) / 1 + 1 = 1972 here. LinesFit may exceed the table;
    // the cap applies to LinesOnScreen.
    EXPECT_GT(page.LinesFit, 256);
    EXPECT_EQ(page.LinesOnScreen, 255);
    // The strip holds one line more than it shows.
    EXPECT_EQ(LayOutLines(2000, Margins(14), 8, 1, 1, 1000).LinesOnScreen, 255);
}

// Division truncates toward zero, and that decides the edge: height 10 gives -47 / 29 + 1 = 0, but
// height 40 gives -17 / 29 + 1 = 1, so one line is laid out although 29 pixels do not fit between
// the margins.
TEST(LayOutLines, NoRoomGivesNoLines) {
    // (height - 28 - 29) / 29 + 1, never below 0.
    for (auto [height, lines] : {std::pair{0, 0}, {10, 0}, {40, 1}}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(LayOutLines(height, Margins(14), 8, 29, 0, 3).LinesOnScreen, lines);
    }
    // A line height of 0 must give no lines instead of a division by zero.
    EXPECT_EQ(LayOutLines(0, Margins(0), 8, 0, 0, 1000).LinesOnScreen, 0);
}

// The TPole literals list top, bottom, left, right and interval. Top and bottom are measured
// against the height, left and right against the width: 151 is over half of 300 and becomes 75,
// 241 is over half of 480 and becomes 120. In the last case the height of 14 alone turns the
// checks off, so even side margins of 300 survive in a width of 480.
TEST(ClampPole, MarginsAndSpacingStayInsideTheField) {
    struct Case {
        const char* name;
        TPole in;
        int width, height, linesLimit;
        TPole out;
    } cases[] = {
        {"within", {10, 20, 30, 40, 5}, 480, 300, 1000, {10, 20, 30, 40, 5}},
        // A third of 300 is 100: a larger interval becomes 300 / limit.
        {"interval, no limit", {14, 14, 14, 14, 101}, 480, 300, 1000, {14, 14, 14, 14, 0}},
        {"interval, three lines", {14, 14, 14, 14, 150}, 480, 300, 3, {14, 14, 14, 14, 100}},
        {"interval, limit 0", {14, 14, 14, 14, 150}, 480, 300, 0, {14, 14, 14, 14, 300}},
        // Over half the extent: a quarter of it.
        {"margins", {151, 200, 241, 300, 0}, 480, 300, 1000, {75, 75, 120, 120, 0}},
        {"negative", {-1, -2, -3, -4, -5}, 480, 300, 1000, {0, 0, 0, 0, 0}},
        // A field of 14 pixels or less keeps large values.
        {"tiny field", {100, 100, 300, 300, 50}, 480, 14, 1000, {100, 100, 300, 300, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ClampPole changes its argument in place, so it gets a copy of the case.
        TPole p = c.in;
        ClampPole(p, c.width, c.height, c.linesLimit);
        EXPECT_EQ(p.PoleTop, c.out.PoleTop);
        EXPECT_EQ(p.PoleBottom, c.out.PoleBottom);
        EXPECT_EQ(p.PoleLeft, c.out.PoleLeft);
        EXPECT_EQ(p.PoleRait, c.out.PoleRait);
        EXPECT_EQ(p.interval, c.out.interval);
    }
}

// One more pixel in the sample's width drops the result from 48 to 47, although 48 x 2550 / 2551
// is 47.98: the count is rounded down, so a line is not promised a character that does not fit. A
// sample width of 0 gives 0.
TEST(CharsPerLine, FromTheSampleWidth) {
    EXPECT_EQ(GeometrySample.size(), GeometrySampleLength);
    EXPECT_EQ(CharsPerLineFor(480, 2550), 48);
    EXPECT_EQ(CharsPerLineFor(480, 2551), 47);
    EXPECT_EQ(CharsPerLineFor(480, 0), 0);
}

class GeometryTest : public AppTest {
  protected:
    // The base set-up has to come first; the tests reach the form and the session only after
    // StartApp.
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
};

TEST_F(GeometryTest, ResizeLaysOutTheFieldAndItsRasters) {
    TForm1& f = Form();
    f.SetFormSize(700, 500);
    // The metronome strip keeps 144 at the right, the buttons and status bar 130 at the bottom.
    EXPECT_EQ(Geometry().PoleWidth, 700 - 8 - 144 - 16);
    EXPECT_EQ(Geometry().PoleHeight, 500 - 46 - 130);
    EXPECT_EQ(Geometry().FieldImageWidth, Geometry().PoleWidth + 16);
    EXPECT_EQ(Geometry().FieldImageHeight, Geometry().PoleHeight + 8);
    const QFontMetrics m(Cfg().Font.ToQFont());
    EXPECT_EQ(Geometry().LineHeight, m.height());
    EXPECT_EQ(Geometry().SpaceWidth, m.horizontalAdvance(QStringLiteral(" ")));
    EXPECT_EQ(Geometry().UsableWidth, Geometry().PoleWidth - 28);
    EXPECT_EQ(Geometry().LineLeft, 30);
    EXPECT_EQ(Text().LineBitmap.Width(), Geometry().FieldImageWidth);
    EXPECT_EQ(Text().LineBitmap.Height(), Geometry().LinePitch);
    EXPECT_EQ(Text().LineBitmap.CanvasFont, Cfg().Font);
    EXPECT_EQ(Text().PageBitmap.Width(), Geometry().FieldImageWidth);
    EXPECT_EQ(Text().PageBitmap.Height(), 4 * Geometry().LinePitch + Geometry().FieldImageHeight);
    EXPECT_EQ(Find<ui::ImageControl>(f, "Image3_Pole")->geometry(),
              QRect(0, 0, Geometry().FieldImageWidth, Geometry().FieldImageHeight));
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelWidth(1), 700 - 330);
    EXPECT_GT(Geometry().LinesOnScreen, 3);
}

TEST_F(GeometryTest, ResizeToTheSameSizeRecomputesNothing) {
    TForm1& f = Form();
    f.SetFormSize(700, 500);
    Geometry().LinesOnScreen = -7;
    f.FormResize();
    EXPECT_EQ(Geometry().LinesOnScreen, -7);
}

TEST_F(GeometryTest, NarrowWindowKeepsTheProgressPanelWidth) {
    TForm1& f = Form();
    const int before = Find<ui::StatusBar>(f, "StatusBar1")->PanelWidth(1);
    f.SetFormSize(420, 480);
    EXPECT_EQ(Find<ui::StatusBar>(f, "StatusBar1")->PanelWidth(1), before);
}

TEST_F(GeometryTest, ResizeWhileRunningStops) {
    TForm1& f = Form();
    ASSERT_TRUE(EngineProbe::OpenTextFile(
        Session(), WriteFile("text_run.txt", "one two three four five six")));
    f.N5Click();
    ASSERT_TRUE(Beats().Running);
    f.SetFormSize(700, 500);
    EXPECT_FALSE(Beats().Running);
    EXPECT_FALSE(Beats().Timer1_metranom.Enabled());
}

TEST_F(GeometryTest, TinyFontInATallFieldStaysWithinTheLineTable) {
    TForm1& f = Form();
    platform::Font tiny = Cfg().Font;
    tiny.Height = -2;
    Session().SetFont(tiny);
    f.SetFormSize(700, 1400);
    ASSERT_GT(Geometry().LinesFit, 256);
    EXPECT_EQ(Geometry().LinesOnScreen, 255);
    // A whole screen of 255 lines composes into the table's slots.
    ASSERT_TRUE(EngineProbe::OpenTextFile(
        Session(), WriteFile("text_tiny.txt", QByteArray("word ").repeated(40000))));
    Text().FilePozic = 0;
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(Session());
    int64_t sum = 0;
    for (int i = 0; i < 255; ++i)
        sum += Text().LineTable[size_t(i)].Chars + Text().LineTable[size_t(i)].Skipped;
    EXPECT_EQ(Text().ComposePozic, sum);
    EXPECT_GT(sum, 0);
    // Reading it through leads to the next screen: the 8-bit line counter reaches its end.
    Beats().Timer1_metranom.SetEnabled(false);
    Beats().Running = true;
    for (int beat = 0; beat < 2 * 255 - 1; ++beat)
        EngineProbe::BeatTick(Session());
    EXPECT_EQ(Text().FilePozic, sum);
    EXPECT_EQ(Beats().CurLine, 255);
    EngineProbe::BeatTick(Session()); // the line-start beat after the last line
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_GT(Text().ComposePozic, sum);
    Beats().Running = false;
}

TEST_F(GeometryTest, FieldColoursFollowTheWindowColour) {
    TForm1& f = Form();
    Session().SetBackground(platform::clNavy);
    // The window around the field takes the colour too.
    EXPECT_EQ(Find<QWidget>(f, "Client")->palette().color(QPalette::Window),
              platform::ToQColor(platform::clNavy));
    EXPECT_EQ(Text().LineBitmap.BrushColor, platform::clNavy);
    EXPECT_EQ(Text().LineBitmap.PenColor, platform::clNavy);
    EXPECT_EQ(Text().PageBitmap.TransparentColor, platform::clNavy);
    EXPECT_EQ(Text().OverlayBitmap.BrushColor, platform::clNavy);
    EXPECT_EQ(Text().OverlayBitmap.PenColor, platform::clNavy);
}

} // namespace
