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
// renamed aside and a new one started. Reading the history is HistoryReader's job.
class HistoryStore {
  public:
    // Called with a Russian message, at most once per store, on the thread that created the
    // store (queued to its event loop), so the handler may show a message box.
    using FaultHandler = std::function<void(const QString& message)>;

    explicit HistoryStore(const QString& path, FaultHandler onFault = {});
    ~HistoryStore(); // writes what is queued, then closes the file
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Queues a run; runs under MinRunMs and runs given while disabled are dropped.
    void Record(RunRecord run);
    // A disabled store drops every run; it still opens its file.
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Waits until every run queued so far has been written (or given up on).
    void Flush();

    const QString& Path() const;

  private:
    struct Worker;
    std::unique_ptr<Worker> Worker_;
};

} // namespace history
