// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The share of the text read and the time left at the current pace, for the status panel and
// the book picture's tooltip.
namespace history {

// Shown (and told once) when the reading position reaches the end of the text.
inline constexpr const char* EndReachedText = "Текст прочитан до конца";

// Whole percent read, rounded down, so 100 appears only at the very end; clamped to 0..100.
// Nothing for an empty file.
std::optional<int> PercentRead(int64_t filePozic, int64_t fileSize);

// Seconds left at bytesPerLine × linesPerMinute, rounded up; nothing without a pace or a file.
std::optional<int64_t> SecondsLeft(int64_t filePozic, int64_t fileSize, double bytesPerLine,
                                   int linesPerMinute);

// "h:mm" from an hour up (minutes rounded to the nearest), "m:ss" under an hour.
QString TimeLeftText(int64_t seconds);

// "37 % · ещё 2:14"; "37 %" without a pace; EndReachedText at the end; empty for an empty file.
// Brief, for a narrow status bar: "37 % · 2:14".
QString ProgressText(int64_t filePozic, int64_t fileSize, double bytesPerLine, int linesPerMinute,
                     bool brief = false);

// Lines per minute at a beat interval: one line takes two beats.
int LinesPerMinute(int beatIntervalMs);

// The bytes a line moves the position by, averaged over the last lines read (a few screens).
class LinePace {
  public:
    explicit LinePace(int lines = 100) : Capacity_(lines > 0 ? lines : 1) {}
    void AddLine(int64_t bytes);
    void Clear();
    // 0 before the first line.
    double BytesPerLine() const;

  private:
    int Capacity_;
    std::vector<int64_t> Ring_;
    size_t Next_ = 0;
    int64_t Sum_ = 0;
};

} // namespace history
