#include "reading/session_store.h"

#include "history/history_store.h"
#include "settings/ini_file.h"

namespace reading {

QString SessionStore::SettingsPath() const {
    return folder_ + QStringLiteral("//Ritmolek.ini");
}

QString SessionStore::HistoryPath() const {
    return history::HistoryPathBeside(SettingsPath());
}

void SessionStore::BeginLoading() const {
    TIniFile::ResetWriteFailureNotice();
    TIniFile::HoldWriteFailureNotice(true);
    // Saves cut short by a kill leave their temporary files behind.
    TIniFile::RemoveStaleTemporaries(SettingsPath());
}

void SessionStore::EndLoading() const {
    TIniFile::HoldWriteFailureNotice(false);
}

std::optional<settings::RecentEntry> SessionStore::StoredPlace(const TIniFile& ini,
                                                               const QString& name, bool current) {
    // The current file is slot 0; an earlier one has its slot; any other starts at byte 0.
    const int slot = current ? 0 : settings::FindRecent(ini, name);
    if (!current && slot == 0) return std::nullopt;
    return settings::ReadRecentEntry(ini, slot);
}

void SessionStore::Save(TIniFile& ini, const settings::Settings& s,
                        const std::optional<settings::RecentEntry>& current) {
    // Written whatever it says, so a run that stops keeping them leaves that behind.
    settings::SaveKey(ini, s, "SaveStat");
    if (!s.SaveStat) return;
    // Another program on the same file may have changed the recent list since this one wrote
    // it: the list is taken as the file holds it now, with this run's file and place first.
    // Without a file open this run changed nothing in it.
    if (current) settings::MergeRecent(ini, *current);
    settings::Save(ini, s, [&](settings::Group g) {
        using G = settings::Group;
        switch (g) {
        case G::File:
        case G::Place:
            return false; // the recent list's head, merged above
        // Maximized or minimized, the file keeps the size of the last normal-state save.
        case G::WindowSize:
            return s.WindowState == 0;
        case G::Dialog:
        case G::Target:
        case G::StartInfo:
            return false; // saved with their windows' keys
        default:
            return true;
        }
    });
}

} // namespace reading
