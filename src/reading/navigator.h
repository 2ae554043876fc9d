// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

// Where a move through the file lands: the screens shown in this file (so a step back returns to
// the screen that was read, not to a guess), and the place a step of a screen forward or back
// leads to. It decides places only; composing, showing and the reader's position are the
// session's.
namespace reading {

class Navigator {
  public:
    // A new file: nothing of the one before is kept.
    void Forget();
    // A screen starting at `start` was composed and is shown.
    void NoteScreenStart(int64_t start);
    // The field shows the screen noted last.
    bool ScreenShown() const { return shown_; }
    const std::vector<int64_t>& ScreenStarts() const { return starts_; }

    // The screen after the one shown: it starts at `composeEnd`, the first byte the shown screen
    // does not hold. None at the end of the file, or when it would not move on.
    std::optional<int64_t> NextScreen(int64_t composeEnd, int64_t fileSize) const;
    // The screen shown before this one, when one was.
    std::optional<int64_t> PreviousShownScreen() const;
    // Where the field's screen starts: the one shown, or the reader's place when none is.
    int64_t CurrentStart(int64_t place) const;

    // The most screens remembered.
    static constexpr size_t Kept = 64;

  private:
    std::vector<int64_t> starts_; // oldest first
    bool shown_ = false;
};

} // namespace reading
