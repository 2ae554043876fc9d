// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/direct_blit.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

constexpr size_t RequestHeader = 24; // a PutImage request before its pixels
// Sprites are packed into pages of this size, and dropped all together past the last page: the
// dial's 101 sprites at one rate take three, about 2.4 MB of the server's memory.
constexpr int PageWidth = 1024;
constexpr int PageHeight = 256;
constexpr size_t MaxPages = 4;

// The bytes go to the server as they are and nothing blends them, so a pixel must take four bytes
// and have no alpha.
bool Opaque32(const QImage& image) {
    return image.depth() == 32 && !image.hasAlphaChannel();
}

// Null on other platforms such as Wayland, and once the application object is gone. The clean-up
// code compares it with the stored connection before freeing.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window's visual is true colour with red, green and blue in the bytes a QImage of 32-bit
// RGB keeps them in.
bool SameLayout(xcb_connection_t* c, xcb_visualid_t visual, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool format = false;
    // A depth of 24 does not settle how pixels are stored; the server must also pad them to 32
    // bits.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) format = f.data->bits_per_pixel == 32;
    if (!format) return false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
        }
    return false;
}

} // namespace

DirectBlit::~DirectBlit() {
    Release();
}

void DirectBlit::Release() {
    DropSprites();
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The connection is gone with the application; its resources with it.
    const bool live = c && Connection() == c;
    if (live && gc_) xcb_free_gc(c, gc_);
    if (live && pixmapGc_) xcb_free_gc(c, pixmapGc_);
    if (live && ground_) xcb_free_pixmap(c, ground_);
    gc_ = pixmapGc_ = 0;
    shows_ = QRegion();
    ground_ = 0;
    groundKey_ = 0;
    window_ = 0;
    checked_ = usable_ = false;
}

bool DirectBlit::Ready(int ratio) {
    if (!widget_->isVisible()) return false;
    QWidget* top = widget_->window();
    QWindow* window = top->windowHandle();
    if (!window || !window->isExposed() || widget_->devicePixelRatioF() != ratio) return false;
    const auto id = uint32_t(top->internalWinId());
    if (!id) return false;
    if (id != window_) {
        // A new top-level window (made again, or the widget moved to another): look afresh.
        Release();
        window_ = id;
    }
    if (checked_) return usable_;
    checked_ = true;
    auto* c = Connection();
    if (!c || xcb_connection_has_error(c)) return false;
    connection_ = c;

    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window_), nullptr);
    if (geometry && attributes && (geometry->depth == 24 || geometry->depth == 32) &&
        SameLayout(c, attributes->visual, geometry->depth)) {
        depth_ = geometry->depth;
        const uint32_t noExposures = 0;
        gc_ = xcb_generate_id(c);
        xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        pixmapGc_ = xcb_generate_id(c);
        xcb_create_gc(c, pixmapGc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        maxRequest_ =
            std::min<size_t>(size_t(xcb_get_maximum_request_length(c)) * 4, size_t{256} * 1024);
        usable_ = maxRequest_ > RequestHeader;
    }
    std::free(geometry);
    std::free(attributes);
    return usable_;
}

bool DirectBlit::Placed(int ratio) {
    // The widget's parents may have moved, shrunk or covered it since the last picture. The
    // window's pixels are the device's: at a whole ratio every place scales exactly.
    const QPoint offset = widget_->mapTo(widget_->window(), QPoint(0, 0)) * ratio;
    QRegion shows;
    for (const QRect& r : widget_->visibleRegion())
        shows += QRect(r.topLeft() * ratio, r.size() * ratio);
    if (shows.isEmpty()) return false;
    if (offset != offset_ || shows != shows_) {
        offset_ = offset;
        shows_ = shows;
        std::vector<xcb_rectangle_t> clip;
        for (const QRect& r : shows)
            clip.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        xcb_set_clip_rectangles(static_cast<xcb_connection_t*>(connection_),
                                XCB_CLIP_ORDERING_UNSORTED, gc_, int16_t(offset.x()),
                                int16_t(offset.y()), uint32_t(clip.size()), clip.data());
    }
    return true;
}

// Pages and slots have to go together, since a slot names the pixmap it lies in. Slot lists handed
// out by UploadSprite are invalid afterwards.
void DirectBlit::DropSprites() {
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (c && Connection() == c)
        for (const uint32_t page : pages_)
            xcb_free_pixmap(c, page);
    pages_.clear();
    sprites_.clear();
    pageX_ = pageY_ = pageRow_ = 0;
}

bool DirectBlit::Put(const QImage& image, const QRegion& region) {
    return PutAtRatio(image, region, 1);
}

bool DirectBlit::PutAtRatio(const QImage& image, const QRegion& region, int ratio) {
    if (!Opaque32(image) || ratio < 1) return false;
    if (!Ready(ratio) || !Placed(ratio)) return false;
    const QRect bounds = image.rect() & QRect(QPoint(0, 0), widget_->size() * ratio);
    for (const QRect& r : region)
        if (size_t((r & bounds).width()) * 4 + RequestHeader > maxRequest_) return false;
    for (const QRect& r : region) {
        const QRect part = r & bounds;
        PutRect(window_, image, part, part.topLeft());
    }
    xcb_flush(static_cast<xcb_connection_t*>(connection_));
    return true;
}

bool DirectBlit::UploadGround(const QImage& ground) {
    if (ground_ && groundKey_ == ground.cacheKey()) return true;
    if (!Opaque32(ground) || size_t(ground.width()) * 4 + RequestHeader > maxRequest_) return false;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (ground_ && groundSize_ != ground.size()) {
        xcb_free_pixmap(c, ground_);
        ground_ = 0;
    }
    if (!ground_) {
        ground_ = xcb_generate_id(c);
        xcb_create_pixmap(c, depth_, ground_, window_, uint16_t(ground.width()),
                          uint16_t(ground.height()));
        groundSize_ = ground.size();
    }
    PutRect(ground_, ground, ground.rect(), {0, 0});
    groundKey_ = ground.cacheKey();
    return true;
}

// Fills the last page in rows from left to right, each as tall as its tallest sprite. After one of
// 600 by 40, one of 500 by 30 would end at 1100, past the page's 1024, so it goes to (0, 40).
bool DirectBlit::Place(const QSize& size, Slot& slot) {
    if (size.width() > PageWidth || size.height() > PageHeight) return false;
    if (!pages_.empty() && pageX_ + size.width() > PageWidth) {
        pageX_ = 0;
        pageY_ += pageRow_;
        pageRow_ = 0;
    }
    if (pages_.empty() || pageY_ + size.height() > PageHeight) {
        // Reports that the pages are full and leaves it to the caller to empty them.
        if (pages_.size() == MaxPages) return false;
        auto* c = static_cast<xcb_connection_t*>(connection_);
        pages_.push_back(xcb_generate_id(c));
        xcb_create_pixmap(c, depth_, pages_.back(), window_, PageWidth, PageHeight);
        pageX_ = pageY_ = pageRow_ = 0;
    }
    slot.Pixmap = pages_.back();
    slot.From = {pageX_, pageY_};
    pageX_ += size.width();
    pageRow_ = std::max(pageRow_, size.height());
    return true;
}

const std::vector<DirectBlit::Slot>*
DirectBlit::UploadSprite(const std::function<const QImage&()>& picture, uint64_t key,
                         const std::vector<QRect>& sprite) {
    // On a hit picture is never called, so a kept sprite does not need its image.
    if (const auto found = sprites_.find(key); found != sprites_.end()) return &found->second;
    const QImage& image = picture();
    if (!Opaque32(image)) return nullptr;
    std::vector<Slot> slots(sprite.size());
    // The second attempt starts with empty pages; if that fails too, the set is too large to keep.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool placed = true;
        for (size_t i = 0; i < sprite.size() && placed; ++i) {
            // A rectangle wholly outside the image gives an empty slot, which takes no room and is
            // skipped when drawing.
            slots[i].To = sprite[i] & image.rect();
            placed = slots[i].To.isEmpty() || Place(slots[i].To.size(), slots[i]);
        }
        if (placed) {
            // Pixels are sent only once all the parts have a place, so a failed attempt uploads
            // nothing.
            for (const Slot& slot : slots)
                if (!slot.To.isEmpty()) PutRect(slot.Pixmap, image, slot.To, slot.From);
            return &(sprites_[key] = std::move(slots));
        }
        // The pages are full: the sprites kept so far go, as a new rate has mostly made them
        // useless.
        DropSprites();
    }
    return nullptr;
}

void DirectBlit::CopyToWindow(uint32_t pixmap, QPoint from, const QRect& to) {
    xcb_copy_area(static_cast<xcb_connection_t*>(connection_), pixmap, window_, gc_,
                  int16_t(from.x()), int16_t(from.y()), int16_t(offset_.x() + to.left()),
                  int16_t(offset_.y() + to.top()), uint16_t(to.width()), uint16_t(to.height()));
}

bool DirectBlit::PutSprite(QSize size, const QRegion& region, const QImage& ground, uint64_t key,
                           const std::vector<QRect>& sprite,
                           const std::function<const QImage&()>& picture) {
    if (!Ready() || !Placed() || size_t(size.width()) * 4 + RequestHeader > maxRequest_)
        return false;
    if (!UploadGround(ground)) return Put(picture(), region);
    const std::vector<Slot>* slots = UploadSprite(picture, key, sprite);
    if (!slots) return Put(picture(), region);
    auto* c = static_cast<xcb_connection_t*>(connection_);
    const QRect bounds = QRect(QPoint(0, 0), size) & widget_->rect();
    QRegion over;
    over.setRects(sprite.data(), int(sprite.size()));
    const QRect groundRect(QPoint(0, 0), groundSize_);
    for (const QRect& r : region.subtracted(over)) {
        const QRect part = r & bounds;
        if (part.isEmpty()) continue;
        if (groundRect.contains(part))
            CopyToWindow(ground_, part.topLeft(), part);
        else
            PutRect(window_, picture(), part, part.topLeft());
    }
    for (const Slot& slot : *slots) {
        const QRect part = slot.To & bounds;
        if (part.isEmpty()) continue;
        CopyToWindow(slot.Pixmap, slot.From + (part.topLeft() - slot.To.topLeft()), part);
    }
    xcb_flush(c);
    return true;
}

bool DirectBlit::PutPart(const QImage& image, const QRect& source) {
    if (!Ready() || !Placed()) return false;
    const QRect part = source & image.rect();
    const QRect to = QRect(QPoint(0, 0), part.size()) & widget_->rect();
    if (to.isEmpty() || !UploadGround(image)) return false;
    CopyToWindow(ground_, part.topLeft(), to);
    xcb_flush(static_cast<xcb_connection_t*>(connection_));
    return true;
}

void DirectBlit::PutRect(uint32_t drawable, const QImage& image, const QRect& r, QPoint to) {
    if (r.isEmpty()) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // Into the window at the widget's place, through its clip; into a pixmap as it is.
    const bool window = drawable == window_;
    const uint32_t gc = window ? gc_ : pixmapGc_;
    if (window) to += offset_;
    const size_t rowBytes = size_t(r.width()) * 4;
    const int perRequest = int(std::max<size_t>(1, (maxRequest_ - RequestHeader) / rowBytes));
    for (int top = r.top(); top <= r.bottom(); top += perRequest) {
        const int rows = std::min(perRequest, r.bottom() + 1 - top);
        const uint8_t* data;
        if (r.left() == 0 && r.width() == image.width() &&
            size_t(image.bytesPerLine()) == rowBytes) {
            data = image.constScanLine(top); // whole rows lie one after another already
        } else {
            rows_.resize(rowBytes * size_t(rows));
            for (int y = 0; y < rows; ++y)
                std::memcpy(rows_.data() + rowBytes * size_t(y),
                            image.constScanLine(top + y) + ptrdiff_t(r.left()) * 4, rowBytes);
            data = rows_.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, uint16_t(r.width()),
                      uint16_t(rows), int16_t(to.x()), int16_t(to.y() + top - r.top()), 0, depth_,
                      uint32_t(rowBytes * size_t(rows)), data);
    }
}

} // namespace ui
