// SPDX-License-Identifier: GPL-3.0-or-later
// The parts the reading session is made of, each on its own: the beat's clicks, the screens
// read, the settings file's share of the session, and the status bar's texts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/ui_text.h"
#include "progress/status_texts.h"
#include "reading/click_scheduler.h"
#include "reading/navigator.h"
#include "reading/session_store.h"
#include "settings/ini_file.h"
#include "settings/recent.h"
#include "settings/settings.h"
#include "support/counting_click_player.h"
#include "support/manual_scheduler.h"

namespace {

// ---- ClickScheduler ----

// What a listener hears of the clicks asked for: a click withdrawn, or dropped by the output
// going idle, before its moment never sounds; one whose moment has come while the output ran
// has sounded.
class ListeningPlayer : public platform::CountingClickPlayer {
  public:
    struct Click {
        int64_t DueMs;
        int64_t AskedAtMs;
    };
    void PlayAt(int64_t clockMs) override {
        CountingClickPlayer::PlayAt(clockMs);
        pending_.push_back({clockMs, platform::NowMs()});
    }
    void CancelScheduled() override {
        CountingClickPlayer::CancelScheduled();
        Drop();
    }
    void SetActive(bool active) override {
        if (!active) Drop();
        CountingClickPlayer::SetActive(active);
    }
    // Every click that sounded or is still to sound, in time order.
    std::vector<Click> Heard() const {
        std::vector<Click> all = sounded_;
        all.insert(all.end(), pending_.begin(), pending_.end());
        std::stable_sort(all.begin(), all.end(),
                         [](const Click& a, const Click& b) { return a.DueMs < b.DueMs; });
        return all;
    }
    std::vector<int64_t> HeardMs() const {
        std::vector<int64_t> ms;
        for (const Click& c : Heard())
            ms.push_back(c.DueMs);
        return ms;
    }

  private:
    void Drop() {
        const int64_t now = platform::NowMs();
        for (const Click& c : pending_)
            if (Active && c.DueMs <= now) sounded_.push_back(c);
        pending_.clear();
    }
    std::vector<Click> pending_;
    std::vector<Click> sounded_;
};

class ClickSchedulerTest : public ::testing::Test {
  protected:
    static constexpr int Beat = 500;
    static constexpr int64_t T0 = 1000; // the clock at the start

    void SetUp() override {
        Scheduler.Install();
        auto player = std::make_unique<ListeningPlayer>();
        Player = player.get();
        Clicks.SetPlayer(std::move(player), 0);
        BeatTimer.OnTimer = [this] {
            Clicks.ClickBeat(On);
            if (OnBeat) OnBeat();
        };
    }
    void TearDown() override {
        BeatTimer.SetEnabled(false);
        Scheduler.Uninstall();
    }
    // A start as the session makes it: the first beat's click, then the beat timer and the
    // next click, then the output readied.
    void StartBeats() {
        Clicks.Reset();
        Clicks.ClickBeat(On);
        BeatTimer.SetEnabled(true);
        Clicks.QueueNext(On);
        Clicks.SetActive(On);
    }
    // The beats from..to on a grid of `step`.
    static std::vector<int64_t> Grid(int64_t from, int64_t to, int64_t step) {
        std::vector<int64_t> g;
        for (int64_t t = from; t <= to; t += step)
            g.push_back(t);
        return g;
    }
    static std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Every click due after `after` was asked for `least` to `most` ms before its moment: on
    // time however late the output writes it, up to a beat.
    void ExpectAskedAhead(int64_t after, int64_t least, int64_t most) {
        for (const ListeningPlayer::Click& c : Player->Heard()) {
            if (c.DueMs <= after) continue;
            EXPECT_GE(c.DueMs - c.AskedAtMs, least) << "the click of " << c.DueMs;
            EXPECT_LE(c.DueMs - c.AskedAtMs, most) << "the click of " << c.DueMs;
        }
    }

    platform::ManualScheduler Scheduler{T0};
    platform::Timer BeatTimer{"beat", Beat};
    reading::ClickScheduler Clicks{BeatTimer};
    ListeningPlayer* Player = nullptr;
    bool On = true;               // the sound on and the display running
    std::function<void()> OnBeat; // more of the session's work inside a beat
};

TEST_F(ClickSchedulerTest, FirstBeatSoundsAtOnceAndEveryLaterOneIsQueuedABeatAhead) {
    StartBeats();
    ASSERT_EQ(Player->Scheduled, (std::vector<int64_t>{T0, T0 + Beat}));
    EXPECT_EQ(Player->Heard()[0].AskedAtMs, T0) << "the first beat is not waited for";
    EXPECT_TRUE(Player->Active);

    Scheduler.Advance(5 * Beat);
    // A delivered beat whose click was queued adds none: one click a beat, and the next queued.
    EXPECT_EQ(Player->HeardMs(), Grid(T0, T0 + 6 * Beat, Beat));
    EXPECT_EQ(Player->Plays, 7);
    ExpectAskedAhead(T0, Beat, Beat);
}

// The beat timer can start a ms after the first beat's click was asked for: that click moves to
// the timer's first moment, on the grid every later click keeps.
TEST_F(ClickSchedulerTest, TheFirstClickKeepsTheGridOfATimerStartedAMsLater) {
    Clicks.Reset();
    Clicks.ClickBeat(On);
    Scheduler.Skip(1);
    BeatTimer.SetEnabled(true);
    Clicks.QueueNext(On);
    Clicks.SetActive(On);
    Scheduler.Advance(3 * Beat);
    EXPECT_EQ(Player->HeardMs(), Grid(T0 + 1, T0 + 1 + 4 * Beat, Beat));
}

TEST_F(ClickSchedulerTest, TheSameBeatAskedAgainAddsNothing) {
    // A new screen composed inside a beat asks for its click again, a little later.
    OnBeat = [this] {
        Scheduler.Skip(40);
        Clicks.ClickBeat(On);
        Clicks.QueueNext(On);
    };
    StartBeats();
    Clicks.ClickBeat(On);
    Clicks.QueueNext(On);
    Scheduler.Advance(3 * Beat);
    EXPECT_EQ(Player->HeardMs(), Grid(T0, T0 + 4 * Beat, Beat));
    EXPECT_EQ(Player->Plays, 5);
    ExpectAskedAhead(T0, Beat, Beat);
}

TEST_F(ClickSchedulerTest, ARegridWithdrawsTheQueuedClickAndQueuesOnTheNewGrid) {
    StartBeats();
    Scheduler.Advance(Beat + 100); // the click of T0 + 2 beats is queued
    const int64_t changed = Scheduler.NowMs();
    const int faster = 300;
    BeatTimer.SetInterval(faster);
    Clicks.Regrid(On);
    Scheduler.Advance(3 * faster);
    EXPECT_EQ(Player->HeardMs(),
              Join(Grid(T0, T0 + Beat, Beat), Grid(changed + faster, changed + 4 * faster, faster)))
        << "nothing sounds on the old grid";
    ExpectAskedAhead(changed, faster, faster);
}

TEST_F(ClickSchedulerTest, TheSoundSwitchedOffQueuesNothingAndSwitchedOnQueuesTheNext) {
    // How long the sound stays off, switched off a little after a beat.
    for (int64_t off : {int64_t(100), int64_t(2 * Beat), int64_t(2 * Beat + 200)}) {
        SCOPED_TRACE(off);
        BeatTimer.SetEnabled(false);
        auto player = std::make_unique<ListeningPlayer>();
        Player = player.get();
        Clicks.SetPlayer(std::move(player), 0);
        On = true;
        const int64_t t0 = Scheduler.NowMs();
        StartBeats();
        Scheduler.Advance(Beat + 100);
        const int64_t switchedOff = Scheduler.NowMs();
        On = false;
        Clicks.SoundSwitched(On);
        EXPECT_FALSE(Player->Active);
        const int plays = Player->Plays;
        Scheduler.Advance(off);
        EXPECT_EQ(Player->Plays, plays);

        const int64_t switchedOn = Scheduler.NowMs();
        On = true;
        Clicks.SoundSwitched(On);
        EXPECT_TRUE(Player->Active);
        EXPECT_EQ(Player->Plays, plays + 1);
        Scheduler.Advance(2 * Beat);
        std::vector<int64_t> expected;
        for (int64_t t : Grid(t0, Scheduler.NowMs() + Beat, Beat))
            if (t <= switchedOff || t > switchedOn) expected.push_back(t);
        EXPECT_EQ(Player->HeardMs(), expected);
        // The first beat after the switch is asked for at once, the later ones a beat ahead.
        const int64_t firstAfter = *std::upper_bound(expected.begin(), expected.end(), switchedOn);
        ExpectAskedAhead(switchedOn, firstAfter - switchedOn, Beat);
    }
}

TEST_F(ClickSchedulerTest, WithClicksOffNoCallSounds) {
    On = false;
    StartBeats();
    Scheduler.Advance(Beat + 100);
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"ClickBeat", [&] { Clicks.ClickBeat(false); }},
        {"QueueNext", [&] { Clicks.QueueNext(false); }},
        {"Regrid",
         [&] {
             BeatTimer.SetInterval(Beat / 2);
             Clicks.Regrid(false);
         }},
        {"SoundSwitched", [&] { Clicks.SoundSwitched(false); }},
        {"Withdraw", [&] { Clicks.Withdraw(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        Scheduler.Advance(Beat);
        EXPECT_EQ(Player->Plays, 0);
        EXPECT_EQ(Player->Cancels, 0);
        EXPECT_FALSE(Player->Active);
    }
}

TEST_F(ClickSchedulerTest, ThePlayerGetsTheOffsetAndTheOutputState) {
    auto player = std::make_unique<ListeningPlayer>();
    ListeningPlayer* p = player.get();
    Clicks.SetPlayer(std::move(player), 40);
    EXPECT_EQ(Clicks.Player(), p);
    EXPECT_EQ(p->OffsetMs, 40);
    Clicks.SetOffsetMs(-25);
    EXPECT_EQ(p->OffsetMs, -25);
    Clicks.SetActive(true);
    EXPECT_EQ(p->ActiveChanges, std::vector<bool>{true});
}

TEST(ClickSchedulerAlone, WithoutAPlayerEveryCallIsHarmless) {
    platform::ManualScheduler scheduler(1000);
    scheduler.Install();
    platform::Timer beat("beat", 500);
    reading::ClickScheduler clicks(beat);
    beat.OnTimer = [&] { clicks.ClickBeat(true); };
    clicks.Reset();
    clicks.ClickBeat(true);
    beat.SetEnabled(true);
    clicks.QueueNext(true);
    clicks.SetActive(true);
    clicks.SetOffsetMs(10);
    scheduler.Advance(700);
    beat.SetInterval(300);
    clicks.Regrid(true);
    clicks.SoundSwitched(false);
    clicks.SoundSwitched(true);
    scheduler.Advance(700);
    EXPECT_EQ(clicks.Player(), nullptr);
    beat.SetEnabled(false);
    scheduler.Uninstall();
}

// ---- Navigator ----

constexpr int64_t Forget = -1; // in a list of screens noted: a new file

reading::Navigator Noted(const std::vector<int64_t>& starts) {
    reading::Navigator nav;
    for (int64_t s : starts)
        if (s == Forget)
            nav.Forget();
        else
            nav.NoteScreenStart(s);
    return nav;
}

TEST(Navigator, ScreensAreKeptInReadingOrder) {
    struct Case {
        const char* name;
        std::vector<int64_t> noted;
        std::vector<int64_t> kept;
        std::optional<int64_t> previous;
    } cases[] = {
        {"none", {}, {}, std::nullopt},
        {"one", {0}, {0}, std::nullopt},
        {"forward", {0, 100, 250}, {0, 100, 250}, 100},
        {"a step back cuts the history there", {0, 100, 250, 100}, {0, 100}, 0},
        {"the same screen again", {0, 100, 100}, {0, 100}, 0},
        {"a jump back between two screens", {0, 100, 250, 400, 120}, {0, 100, 120}, 100},
        {"back to the start", {0, 100, 250, 0}, {0}, std::nullopt},
        {"a jump forward", {0, 100, 5000}, {0, 100, 5000}, 100},
        {"a new file", {0, 100, 250, Forget}, {}, std::nullopt},
        {"a new file read on", {0, 100, 250, Forget, 300, 400}, {300, 400}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const reading::Navigator nav = Noted(c.noted);
        EXPECT_EQ(nav.ScreenStarts(), c.kept);
        EXPECT_EQ(nav.ScreenShown(), !c.kept.empty());
        EXPECT_EQ(nav.PreviousShownScreen(), c.previous);
        // The field's screen: the one noted last, or the reader's place with none shown.
        EXPECT_EQ(nav.CurrentStart(77), c.kept.empty() ? 77 : c.kept.back());
    }
}

TEST(Navigator, AtMostKeptScreensTheOldestGoFirst) {
    for (size_t count : {reading::Navigator::Kept, reading::Navigator::Kept + 1, size_t(200)}) {
        SCOPED_TRACE(count);
        std::vector<int64_t> noted;
        for (size_t i = 0; i < count; ++i)
            noted.push_back(int64_t(i) * 10);
        const reading::Navigator nav = Noted(noted);
        ASSERT_EQ(nav.ScreenStarts().size(), reading::Navigator::Kept);
        EXPECT_EQ(nav.ScreenStarts().front(), int64_t(count - reading::Navigator::Kept) * 10);
        EXPECT_EQ(nav.ScreenStarts().back(), noted.back());
        EXPECT_EQ(nav.PreviousShownScreen(), noted[count - 2]);
    }
}

TEST(Navigator, NextScreenOnlyWhenItMovesOnInsideTheFile) {
    constexpr int64_t size = 1000;
    struct Case {
        const char* name;
        std::vector<int64_t> noted;
        int64_t composeEnd;
        std::optional<int64_t> next;
    } cases[] = {
        {"where the shown screen ends", {0, 400}, 700, 700},
        {"the last byte", {400}, size - 1, size - 1},
        {"the end of the file", {400}, size, std::nullopt},
        {"past the end", {400}, size + 5, std::nullopt},
        {"a screen that holds nothing", {0, 400}, 400, std::nullopt},
        {"behind the shown screen", {0, 400}, 300, std::nullopt},
        {"no screen shown", {}, 700, std::nullopt},
        {"none shown since a new file", {0, 400, Forget}, 700, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Noted(c.noted).NextScreen(c.composeEnd, size), c.next);
    }
}

// ---- SessionStore ----

std::string Show(const settings::RecentEntry& e) {
    return e.Name.toStdString() + "@" + std::to_string(e.Place) + "/" + std::to_string(e.Words);
}
std::string Show(const std::optional<settings::RecentEntry>& e) {
    return e ? Show(*e) : "none";
}
// The named entries of a list, in order.
std::vector<std::string> Show(const settings::RecentList& list) {
    std::vector<std::string> out;
    for (const settings::RecentEntry& e : list)
        if (!e.Name.isEmpty()) out.push_back(Show(e));
    return out;
}

class SessionStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Not the working directory: the store's file is the one it is given.
        Folder = dir_.path() + "/started here";
        ASSERT_TRUE(QDir().mkpath(Folder));
        Store.NameFile(Folder + "/Ritmolek.ini");
        Store.Locate({dir_.path(), dir_.path() + "/home", {}, {}});
    }
    void WriteSettings(const QByteArray& text) {
        QFile f(Store.SettingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray ReadSettings() const {
        QFile f(Store.SettingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // "Section/Name" of every key the file holds.
    std::set<std::string> StoredKeys() const {
        std::set<std::string> keys;
        std::string section;
        for (const QByteArray& raw : ReadSettings().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('['))
                section = line.mid(1, line.indexOf(']') - 1).toStdString();
            else if (line.contains('='))
                keys.insert(section + "/" + line.left(line.indexOf('=')).toStdString());
        }
        return keys;
    }
    settings::RecentList StoredList() const {
        TIniFile ini(Store.SettingsPath());
        return settings::ReadRecent(ini);
    }

    // Three files read before, as a list of the file holds them.
    static constexpr const char* ThreeFiles = "[Files]\n"
                                              "PreviousFile=/books/a.txt\n"
                                              "PreviousFilePozic=100\n"
                                              "PreviousFileWWord=10\n"
                                              "PreviousFile1=/books/b.txt\n"
                                              "PreviousFilePozic1=200\n"
                                              "PreviousFileWWord1=20\n"
                                              "PreviousFile2=/books/c.txt\n"
                                              "PreviousFilePozic2=300\n"
                                              "PreviousFileWWord2=30\n";

    QString Folder;
    reading::SessionStore Store;

  private:
    QTemporaryDir dir_;
};

TEST_F(SessionStoreTest, TheNamedSettingsFileHasTheHistoryBesideIt) {
    EXPECT_EQ(QDir::cleanPath(Store.SettingsPath()), Folder + "/Ritmolek.ini");
    EXPECT_EQ(QDir::cleanPath(Store.HistoryPath()), Folder + "/Ritmolek-history.sqlite");
    {
        TIniFile ini(Store.SettingsPath());
        ini.WriteInteger("Regim", "Spid", 321);
    }
    EXPECT_TRUE(QFile::exists(Folder + "/Ritmolek.ini"));
}

TEST_F(SessionStoreTest, APlaceKeptComesBackFromItsSlot) {
    WriteSettings(ThreeFiles);
    {
        TIniFile ini(Store.SettingsPath());
        settings::WriteCurrentPlace(ini, 4321, 765); // leaving a.txt, the current file
    }
    const TIniFile ini(Store.SettingsPath());
    struct Case {
        const char* name;
        bool current;
        std::string stored;
    } cases[] = {
        {"/books/a.txt", true, "/books/a.txt@4321/765"},
        {"/books/b.txt", false, "/books/b.txt@200/20"},
        {"/books/c.txt", false, "/books/c.txt@300/30"},
        {"/books/d.txt", false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(reading::SessionStore::StoredPlace(ini, c.name, c.current)), c.stored);
    }
}

TEST_F(SessionStoreTest, UpdateRecentPutsTheCurrentFileFirstOnce) {
    struct Case {
        const char* name;
        settings::RecentEntry current;
        bool putFirst;
        std::vector<std::string> list;
    } cases[] = {
        {"an earlier file",
         {"/books/c.txt", 333, 33},
         true,
         {"/books/c.txt@333/33", "/books/a.txt@100/10", "/books/b.txt@200/20"}},
        {"a new file",
         {"/books/d.txt", 0, 0},
         true,
         {"/books/d.txt@0/0", "/books/a.txt@100/10", "/books/b.txt@200/20", "/books/c.txt@300/30"}},
        {"not asked to",
         {"/books/d.txt", 0, 0},
         false,
         {"/books/a.txt@100/10", "/books/b.txt@200/20", "/books/c.txt@300/30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(ThreeFiles);
        settings::RecentList returned;
        {
            TIniFile ini(Store.SettingsPath());
            returned = settings::UpdateRecent(ini, c.current, c.putFirst);
        }
        EXPECT_EQ(Show(returned), c.list);
        EXPECT_EQ(Show(StoredList()), c.list) << "as written";
    }
}

TEST_F(SessionStoreTest, WithoutStatisticsTheSaveWritesOnlyThatTheyAreOff) {
    const QByteArray before = QByteArray("[Global]\nSaveStat=1\n[Regim]\nSpid=300\n"
                                         "[Interfeis]\nWidth=800\nMishenObod=5\n") +
                              ThreeFiles;
    WriteSettings(before);
    settings::Settings s = settings::Defaults();
    s.SaveStat = false;
    s.Spid = 777;
    s.Width = 1000;
    s.MishenObod = 99;
    {
        TIniFile ini(Store.SettingsPath());
        reading::SessionStore::Save(ini, s, settings::RecentEntry{"/books/z.txt", 5, 1});
    }
    QByteArray expected = before;
    expected.replace("SaveStat=1", "SaveStat=0");
    EXPECT_EQ(ReadSettings(), expected);

    // Into a file that holds nothing yet, too.
    QFile::remove(Store.SettingsPath());
    {
        TIniFile ini(Store.SettingsPath());
        reading::SessionStore::Save(ini, s, std::nullopt);
    }
    EXPECT_EQ(StoredKeys(), std::set<std::string>{"Global/SaveStat"});
}

TEST_F(SessionStoreTest, TheSaveMergesTheRecentListWithWhatTheFileHolds) {
    // Another program put c.txt in the list since this run read it; this run read b.txt.
    WriteSettings(QByteArray("[Global]\nSaveStat=0\n") + ThreeFiles);
    settings::Settings s = settings::Defaults();
    s.SaveStat = true;
    s.PreviousFile = "/books/stale.txt"; // the name loaded at the start
    struct Case {
        const char* name;
        std::optional<settings::RecentEntry> current;
        std::vector<std::string> list;
    } cases[] = {
        {"a file read",
         settings::RecentEntry{"/books/b.txt", 555, 55},
         {"/books/b.txt@555/55", "/books/a.txt@100/10", "/books/c.txt@300/30"}},
        {"the file read first already",
         settings::RecentEntry{"/books/a.txt", 777, 77},
         {"/books/a.txt@777/77", "/books/b.txt@200/20", "/books/c.txt@300/30"}},
        {"no file opened this run",
         std::nullopt,
         {"/books/a.txt@100/10", "/books/b.txt@200/20", "/books/c.txt@300/30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(QByteArray("[Global]\nSaveStat=0\n") + ThreeFiles);
        {
            TIniFile ini(Store.SettingsPath());
            reading::SessionStore::Save(ini, s, c.current);
        }
        EXPECT_EQ(Show(StoredList()), c.list);
        const TIniFile ini(Store.SettingsPath());
        EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", false)) << "written whatever it said";
        EXPECT_EQ(ini.ReadInteger("Regim", "Spid", -1), s.Spid) << "the session's keys saved";
    }
}

TEST_F(SessionStoreTest, TheSaveLeavesTheWindowsKeysToThem) {
    using G = settings::Group;
    // The windows' keys as those windows saved them, each with a value the session does not
    // hold.
    const QByteArray theirs = "[Regim]\naccelerationRest=7\n"
                              "[Interfeis]\nMishenObod=5\nMishenCentr=6\n"
                              "FileMishen=/pictures/mine.png\nFormStartInfo=0\n";
    for (int windowState : {0, 2}) {
        SCOPED_TRACE(windowState);
        WriteSettings(theirs);
        settings::Settings s = settings::Defaults();
        s.SaveStat = true;
        s.WindowState = windowState;
        s.accelerationRest = 70;
        s.MishenObod = 50;
        s.MishenCentr = 60;
        s.FileMishen = "/pictures/session.png";
        s.FormStartInfo = true;
        {
            TIniFile ini(Store.SettingsPath());
            reading::SessionStore::Save(ini, s, settings::RecentEntry{"/books/a.txt", 1, 1});
        }
        const std::set<std::string> stored = StoredKeys();
        for (const settings::Key& k : settings::Keys()) {
            const bool windows =
                k.Owner == G::Dialog || k.Owner == G::Target || k.Owner == G::StartInfo;
            const bool expected = windows || k.Owner != G::WindowSize || windowState == 0;
            EXPECT_EQ(stored.count(std::string(k.Section) + "/" + k.Name) != 0, expected)
                << k.Section << "/" << k.Name;
        }
        const TIniFile ini(Store.SettingsPath());
        EXPECT_EQ(ini.ReadInteger("Regim", "accelerationRest", -1), 7);
        EXPECT_EQ(ini.ReadInteger("Interfeis", "MishenObod", -1), 5);
        EXPECT_EQ(ini.ReadInteger("Interfeis", "MishenCentr", -1), 6);
        EXPECT_EQ(ini.ReadString("Interfeis", "FileMishen", ""), "/pictures/mine.png");
        EXPECT_FALSE(ini.ReadBool("Interfeis", "FormStartInfo", true));
    }
}

// ---- StatusTexts ----

TEST(StatusTexts, PanelsFromTheFiguresAndTheCaptions) {
    InterfaceTexts captions;
    // Made before the captions are filled, as the session makes it: it reads them when asked.
    const StatusTexts texts(captions);
    FillInterfaceTexts(captions);

    EXPECT_EQ(texts.FileSize(0), QStringLiteral("Файл 0 байт"));
    EXPECT_EQ(texts.FileSize(6000000000LL), QStringLiteral("Файл 6000000000 байт"));

    struct Progress {
        int64_t place, words;
        const char* text;
    } progress[] = {
        {0, 0, "Прочитано 0 (0слов=0страниц)"},
        {2999, 1, "Прочитано 2999 (1слов=0страниц)"},
        {3000, 450, "Прочитано 3000 (450слов=1страниц)"},
        {123456, 20345, "Прочитано 123456 (20345слов=41страниц)"},
        {6000000000LL, 900000000LL, "Прочитано 6000000000 (900000000слов=2000000страниц)"},
    };
    for (const Progress& p : progress)
        EXPECT_EQ(texts.Progress(p.place, p.words), QString::fromUtf8(p.text));

    EXPECT_EQ(texts.Speed(false, 277, 1850), QStringLiteral("277слов/мин"));
    EXPECT_EQ(texts.Speed(true, 277, 1850), QStringLiteral("1850букв/мин"));
    EXPECT_EQ(texts.Speed(false, 4000000000u, 0), QStringLiteral("4000000000слов/мин"));
    EXPECT_EQ(texts.Speed(true, 0, 4000000000u), QStringLiteral("4000000000букв/мин"));

    // In fewer words, for a narrow bar: the same figures.
    EXPECT_EQ(texts.FileSizeBrief(6000000000LL), QStringLiteral("6000000000 байт"));
    EXPECT_EQ(texts.ProgressBrief(123456, 20345), QStringLiteral("123456 (20345 сл., 41 стр.)"));

    // Captions swapped later are the ones shown.
    captions.FileCaption = QStringLiteral("File ");
    captions.BytesCaption = QStringLiteral(" bytes");
    EXPECT_EQ(texts.FileSize(42), QStringLiteral("File 42 bytes"));
}

} // namespace
