// A picture control that shows its pictures straight in its own X window, on a real X server:
// what the server holds in the window after each picture, after only a part changed, and
// after the window was hidden and shown again. Run by on_x_server.py.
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

// What the X server shows in the window, as 32-bit RGB.
QImage ServerPixels(xcb_window_t window, int width, int height) {
    xcb_connection_t* c = Connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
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

// A picture: stripes of a colour, with a bar at column `bar`.
platform::Raster Picture(QRgb ground, int bar) {
    platform::Raster r(60, 200);
    r.Image().fill(ground);
    QPainter p(&r.Image());
    p.fillRect(bar, 20, 6, 160, QColor(10, 20, 30));
    return r;
}

class DialWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        top.resize(200, 260);
        control = new ui::ImageControl(&top);
        control->setGeometry(20, 20, 60, 200);
        control->setAttribute(Qt::WA_OpaquePaintEvent);
        control->ShowDirectly();
        control->installEventFilter(&paints);
        control->SetPicture(first);
        top.show();
        ASSERT_TRUE(WaitUntil(
            [&] { return control->windowHandle() && control->windowHandle()->isExposed(); }));
        ASSERT_TRUE(Shows(first.Image())) << "the first picture, painted through Qt";
    }
    // The server's copy of the control's window becomes the picture.
    bool Shows(const QImage& picture) {
        return WaitUntil(
            [&] { return ServerPixels(xcb_window_t(control->winId()), 60, 200) == picture; });
    }
    struct PaintCounter : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Count;
            return false;
        }
    } paints;
    QWidget top;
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
        shown = ServerPixels(xcb_window_t(control->winId()), 60, 200);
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
