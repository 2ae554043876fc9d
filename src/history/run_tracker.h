// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>
#include <optional>

#include "history/run_record.h"

namespace history {

// The reader's counters at one moment: position in the file, words and letters read so far.
struct ReadCounters {
    int64_t Pozic = 0;
    int64_t Words = 0;
    int64_t Letters = 0;
};

// Turns the Start and the Stop of a reading run into one RunRecord. Pure arithmetic on the
// figures it is given: the caller owns the clocks, the counters and where the record goes.
class RunTracker {
  public:
    // clockMs is the monotonic process clock; utcMs the wall clock at the same moment.
    void Begin(int64_t clockMs, int64_t utcMs, ReadCounters at, int bpm, DisplayMode mode,
               const QString& path, const QString& title, int64_t fileSize);
    // Ends the run begun last; nothing when none is running or it lasted under MinRunMs.
    // fileSize is the file's size now (a file can grow while it is read).
    std::optional<RunRecord> End(int64_t clockMs, ReadCounters at, int bpm, int64_t fileSize);
    // Forgets a running run without a record (e.g. the file failed to open).
    void Cancel() { Running_ = false; }
    bool Running() const { return Running_; }
    int64_t StartClockMs() const { return StartClockMs_; }

  private:
    bool Running_ = false;
    int64_t StartClockMs_ = 0;
    ReadCounters Start_;
    RunRecord Run_;
};

} // namespace history
