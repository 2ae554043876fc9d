// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <functional>
#include <memory>

#include "history/run_record.h"

class QObject;

namespace history {

// The file name of the history, kept beside the settings file.
inline constexpr const char* HistoryFileName = "Ritmolek-history.sqlite";
// The history file's path in the folder of settingsPath.
QString HistoryPathBeside(const QString& settingsPath);

// Writes reading runs into the SQLite history file on a thread of its own, so a write never
// delays a beat: Record() only queues. A file that cannot be opened or written, or is corrupt,
// is reported once through the fault handler and never stops the reading; a corrupt file is
// renamed aside and a new one started. A file another program keeps locked never holds up the
// program: a batch that waited 10 s for the lock (2 s at exit) is kept in a journal beside the
// file, which the next write, or the next start, takes in. Reading the history is
// HistoryReader's job.
class HistoryStore {
  public:
    // Called with a Russian message, at most once per store, on the thread that created the
    // store (queued to its event loop), so the handler may show a message box.
    using FaultHandler = std::function<void(const QString& message)>;

    explicit HistoryStore(const QString& path, FaultHandler onFault = {});
    // Writes what is queued, then closes the file; within about 3 s whatever the file does.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Queues a run; runs under MinRunMs and runs given while disabled are dropped.
    void Record(RunRecord run);
    // A disabled store drops every run; it still opens its file.
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Waits until every run queued so far has been written (or kept, or given up on), and the
    // runs an earlier program kept have had their try.
    void Flush();
    // True when runs an earlier program could not write wait beside the file at path.
    static bool HasKeptRuns(const QString& path);

    const QString& Path() const;

  private:
    struct Worker;
    std::unique_ptr<Worker> Worker_;
};

} // namespace history
