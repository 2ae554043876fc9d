// SPDX-License-Identifier: GPL-3.0-or-later
// On a screen at a device pixel ratio other than 1 (run with QT_SCALE_FACTOR=2 and 1.5) the
// pictures of the main window are drawn at that ratio: each shows more than its picture of
// ratio 1 scaled up would, and still the same picture; the dial's frames, drawn one over the
// other, leave nothing behind on the screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

#include <cmath>

#include "support/test_env.h"
#include "ui/form1.h"

namespace {

// What the control showed before: its picture of ratio 1, drawn at the ratio by Qt.
QImage ScaledUp(const QImage& picture, const QSize& deviceSize, qreal ratio) {
    QImage out(deviceSize, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), picture);
    p.end();
    return out;
}

int Distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
           std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
}

// The share of pixels where two pictures of one size differ.
double Differing(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) return 1;
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            n += Distance(x.pixel(c, r), y.pixel(c, r)) > 24 ? 1 : 0;
    return double(n) / (x.width() * x.height());
}

// The share of pixels of a that have no like pixel at their place in b or next to it: shapes
// drawn finer may stand half a pixel from where the coarse ones stood.
double Unlike(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) return 1;
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            bool like = false;
            for (int dr = -1; dr <= 1 && !like; ++dr)
                for (int dc = -1; dc <= 1 && !like; ++dc)
                    like = y.valid(c + dc, r + dr) &&
                           Distance(x.pixel(c, r), y.pixel(c + dc, r + dr)) <= 96;
            n += like ? 0 : 1;
        }
    return double(n) / (x.width() * x.height());
}

// A picture at the ratio shows detail its picture of ratio 1 has not, yet brought down to
// ratio 1 it is that picture.
void ExpectDrawnAtRatio(const QImage& sharp, const QImage& plain, qreal ratio) {
    ASSERT_FALSE(sharp.isNull());
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(sharp.devicePixelRatio(), ratio);
    EXPECT_GT(Differing(sharp, ScaledUp(plain, sharp.size(), ratio)), 0.01);
    const QImage down = sharp.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_LT(Unlike(down, plain), 0.03);
}

// The control as it shows, at the screen's resolution, its top-left part of the given size.
QImage Shown(QWidget* w, const QSize& logical) {
    QImage shot = w->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    shot = shot.copy(0, 0, int(std::ceil(logical.width() * ratio)),
                     int(std::ceil(logical.height() * ratio)));
    shot.setDevicePixelRatio(ratio);
    return shot;
}

// Paints of a control, as Qt hands them out.
struct PaintWatch : QObject {
    QRegion Painted;
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            Painted += static_cast<QPaintEvent*>(e)->region();
            ++Paints;
        }
        return false;
    }
};

class ScreenRatioTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
        Form().show();
        ratio_ = Form().devicePixelRatioF();
        ASSERT_NE(ratio_, 1.0) << "run with QT_SCALE_FACTOR other than 1";
        QByteArray prose;
        for (int i = 0; i < 3000; ++i)
            prose += i % 9 == 8 ? "чтение\r\n" : "чтение ";
        ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose)));
    }
    qreal ratio_ = 1;
};

TEST_F(ScreenRatioTest, ButtonsBookAndTargetAreDrawnAtTheRatio) {
    for (const char* name : {"SpeedButton1_Open", "SpeedButton2_Start"}) {
        SCOPED_TRACE(name);
        auto* button = Find<ui::SpeedButton>(Form(), name);
        const QPixmap pm = button->icon().pixmap(button->iconSize(), ratio_);
        ExpectDrawnAtRatio(pm.toImage(), button->Glyph(), ratio_);
    }
    {
        SCOPED_TRACE("BukPozic");
        Book().SetPozic(Book().FileSize / 3);
        auto* book = Find<ui::ImageControl>(Form(), "BukPozic");
        ASSERT_TRUE(book->DrawAtRatio);
        ExpectDrawnAtRatio(book->DrawAtRatio(ratio_), Session().BukPozic().Picture(), ratio_);
    }
    {
        SCOPED_TRACE("Image1");
        Session().N5Click();
        auto* target = Find<ui::ImageControl>(Form(), "Image1");
        ASSERT_TRUE(target->isVisible());
        // The control leaves out the picture's black.
        QImage plain = target->Picture().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if ((plain.pixel(x, y) & 0xFFFFFF) == 0) plain.setPixel(x, y, 0);
        ASSERT_TRUE(target->DrawAtRatio);
        ExpectDrawnAtRatio(target->DrawAtRatio(ratio_), plain, ratio_);
        Session().N5Click();
    }
}

// Every frame of a swing and of a drag is drawn over the one before: the screen, painted only
// where the frames differ, must end as the frame drawn whole.
TEST_F(ScreenRatioTest, DialFramesLeaveNothingBehind) {
    auto* control = Find<ui::ImageControl>(Form(), "Image2_Metranom");
    PaintWatch watch;
    control->installEventFilter(&watch);
    const int rate = Dial().DialFrames.Rate();
    QImage before = pace::SharpDialFrames().Frame(Dial().ShownFrame, rate, ratio_);
    for (int frame : {50, 63, 80, 100, 71, 49, 20, 0, 12, 50}) {
        SCOPED_TRACE(frame);
        const int paints = watch.Paints;
        watch.Painted = QRegion();
        Dial().ShowDialFrame(frame);
        // The frames come at the display's pace at most: the paint may wait a few milliseconds.
        QElapsedTimer waited;
        waited.start();
        while (watch.Paints == paints && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_GT(watch.Paints, paints);
        const QImage whole = pace::SharpDialFrames().Frame(frame, rate, ratio_);
        ExpectDrawnAtRatio(whole, Dial().DialFrames[frame].Image(), ratio_);
        // What changed on the screen's pixels, where the control shows, lies within what was
        // painted.
        const QRegion shows = control->visibleRegion();
        ASSERT_FALSE(shows.isEmpty());
        int outside = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QPoint at(int(x / ratio_), int(y / ratio_));
                if (whole.pixel(x, y) != before.pixel(x, y) && shows.contains(at) &&
                    !watch.Painted.contains(at))
                    ++outside;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(Differing(Shown(control, {dial::FrameWidth, dial::FrameHeight}), whole), 0.0);
        before = whole;
    }
}

} // namespace
