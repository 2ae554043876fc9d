// SPDX-License-Identifier: GPL-3.0-or-later
// The book position indicator on its own: its layout, its picture and the places a press
// chooses.
#include <gtest/gtest.h>

#include "platform/color.h"
#include "progress/buk_pozic.h"

namespace {

TEST(BookGeometry, EdgeColourMovesEachChannelByHalfAndSwapsRedAndBlue) {
    EXPECT_EQ(book::EdgeColorFor(platform::clYellow), 128 | (127 << 8) | (127 << 16));
    EXPECT_EQ(book::EdgeColorFor(0x000000), 0x808080);
    EXPECT_EQ(book::EdgeColorFor(0x0000FF), 0x7F8080); // red 255 -> blue 127
}

TEST(BookGeometry, LayoutOfTheBlock) {
    struct Case {
        int w, h;
        int64_t size;
        int step;
        int sheets, left, right, page, stepAfter;
    };
    for (const Case c : {
             Case{105, 73, 100000, 600, 21, 42, 63, 52, 600}, // 166 screens, limited by width
             Case{105, 73, 500, 600, 1, 52, 53, 72, 600},     // under one screen: one sheet
             Case{105, 73, 4000, 0, 10, 47, 57, 63, 400},     // no step yet: 400
             Case{105, 30, 100000, 600, 10, 47, 57, 20, 600}, // limited by a third of the height
             Case{60, 73, 100000, 600, 12, 24, 36, 61, 600},  // 60 * 5 / 24 = 12.5
         }) {
        const book::Layout l = book::LayoutFor(c.w, c.h, c.size, c.step);
        EXPECT_EQ(l.Sheets, c.sheets) << c.w << "x" << c.h << " " << c.size;
        EXPECT_EQ(l.LeftEdge, c.left);
        EXPECT_EQ(l.RightEdge, c.right);
        EXPECT_EQ(l.PageHeight, c.page);
        EXPECT_EQ(l.SpineHeight, c.page);
        EXPECT_EQ(l.Step, c.stepAfter);
    }
    EXPECT_EQ(book::ReadSheets(21, 40000, 100000), 8);
    EXPECT_EQ(book::ReadSheets(21, 99999, 100000), 20);
    EXPECT_EQ(book::ReadSheets(1, 99999, 100000), 0);
}

// The main window's indicator: 105 x 73, a file of 100 000 bytes read in screens of 600.
class BookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Book.SetBookHeight(73);
        Book.SetBookWidth(105);
        Book.SetStep(600);
        Book.SetFileSize(100000);
        Book.SetPozic(40000);
    }
    int Shown(int x, int y) const {
        const QImage& p = Book.Picture();
        if (x < 0 || y < 0 || x >= p.width() || y >= p.height()) return -1;
        return platform::FromQRgb(p.pixel(x, y));
    }
    qint64 ShownKey() const { return Book.Picture().cacheKey(); }
    TBukPozic Book;
    const int Face = platform::clYellow;
    const int Edge = book::EdgeColorFor(platform::clYellow);
    const int Back = platform::ButtonFaceColor();
};

TEST_F(BookTest, OpenBookShowsTheCreaseAtTheReadShare) {
    EXPECT_EQ(Book.Sheets, 21);
    EXPECT_EQ(Book.LeftEdge, 42);
    EXPECT_EQ(Book.RightEdge, 63);
    EXPECT_EQ(Book.PageHeight, 52);
    EXPECT_EQ(Book.FlipX, 50); // 8 sheets read, 13 to go
    ASSERT_EQ(Book.Picture().size(), QSize(105, 73));
    // The crease is two columns of outline down the spine, pages of face colour beside it.
    for (int y : {25, 40, 60}) {
        EXPECT_EQ(Shown(49, y), Edge) << y;
        EXPECT_EQ(Shown(50, y), Edge) << y;
        EXPECT_EQ(Shown(51, y), Face) << y;
        EXPECT_EQ(Shown(47, y), Face) << y;
    }
    // The read stack is thinner than the unread one: its slanted edge starts further left.
    EXPECT_EQ(Shown(0, 72), Edge);
    EXPECT_EQ(Shown(104, 72), Edge);
    EXPECT_EQ(Shown(13, 10), Back) << "above the left stack, 8 sheets high";
    EXPECT_NE(Shown(80, 10), Back) << "the right stack is 13 sheets high";
}

TEST_F(BookTest, ClosedBooksAtTheEndsBulgeInTheMiddle) {
    Book.SetPozic(0);
    EXPECT_EQ(Book.FlipX, 64);
    EXPECT_EQ(Shown(20, 40), Back) << "nothing read: nothing on the left";
    EXPECT_EQ(Shown(80, 40), Face);
    // The fore-edge: the lowest and highest sheets reach the right border, the middle ones
    // stand 2 pixels in (0.134 of 21 sheets).
    EXPECT_EQ(Shown(104, 72), Edge);
    EXPECT_EQ(Shown(104, 62), Back);
    EXPECT_EQ(Shown(102, 62), Edge);

    Book.SetPozic(100000);
    EXPECT_EQ(Book.FlipX, 41);
    EXPECT_EQ(Shown(80, 40), Back) << "all read: nothing on the right";
    EXPECT_EQ(Shown(20, 40), Face);
    EXPECT_EQ(Shown(0, 72), Edge);
    EXPECT_EQ(Shown(0, 62), Back);
    EXPECT_EQ(Shown(2, 62), Edge);
}

TEST_F(BookTest, RedrawsOnlyWhenTheCreaseMoves) {
    const qint64 before = ShownKey();
    Book.SetPozic(40100); // still 8 sheets
    EXPECT_EQ(ShownKey(), before);
    Book.SetPozic(45000); // 9 sheets
    EXPECT_NE(ShownKey(), before);
    EXPECT_EQ(Book.FlipX, 51);

    // A new size is drawn even where the crease keeps its column.
    Book.SetBookWidth(106);
    EXPECT_EQ(Book.FlipX, 51);
    EXPECT_EQ(Book.Picture().width(), 106);
}

TEST_F(BookTest, SmallFileMovesOnlyBetweenTheClosedBooks) {
    Book.SetFileSize(500);
    EXPECT_EQ(Book.Sheets, 1);
    for (int64_t p : {1, 250, 499}) {
        Book.SetPozic(p);
        EXPECT_EQ(Book.FlipX, Book.LeftEdge) << p;
    }
    Book.SetPozic(500);
    EXPECT_EQ(Book.FlipX, Book.LeftEdge - 1);
}

TEST_F(BookTest, WithoutAFileNothingIsShown) {
    Book.SetFileSize(0);
    const QImage& p = Book.Picture();
    ASSERT_EQ(p.size(), QSize(105, 73));
    for (int y = 0; y < 73; y += 6)
        for (int x = 0; x < 105; x += 6)
            ASSERT_EQ(Shown(x, y), Back) << x << "," << y;
}

TEST_F(BookTest, PressesChooseANewPosition) {
    struct Case {
        int64_t from;
        int x, y;
        bool seeked;
        int64_t to;
        const char* what;
    };
    // At 40 000: crease 50, stacks 8 and 13 sheets, slanted edges 12 and 20 pixels wide.
    for (const Case c : {
             Case{40000, 45, 30, true, 39400, "left page: one screen back"},
             Case{40000, 70, 30, true, 40600, "right page: one screen on"},
             Case{40000, 0, 40, true, 0, "column 0 of the read stack's edge: the start"},
             Case{40000, 6, 40, true, 20000, "half way along the read edge"},
             Case{40000, 20, 69, true, 20000, "front edges of the read sheets, half way up"},
             Case{40000, 95, 40, true, 70000, "unread slanted edge"},
             Case{40000, 70, 65, true, 63077, "front edges of the unread sheets"},
             Case{40000, 30, 10, false, 40000, "above the read stack"},
             Case{40000, 30, 80, false, 40000, "below the picture"},
             Case{40000, 70, 104, false, 40000, "below the picture, on the unread side"},
             Case{300, 30, 40, true, 0, "a screen back from near the start stops at 0"},
             Case{99800, 70, 30, true, 100000, "a screen on near the end stops at the end"},
             Case{0, 30, 40, false, 0, "back from the start"},
             Case{0, 70, 40, true, 600, "on from the start: the closed book's page"},
             Case{100000, 80, 40, false, 100000, "on from the end"},
             Case{100000, 30, 40, true, 99400, "back from the end"},
         }) {
        Book.SetPozic(c.from);
        Book.BukClick(c.x, c.y);
        EXPECT_EQ(Book.Seeked, c.seeked) << c.what;
        EXPECT_EQ(Book.Pozic, c.to) << c.what;
        EXPECT_EQ(Book.FlipX, Book.Pozic == 0 ? 64
                              : Book.Pozic >= 100000
                                  ? 41
                                  : 42 + book::ReadSheets(21, Book.Pozic, 100000))
            << c.what << ": drawn at once";
    }

    // A press on a closed book measures from the middle of the spine; when the new crease
    // falls exactly there the book must still be drawn open.
    Book.SetPozic(100000);
    Book.BukClick(20, 68); // front edges, half way up: 50 000, 10 sheets
    EXPECT_EQ(Book.Pozic, 50000);
    EXPECT_EQ(Book.FlipX, 52);
    EXPECT_EQ(Shown(80, 40), Face) << "the unread half is on show";
}

} // namespace
