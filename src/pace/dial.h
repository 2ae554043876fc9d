#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/raster.h"
#include "platform/timer.h"

namespace pace {

struct BeatEngine;

// The pendulum dial: its 101 frames drawn for the current rate, the swing that follows the
// beat, and the drag that sets a new rate. It shows frames through Show and leaves the strip's
// smooth scroll to OnSwing, which the reading session sets.
class Dial {
  public:
    explicit Dial(BeatEngine& beat);

    std::vector<platform::Raster> ImageList2_MetranomFon;      // 113 x 401: dial face
    std::vector<platform::Raster> ImageList3_Metranom_Podstav; // 113 x 46: base
    std::vector<platform::Raster> DialFrames;                  // 101 frames of 113 x 401
    int DialFrame = 0;
    int ShownFrame = -1;
    bool DialDragging = false;
    bool DialSavedEnabled = false;
    int DialGrip = 0;
    int DialGripOffset = 0;

    platform::Timer Timer4_Metranom_Ris{"Timer4_Metranom_Ris", 5, false};
    platform::Timer Timer5_Corect_Ris_Metranom{"Timer5_Corect_Ris_Metranom", 25, false};

    std::function<void(const platform::Raster&)> Show;
    // Every swing tick with the time since the last line start and the beat period.
    std::function<void(int64_t elapsedMs, int periodMs)> OnSwing;
    // A drag changed the rate.
    std::function<void(int interval)> OnRateDragged;

    void CreateDialFrames();
    void DrawDialFrames(unsigned interval);
    void ShowDialFrame(int index);
    void ArmDialRedraw();
    void Timer4_Metranom_RisTimer();
    void Timer5_Corect_Ris_MetranomTimer();
    void Image2_MetranomMouseDown(int button, int x, int y);
    void Image2_MetranomMouseMove(int x, int y);
    void Image2_MetranomMouseUp(int button, int x, int y);

  private:
    BeatEngine& beat_;
    int dragButton_ = 0;          // the button that holds the weight
    unsigned drawnInterval_ = 0; // the rate the frames show
};

} // namespace pace
