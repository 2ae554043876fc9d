#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "settings/recent.h"
#include "settings/settings.h"

class TIniFile;

// Where this run's settings live and what of the session goes to and from that file: the
// settings value, the recent list and the places kept in it (the settings library writes the list
// itself: settings::UpdateRecent, settings::WriteCurrentPlace). Each call works on the accessor
// it is given, so one operation of the session is one write of the file; when to call and what
// the values mean are the session's.
namespace reading {

class SessionStore {
  public:
    // Fixed for the run: the folder the program started in holds the settings file.
    void SetFolder(const QString& folder) { folder_ = folder; }
    const QString& Folder() const { return folder_; }
    QString SettingsPath() const;
    // The history file beside the settings file.
    QString HistoryPath() const;

    // The start of the run's loading: notices of failed writes wait until the window is up,
    // and what saves cut short by a kill left behind is removed.
    void BeginLoading() const;
    void EndLoading() const;

    // The stored place of `name`: the current file's (slot 0) when it is the current one, an
    // earlier one's from its slot, none for a file the list does not hold.
    static std::optional<settings::RecentEntry> StoredPlace(const TIniFile& ini,
                                                            const QString& name, bool current);
    // The session's save at exit: whether statistics are kept, and when they are, the recent
    // list merged with what another program may have written, and every key the session owns.
    // `current` is the open file with its place, none when no file was opened this run.
    static void Save(TIniFile& ini, const settings::Settings& s,
                     const std::optional<settings::RecentEntry>& current);

  private:
    QString folder_;
};

} // namespace reading
