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
    auto* c = static_cast<xcb_connection_t*>(connection_);
    // The connection is gone with the application; its resources with it.
    if (c && gc_ && Connection() == c) xcb_free_gc(c, gc_);
    gc_ = 0;
    window_ = 0;
    checked_ = usable_ = false;
}

bool DirectBlit::Ready() {
    if (!widget_->testAttribute(Qt::WA_WState_Created) || !widget_->isVisible()) return false;
    QWindow* window = widget_->windowHandle();
    if (!window || !window->isExposed() || widget_->devicePixelRatio() != 1) return false;
    const auto id = uint32_t(widget_->internalWinId());
    if (!id) return false;
    if (id != window_) {
        // A new native window (the widget was made again): look at it afresh.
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
        gc_ = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        maxRequest_ = std::min<size_t>(size_t(xcb_get_maximum_request_length(c)) * 4, 256 * 1024);
        usable_ = maxRequest_ > RequestHeader;
    }
    std::free(geometry);
    std::free(attributes);
    return usable_;
}

bool DirectBlit::Put(const QImage& image, const QRegion& region) {
    if (image.depth() != 32 || image.hasAlphaChannel()) return false;
    if (!Ready()) return false;
    const QRect bounds = image.rect() & widget_->rect();
    for (const QRect& r : region)
        if ((r & bounds).width() * 4 + RequestHeader > maxRequest_) return false;
    for (const QRect& r : region)
        PutRect(image, r & bounds);
    xcb_flush(static_cast<xcb_connection_t*>(connection_));
    return true;
}

void DirectBlit::PutRect(const QImage& image, const QRect& r) {
    if (r.isEmpty()) return;
    auto* c = static_cast<xcb_connection_t*>(connection_);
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
                            image.constScanLine(top + y) + r.left() * 4, rowBytes);
            data = rows_.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(r.width()),
                      uint16_t(rows), int16_t(r.left()), int16_t(top), 0, depth_,
                      uint32_t(rowBytes * size_t(rows)), data);
    }
}

} // namespace ui
