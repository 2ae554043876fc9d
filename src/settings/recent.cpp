// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/recent.h"

#include "platform/local_names.h"
#include "settings/ini_file.h"

namespace settings {

QString RecentKey(const char* base, int slot) {
    return QLatin1String(base) + (slot == 0 ? QString() : QString::number(slot));
}

namespace {
// The names are the system's bytes, so one that is not UTF-8 or holds a line break reads back.
QString ReadName(const TIniFile& ini, int n) {
    const QByteArray bytes = ini.ReadPath(RecentSection, RecentKey(RecentNameKey, n));
    return bytes.isEmpty() ? QString() : platform::DecodeLocalName(bytes);
}

void WritePlace(TIniFile& ini, int n, int64_t place, int64_t words) {
    ini.WriteInt64(RecentSection, RecentKey(RecentPlaceKey, n), place);
    ini.WriteInt64(RecentSection, RecentKey(RecentWordsKey, n), words);
}

// Each name once, at its first place (an empty name counts as a name too); written back.
template <size_t N> RecentList KeepAndWrite(TIniFile& ini, const std::array<RecentEntry, N>& list) {
    RecentList kept;
    int count = 0;
    for (const RecentEntry& e : list) {
        if (count == RecentSlots) break;
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i)
            seen = kept[i].Name == e.Name;
        if (!seen) kept[count++] = e;
    }
    for (int n = 0; n < RecentSlots; ++n) {
        ini.WritePath(RecentSection, RecentKey(RecentNameKey, n),
                      platform::EncodeLocalName(kept[n].Name));
        WritePlace(ini, n, kept[n].Place, kept[n].Words);
    }
    return kept;
}
} // namespace

// Places and counts as stored: the session brings them under the file's size when it opens it.
RecentEntry ReadRecentEntry(const TIniFile& ini, int slot) {
    return {ReadName(ini, slot), ini.ReadInt64(RecentSection, RecentKey(RecentPlaceKey, slot), 0),
            ini.ReadInt64(RecentSection, RecentKey(RecentWordsKey, slot), 0)};
}

void WriteCurrentPlace(TIniFile& ini, int64_t place, int64_t words) {
    WritePlace(ini, 0, place, words);
}

RecentList ReadRecent(const TIniFile& ini) {
    RecentList list;
    for (int n = 0; n < RecentSlots; ++n)
        list[n] = ReadRecentEntry(ini, n);
    return list;
}

RecentList UpdateRecent(TIniFile& ini, const RecentEntry& current, bool putCurrentFirst) {
    // One slot more than is kept: the one that falls off the end.
    std::array<RecentEntry, RecentSlots + 1> list;
    for (int n = 0; n <= RecentSlots; ++n)
        list[n] = ReadRecentEntry(ini, n);
    if (putCurrentFirst && current.Name != list[0].Name) {
        for (int n = RecentSlots; n > 0; --n)
            list[n] = list[n - 1];
        list[0] = current;
    }
    return KeepAndWrite(ini, list);
}

RecentList MergeRecent(TIniFile& ini, const RecentEntry& current) {
    std::array<RecentEntry, RecentSlots + 1> list;
    list[0] = current;
    for (int n = 0; n < RecentSlots; ++n)
        list[n + 1] = ReadRecentEntry(ini, n);
    return KeepAndWrite(ini, list);
}

int FindRecent(const TIniFile& ini, const QString& name) {
    int m = 0;
    for (int n = 1; n < RecentSlots; ++n)
        if (ReadName(ini, n) == name) m = n;
    return m;
}

} // namespace settings
