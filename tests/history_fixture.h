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

} // namespace history::fixture
