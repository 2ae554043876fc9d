#pragma once
#include <cstdint>

#include "platform/raster.h"
#include "platform/widgets.h"

// The position indicator: an open book seen from above, read sheets on the left and unread on
// the right, with a crease at the reading position. A press on it chooses a new position; the
// main window applies it on the click that follows.
class TBukPozic : public platform::ImageControl {
public:
    explicit TBukPozic(QWidget* owner);
    ~TBukPozic() override;

    void SetFaceColor(int color);
    void SetBookHeight(int pixels);
    void SetBookWidth(int pixels);
    void SetFileSize(int64_t bytes);
    void SetPozic(int64_t bytes);
    void SetStep(int bytes);
    void LayoutBook();
    void DrawBook();
    void BukClick(int x, int y);

    int EdgeColor = 0;
    int FaceColor = 0;
    int64_t FileSize = 0;
    int64_t Pozic = 0;
    int Step = 0;
    int16_t Sheets = 0;
    int16_t PageHeight = 0;
    int16_t RightEdge = 0;
    int16_t LeftEdge = 0;
    int16_t SpineHeight = 0;
    int16_t FlipX = 0;
    platform::Raster Book;
    bool Seeked = false;
};
