// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// A decoded wave sound: 16-bit samples, interleaved.
struct PcmSound {
    int SampleRate = 0;
    int Channels = 0;
    std::vector<int16_t> Samples;
    int Frames() const { return Channels > 0 ? int(Samples.size()) / Channels : 0; }
    bool Empty() const { return Samples.empty(); }
};

// Decodes a RIFF/WAVE file holding 16-bit PCM (or 8-bit PCM) in one or two channels. Anything
// else, truncated or corrupt, gives an empty sound.
PcmSound DecodeWav(const QByteArray& bytes);

// Converts a sound to another rate and channel count (linear interpolation).
PcmSound ConvertPcm(const PcmSound& sound, int sampleRate, int channels);

// Maps the process clock (monotonic ns) to the frames of one output stream. A stream that runs
// without a break plays its frames on the device's own sample clock, so one anchor (frame F sounds
// at time T) places every later frame exactly once the device's rate is known. The first report
// anchors the mapping; a line fitted to the reports gives the device's rate against the process
// clock, weighed against the rate known before by how well the reports pin it down, so that it
// takes over without a step; what offset is left is taken out slowly by the rate. The mapping
// never steps, except when the reports leave it by more than JumpNs (a stall the output did not
// tell of). Reset (an underrun, a restart) drops the anchor; the next report sets it again.
// Until the output is playing only a provisional anchor can be had: the first one after a reset
// places frames, and later provisional ones (the same guess, staler) are not taken.
class StreamClock {
  public:
    explicit StreamClock(int sampleRate = 48000) { SetSampleRate(sampleRate); }
    void SetSampleRate(int rate);
    int SampleRate() const { return nominal_; }

    // The output tells that stream frame `frame` sounds at `ns`.
    void Observe(int64_t frame, int64_t ns);
    // A guess taken while the output is not yet playing: the first after a reset places frames
    // until the first real report comes, which then anchors the mapping afresh.
    void ObserveProvisional(int64_t frame, int64_t ns);
    void Reset();
    bool Anchored() const { return anchored_; }
    bool Provisional() const { return anchored_ && provisional_; }
    // The stream frame that sounds at ns (nearest), on the current mapping.
    int64_t FrameAt(int64_t ns) const;
    // When a frame sounds, on the current mapping.
    int64_t TimeAt(int64_t frame) const;
    // The learned rate against the nominal one, in parts per million.
    double DriftPpm() const { return drift_ / nominal_ * 1e6; }
    int Anchors() const { return anchors_; } // how often the mapping was set afresh

    static constexpr int64_t JumpNs = 15'000'000;

  private:
    double ExactFrameAt(int64_t ns) const;
    void Anchor(int64_t frame, int64_t ns);
    void AddToFit(int64_t frame, int64_t ns);
    int nominal_ = 48000;
    bool anchored_ = false;
    int64_t anchorNs_ = 0;
    double anchorFrame_ = 0;
    double rate_ = 48000; // frames a second on the mapping now
    double drift_ = 0;    // learned rate error, frames a second (kept across anchors)
    bool provisional_ = false;
    double priorDrift_ = 0; // drift_ when anchored
    int64_t youngNs_ = 0;   // when anchored
    int outliers_ = 0;      // reports in a row further off than JumpNs
    int anchors_ = 0;
    int64_t lastNs_ = 0; // the newest report taken
    // Sums for the line through the reports since the anchor (s after baseNs_, frames after
    // baseFrame_: the newest report), older ones weighing less.
    int64_t baseNs_ = 0;
    int64_t baseFrame_ = 0;
    struct {
        double w = 0, x = 0, y = 0, xx = 0, xy = 0, yy = 0;
    } fit_;
};

// Produces the output stream of the click player: silence, with the click mixed in at the frame
// that sounds at each click's scheduled time (on the StreamClock), whenever the block holding
// that frame is rendered. A click due before the block being rendered plays at its first frame.
// Only one click sounds at a time, so nothing is summed and nothing clips: a click due within
// MergeMs of the start of the one before it is taken as the same beat and dropped; a later one
// cuts the one before it short and starts afresh. A click asked for inside what is already
// written, or one taken back, is put right by rendering the written frames again from the first
// the output can still change: the output overwrites its queue with them, so the queue can be
// long. Schedule and Render may run on different threads.
// A stream that starts with a click already due (a Start's first beat) plays it as early as
// it can (past the lead), a little after the beat. Until the output tells when that sounds,
// the frames are placed as if it sounded at the click's time, so the clicks written after it
// keep its grid; once it is known, the run's clicks stay that much late (up to StartLagMs), so
// no click written on the guess is moved. Clicks written on a guess that the first report
// proves wrong are moved where they belong (Observe, TakeBackMisplaced, RenderAgain).
class ClickMixer {
  public:
    // The sound must already be in the output's rate and channel count.
    void SetSound(PcmSound sound);
    int Channels() const { return sound_.Channels; }
    int SampleRate() const { return sound_.SampleRate; }

    // A click whose first frame should sound at atNs (monotonic ns), moved by the offset.
    void Schedule(int64_t atNs);
    void SetOffsetNs(int64_t ns);
    // How much of a run's beginning the device loses (a sink that renders in blocks takes a new
    // stream in from its next block): no click begins in it. Held to StartLagMs.
    void SetLeadNs(int64_t ns);
    // Drops the clicks that have not begun to sound yet.
    void CancelScheduled();
    // Takes back the clicks already written that begin at or after the frame sounding at fromNs,
    // on the mapping: true when there were any, and the written frames must be rendered again.
    bool TakeBackWritten(int64_t fromNs);
    // Takes back the clicks already written that begin at or after the frame sounding at fromNs
    // and belong at another frame on the mapping now: true when there were any, and the written
    // frames must be rendered again.
    bool TakeBackMisplaced(int64_t fromNs);
    // True when a click asked for is due inside what is already written.
    bool Behind() const;
    // Renders again, with the clicks as they stand now, the written frames from the one that
    // sounds at fromNs up to Written(); a click sounding there goes on whole. Gives how many
    // frames `out` holds: none without a mapping, or when fromNs lies beyond what is written.
    int RenderAgain(int64_t fromNs, std::vector<int16_t>& out);
    // The output tells that stream frame `frame` (counted as Written() counts) sounds at ns.
    // True when this report replaced a provisional mapping that clicks were written on: some
    // may belong elsewhere (TakeBackMisplaced).
    bool Observe(int64_t frame, int64_t ns);
    // The stream broke off: the mapping is taken afresh. dropped (a restart): what was queued is
    // gone too, no click written into it sounds on, and the next block starts a run.
    void Reset(bool dropped = false);
    // Writes the next frames of output (interleaved, Channels() per frame); the output reports
    // that the first of them will sound at firstFrameNs.
    // reliable: the output is playing, so its report can steer the mapping; otherwise it is a
    // guess, taken only for the first block after a reset.
    void Render(int16_t* out, int frames, int64_t firstFrameNs, bool reliable = true);

    int64_t Written() const;
    StreamClock Clock() const;

    static constexpr int MergeMs = 15;
    // How late a run's clicks may keep the grid of a first click that sounded late; a start
    // slower than that (a device waking up) leaves the later clicks on their own times.
    static constexpr int StartLagMs = 10;
    // How long a written click is kept for rendering again: more than any output queues.
    static constexpr int KeepMs = 1000;

  private:
    struct Voice {
        int64_t start; // stream frame where the click begins
        int64_t dueNs; // when it was asked to sound, offset included
    };
    // Clicks due before `end` become voices, none before `first`; then the frames [first, end)
    // get the voices that sound in them (out holds frame `first` first).
    void Admit(int64_t first, int64_t end);
    void Mix(int16_t* out, int64_t first, int64_t end) const;
    bool ObserveLocked(int64_t frame, int64_t ns);
    // The first block of a run: a click due by the first frame a click may begin at sets the
    // run's lateness, and the guess of when that frame sounds becomes the click's time
    // (firstFrameNs is changed to match).
    void StartRun(int64_t& firstFrameNs, bool reliable);
    // The frame a click due at ns begins at.
    int64_t ClickFrame(int64_t ns) const { return clock_.FrameAt(ns + lagNs_); }
    int64_t VoiceStop(size_t i) const;
    int64_t KeepFrames() const;
    PcmSound sound_;
    mutable std::mutex mutex_;
    std::vector<int64_t> pending_; // scheduled ns, offset included
    int64_t offsetNs_ = 0;
    int64_t written_ = 0; // frames rendered so far
    StreamClock clock_;
    std::vector<Voice> voices_; // by start, kept KeepMs after they end
    int64_t lagNs_ = 0;         // how late the run's clicks keep their first one's grid
    int64_t leadNs_ = 0;
    int64_t earliestFrame_ = INT64_MIN; // the run's first frame a click may begin at
    bool runStarts_ = true;             // the next block starts a run
    // The click a run started with, at the run's first frame, when it was due by then.
    bool startedOnClick_ = false;
    int64_t startFrame_ = 0;
    int64_t startDueNs_ = 0;
    bool writtenOnGuess_ = false; // clicks written on a provisional mapping
};

} // namespace platform
