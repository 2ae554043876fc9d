// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QString>

#include <cstdint>
#include <vector>

#include "history/run_record.h"

// A believable history: runs on most of the days up to lastDay, a speed rising from about
// 180 to about 320 words per minute with day-to-day noise, four books read one after another.
namespace history::fixture {

std::vector<RunRecord> RisingSpeedRuns(QDate lastDay, int days, int runCount, uint32_t seed = 1);

// Writes the runs through a HistoryStore; false when the store reported a fault.
bool WriteHistory(const QString& path, const std::vector<RunRecord>& runs);

// Another program's transaction on the history file: a connection of its own that holds the
// write lock (BEGIN EXCLUSIVE) while it lives.
class LockHolder {
  public:
    explicit LockHolder(const QString& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool Holds() const { return Holds_; }

  private:
    QString Name_;
    bool Holds_ = false;
};

} // namespace history::fixture
