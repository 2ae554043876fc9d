// SPDX-License-Identifier: GPL-3.0-or-later
// Loading at the session's start and saving at its end, without a window: places, counts, the
// run time and hand-edited values.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstring>
#include <functional>
#include <new>

#include "platform/local_names.h"
#include "platform/messages.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "support/engine_env.h"
#include "support/ini_fixture.h"
#include "support/key_values.h"
#include "text/ried_file_char.h"

namespace {

class SettingsTest : public EngineTest {
  protected:
    // Ends the session started by the fixture and starts one on the given settings file, as a
    // start of the program reads it.
    void StartOn(const QString& iniText) {
        StopSession();
        WriteSettings(iniText);
        StartSession();
    }
    // The value of one key in the settings file as it stands.
    int64_t StoredInt(const char* section, const char* key, int64_t def = -999) {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadInt64(section, key, def);
    }
    // A text file whose byte at i is 'a' + i % 26, so a place can be read back from the reader.
    QString WriteAlphabet(const QString& name, int size) {
        QByteArray bytes(size, ' ');
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        return WriteFile(name, bytes);
    }
};

// The defaults stand in the key table only; a Settings value takes them all from it.
TEST(SettingsDefaults, EveryFieldOfANewValueIsSetFromTheTable) {
    // Built over memory of two patterns: a field no key sets keeps its pattern.
    alignas(settings::Settings) unsigned char zeros[sizeof(settings::Settings)];
    alignas(settings::Settings) unsigned char ones[sizeof(settings::Settings)];
    std::memset(zeros, 0x00, sizeof zeros);
    std::memset(ones, 0xA5, sizeof ones);
    asm volatile("" : : "r"(zeros), "r"(ones) : "memory"); // the patterns are really written
    auto* a = new (zeros) settings::Settings;
    auto* b = new (ones) settings::Settings;
    EXPECT_TRUE(*a == *b) << "a field of Settings has no key in settings::Keys()";
    a->~Settings();
    b->~Settings();
}

TEST(SettingsDefaults, EachKeyHoldsItsDefaultInsideItsRange) {
    const settings::Settings s;
    for (const settings::Key& k : settings::Keys()) {
        SCOPED_TRACE(k.Name);
        if (k.Kind == settings::Key::String || k.Kind == settings::Key::Path) continue;
        // A key whose setter maps the value, or two keys of one field (the font's size and
        // height), would give another value back.
        EXPECT_EQ(k.Get(s), k.Default);
        EXPECT_GE(k.Default, k.Min);
        EXPECT_LE(k.Default, k.Max);
    }
    EXPECT_TRUE(settings::Defaults() == s);
}

// Every default written and read again gives itself, over a value with every key changed.
using SettingsFileTest = IniFixture;

TEST_F(SettingsFileTest, TheDefaultsSurviveASaveAndALoad) {
    {
        TIniFile ini(path_);
        settings::Save(ini, settings::Settings());
    }
    settings::Settings changed;
    for (const settings::Key& k : settings::Keys()) {
        if (k.Kind == settings::Key::String || k.Kind == settings::Key::Path)
            k.SetString(changed, QStringLiteral("changed"));
        else
            k.Set(changed, k.Default < k.Max ? k.Default + 1 : k.Default - 1);
    }
    TIniFile ini(path_);
    settings::Load(ini, changed);
    const settings::Settings defaults;
    for (const settings::Key& k : settings::Keys())
        EXPECT_EQ(KeyValue(k, changed), KeyValue(k, defaults)) << k.Name;
    EXPECT_TRUE(changed == defaults);
}

// One key written alone lands in its own section with its own kind, and nothing else is written.
TEST_F(SettingsFileTest, OneKeyIsSavedByItsName) {
    settings::Settings s;
    s.SaveStat = false;
    s.Font.SetSize(30);
    s.PreviousFile = platform::DecodeLocalName("/b/\xCA.txt");
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"SaveStat", "[Global]\nSaveStat=0\n"},
        {"Size", "[Font]\nSize=30\n"},
        {"PreviousFile", "[Files]\nPreviousFile=\"/b/\\xCA.txt\"\n"},
        {"NoSuchKey", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path_);
        {
            TIniFile ini(path_);
            EXPECT_EQ(settings::SaveKey(ini, s, c.name), !c.file.isEmpty());
        }
        EXPECT_EQ(Read(), c.file);
    }
}

// A place outside the file (shortened since, or edited by hand) starts it from the beginning,
// so the place shown and the reader agree.
TEST_F(SettingsTest, APlaceOutsideTheFileStartsItFromTheBeginning) {
    const QString book = WriteAlphabet("book.txt", 100);
    const struct {
        int64_t stored, words, place, wordsAfter;
        char firstByte;
    } cases[] = {{0, 5, 0, 5, 'a'},
                 {100, 9, 100, 9, 'a'},
                 {5000, 9, 0, 0, 'a'},
                 {-7, 9, 0, 0, 'a'},
                 {30, -4, 30, 0, char('a' + 30 % 26)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StartOn("[Files]\nPreviousFile=" + book +
                "\nPreviousFilePozic=" + QString::number(c.stored) +
                "\nPreviousFileWWord=" + QString::number(c.words) + "\n");
        EXPECT_EQ(Text().FilePozic, c.place);
        EXPECT_EQ(Text().FileWWord, c.wordsAfter);
        EXPECT_EQ(Book().Pozic, c.place);
        if (c.place < 100) {
            EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t(c.firstByte));
        }
        StopSession();
        EXPECT_EQ(StoredInt("Files", "PreviousFilePozic"), c.place);
    }
}

// Places and counts are kept whole: a place beyond 4 GiB in a sparse file of 5 GiB.
TEST_F(SettingsTest, PlacesBeyondThirtyTwoBitsSurvive) {
    constexpr int64_t place = 4'500'000'123LL;
    constexpr int64_t words = 3'000'000'000LL;
    const QString book = Path("big.txt");
    {
        QFile big(book);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(5'000'000'000LL));
        ASSERT_TRUE(big.seek(place));
        big.write("Z");
    }
    StartOn("[Files]\nPreviousFile=" + book + "\nPreviousFilePozic=" + QString::number(place) +
            "\nPreviousFileWWord=" + QString::number(words) + "\n");
    ASSERT_TRUE(Text().FileIsOpen);
    EXPECT_EQ(Text().FilePozic, place);
    EXPECT_EQ(Text().FileWWord, words);
    EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('Z'));
    Text().FilePozic += 1;
    StopSession();
    EXPECT_EQ(StoredInt("Files", "PreviousFilePozic"), place + 1);
    EXPECT_EQ(StoredInt("Files", "PreviousFileWWord"), words);
}

TEST_F(SettingsTest, RunTimeAddsWholeSeconds) {
    StartOn("[Interfeis]\nTimePrevedSeans=100\n");
    Scheduler.Advance(61900);
    StopSession();
    EXPECT_EQ(StoredInt("Interfeis", "TimePrevedSeans"), 161);
}

// Values a hand-edited file may hold that the program cannot work with.
// A settings file far larger than any real one is set aside at the start: the session starts on
// the defaults, the user is told once the window is up, and the exit writes a small new file.
TEST_F(SettingsTest, AFarTooLargeFileStartsOnTheDefaults) {
    std::vector<QString> messages;
    platform::InstallMessageHandler([&](const QString& t) { messages.push_back(t); });
    QString junk = QStringLiteral("[Regim]\nSpid=777\n");
    while (junk.size() <= TIniFile::MaxFileBytes)
        junk += QStringLiteral("K=1\n");
    StartOn(junk);
    EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
    EXPECT_TRUE(messages.empty()) << "not while the window is being built";
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("слишком велик")));
    StopSession();
    platform::InstallMessageHandler({});
    EXPECT_EQ(QDir(Dir).entryList({"Ritmolek.ini.too-large-*"}, QDir::Files).size(), 1);
    const QByteArray saved = ReadFile("Ritmolek.ini");
    EXPECT_LT(saved.size(), 64 * 1024);
    EXPECT_FALSE(saved.contains("K=1"));
}

TEST_F(SettingsTest, HandEditedValuesAreBroughtIntoRange) {
    struct Case {
        const char* ini;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"[Interfeis]\nLinesT=0\nWordsT=1\nSimvolT=-5\n",
         [this] {
             EXPECT_EQ(Cfg().LinesT, 1);
             EXPECT_EQ(Cfg().WordsT, 2);
             EXPECT_EQ(Cfg().SimvolT, 1);
         }},
        {"[Font]\nSize=0\n", [this] { EXPECT_EQ(Cfg().Font.Size(), 18); }},
        {"[Font]\nSize=-40\n", [this] { EXPECT_EQ(Cfg().Font.Size(), 18); }},
        {"[Font]\nSize=2000000\n",
         [this] {
             EXPECT_GE(Cfg().Font.Size(), 1);
             EXPECT_LE(Cfg().Font.Size(), 200);
         }},
        {"[Interfeis]\nFonColor=16777216\n[Font]\nColor=-1\n",
         [this] {
             EXPECT_EQ(Cfg().FonColor, 0);
             EXPECT_EQ(Cfg().Font.Color, 65280);
         }},
        // The target's colours follow the same rule: 2^24 would be the transparent colour.
        {"[Interfeis]\nMishenObod=16777216\nMishenCentr=-1\n",
         [this] {
             EXPECT_EQ(Cfg().MishenObod, 128);
             EXPECT_EQ(Cfg().MishenCentr, 8388608);
         }},
        {"[Interfeis]\nMishenObod=16777215\nMishenCentr=0\n",
         [this] {
             EXPECT_EQ(Cfg().MishenObod, 0xFFFFFF);
             EXPECT_EQ(Cfg().MishenCentr, 0);
         }},
        {"[Files]\nFileString=-1\n", [this] { EXPECT_EQ(Cfg().FileString, 0); }},
        {"[Files]\nFileString=12\n", [this] { EXPECT_EQ(Cfg().FileString, 9); }},
        {"[Regim]\nSpid=50\n", [this] { EXPECT_EQ(Beats().Timer1_metranom.Interval(), 120); }},
        {"[Regim]\nSpid=2000000\n",
         [this] { EXPECT_EQ(Beats().Timer1_metranom.Interval(), 60000); }},
        {"[Regim]\nSpid=fast\n[Interfeis]\nLinesT=many\n",
         [this] {
             EXPECT_EQ(Beats().Timer1_metranom.Interval(), 500);
             EXPECT_EQ(Cfg().LinesT, 1000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        StartOn(QString::fromUtf8(c.ini));
        c.check();
        StopSession();
    }
}

} // namespace
