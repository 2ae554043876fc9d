// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/raster.h"

namespace ui {

class DirectBlit;

// Which edges of its parent a control keeps its distance to when the parent is resized.
enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Place and size in the parent's coordinates, as one call.
inline void SetBounds(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
}

// A picture control: shows a copy of a raster at its top left (or stretched / centred), with the
// picture's bottom-left colour left out when Transparent. Mouse events go to the handlers in
// control coordinates.
class ImageControl : public QWidget {
  public:
    explicit ImageControl(QWidget* parent = nullptr);
    ~ImageControl() override;

    void SetPicture(const platform::Raster& raster);
    void SetPicture(const QImage& image);
    // A picture of the same size as the one before, which differs from it only in `changed`:
    // only that part is drawn again.
    void SetPicture(const platform::Raster& raster, const QRegion& changed);
    // The same for a picture of that size that, within changed, is ground but for the sprite's
    // rects, whose pixels are the same whenever key comes again. Shown straight, the display
    // server keeps both and copies them: a sprite shown again costs no pixels sent, and the
    // picture is not asked of its source until its pixels are wanted.
    void SetPicture(std::function<const platform::Raster&()> source, const QRegion& changed,
                    const platform::Raster& ground, uint64_t key, std::vector<QRect> sprite);
    // From now on a picture that covers the control goes straight to its place in the window on
    // the display where the desktop allows it, without a round trip to the display server (see
    // DirectBlit). For a picture that changes many times a second.
    void ShowDirectly();
    // Shows the source rect of image at the top left, straight to the window where it can (see
    // ShowDirectly and DirectBlit::PutPart), else by a repaint, which CustomPaint must draw the
    // same. For a strip that scrolls through a picture.
    void ShowPart(const QImage& image, const QRect& source);
    const QImage& Picture() const {
        Resolve();
        return picture_;
    }
    bool Stretch = false;
    bool Center = false;
    void SetTransparent(bool on);
    bool Transparent() const { return transparent_; }

    // Drawn instead of the picture while set (used for the smooth-scrolling strip).
    std::function<void(QPainter&)> CustomPaint;
    // The picture drawn afresh at a device pixel ratio other than 1 (200 % screens), at the
    // control's place and size, transparent where the picture is; asked for again after each
    // new picture, when the control is painted. Not set, the picture is scaled.
    std::function<QImage(qreal ratio)> DrawAtRatio;
    // Pictures that change faster than this are shown at this pace: the screen cannot show
    // more, and every repaint costs. 0 repaints on every change.
    int MinRepaintMs = 0;

    std::function<void(Qt::MouseButton, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(Qt::MouseButton, int x, int y)> OnMouseUp;
    std::function<void()> OnClick;
    // Whole notches of the wheel, positive away from the user; a fine-grained wheel or touchpad
    // adds up to a notch first.
    std::function<void(int notches)> OnWheel;

  protected:
    bool eventFilter(QObject*, QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

  private:
    void Prepare() const;
    void Change(const platform::Raster& raster, const QRegion& changed);
    void Resolve() const;
    void Repaint(const QRegion& changed);
    void Flush();
    void WatchWindow();
    mutable QImage picture_;
    // The picture, while its source has not been asked for it.
    mutable std::function<const platform::Raster&()> pending_;
    QRegion dirty_; // changed since it was last drawn
    std::unique_ptr<DirectBlit> direct_;
    QPointer<QWindow> watched_;
    bool directShown_ = false; // the window shows pixels the backing store has not got
    qint64 lastPaintMs_ = -1;
    bool repaintPending_ = false;
    mutable QImage shown_; // with transparency applied
    bool PutSharp(const QRegion& changed);
    // DrawAtRatio's picture and the ratio it was drawn at, 0 when a new picture came since.
    QImage sharp_;
    qreal sharpRatio_ = 0;
    bool PaintSharp(QPainter& p, const QRegion& area);
    // The last picture's sprite, and the change it came with.
    uint64_t spriteKey_ = 0;
    QImage ground_;
    std::vector<QRect> sprite_;
    QRegion spriteChange_;
    bool transparent_ = false;
    bool pressed_ = false;
    int wheelRest_ = 0;
};

// Adds a wheel turn to what is left of the last ones and returns the whole notches in it.
int TakeWheelNotches(int& rest, int angleDelta);

// A plain panel without bevel, in the desktop's button colour unless told otherwise.
class Panel : public QWidget {
  public:
    explicit Panel(QWidget* parent = nullptr);
    void SetColor(int bgr);
    // The desktop's colours again, as at the start (after a change of theme).
    void TakeDesktopColours();
};

// A flat button showing a glyph, with a hand cursor and a hint.
class SpeedButton : public QToolButton {
  public:
    explicit SpeedButton(QWidget* parent = nullptr);
    // drawAt, when given, draws the glyph afresh at any device pixel ratio above 1.
    void SetGlyph(const platform::Raster& glyph,
                  std::function<QImage(qreal ratio)> drawAt = nullptr);
    const QImage& Glyph() const { return glyph_; }

  private:
    QImage glyph_;
};

// A status bar of panels, each with a text. A panel is at least its set width and at least as
// wide as the widest text it has shown, so no text is cut; when the bar is too narrow for all,
// the panels with room to spare beyond their texts give it up first, then the panels that have
// a brief form of their text show it, the one that saves most first. Each panel has a hint.
class StatusBar : public QWidget {
  public:
    explicit StatusBar(QWidget* parent = nullptr);
    struct PanelInfo {
        int Width = 50;
        QString Text;
        QString Brief;       // the same figures in fewer words; empty: none
        int Needed = 0;      // the widest text shown so far, with its margins
        int BriefNeeded = 0; // the same for the brief form
        QString ToolTip;
    };
    // Where panel `index` is drawn, in the bar's coordinates.
    QRect PanelRect(int index) const;
    // The room a text takes in a panel: the text in this bar's font and the panel's margins.
    int NeededWidth(const QString& text) const;
    void SetPanels(const std::vector<int>& widths);
    int PanelCount() const { return int(panels_.size()); }
    void SetPanelText(int index, const QString& text, const QString& brief = QString());
    QString PanelText(int index) const;
    // What the panel shows now: its text or its brief form, or nothing when it gave way.
    QString ShownText(int index) const;
    void SetPanelWidth(int index, int width);
    int PanelWidth(int index) const;
    void TakeDesktopColours(); // as Panel's
    void SetPanelToolTip(int index, const QString& text);
    QString PanelToolTip(int index) const;

  protected:
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

  private:
    struct Layout {
        std::vector<int> Widths;
        std::vector<bool> Brief; // the panel shows its brief form
    };
    Layout Arrange() const;
    std::vector<int> Widths() const { return Arrange().Widths; }
    std::vector<PanelInfo> panels_;
};

} // namespace ui

namespace ui {

// Anchors applied on demand: the owner tells the layout the parent's new size and every anchored
// child follows at once, visible or not, so layout does not wait for the window to be shown.
class AnchorLayout {
  public:
    void Add(QWidget* control, unsigned anchors);
    void Resize(QWidget* parent, int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetInitialSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

  private:
    struct Item {
        QWidget* control;
        unsigned anchors;
    };
    std::vector<Item> items_;
    int width_ = 0;
    int height_ = 0;
};

} // namespace ui
