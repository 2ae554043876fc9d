// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pace/dial_geometry.h"
#include "platform/raster.h"
#include "platform/timer.h"

namespace pace {

struct BeatEngine;

// The dial's 101 frames, drawn when one is asked for rather than kept: all of them kept would take
// 18 MB. A frame is drawn over the one its buffer held before, putting back the bare face only
// where that one's rod and weight lay. Looks like a vector of frames
// of the current rate; a reference stays valid until another frame is asked for.
class DialFrameSet {
  public:
    DialFrameSet(const std::vector<platform::Raster>& face,
                 const std::vector<platform::Raster>& base)
        : face_(face), base_(base) {}
    size_t size() const { return ready_ ? 101 : 0; }
    bool empty() const { return !ready_; }
    // Beats a minute the frames show.
    int Rate() const { return int(60000u / std::max(1u, interval_)); }
    const platform::Raster& operator[](int index) const;
    // The frames show the weight for this beat interval from now on.
    void SetInterval(unsigned interval);
    // Where frame index differs from the frame last taken for showing (the whole picture at
    // first and after a new rate), and where its rod lies over the face; index is the one on
    // show from now on.
    dial::Change TakeChange(int index);

  private:
    const std::vector<platform::Raster>& face_;
    const std::vector<platform::Raster>& base_;
    bool ready_ = false;
    unsigned interval_ = 500;
    // Drawn in turn: the frame on show is never drawn into, so its pixels are not copied
    // away from the view that holds them.
    mutable platform::Raster frames_[2];
    mutable int current_ = 0;
    mutable int drawn_ = -1;         // which frame frames_[current_] holds, -1 for none
    mutable int held_[2] = {-1, -1}; // which frame each of frames_ holds
    int shown_ = -1;                 // the frame last taken for showing
    uint64_t generation_ = 0;        // counts the rates drawn, for the sprites' keys
    // Where each frame's rod lies at the current rate, worked out once.
    const dial::Bands& BandsOf(int index) const;
    mutable std::vector<std::optional<dial::Bands>> bands_;
    // Each frame's pixels above the base within its own bands, row after row, kept once it has
    // been drawn: showing it again is a copy of a few kilobytes that lie together.
    mutable std::vector<std::vector<uint32_t>> sprites_;
};

// The dial's frames drawn at a device pixel ratio other than 1 (a 150 % or 200 % screen), from
// the same geometry as the frames above: face and base drawn at the ratio, rod and weight in
// lines at its resolution. A frame is drawn over the one before, putting back the bare face only
// where that one's rod lay. For a view; it holds no state of the dial's.
class SharpDialFrames {
  public:
    // Frame index at rate b beats a minute; the reference holds until the next call.
    const QImage& Frame(int index, int rate, qreal ratio);

  private:
    // Where frame index's rod may lie above the base, in device pixels, as boxes apart.
    const std::vector<QRect>& BoxesOf(int index);
    qreal ratio_ = 0;
    int rate_ = -1;
    QImage face_, base_, frame_;
    int held_ = -1; // the frame frame_ holds
    std::vector<std::vector<QRect>> boxes_;
    // Each frame's pixels within its boxes, kept once drawn at this ratio and rate.
    std::vector<std::vector<uint32_t>> sprites_;
};

// The pendulum dial: its 101 frames drawn for the current rate, the swing that follows the
// beat, and the drag that sets a new rate. It shows frames through Show and leaves the strip's
// smooth scroll to OnSwing, which the reading session sets.
class Dial {
  public:
    explicit Dial(BeatEngine& beat);

    std::vector<platform::Raster> ImageList2_MetranomFon;      // 113 x 401: dial face
    std::vector<platform::Raster> ImageList3_Metranom_Podstav; // 113 x 46: base
    DialFrameSet DialFrames{ImageList2_MetranomFon, ImageList3_Metranom_Podstav}; // 113 x 401
    int DialFrame = 0;
    int ShownFrame = -1;
    bool DialDragging = false;
    bool DialSavedEnabled = false;
    int DialGrip = 0;
    int DialGripOffset = 0;

    // The swing is drawn at a 60 Hz display's pace at most: at 16 ms one frame in 25 would
    // never be seen.
    static constexpr int SwingFrameMs = 17;
    // Started, the pendulum swings a while and then rests until the display runs.
    static constexpr int StartupSwingMs = 10000;
    platform::Timer Timer4_Metranom_Ris{"Timer4_Metranom_Ris", SwingFrameMs, false};
    platform::Timer Timer5_Corect_Ris_Metranom{"Timer5_Corect_Ris_Metranom", 25, false};

    // A frame to show, and the part of it that differs from the frame shown before. The frame is
    // drawn when its function is called, which a view may leave until it wants the pixels: a
    // view that keeps the sprites may never want them. It draws the frame at the rate of the
    // moment, and holds until another frame is shown.
    std::function<void(const dial::FrameSource& frame, const dial::Change& changed)> Show;
    // Every swing tick with the time since the last line start and the beat period.
    std::function<void(int64_t elapsedMs, int periodMs)> OnSwing;
    // A drag changed the rate.
    std::function<void(int interval)> OnRateDragged;

    // The scale's last figure: above it the weight sinks behind the base, which then shows the
    // rate in figures.
    static constexpr int ScaleTop = 340;

    void CreateDialFrames();
    void DrawDialFrames(unsigned interval);
    void ShowDialFrame(int index);
    void ArmDialRedraw();
    void Timer4_Metranom_RisTimer();
    void Timer5_Corect_Ris_MetranomTimer();
    void Image2_MetranomMouseDown(int button, int x, int y);
    void Image2_MetranomMouseMove(int x, int y);
    void Image2_MetranomMouseUp(int button, int x, int y);

    // Whether the dial can be seen (its panel open, the window not minimised). A dial out of
    // sight draws no frame; its tick goes on only while the strip scrolls by it, and the frame
    // due is shown when the dial comes back.
    void SetShown(bool shown);
    bool Shown() const { return shown_; }
    // The scrolling strip moves on OnSwing's ticks, so they run while it reads, seen or not.
    void SetStripScrolling(bool scrolling) { stripScrolling_ = scrolling; }

  private:
    // The base for the frames of this interval: the plain one, or with the rate written on it.
    void WriteRateOnBase(unsigned interval);
    BeatEngine& beat_;
    bool shown_ = true;
    bool stripScrolling_ = false;
    int dueFrame_ = -1;        // the frame asked for while out of sight
    int64_t swingShownMs_ = 0; // when the swing last showed a frame
    platform::Raster plainBase_;
    int baseRate_ = 0;           // the rate written on the base, 0 for none
    int dragButton_ = 0;         // the button that holds the weight
    unsigned drawnInterval_ = 0; // the rate the frames show
};

} // namespace pace
