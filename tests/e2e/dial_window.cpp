// SPDX-License-Identifier: GPL-3.0-or-later
// A picture control that shows its pictures straight in its top-level X window, on a real X
// server: what the server holds at the control's place after each picture, after only a part
// changed, after the window was hidden and shown again, and after its panel moved, shrank or
// hid. Run by on_x_server.py.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <list>

#include "platform/raster.h"
#include "ui/widgets.h"

namespace {

xcb_connection_t* Connection() {
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Processes events until done() holds; false at the deadline.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What the X server shows in a rect of the window, as 32-bit RGB.
QImage ServerPixels(xcb_window_t window, const QRect& rect) {
    xcb_connection_t* c = Connection();
    const int width = rect.width(), height = rect.height();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image(width, height, QImage::Format_RGB32);
    const uint8_t* data = xcb_get_image_data(reply);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * width * 4);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = row[x] | 0xFF000000u;
    }
    std::free(reply);
    return image;
}

const QRgb BarColour = qRgb(10, 20, 30);

// A picture: stripes of a colour, with a bar at column `bar`.
platform::Raster Picture(QRgb ground, int bar) {
    platform::Raster r(60, 200);
    r.Image().fill(ground);
    QPainter p(&r.Image());
    p.fillRect(bar, 20, 6, 160, QColor(BarColour));
    return r;
}

int CountBar(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == BarColour;
    return n;
}

class DialWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        top.resize(400, 300);
        // Opaque, as the program's panels are: what it leaves is the top window's to repaint.
        panel = new QWidget(&top);
        panel->setGeometry(10, 10, 100, 240);
        panel->setAutoFillBackground(true);
        control = new ui::ImageControl(panel);
        control->setGeometry(10, 10, 60, 200);
        control->setAttribute(Qt::WA_OpaquePaintEvent);
        control->ShowDirectly();
        control->installEventFilter(&paints);
        control->SetPicture(first);
        top.show();
        ASSERT_TRUE(
            WaitUntil([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }));
        ASSERT_TRUE(Shows(first.Image())) << "the first picture, painted through Qt";
        ASSERT_FALSE(control->testAttribute(Qt::WA_NativeWindow)) << "no window of its own";
    }
    // The control's place in the top window, on the server.
    QRect Place() const { return QRect(control->mapTo(&top, QPoint(0, 0)), control->size()); }
    QImage Server(const QRect& rect) { return ServerPixels(xcb_window_t(top.winId()), rect); }
    // The server's pixels at the control's place become the picture.
    bool Shows(const QImage& picture) {
        return WaitUntil([&] { return Server(Place()) == picture; });
    }
    struct PaintCounter : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } paints;
    QWidget top;
    QWidget* panel = nullptr;
    ui::ImageControl* control = nullptr;
    platform::Raster first = Picture(qRgb(200, 180, 150), 10);
};

TEST_F(DialWindow, ChangedPartGoesStraightToTheWindow) {
    const platform::Raster second = Picture(qRgb(200, 180, 150), 14);
    const int before = paints.Count;
    control->SetPicture(second, QRegion(10, 20, 10, 160));
    EXPECT_TRUE(Shows(second.Image()));
    EXPECT_EQ(paints.Count, before) << "shown through a repaint, not straight";

    // A part left out of the change is not sent: the window keeps what it had there.
    const platform::Raster third = Picture(qRgb(200, 180, 150), 40);
    control->SetPicture(third, QRegion(10, 20, 10, 160));
    QImage expected = second.Image().copy();
    QPainter(&expected).drawImage(QRect(10, 20, 10, 160), third.Image(), QRect(10, 20, 10, 160));
    EXPECT_TRUE(Shows(expected));
}

TEST_F(DialWindow, ShownAgainItShowsTheLastPictureNotAnOlderOne) {
    const platform::Raster second = Picture(qRgb(90, 160, 90), 30);
    control->SetPicture(second, QRegion(0, 0, 60, 200));
    ASSERT_TRUE(Shows(second.Image()));
    // A strip of it painted again, as a neighbour that overlaps its edge makes it: the backing
    // store is new there and old everywhere else.
    const int before = paints.Count;
    control->repaint(0, 0, 3, 60);
    ASSERT_EQ(paints.Count, before + 1);
    // Unmapped and mapped behind Qt's back: the server asks for the window's pixels again, and
    // Qt's backing store still holds the first picture.
    xcb_connection_t* c = Connection();
    const auto topWindow = xcb_window_t(top.winId());
    xcb_unmap_window(c, topWindow);
    xcb_map_window(c, topWindow);
    xcb_flush(c);
    QImage shown;
    ASSERT_TRUE(WaitUntil([&] {
        shown = Server(Place());
        return shown == first.Image() || shown == second.Image();
    })) << "the window was not drawn again";
    EXPECT_TRUE(shown == second.Image()) << "an older picture came back from the backing store";
}

// Pictures made of a ground and a bar, shown as a ground with the bar for a sprite: each must
// reach the window whole, also when a sprite comes again, and after the server's pages for them
// were filled and dropped. A picture whose sprite the server has is never drawn.
TEST_F(DialWindow, GroundAndSpritesShowEveryPicture) {
    const QRgb groundColour = qRgb(200, 180, 150);
    platform::Raster ground(60, 200);
    ground.Image().fill(groundColour);
    const auto bar = [](int x) { return QRect(x, 20, 6, 160); };
    const auto sprite = [&](int x) {
        return std::vector<QRect>{QRect(x, 20, 6, 80), QRect(x, 100, 6, 80)};
    };
    std::list<platform::Raster> pictures; // the control may ask for any of them later
    int drawn = 0;
    const auto source = [&](const platform::Raster& picture) {
        pictures.push_back(picture);
        return [&drawn, &kept = pictures.back()]() -> const platform::Raster& {
            ++drawn;
            return kept;
        };
    };
    int shownBar = 10; // the picture of SetUp
    const int before = paints.Count;
    const auto show = [&](const platform::Raster& picture, int x, uint64_t key) {
        control->SetPicture(source(picture), QRegion(bar(shownBar)) + bar(x), ground, key,
                            sprite(x));
        shownBar = x;
    };
    for (const int x : {14, 30, 50}) {
        const platform::Raster picture = Picture(groundColour, x);
        show(picture, x, uint64_t(x));
        ASSERT_TRUE(Shows(picture.Image())) << "bar at " << x;
    }
    const int drawnOnce = drawn;
    for (const int x : {30, 10, 14, 50, 30}) {
        const platform::Raster picture = Picture(groundColour, x);
        show(picture, x, uint64_t(x));
        ASSERT_TRUE(Shows(picture.Image())) << "bar at " << x << " again";
    }
    EXPECT_EQ(paints.Count, before) << "shown through a repaint, not straight";
    EXPECT_EQ(drawn, drawnOnce + 1) << "only the bar at 10 was new to the server";
    // Asked for, the control's picture is the last one.
    EXPECT_EQ(control->Picture(), Picture(groundColour, 30).Image());

    // Whole pictures as sprites, more than the server's pages hold: the pages are dropped on
    // the way, and what was kept before must not come back in place of a picture.
    for (int k = 0; k < 160; ++k) {
        const platform::Raster picture = Picture(qRgb(k, 255 - k, 90), 2 + k % 50);
        control->SetPicture(source(picture), QRect(0, 0, 60, 200), ground, uint64_t(1000 + k),
                            {QRect(0, 0, 60, 200)});
        if (k % 40 == 39) {
            ASSERT_TRUE(Shows(picture.Image())) << "picture " << k;
        }
    }
    const platform::Raster first = Picture(qRgb(0, 255, 90), 2);
    control->SetPicture(source(first), QRect(0, 0, 60, 200), ground, 1000, {QRect(0, 0, 60, 200)});
    EXPECT_TRUE(Shows(first.Image()));
    const platform::Raster again = Picture(groundColour, 14);
    control->SetPicture(source(again), QRect(0, 0, 60, 200), ground, 14, sprite(14));
    EXPECT_TRUE(Shows(again.Image()));
}

// A strip scrolled through a taller picture, as the reading strip is: each offset shows that
// part of the picture without a repaint, a changed picture shows at once, and a repaint of the
// window draws the part last shown.
TEST_F(DialWindow, ScrolledPartsOfAPictureGoStraightToTheWindow) {
    QImage tall(60, 320, QImage::Format_RGB32);
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            tall.setPixel(x, y, qRgb(x * 4, y % 256, (y / 8) * 9 % 256));
    QRect part;
    QImage shown = tall;
    control->CustomPaint = [&](QPainter& p) { p.drawImage(QPoint(0, 0), shown, part); };
    const int before = paints.Count;
    for (const int offset : {0, 3, 7, 60, 120}) {
        part = QRect(0, offset, 60, 200);
        control->ShowPart(shown, part);
        ASSERT_TRUE(Shows(shown.copy(part))) << "offset " << offset;
    }
    EXPECT_EQ(paints.Count, before) << "shown through a repaint, not straight";

    // The picture changes in place (a new beat's target): the server's copy must not be used.
    {
        QPainter p(&shown);
        p.fillRect(10, 130, 20, 20, QColor(BarColour));
    }
    control->ShowPart(shown, part);
    ASSERT_TRUE(Shows(shown.copy(part))) << "an older copy of the picture was shown";

    xcb_connection_t* c = Connection();
    const auto topWindow = xcb_window_t(top.winId());
    xcb_unmap_window(c, topWindow);
    xcb_map_window(c, topWindow);
    xcb_flush(c);
    part = QRect(0, 90, 60, 200);
    control->ShowPart(shown, part);
    EXPECT_TRUE(Shows(shown.copy(part)));
}

// The panel moves, as the dial's does when the window is resized or goes full screen: the
// pictures go to the control's new place, and none is left at the old one.
TEST_F(DialWindow, PicturesFollowTheMovedPanel) {
    const QRect before = Place();
    panel->move(250, 40);
    ASSERT_TRUE(Shows(first.Image())) << "repainted at the new place";
    ASSERT_FALSE(before.intersects(Place()));
    const int paintsBefore = paints.Count;
    const platform::Raster second = Picture(qRgb(200, 180, 150), 40);
    control->SetPicture(second, QRegion(10, 20, 36, 160));
    EXPECT_TRUE(Shows(second.Image())) << "not at the new place";
    EXPECT_EQ(paints.Count, paintsBefore) << "shown through a repaint, not straight";
    EXPECT_EQ(CountBar(Server(before)), 0) << "drawn where the panel was";
}

// The panel narrowed to a strip, as the dial's is when Вид → Метроном hides it, and then hidden:
// only what shows of the control is drawn, and nothing once none of it shows.
TEST_F(DialWindow, PicturesStayInsideTheirPanel) {
    panel->resize(30, 240); // 20 columns of the control show
    const QRect shows = Place().adjusted(0, 0, -40, 0);
    const QRect beside(Place().left() + 20, Place().top(), 40, 200);
    ASSERT_TRUE(WaitUntil([&] { return CountBar(Server(beside)) == 0; }))
        << "the top window did not repaint beside the narrowed panel";

    // The old bar (columns 10-15) goes, a new one comes at 40, out of sight.
    const platform::Raster second = Picture(qRgb(200, 180, 150), 40);
    control->SetPicture(second, QRegion(10, 20, 36, 160));
    ASSERT_TRUE(WaitUntil([&] { return Server(shows) == second.Image().copy(0, 0, 20, 200); }))
        << "the part that shows is not the picture";
    EXPECT_EQ(CountBar(Server(beside)), 0) << "drawn outside its panel";

    panel->hide();
    const QRect where = Place();
    ASSERT_TRUE(WaitUntil([&] {
        return CountBar(Server(where)) == 0 && Server(where).pixel(0, 0) != qRgb(200, 180, 150);
    })) << "the top window did not repaint where the panel was";
    control->SetPicture(Picture(qRgb(200, 180, 150), 2), QRegion(0, 0, 60, 200));
    // Whatever the control does, it did on this thread: a round trip to the server after it
    // sees every request it sent.
    std::free(xcb_get_input_focus_reply(Connection(), xcb_get_input_focus(Connection()), nullptr));
    EXPECT_EQ(CountBar(Server(where)), 0) << "drawn with its panel hidden";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
