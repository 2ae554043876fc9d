// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <vector>

#include "history/run_record.h"

// Runs that could not reach the history file in time (another program held its write lock),
// kept in a small file beside it until a later write takes them in. One JSON object a line,
// appended under an flock, so two programs may add to it and take it in at the same time; a
// line cut short by a crash is skipped. Not part of the API: the store's own helper.
namespace history::journal {

// The journal of the history file at dbPath: beside it, named after it.
QString PathFor(const QString& dbPath);

// Appends the runs and flushes them to the disk; false with the reason in *why.
bool Append(const QString& journalPath, const std::vector<RunRecord>& runs, QString* why);

// The journal taken for merging: locked while it lives, so no program appends to a file that is
// about to go. Runs() is empty when there is no journal (or it was not had at once).
class Taken {
  public:
    explicit Taken(const QString& journalPath);
    ~Taken();
    Taken(const Taken&) = delete;
    Taken& operator=(const Taken&) = delete;

    const std::vector<RunRecord>& Runs() const { return Runs_; }
    // The runs are in the history: the journal goes.
    void Remove();

  private:
    QString Path_;
    int Fd_ = -1;
    std::vector<RunRecord> Runs_;
};

} // namespace history::journal
