#pragma once
#include <QImage>
#include <QRegion>

#include <cstdint>
#include <vector>

class QWidget;

namespace ui {

// Puts pixels of a picture straight into a native widget's own X window, past the window's
// shared backing store: one request and no round trip to the display server, where a repaint
// through the backing store waits for the server every time. Meant for a small picture that
// changes at the display's pace.
//
// It works only on X11, at a device pixel ratio of 1, for a 24- or 32-bit true-colour window in
// the client's byte order; Put says false everywhere else and the caller repaints as usual. It
// does not keep the backing store up to date: after a Put the widget's next repaint must draw
// the same picture.
class DirectBlit {
  public:
    explicit DirectBlit(QWidget* widget) : widget_(widget) {}
    ~DirectBlit();
    DirectBlit(const DirectBlit&) = delete;
    DirectBlit& operator=(const DirectBlit&) = delete;

    // Puts the region's part of image at the same place in the widget. image is 32-bit RGB,
    // opaque.
    bool Put(const QImage& image, const QRegion& region);

  private:
    void PutRect(const QImage& image, const QRect& rect);
    bool Ready();
    void Release();
    QWidget* widget_;
    void* connection_ = nullptr; // xcb_connection_t, kept out of this header
    uint32_t window_ = 0;
    uint32_t gc_ = 0;
    uint8_t depth_ = 0;
    bool checked_ = false;
    bool usable_ = false;
    size_t maxRequest_ = 0;
    std::vector<uint8_t> rows_;
};

} // namespace ui
