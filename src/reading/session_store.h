// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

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

// What decides where a run keeps its files: the folder it started in, the home folder and the
// XDG base folders as the environment sets them (empty or relative ones do not count).
struct StoreEnvironment {
    QString StartFolder;
    QString Home;
    QString ConfigHome; // $XDG_CONFIG_HOME
    QString DataHome;   // $XDG_DATA_HOME
    static StoreEnvironment FromProcess();
};

// The settings file and the history database of a run.
struct StorePlace {
    QString Settings;
    QString History;
    // Beside each other, as --settings or a start folder holding Ritmolek.ini has them; the
    // XDG place keeps them in two folders.
    bool Beside = true;
};

// The rule: a named file (--settings, taken from the start folder when relative) with its history
// beside it; else a start folder other than the home folder that holds Ritmolek.ini, with its
// history beside it (a portable folder); else $XDG_CONFIG_HOME/ritmolek/Ritmolek.ini and
// $XDG_DATA_HOME/ritmolek/ (~/.config and ~/.local/share by default).
StorePlace LocateStore(const QString& namedFile, const StoreEnvironment& env);

// Moves what earlier versions kept in the home folder (Ritmolek.ini, the history and what lies
// beside them) to the XDG place, when that place holds no settings file yet; also finishes a move
// a crash cut short. Makes the place's folders (mode 0700 where new). Each file is moved whole or
// not at all, across file systems too, and never over a file already there. Returns the place the
// run uses: the home folder's files for this run when they could not be moved. `told` gets a line
// for standard error about each thing done or left.
StorePlace MoveEarlierStore(const QString& home, const StorePlace& place, QStringList& told);

class SessionStore {
  public:
    // The file --settings names, before Locate.
    void NameFile(const QString& file) { named_ = file; }
    // Fixed for the run, at the start of loading: the rule above, with the move of what earlier
    // versions left in the home folder (told on standard error).
    void Locate(const StoreEnvironment& env);
    // The settings file in use: what locks, journals and set-aside copies go beside.
    QString SettingsPath() const { return place_.Settings; }
    // The history database in use.
    QString HistoryPath() const { return place_.History; }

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
    QString named_;
    StorePlace place_;
};

} // namespace reading
