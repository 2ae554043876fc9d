// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/navigator.h"

namespace reading {

void Navigator::Forget() {
    starts_.clear();
    shown_ = false;
}

void Navigator::NoteScreenStart(int64_t start) {
    // A screen at or before one noted ends the history there: it stays in the order read.
    while (!starts_.empty() && starts_.back() >= start)
        starts_.pop_back();
    starts_.push_back(start);
    if (starts_.size() > Kept) starts_.erase(starts_.begin());
    shown_ = true;
}

std::optional<int64_t> Navigator::NextScreen(int64_t composeEnd, int64_t fileSize) const {
    if (!shown_ || composeEnd >= fileSize || composeEnd <= starts_.back()) return std::nullopt;
    return composeEnd;
}

std::optional<int64_t> Navigator::PreviousShownScreen() const {
    if (!shown_ || starts_.size() < 2) return std::nullopt;
    return starts_[starts_.size() - 2];
}

int64_t Navigator::CurrentStart(int64_t place) const {
    return shown_ ? starts_.back() : place;
}

} // namespace reading
