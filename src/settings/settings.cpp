// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/local_names.h"
#include "settings/ini_file.h"
#include "settings/recent.h"

namespace settings {

namespace {

// Lo and Hi as a pair mean no limit: InRange hands back any value unchanged.
constexpr int64_t Lo = INT64_MIN;
constexpr int64_t Hi = INT64_MAX;
// The largest 24-bit colour. The colour keys do not clamp, so a number outside 0 to 0xFFFFFF gives
// the key's own default and not black or white.
constexpr int64_t Colour = 0xFFFFFF;
constexpr int DefaultFontPoints = 18;
constexpr int MaxFontPoints = 200;
constexpr qsizetype MaxFontNameLength = 256;

// A field of Settings reached through a pointer-returning function, so nested fields (the font,
// the margins) and enums can stand in the table like plain ones.
template <typename T>
Key Number(const char* section, const char* name, Group g, Key::Type kind, int64_t def, int64_t lo,
           int64_t hi, bool clamp, T& (*field)(Settings&)) {
    // GetString and SetString stay empty for a number, and calling an empty std::function throws,
    // so callers look at the kind first.
    Key k{section, name, g, kind, def, lo, hi, clamp, {}, {}, {}, {}};
    // One field function serves both reading and writing, hence the const_cast; the getter only
    // reads through the reference.
    k.Get = [field](const Settings& s) { return int64_t(field(const_cast<Settings&>(s))); };
    // The cast turns the stored number into a bool or an enum without checking it, so an enum key
    // needs limits that match its enumerators, or a setter of its own.
    k.Set = [field](Settings& s, int64_t v) { field(s) = T(v); };
    return k;
}

Key Text(const char* section, const char* name, Group g, QString (*def)(),
         QString& (*field)(Settings&)) {
    Key k{section, name, g, Key::String, 0, 0, 0, false, {}, {}, {}, {}};
    k.GetString = [field](const Settings& s) { return field(const_cast<Settings&>(s)); };
    // A null string stands for "no value" and brings in the default, while an empty string that is
    // not null is kept. SetDefault relies on this: passing QString() to the font name gives "MS
    // Sans Serif".
    k.SetString = [field, def](Settings& s, const QString& v) {
        field(s) = v.isNull() ? def() : v;
    };
    return k;
}

QString Empty() {
    return QString();
}

// Same accessors as Text; only the kind differs, and that sends Load and Save through the
// byte-wise path calls and the name conversion.
Key PathKey(const char* section, const char* name, Group g, QString& (*field)(Settings&)) {
    Key k = Text(section, name, g, Empty, field);
    k.Kind = Key::Path;
    return k;
}

bool HoldsText(const Key& k) {
    return k.Kind == Key::String || k.Kind == Key::Path;
}
QString DefaultFontName() {
    return QStringLiteral("MS Sans Serif");
}

#define F(expr) (+[](Settings & s) -> auto& { return expr; })

std::vector<Key> MakeKeys() {
    using K = Key;
    std::vector<Key> t;
    // The settings dialog's and the start-up window's keys come first: those windows have
    // always written them before the main window's save at exit.
    t.push_back(Number("Regim", "accelerationRest", Group::Dialog, K::Int, 0, 0, Hi, true,
                       F(s.accelerationRest)));
    t.push_back(Number("Interfeis", "MishenObod", Group::Target, K::Int, 128, 0, Colour, false,
                       F(s.MishenObod)));
    t.push_back(Number("Interfeis", "MishenCentr", Group::Target, K::Int, 8388608, 0, Colour, false,
                       F(s.MishenCentr)));
    t.push_back(PathKey("Interfeis", "FileMishen", Group::Target, F(s.FileMishen)));
    t.push_back(Number("Interfeis", "FormStartInfo", Group::StartInfo, K::Bool, 1, 0, 1, true,
                       F(s.FormStartInfo)));

    t.push_back(Number("Global", "SaveStat", Group::Saving, K::Bool, 1, 0, 1, true, F(s.SaveStat)));
    t.push_back(PathKey(RecentSection, RecentNameKey, Group::File, F(s.PreviousFile)));
    // Any place outside the file, below 0 too, starts the file from its beginning with no words
    // read; the session brings both under the file's size once it is open.
    t.push_back(Number(RecentSection, RecentPlaceKey, Group::Place, K::Int64, 0, Lo, Hi, true,
                       F(s.PreviousFilePozic)));
    t.push_back(Number(RecentSection, RecentWordsKey, Group::Place, K::Int64, 0, 0, MaxWordCount,
                       false, F(s.PreviousFileWWord)));
    t.push_back(Number("Interfeis", "Saund", Group::Window, K::Bool, 1, 0, 1, true, F(s.Saund)));
    t.push_back(Number("Interfeis", "Ravnen_Status", Group::Window, K::Int, 0, 0, 3, false,
                       F(s.Ravnen_Status)));
    t.push_back(Number("Interfeis", "Regim_skrol", Group::Window, K::Int, 0, 0, 1, false,
                       F(s.Regim_skrol)));
    // A line shows one word fewer than its word count, so two is the least that shows any.
    t.push_back(
        Number("Interfeis", "WordsT", Group::TextAmount, K::Int, 1000, 2, Hi, true, F(s.WordsT)));
    t.push_back(
        Number("Interfeis", "LinesT", Group::TextAmount, K::Int, 1000, 1, Hi, true, F(s.LinesT)));
    t.push_back(
        Number("Interfeis", "SimvolT", Group::TextAmount, K::Int, 1000, 1, Hi, true, F(s.SimvolT)));
    t.push_back(Number("Interfeis", "NewLineParagraph", Group::TextAmount, K::Bool, 0, 0, 1, true,
                       F(s.NewLineParagraph)));
    t.push_back(
        Number("Interfeis", "FonColor", Group::Field, K::Int, 0, 0, Colour, false, F(s.FonColor)));
    t.push_back(Number("Interfeis", "PanelButton", Group::Window, K::Bool, 1, 0, 1, true,
                       F(s.PanelButton)));
    t.push_back(Number("Interfeis", "PanelMetranom", Group::Window, K::Bool, 1, 0, 1, true,
                       F(s.PanelMetranom)));
    t.push_back(
        Number("Interfeis", "StatusBar", Group::Window, K::Bool, 1, 0, 1, true, F(s.StatusBar)));
    t.push_back(Number("Interfeis", "TimePrevedSeans", Group::Window, K::Int64, 0, 0,
                       MaxReadingSeconds, true, F(s.TimePrevedSeans)));
    // 500 to 1 beats per minute; a longer period would read as 0 per minute.
    t.push_back(Number("Regim", "Spid", Group::Speed, K::Int, 500, 120, 60000, true, F(s.Spid)));
    t.push_back(
        Number("Regim", "acceleration", Group::Speed, K::Bool, 0, 0, 1, true, F(s.acceleration)));
    t.push_back(Number("Regim", "accelerationInterval", Group::Speed, K::Int, 20, 1, 32000, true,
                       F(s.accelerationInterval)));
    t.push_back(Number("Regim", "SoundOffset", Group::Speed, K::Int, 0, -300, 300, true,
                       F(s.SoundOffsetMs)));
    {
        // Any value but 0 has always meant letters.
        Key k =
            Number("Regim", "SpidAccount", Group::Speed, K::Int, 0, Lo, Hi, true, F(s.SpidAccount));
        k.Set = [](Settings& s, int64_t v) {
            s.SpidAccount = v == 0 ? SpeedUnit::Words : SpeedUnit::Letters;
        };
        t.push_back(k);
    }
    t.push_back(Number("Interfeis", "Pole.interval", Group::Field, K::Int, 0, Lo, Hi, true,
                       F(s.Pole.interval)));
    t.push_back(Number("Interfeis", "Pole.PoleBottom", Group::Field, K::Int, 14, Lo, Hi, true,
                       F(s.Pole.PoleBottom)));
    t.push_back(Number("Interfeis", "Pole.PoleTop", Group::Field, K::Int, 14, Lo, Hi, true,
                       F(s.Pole.PoleTop)));
    t.push_back(Number("Interfeis", "Pole.PoleLeft", Group::Field, K::Int, 14, Lo, Hi, true,
                       F(s.Pole.PoleLeft)));
    t.push_back(Number("Interfeis", "Pole.PoleRait", Group::Field, K::Int, 14, Lo, Hi, true,
                       F(s.Pole.PoleRait)));
    t.push_back(
        Number("Font", "Charset", Group::Field, K::Int, 1, Lo, Hi, true, F(s.Font.Charset)));
    t.push_back(
        Number("Font", "Color", Group::Field, K::Int, 65280, 0, Colour, false, F(s.Font.Color)));
    t.push_back(
        Number("Font", "Height", Group::Field, K::Int, -24, Lo, Hi, true, F(s.Font.Height)));
    t.push_back(Text("Font", "Name", Group::Field, DefaultFontName, F(s.Font.Name)));
    t.push_back(Number("Font", "Pitch", Group::Field, K::Int, 0, Lo, Hi, true, F(s.Font.Pitch)));
    {
        // The size decides the height; a size of 0 or less is the default, a huge one the most
        // a field can show.
        Key k{"Font", "Size", Group::Field, K::Int, DefaultFontPoints, Lo, Hi, true,
              {},     {},     {},           {}};
        k.Get = [](const Settings& s) { return int64_t(s.Font.Size()); };
        k.Set = [](Settings& s, int64_t v) {
            s.Font.SetSize(v < 1 ? DefaultFontPoints : int(std::min<int64_t>(v, MaxFontPoints)));
        };
        t.push_back(k);
    }
    t.push_back(Number("Font", "fsBold", Group::Field, K::Bool, 0, 0, 1, true, F(s.Font.Bold)));
    t.push_back(Number("Font", "fsItalic", Group::Field, K::Bool, 0, 0, 1, true, F(s.Font.Italic)));
    t.push_back(
        Number("Font", "fsUnderline", Group::Field, K::Bool, 0, 0, 1, true, F(s.Font.Underline)));
    t.push_back(
        Number("Font", "fsStrikeOut", Group::Field, K::Bool, 0, 0, 1, true, F(s.Font.StrikeOut)));
    t.push_back(Number("Global", "SaveSize", Group::Saving, K::Bool, 1, 0, 1, true, F(s.SaveSize)));
    t.push_back(Number("Global", "OpenStartFile", Group::Saving, K::Bool, 1, 0, 1, true,
                       F(s.OpenStartFile)));
    t.push_back(
        Number("Global", "SaveReestr", Group::Saving, K::Bool, 1, 0, 1, true, F(s.SaveReestr)));
    t.push_back(Number("Global", "SaveINI", Group::Saving, K::Bool, 1, 0, 1, true, F(s.SaveINI)));
    t.push_back(
        Number("Files", "FileString", Group::Saving, K::Int, 4, 0, 9, true, F(s.FileString)));
    t.push_back(Number("Interfeis", "WindowState", Group::Window, K::Int, 0, 0, 2, false,
                       F(s.WindowState)));
    t.push_back(
        Number("Interfeis", "Width", Group::WindowSize, K::Int, 640, Lo, Hi, true, F(s.Width)));
    t.push_back(
        Number("Interfeis", "Height", Group::WindowSize, K::Int, 480, Lo, Hi, true, F(s.Height)));
    // Window system coordinates are 16-bit.
    t.push_back(
        Number("Window", "Left", Group::Window, K::Int, -32768, -32768, 32767, false, F(s.Left)));
    t.push_back(
        Number("Window", "Top", Group::Window, K::Int, -32768, -32768, 32767, false, F(s.Top)));
    return t;
}

#undef F

// Gives v back when it lies within the limits, both ends included. Otherwise the key's flag
// chooses: Spid clamps, so 50 becomes 120, while FonColor does not, so -1 becomes its default 0.
// The default is returned without a check, so it must lie within the limits itself.
int64_t InRange(const Key& k, int64_t v) {
    if (v >= k.Min && v <= k.Max) return v;
    return k.ClampOutOfRange ? std::clamp(v, k.Min, k.Max) : k.Default;
}

// Goes through the key's setter and not straight to the field, so special setters such as the one
// for Size do their work for defaults too.
void SetDefault(const Key& k, Settings& s) {
    if (HoldsText(k))
        k.SetString(s, QString());
    else
        k.Set(s, k.Default);
}

} // namespace

// Built on the first call and never changed after it, so pointers into the table, such as those
// FindKey returns, stay good for the rest of the run.
const std::vector<Key>& Keys() {
    static const std::vector<Key> keys = MakeKeys();
    return keys;
}

// Compares the name without its section and returns the first match in table order, so "Height"
// gives the font's key, which stands before the window's. An unknown name gives nullptr; name
// itself must not be null.
const Key* FindKey(const char* name) {
    for (const Key& k : Keys())
        if (std::strcmp(k.Name, name) == 0) return &k;
    return nullptr;
}

Settings::Settings() {
    for (const Key& k : Keys())
        SetDefault(k, *this);
}

Settings Defaults() {
    return Settings();
}

// Does not reset s first: fields of groups that want turns down keep what they held. An empty want
// accepts every group.
void Load(const TIniFile& ini, Settings& s, const std::function<bool(Group)>& want) {
    for (const Key& k : Keys()) {
        if (want && !want(k.Owner)) continue;
        switch (k.Kind) {
        case Key::String:
            // No font has a name that long; a value beyond it is not a value.
            k.SetString(s, ini.ReadString(k.Section, QLatin1String(k.Name), QString(),
                                          std::strcmp(k.Name, "Name") == 0
                                              ? MaxFontNameLength
                                              : TIniFile::MaxStringLength));
            break;
        case Key::Path: {
            // No bytes means no name, and the decoder is not called; the null string then takes
            // the key's default, which is empty.
            const QByteArray bytes = ini.ReadPath(k.Section, QLatin1String(k.Name));
            k.SetString(s, bytes.isEmpty() ? QString() : platform::DecodeLocalName(bytes));
            break;
        }
        // Needs no InRange: the reader gives true or false, which reach the setter as 1 or 0.
        case Key::Bool:
            k.Set(s, ini.ReadBool(k.Section, QLatin1String(k.Name), k.Default != 0));
            break;
        // The cast loses nothing because the defaults of the Int keys fit in an int; a key with a
        // larger one must be Int64.
        case Key::Int:
            k.Set(s, InRange(k, ini.ReadInteger(k.Section, QLatin1String(k.Name), int(k.Default))));
            break;
        case Key::Int64:
            k.Set(s, InRange(k, ini.ReadInt64(k.Section, QLatin1String(k.Name), k.Default)));
            break;
        }
    }
}

namespace {
void SaveOne(TIniFile& ini, const Key& k, const Settings& s) {
    const QString name = QLatin1String(k.Name);
    switch (k.Kind) {
    case Key::String:
        ini.WriteString(k.Section, name, k.GetString(s));
        break;
    case Key::Path:
        ini.WritePath(k.Section, name, platform::EncodeLocalName(k.GetString(s)));
        break;
    case Key::Bool:
        ini.WriteBool(k.Section, name, k.Get(s) != 0);
        break;
    case Key::Int:
        ini.WriteInteger(k.Section, name, int(k.Get(s)));
        break;
    case Key::Int64:
        ini.WriteInt64(k.Section, name, k.Get(s));
        break;
    }
}
} // namespace

void Save(TIniFile& ini, const Settings& s, const std::function<bool(Group)>& want) {
    for (const Key& k : Keys())
        if (!want || want(k.Owner)) SaveOne(ini, k, s);
}

bool SaveKey(TIniFile& ini, const Settings& s, const char* name) {
    const Key* k = FindKey(name);
    if (k) SaveOne(ini, *k, s);
    return k != nullptr;
}

// Copies through the accessors, so a null font name in the source arrives as the default name.
// Size is passed over because its setter would work the height out anew and replace the exact one
// just copied.
void CopyGroup(Settings& to, const Settings& from, Group g) {
    for (const Key& k : Keys()) {
        // The height is copied as it is; the size is only its other face.
        if (k.Owner != g || std::strcmp(k.Name, "Size") == 0) continue;
        if (HoldsText(k))
            k.SetString(to, k.GetString(from));
        else
            k.Set(to, k.Get(from));
    }
}

// Makes a full set of defaults and takes one group from it. The font height comes out right
// although CopyGroup skips Size, because Defaults has already applied the default size, after
// Height.
void ResetGroup(Settings& s, Group g) {
    const Settings d = Defaults();
    CopyGroup(s, d, g);
}

} // namespace settings
