// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace ui {

// Puts pixels of a picture straight into the X window of a widget's top-level window, at the
// widget's place and clipped to the part of it that shows, past the window's backing store: one
// request and no round trip to the display server, where a repaint through the backing store
// waits for the server every time. Meant for a small picture that changes at the display's pace.
// The place and the clip are taken afresh on every Put, so the picture follows the widget
// wherever its parents move, shrink or hide it.
//
// It works only on X11, at a device pixel ratio of 1 (PutAtRatio: at a whole ratio), for a 24- or
// 32-bit true-colour window in the client's byte order; Put says false everywhere else, and where
// none of the widget shows, and the caller repaints as usual. It does not keep the backing store up
// to date: after a Put the widget's next repaint must draw the same picture.
class DirectBlit {
  public:
    explicit DirectBlit(QWidget* widget) : widget_(widget) {}
    ~DirectBlit();
    DirectBlit(const DirectBlit&) = delete;
    DirectBlit& operator=(const DirectBlit&) = delete;

    // Puts the region's part of image at the same place in the widget. image is 32-bit RGB,
    // opaque.
    bool Put(const QImage& image, const QRegion& region);
    // The same on a screen at a whole device pixel ratio: image and region in the device's
    // pixels, ratio times the widget's own.
    bool PutAtRatio(const QImage& image, const QRegion& region, int ratio);
    // The same for a picture that is ground everywhere in region but for the sprite's rects,
    // whose pixels are the same whenever key comes again. The server keeps the ground and each
    // sprite once it has had them and copies them into the window from then on, so a sprite
    // shown again sends no pixels.
    // The picture, of the given size, is asked for only when the server lacks its sprite.
    bool PutSprite(QSize size, const QRegion& region, const QImage& ground, uint64_t key,
                   const std::vector<QRect>& sprite, const std::function<const QImage&()>& picture);

    // Puts the source rect of image at the widget's top left. The server keeps the image once it
    // has had it (as long as its cacheKey stays), so a picture that moves far more often than it
    // changes, as a scrolling strip, goes over once per change and each move is a copy there.
    bool PutPart(const QImage& image, const QRect& source);

  private:
    struct Slot {
        uint32_t Pixmap = 0;
        QPoint From; // in the pixmap
        QRect To;    // in the window
    };
    void PutRect(uint32_t drawable, const QImage& image, const QRect& rect, QPoint to);
    void CopyToWindow(uint32_t pixmap, QPoint from, const QRect& to);
    bool Ready(int ratio = 1);
    bool Placed(int ratio = 1);
    void Release();
    void DropSprites();
    bool UploadGround(const QImage& ground);
    const std::vector<Slot>* UploadSprite(const std::function<const QImage&()>& picture,
                                          uint64_t key, const std::vector<QRect>& sprite);
    bool Place(const QSize& size, Slot& slot);
    QWidget* widget_;
    void* connection_ = nullptr; // xcb_connection_t, kept out of this header
    uint32_t window_ = 0;        // the top-level window's
    uint32_t gc_ = 0;            // for the window, clipped to what shows of the widget
    uint32_t pixmapGc_ = 0;
    QPoint offset_; // the widget's place in the window
    QRegion shows_; // what shows of the widget, in its own coordinates, as gc_ clips
    uint8_t depth_ = 0;
    bool checked_ = false;
    bool usable_ = false;
    size_t maxRequest_ = 0;
    std::vector<uint8_t> rows_;
    // Kept in the server: the ground, and the sprites packed in rows into pages.
    uint32_t ground_ = 0;
    qint64 groundKey_ = 0;
    QSize groundSize_;
    std::vector<uint32_t> pages_;
    int pageX_ = 0, pageY_ = 0, pageRow_ = 0; // where the next sprite rect goes on the last page
    std::unordered_map<uint64_t, std::vector<Slot>> sprites_;
};

} // namespace ui
