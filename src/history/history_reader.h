// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "history/run_record.h"

namespace history {

struct RunPoint {
    int64_t StartedUtcMs = 0;
    QDate Day; // local day the run began
    double WordsPerMinute = 0;
};

struct DaySummary {
    QDate Day;
    double MedianWordsPerMinute = 0;
    double Minutes = 0; // minutes read that day
    int Runs = 0;
};

struct BookSummary {
    QString Path;
    QString Title;        // the latest run's e-book title; empty for plain text
    double ShareRead = 0; // 0..1, from the latest run's end position and file size
    QDate LastDay;
};

struct PeriodSummary {
    std::vector<RunPoint> Runs;   // in time order
    std::vector<DaySummary> Days; // only days with runs, in order
    int64_t DurationMs = 0;
    int64_t Words = 0;
    int RunCount = 0;
    std::vector<BookSummary> Books; // books read in the period, the latest first
};

// Reads the history file for the history window: summaries of a period and the CSV export.
// Opens its own read-only connection on the calling thread; a missing file is an empty history,
// and a file another program keeps locked for over a second is a fault.
class HistoryReader {
  public:
    explicit HistoryReader(const QString& path);
    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Runs that began on the local days firstDay..lastDay; nothing (and Error()) on a fault.
    std::optional<PeriodSummary> Summary(QDate firstDay, QDate lastDay);
    // Every run, oldest first.
    std::optional<std::vector<RunRecord>> AllRuns();
    // Writes every run as CSV (UTF-8, header row, RFC 4180 quoting); false and Error() on a fault.
    bool ExportCsv(const QString& target);
    // The last fault, in Russian.
    const QString& Error() const { return Error_; }

  private:
    bool Connect();
    QString Path_;
    QString ConnectionName_;
    QString Error_;
};

// One CSV field, quoted when it holds a comma, a quote, a line break or edge spaces.
QString CsvField(const QString& value);

// The median of the values (the mean of the middle two for an even count); 0 for none.
double Median(std::vector<double> values);

} // namespace history
