// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <array>
#include <cstdint>

class TIniFile;

namespace settings {

// The recent-files list of the settings file: slot 0 is the current file, 1 to 9 the ones read
// before it, each with the place it was read to and the words read there.
struct RecentEntry {
    QString Name;
    int64_t Place = 0;
    int64_t Words = 0;
    bool operator==(const RecentEntry&) const = default;
};
constexpr int RecentSlots = 10;
using RecentList = std::array<RecentEntry, RecentSlots>;

// A slot's keys: these names in this section, with the slot's number after them but for slot 0.
inline constexpr char RecentSection[] = "Files";
inline constexpr char RecentNameKey[] = "PreviousFile";
inline constexpr char RecentPlaceKey[] = "PreviousFilePozic";
inline constexpr char RecentWordsKey[] = "PreviousFileWWord";

RecentList ReadRecent(const TIniFile& ini);
// Puts the current file first (when asked and it is not first already), keeps each name once at
// its first place, writes the list back and returns it.
RecentList UpdateRecent(TIniFile& ini, const RecentEntry& current, bool putCurrentFirst);
// The save at exit, when another program using the same file may have changed the list since
// this one wrote it: read from the file as it is now (under the caller's lock), the current file
// goes first with its place; every other entry keeps its place there, each name once.
RecentList MergeRecent(TIniFile& ini, const RecentEntry& current);
// The slot (1 to 9) of an earlier file of that name, 0 when it is not listed.
int FindRecent(const TIniFile& ini, const QString& name);
// One slot as stored: a slot not written reads as no name, at place 0 with no words.
RecentEntry ReadRecentEntry(const TIniFile& ini, int slot);
// The current file's place and words (slot 0), kept when the reader leaves it for another file;
// its name and the other slots stay as they are.
void WriteCurrentPlace(TIniFile& ini, int64_t place, int64_t words);
QString RecentKey(const char* base, int slot);

} // namespace settings
