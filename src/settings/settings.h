// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/font.h"

class TIniFile;

// Margins of the text inside the output field and the extra space between lines, in pixels.
// Their defaults are the settings' (settings::Keys()).
struct TPole {
    int PoleTop;
    int PoleBottom;
    int PoleLeft;
    int PoleRait;
    int interval;
    bool operator==(const TPole&) const = default;
};

namespace settings {

// How the text moves: screen by screen, or as a strip scrolling up a line per beat.
enum class DisplayMode : int { Page = 0, Scroll = 1 };
// How a composed line sits in the field (the stored numbers are the menu's order).
enum class Alignment : int { Justify = 0, Centre = 1, Left = 2, Right = 3 };
// Which reading rate the status bar shows.
enum class SpeedUnit : int { Words = 0, Letters = 1 };

// Stored numbers are brought under these limits when read, so the sums made with them hold:
// the reading time under a century, and word counts far beyond any file yet far from the 64-bit
// limit (the session brings them under the open file's size as well).
constexpr int64_t MaxReadingSeconds = int64_t(100) * 36525 * 864 - 1;
constexpr int64_t MaxWordCount = int64_t(1) << 62;

// Every stored setting of the program as one value: the windows and the reading session read
// and change it, the settings dialog keeps a copy of it for Cancel, and load and save walk the
// key table below. It knows nothing of files being open or windows being shown.
struct Settings {
    // Every field at its key's default: the defaults stand in the key table only.
    Settings();

    // [Files]
    QString PreviousFile;
    int64_t PreviousFilePozic;
    int64_t PreviousFileWWord;
    int FileString; // not a string: how many recent files the menu lists
    // [Global]
    bool OpenStartFile;
    bool SaveStat;
    bool SaveSize; // set, the window's size and place are NOT saved (the box "do not save")
    bool SaveReestr;
    bool SaveINI;
    // [Interfeis]
    bool Saund;
    Alignment Ravnen_Status;
    DisplayMode Regim_skrol;
    int WordsT;
    int LinesT;
    int SimvolT;
    bool NewLineParagraph; // an empty line of the text starts a new line
    int FonColor;
    bool PanelButton;
    bool PanelMetranom;
    bool StatusBar;
    int64_t TimePrevedSeans; // seconds read in earlier runs
    TPole Pole;
    int WindowState; // 0 normal, 1 minimized, 2 maximized
    int Width;       // outer size of the main window
    int Height;
    // Outer position of the main window; a place on no screen (the default) centres it.
    int Left;
    int Top;
    int MishenObod;     // target rim colour
    int MishenCentr;    // target centre colour
    QString FileMishen; // target picture file, empty for the drawn one
    bool FormStartInfo; // show the start-up window
    // [Regim]
    int Spid; // not a speed: the beat interval in ms
    bool acceleration;
    int accelerationInterval; // minutes
    int accelerationRest;     // seconds of the current period already spent
    int SoundOffsetMs;        // the click moved against the picture (a slow headset)
    SpeedUnit SpidAccount;
    // [Font]
    platform::Font Font;

    bool operator==(const Settings&) const = default;
};

// Which part of the program a key belongs to: the settings dialog's tabs for Defaults and for
// the per-tab copy that Apply and Cancel use, and who writes the key at exit.
enum class Group {
    File,       // the current file's name
    Place,      // the current file's place: written only while a file is open
    Speed,      // speed tab
    TextAmount, // text amount tab
    Field,      // output field tab (font, colours, margins)
    Target,     // target tab
    Saving,     // saving tab
    Window,     // window and view state
    WindowSize, // the normal window's size: written only while it is in the normal state
    Dialog,     // the settings dialog's own keys, written even when statistics are not kept
    StartInfo,  // the start-up window's key, written by that window
};

// One stored key: where it lives, its default and how a value read from a file is brought into
// range. Numbers travel as int64 (bools as 0/1); strings have their own accessors.
struct Key {
    const char* Section;
    const char* Name;
    Group Owner;
    // Path: a file name, kept as the system's bytes (TIniFile::ReadPath/WritePath) and held as
    // platform::DecodeLocalName gives it.
    enum Type { Int, Int64, Bool, String, Path } Kind;
    int64_t Default;
    int64_t Min;
    int64_t Max;
    bool ClampOutOfRange; // true: clamp into [Min, Max]; false: an outside value is the default
    std::function<int64_t(const Settings&)> Get;
    std::function<void(Settings&, int64_t)> Set;
    std::function<QString(const Settings&)> GetString;
    std::function<void(Settings&, const QString&)> SetString;
};

// The one table of every stored key, in the order the file has always been written.
const std::vector<Key>& Keys();
const Key* FindKey(const char* name);

// The settings every key's default gives.
Settings Defaults();

// Reads every key of the groups accepted by `want` (all when empty) from the file into s, each
// brought into its range.
void Load(const TIniFile& ini, Settings& s, const std::function<bool(Group)>& want = {});
// Writes every key of the groups accepted by `want`.
void Save(TIniFile& ini, const Settings& s, const std::function<bool(Group)>& want = {});
// Writes one key by its name (as the table has it); false when the table has no such key.
bool SaveKey(TIniFile& ini, const Settings& s, const char* name);
// Copies the keys of one group from one value to another (the dialog's per-tab snapshot).
void CopyGroup(Settings& to, const Settings& from, Group g);
// Puts the keys of one group back to their defaults (the dialog's Defaults button).
void ResetGroup(Settings& s, Group g);

} // namespace settings
