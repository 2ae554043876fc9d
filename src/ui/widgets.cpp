// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets.h"

#include <QWheelEvent>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cmath>

#include "platform/color.h"
#include "ui/direct_blit.h"

namespace ui {

namespace {
// Marks every role as set, so the window's own colour does not reach this widget.
void UseDesktopColours(QWidget* w) {
    QPalette pal = QApplication::palette();
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            pal.setColor(group, role, pal.color(group, role));
        }
    w->setPalette(pal);
}
} // namespace

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ImageControl::~ImageControl() = default;

void ImageControl::SetPicture(const platform::Raster& raster) {
    SetPicture(raster.Image());
}

void ImageControl::SetPicture(const QImage& image) {
    pending_ = nullptr;
    picture_ = image;
    Prepare();
    Repaint(rect());
}

void ImageControl::SetPicture(const platform::Raster& raster, const QRegion& changed) {
    spriteKey_ = 0;
    Change(raster, changed);
}

void ImageControl::SetPicture(std::function<const platform::Raster&()> source,
                              const QRegion& changed, const platform::Raster& ground, uint64_t key,
                              std::vector<QRect> sprite) {
    spriteKey_ = key;
    ground_ = ground.Image();
    sprite_ = std::move(sprite);
    spriteChange_ = changed & rect();
    // Only a picture that may go straight to the window gains from waiting.
    if (!direct_ || picture_.isNull() || Stretch || Center || transparent_) {
        Change(source(), changed);
        return;
    }
    pending_ = std::move(source);
    Repaint(changed);
}

void ImageControl::Resolve() const {
    if (!pending_) return;
    const auto source = std::move(pending_);
    pending_ = nullptr;
    picture_ = source().Image();
    Prepare();
}

void ImageControl::Change(const platform::Raster& raster, const QRegion& changed) {
    pending_ = nullptr;
    const bool sameSize = raster.Image().size() == picture_.size();
    picture_ = raster.Image();
    Prepare();
    // Placed anywhere but the top left, or with its colour left out, the picture is drawn whole.
    Repaint(sameSize && !Stretch && !Center && !transparent_ ? changed : QRegion(rect()));
}

void ImageControl::ShowDirectly() {
    if (direct_ || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    direct_ = std::make_unique<DirectBlit>(this);
}

// The top-level window the pictures go to, watched for exposure; it may be made after this
// control, or again.
void ImageControl::WatchWindow() {
    QWindow* window = this->window()->windowHandle();
    if (window == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = window;
    if (window) window->installEventFilter(this);
}

bool ImageControl::eventFilter(QObject* watched, QEvent* e) {
    // An exposed window is shown from the backing store: bring that up to date first.
    if (e->type() == QEvent::Expose && watched == watched_ && directShown_) update();
    return QWidget::eventFilter(watched, e);
}

void ImageControl::Repaint(const QRegion& changed) {
    // Let go of the picture, so that its maker draws the next one into the same pixels.
    sharp_ = QImage();
    sharpRatio_ = 0;
    if (DrawAtRatio && devicePixelRatioF() != 1) {
        // Drawn at a finer resolution, a line may stand up to a pixel outside its place in
        // the picture of ratio 1 that the change was measured on.
        for (const QRect& r : changed)
            dirty_ += r.adjusted(-1, -1, 1, 1) & rect();
    } else {
        dirty_ += changed & rect();
    }
    if (MinRepaintMs <= 0) {
        Flush();
        return;
    }
    if (repaintPending_) return;
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    const qint64 since = lastPaintMs_ < 0 ? MinRepaintMs : clock.elapsed() - lastPaintMs_;
    if (since >= MinRepaintMs) {
        lastPaintMs_ = clock.elapsed();
        Flush();
        return;
    }
    repaintPending_ = true;
    QTimer::singleShot(int(MinRepaintMs - since), this, [this] {
        repaintPending_ = false;
        lastPaintMs_ = clock.elapsed();
        Flush();
    });
}

void ImageControl::Flush() {
    const QRegion r = dirty_;
    dirty_ = QRegion();
    if (r.isEmpty()) return;
    const bool covers = !Stretch && !Center && !transparent_ && shown_.size() == size();
    // Ground outside the sprite holds only within the picture's own change: drawn with an
    // earlier one, or whole, it is sent as it is.
    const bool sprite = spriteKey_ && r == spriteChange_;
    if (!sprite) Resolve();
    const auto picture = [this]() -> const QImage& {
        Resolve();
        return shown_;
    };
    if (direct_) WatchWindow();
    if (direct_ && covers && PutSharp(r)) {
        directShown_ = true;
        return;
    }
    if (direct_ && covers &&
        (sprite ? direct_->PutSprite(shown_.size(), r, ground_, spriteKey_, sprite_, picture)
                : direct_->Put(shown_, r))) {
        directShown_ = true;
        return;
    }
    // Drawn here through the backing store, which may lag behind what went straight to the
    // window: all of it, then.
    if (directShown_)
        update();
    else
        update(r);
}

void ImageControl::ShowPart(const QImage& image, const QRect& source) {
    if (direct_) WatchWindow();
    if (direct_ && (source & image.rect()).size() == size() && direct_->PutPart(image, source)) {
        directShown_ = true;
        return;
    }
    update();
}

void ImageControl::SetTransparent(bool on) {
    if (on == transparent_) return;
    Resolve();
    transparent_ = on;
    Prepare();
    update();
}

void ImageControl::Prepare() const {
    if (!transparent_ || picture_.isNull()) {
        shown_ = picture_;
        return;
    }
    const QRgb key = picture_.pixel(0, picture_.height() - 1) | 0xFF000000u;
    shown_ = picture_.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        for (int x = 0; x < shown_.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
}

// At a whole device pixel ratio other than 1 the picture DrawAtRatio gives goes straight to the
// window too, the changed part in the device's pixels. (At 150 % the device's pixels of a
// widget's edge are rounded, and Qt's painting is left to place them.)
bool ImageControl::PutSharp(const QRegion& changed) {
    const qreal ratio = devicePixelRatioF();
    if (!DrawAtRatio || ratio == 1 || CustomPaint || ratio != std::floor(ratio)) return false;
    if (sharpRatio_ != ratio) {
        sharp_ = DrawAtRatio(ratio);
        sharpRatio_ = ratio;
    }
    if (sharp_.isNull() || sharp_.deviceIndependentSize() != QSizeF(size())) return false;
    const int whole = int(ratio);
    QRegion device;
    for (const QRect& r : changed)
        device += QRect(r.topLeft() * whole, r.size() * whole);
    return direct_->PutAtRatio(sharp_, device, whole);
}

// The picture as DrawAtRatio gives it for the ratio the control is painted at, where that is
// not 1: drawn once for each new picture, and only the part asked for is copied.
bool ImageControl::PaintSharp(QPainter& p, const QRegion& area) {
    const qreal ratio = devicePixelRatioF();
    if (!DrawAtRatio || ratio == 1 || CustomPaint) return false;
    if (sharpRatio_ != ratio) {
        sharp_ = DrawAtRatio(ratio);
        sharpRatio_ = ratio;
    }
    if (sharp_.isNull()) return true;
    const QRectF picture(QPointF(0, 0), sharp_.deviceIndependentSize());
    const qreal scale = sharp_.devicePixelRatio();
    // Rect by rect: a swinging rod changes a narrow band, not its bounding box.
    for (const QRect& r : area) {
        const QRectF to = QRectF(r) & picture;
        if (!to.isEmpty()) p.drawImage(to, sharp_, QRectF(to.topLeft() * scale, to.size() * scale));
    }
    return true;
}

void ImageControl::paintEvent(QPaintEvent* e) {
    // Only a paint of all of it brings the backing store level with the window (a region
    // "contains" a rect it merely overlaps).
    if ((QRegion(rect()) - e->region()).isEmpty()) directShown_ = false;
    QPainter p(this);
    if (PaintSharp(p, e->region())) return;
    Resolve();
    if (CustomPaint) {
        CustomPaint(p);
        return;
    }
    if (shown_.isNull()) return;
    if (Stretch) {
        p.drawImage(rect(), shown_);
    } else if (Center) {
        p.drawImage((width() - shown_.width()) / 2, (height() - shown_.height()) / 2, shown_);
    } else {
        // Only what is repainted: a picture that changes in a small part is not copied whole.
        const QRect r = e->rect() & shown_.rect();
        p.drawImage(r.topLeft(), shown_, r);
    }
}

int TakeWheelNotches(int& rest, int angleDelta) {
    rest += angleDelta;
    const int notches = rest / QWheelEvent::DefaultDeltasPerStep;
    rest -= notches * QWheelEvent::DefaultDeltasPerStep;
    return notches;
}

void ImageControl::wheelEvent(QWheelEvent* e) {
    if (!OnWheel) {
        QWidget::wheelEvent(e);
        return;
    }
    e->accept();
    if (const int notches = TakeWheelNotches(wheelRest_, e->angleDelta().y())) OnWheel(notches);
}

void ImageControl::mousePressEvent(QMouseEvent* e) {
    // A click is the left button's, as on every desktop control.
    if (e->button() == Qt::LeftButton) pressed_ = true;
    const QPoint pos = e->position().toPoint();
    if (OnMouseDown) OnMouseDown(e->button(), pos.x(), pos.y());
}

void ImageControl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (OnMouseMove) OnMouseMove(pos.x(), pos.y());
}

void ImageControl::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const bool inside = rect().contains(pos);
    if (OnMouseUp) OnMouseUp(e->button(), pos.x(), pos.y());
    if (e->button() != Qt::LeftButton) return;
    if (pressed_ && inside && OnClick) OnClick();
    pressed_ = false;
}

Panel::Panel(QWidget* parent) : QWidget(parent) {
    // Panels keep the desktop's colours whatever colour the window behind them has.
    UseDesktopColours(this);
    setAutoFillBackground(true);
}

void Panel::TakeDesktopColours() {
    UseDesktopColours(this);
}

void Panel::SetColor(int bgr) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ToQColor(bgr));
    setPalette(pal);
}

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

namespace {

// An icon drawn at whatever size it is asked for: on a 150 % or 200 % screen the button's
// picture is drawn at that ratio, not scaled from its 100 % pixels.
class DrawnIcon : public QIconEngine {
  public:
    DrawnIcon(QImage base, std::function<QImage(qreal)> drawAt)
        : base_(std::move(base)), drawAt_(std::move(drawAt)) {}
    QIconEngine* clone() const override { return new DrawnIcon(base_, drawAt_); }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = base_.width() > 0 ? qreal(size.width()) / base_.width() : 1;
        QImage image = ratio > 1 && drawAt_ ? drawAt_(ratio) : base_;
        image.setDevicePixelRatio(1);
        QPixmap pm = QPixmap::fromImage(image);
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        (void)state;
        return pm;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device()->devicePixelRatio();
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), pm);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return base_.size().scaled(size, Qt::KeepAspectRatio).boundedTo(size);
    }

  private:
    QImage base_;
    std::function<QImage(qreal)> drawAt_;
};

} // namespace

void SpeedButton::SetGlyph(const platform::Raster& glyph, std::function<QImage(qreal)> drawAt) {
    glyph_ = glyph.Image();
    setIcon(drawAt ? QIcon(new DrawnIcon(glyph_, std::move(drawAt)))
                   : QIcon(QPixmap::fromImage(glyph_)));
    setIconSize(glyph_.size());
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    UseDesktopColours(this);
    // The panels have the narrow widths of the window's design; a compact face keeps
    // "0:00:00" and "000:00:00" whole in them.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
}

void StatusBar::TakeDesktopColours() {
    UseDesktopColours(this);
}

void StatusBar::SetPanels(const std::vector<int>& widths) {
    panels_.clear();
    for (int w : widths) {
        PanelInfo panel;
        panel.Width = w;
        panels_.push_back(panel);
    }
    update();
}

int StatusBar::NeededWidth(const QString& text) const {
    // The frame (1 px each side, 2 px between panels) and 2 px before the text.
    return fontMetrics().horizontalAdvance(text) + 5;
}

void StatusBar::SetPanelText(int index, const QString& text, const QString& brief) {
    if (index < 0 || index >= PanelCount()) return;
    PanelInfo& panel = panels_[index];
    if (panel.Text == text && panel.Brief == brief) return;
    const Layout before = Arrange();
    panel.Text = text;
    panel.Brief = brief;
    // Widest so far: the panels do not jump as the figures change.
    panel.Needed = std::max(panel.Needed, NeededWidth(text));
    if (!brief.isEmpty()) panel.BriefNeeded = std::max(panel.BriefNeeded, NeededWidth(brief));
    // The clock ticks every second: only its panel is painted again, unless the panels moved.
    const Layout after = Arrange();
    if (after.Widths == before.Widths && after.Brief == before.Brief)
        update(PanelRect(index));
    else
        update();
}

QString StatusBar::PanelText(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[index].Text : QString();
}

QString StatusBar::ShownText(int index) const {
    if (index < 0 || index >= PanelCount()) return {};
    const Layout layout = Arrange();
    if (layout.Widths[size_t(index)] <= 0) return {};
    return layout.Brief[size_t(index)] ? panels_[index].Brief : panels_[index].Text;
}

void StatusBar::SetPanelToolTip(int index, const QString& text) {
    if (index >= 0 && index < PanelCount()) panels_[index].ToolTip = text;
}

QString StatusBar::PanelToolTip(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[index].ToolTip : QString();
}

bool StatusBar::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip) return QWidget::event(e);
    const auto* help = static_cast<QHelpEvent*>(e);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect panel = PanelRect(i);
        if (panel.contains(help->pos()) && !panels_[i].ToolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), panels_[i].ToolTip, this, panel);
            return true;
        }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}

void StatusBar::SetPanelWidth(int index, int width) {
    if (index < 0 || index >= PanelCount()) return;
    panels_[index].Width = width;
    update();
}

int StatusBar::PanelWidth(int index) const {
    return index >= 0 && index < PanelCount() ? panels_[index].Width : 0;
}

StatusBar::Layout StatusBar::Arrange() const {
    Layout layout;
    std::vector<int>& w = layout.Widths;
    layout.Brief.assign(panels_.size(), false);
    // What each panel's text needs as it is shown now.
    const auto needed = [&](size_t i) {
        return layout.Brief[i] ? panels_[i].BriefNeeded : panels_[i].Needed;
    };
    int total = 0;
    for (const PanelInfo& p : panels_) {
        w.push_back(std::max(p.Width, p.Needed));
        total += w.back();
    }
    if (w.empty()) return layout;
    // The last panel takes the rest of the bar, as a status bar's last panel does.
    if (total < width()) w.back() += width() - total;
    int excess = total - width();
    // Too narrow: the room beyond the texts goes first, most of it first.
    const auto takeSpare = [&] {
        while (excess > 0) {
            int best = -1;
            for (size_t i = 0; i < w.size(); ++i) {
                const int spare = w[i] - needed(i);
                if (spare > 0 && (best < 0 || spare > w[size_t(best)] - needed(size_t(best))))
                    best = int(i);
            }
            if (best < 0) break;
            const int take = std::min(excess, w[size_t(best)] - needed(size_t(best)));
            w[size_t(best)] -= take;
            excess -= take;
        }
    };
    takeSpare();
    // Still too narrow: the brief forms, the one that saves most first, until all fits.
    while (excess > 0) {
        int best = -1, saves = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            if (layout.Brief[i] || panels_[i].Brief.isEmpty()) continue;
            const int s = panels_[i].Needed - panels_[i].BriefNeeded;
            if (s > saves) {
                best = int(i);
                saves = s;
            }
        }
        if (best < 0) break;
        layout.Brief[size_t(best)] = true;
        takeSpare();
    }
    // Still too narrow: the last panel (its text is also the book's hint) gives way, so that
    // no text is cut.
    if (excess > 0 && w.size() > 1) w.back() = 0;
    return layout;
}

QRect StatusBar::PanelRect(int index) const {
    const std::vector<int> w = Widths();
    if (index < 0 || index >= int(w.size())) return {};
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += w[i];
    return QRect(x, 0, w[index], height());
}

void StatusBar::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), palette().color(QPalette::Window));
    const Layout layout = Arrange();
    int x = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect panel(x, 0, layout.Widths[size_t(i)], height());
        x += panel.width();
        if (panel.width() <= 0 || !panel.intersects(e->rect())) continue;
        const QRect r(panel.x(), 1, panel.width() - 2, height() - 2);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   layout.Brief[size_t(i)] ? panels_[i].Brief : panels_[i].Text);
    }
}

} // namespace ui

namespace ui {

void AnchorLayout::Add(QWidget* control, unsigned anchors) {
    items_.push_back({control, anchors});
}

void AnchorLayout::Resize(QWidget* parent, int width, int height) {
    const int dw = width - width_;
    const int dh = height - height_;
    width_ = width;
    height_ = height;
    if (parent) parent->resize(width, height);
    if (!dw && !dh) return;
    for (auto& i : items_) {
        QRect g = i.control->geometry();
        if (i.anchors & akRight) {
            if (i.anchors & akLeft)
                g.setWidth(g.width() + dw);
            else
                g.moveLeft(g.left() + dw);
        }
        if (i.anchors & akBottom) {
            if (i.anchors & akTop)
                g.setHeight(g.height() + dh);
            else
                g.moveTop(g.top() + dh);
        }
        i.control->setGeometry(g);
    }
}

} // namespace ui
