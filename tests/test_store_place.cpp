// SPDX-License-Identifier: GPL-3.0-or-later
// Where a run keeps its settings and history, and the one move of what earlier versions left in
// the home folder: whole, never over a file already there, resumed after a crash.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "reading/session_store.h"

namespace {

using reading::LocateStore;
using reading::MoveEarlierStore;
using reading::StoreEnvironment;
using reading::StorePlace;

class StorePlaceTest : public ::testing::Test {
  public: // the cases below leave their files through these
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        Root = root_.path();
        Home = Root + "/home";
        ASSERT_TRUE(QDir().mkpath(Home));
    }
    void Write(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static int Mode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    StoreEnvironment Env(const QString& start) const { return {start, Home, {}, {}}; }
    // The XDG place of this home with the default variables.
    StorePlace Xdg() const {
        return {Home + "/.config/ritmolek/Ritmolek.ini",
                Home + "/.local/share/ritmolek/Ritmolek-history.sqlite", false};
    }
    StorePlace Move(const StorePlace& place, QStringList& told) {
        return MoveEarlierStore(Home, place, told);
    }

    QString Root, Home;

  private:
    QTemporaryDir root_;
};

TEST_F(StorePlaceTest, TheRuleFindsTheFolderOfTheFiles) {
    Write(Root + "/portable/Ritmolek.ini", "");
    Write(Home + "/Ritmolek.ini", "");
    Write(Home + "/.config/ritmolek/Ritmolek.ini", "");
    Write(Root + "/linked-ini/target.ini", "");
    ASSERT_EQ(::symlink("target.ini", QFile::encodeName(Root + "/linked-ini/Ritmolek.ini")), 0);
    ASSERT_TRUE(QFile::link(Home, Root + "/home-link"));
    ASSERT_TRUE(QDir().mkpath(Root + "/empty"));
    struct Case {
        const char* what;
        QString named, start, config, data;
        QString settings, history;
        bool beside;
    } cases[] = {
        {"a start folder without settings",
         {},
         Root + "/empty",
         {},
         {},
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"the root folder",
         {},
         "/",
         {},
         {},
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"the home folder, though it holds Ritmolek.ini",
         {},
         Home,
         {},
         {},
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"the home folder by another name",
         {},
         Root + "/home-link",
         {},
         {},
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"the configuration folder itself",
         {},
         Home + "/.config/ritmolek",
         {},
         {},
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"a portable folder",
         {},
         Root + "/portable",
         {},
         {},
         Root + "/portable/Ritmolek.ini",
         Root + "/portable/Ritmolek-history.sqlite",
         true},
        {"a portable folder's Ritmolek.ini as a link",
         {},
         Root + "/linked-ini",
         {},
         {},
         Root + "/linked-ini/Ritmolek.ini",
         Root + "/linked-ini/Ritmolek-history.sqlite",
         true},
        {"the XDG variables",
         {},
         Root + "/empty",
         Root + "/cfg",
         Root + "/data",
         Root + "/cfg/ritmolek/Ritmolek.ini",
         Root + "/data/ritmolek/Ritmolek-history.sqlite",
         false},
        {"relative XDG variables do not count",
         {},
         Root + "/empty",
         "cfg",
         "data",
         Home + "/.config/ritmolek/Ritmolek.ini",
         Home + "/.local/share/ritmolek/Ritmolek-history.sqlite",
         false},
        {"a named file, relative to the start folder",
         "my/x.ini",
         Root + "/portable",
         {},
         {},
         Root + "/portable/my/x.ini",
         Root + "/portable/my/Ritmolek-history.sqlite",
         true},
        {"a named file wins over a portable folder",
         Root + "/other.ini",
         Root + "/portable",
         {},
         {},
         Root + "/other.ini",
         Root + "/Ritmolek-history.sqlite",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StorePlace p = LocateStore(c.named, {c.start, Home, c.config, c.data});
        EXPECT_EQ(p.Settings, c.settings);
        EXPECT_EQ(p.History, c.history);
        EXPECT_EQ(p.Beside, c.beside);
    }
}

TEST_F(StorePlaceTest, EarlierFilesInTheHomeFolderMoveOnceAndWhole) {
    Write(Home + "/Ritmolek.ini", "[Regim]\nSpid=777\n");
    Write(Home + "/Ritmolek-history.sqlite", "the runs");
    Write(Home + "/Ritmolek-history.sqlite-journal", "a write cut short");
    Write(Home + "/Ritmolek-history.sqlite.lock", "a lock belongs where it is");
    Write(Home + "/Other.ini", "someone else's");
    ASSERT_TRUE(QDir().mkpath(Home + "/.config"));
    ASSERT_EQ(::chmod(QFile::encodeName(Home + "/.config"), 0755), 0);

    QStringList told;
    const StorePlace used = Move(Xdg(), told);
    EXPECT_EQ(used.Settings, Xdg().Settings);
    EXPECT_EQ(used.History, Xdg().History);
    EXPECT_EQ(Read(Xdg().Settings), "[Regim]\nSpid=777\n");
    EXPECT_EQ(Read(Xdg().History), "the runs");
    EXPECT_EQ(Read(Xdg().History + "-journal"), "a write cut short");
    EXPECT_EQ(QDir(Home).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"Other.ini", "Ritmolek-history.sqlite.lock"}));
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(Home + "/Ritmolek.ini")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(Xdg().Settings)) << told[0].toStdString();
    // New folders are the owner's alone; one that was there keeps its mode.
    EXPECT_EQ(Mode(Home + "/.config"), 0755);
    for (const char* made : {"/.config/ritmolek", "/.local", "/.local/share/ritmolek"})
        EXPECT_EQ(Mode(Home + made), 0700) << made;

    // The next start finds the moved files and moves nothing again.
    Write(Home + "/Ritmolek.ini", "[Regim]\nSpid=999\n"); // as an older version might
    told.clear();
    EXPECT_EQ(Move(Xdg(), told).Settings, Xdg().Settings);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(Read(Xdg().Settings), "[Regim]\nSpid=777\n");
    EXPECT_EQ(Read(Home + "/Ritmolek.ini"), "[Regim]\nSpid=999\n");
}

// What a crash at each step of a move leaves, and what the next start makes of it.
TEST_F(StorePlaceTest, AMoveCutShortIsFinishedAndNothingIsLost) {
    struct Case {
        const char* what;
        std::function<void(StorePlaceTest&)> leave;
        QByteArray settings, history;
        bool homeSettingsLeft;
    } cases[] = {
        {"the history moved, the settings not yet",
         [](StorePlaceTest& t) {
             t.Write(t.Home + "/Ritmolek.ini", "settings");
             t.Write(t.Xdg().History, "runs");
         },
         "settings", "runs", false},
        {"the settings file under both names",
         [](StorePlaceTest& t) {
             t.Write(t.Home + "/Ritmolek.ini", "settings");
             ASSERT_TRUE(QDir().mkpath(QFileInfo(t.Xdg().Settings).absolutePath()));
             ASSERT_EQ(::link(QFile::encodeName(t.Home + "/Ritmolek.ini"),
                              QFile::encodeName(t.Xdg().Settings)),
                       0);
         },
         "settings", "<none>", false},
        {"a whole copy of the settings file in place, the old one not yet removed",
         [](StorePlaceTest& t) {
             t.Write(t.Home + "/Ritmolek.ini", "settings");
             t.Write(t.Xdg().Settings, "settings");
         },
         "settings", "<none>", false},
        {"a copy of the history in place, the old one not yet removed",
         [](StorePlaceTest& t) {
             t.Write(t.Home + "/Ritmolek.ini", "settings");
             t.Write(t.Home + "/Ritmolek-history.sqlite", "runs");
             t.Write(t.Xdg().History, "runs");
         },
         "settings", "runs", false},
        {"a settings file already in place that differs is not a leftover",
         [](StorePlaceTest& t) {
             t.Write(t.Home + "/Ritmolek.ini", "older");
             t.Write(t.Xdg().Settings, "newer");
         },
         "newer", "<none>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Home));
        c.leave(*this);
        QStringList told;
        EXPECT_EQ(Move(Xdg(), told).Settings, Xdg().Settings);
        EXPECT_EQ(Read(Xdg().Settings), c.settings);
        EXPECT_EQ(Read(Xdg().History), c.history);
        EXPECT_EQ(QFile::exists(Home + "/Ritmolek.ini"), c.homeSettingsLeft);
        EXPECT_FALSE(QFile::exists(Home + "/Ritmolek-history.sqlite"));
    }
}

TEST_F(StorePlaceTest, AHistoryAlreadyInPlaceIsNeverReplaced) {
    Write(Home + "/Ritmolek.ini", "settings");
    Write(Home + "/Ritmolek-history.sqlite", "earlier runs");
    Write(Home + "/Ritmolek-history.sqlite-journal", "their journal");
    Write(Xdg().History, "other runs");
    QStringList told;
    EXPECT_EQ(Move(Xdg(), told).Settings, Xdg().Settings);
    EXPECT_EQ(Read(Xdg().Settings), "settings");
    EXPECT_EQ(Read(Xdg().History), "other runs");
    // The journal stays with its own database.
    EXPECT_FALSE(QFile::exists(Xdg().History + "-journal"));
    EXPECT_EQ(Read(Home + "/Ritmolek-history.sqlite"), "earlier runs");
    EXPECT_EQ(Read(Home + "/Ritmolek-history.sqlite-journal"), "their journal");
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains("left " + Home + "/Ritmolek-history.sqlite"))
        << told[0].toStdString();
}

TEST_F(StorePlaceTest, FilesMoveAcrossFileSystems) {
    // Shared memory is a file system of its own on Linux.
    QTemporaryDir other(QStringLiteral("/dev/shm/ritmolek-test-XXXXXX"));
    struct stat a {};
    struct stat b {};
    if (!other.isValid() || ::stat(QFile::encodeName(Root), &a) != 0 ||
        ::stat(QFile::encodeName(other.path()), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    Write(Home + "/Ritmolek.ini", "settings");
    Write(Home + "/Ritmolek-history.sqlite", QByteArray(300000, 'r'));
    ASSERT_EQ(::chmod(QFile::encodeName(Home + "/Ritmolek.ini"), 0640), 0);
    const StorePlace there{other.path() + "/cfg/ritmolek/Ritmolek.ini",
                           other.path() + "/data/ritmolek/Ritmolek-history.sqlite", false};
    QStringList told;
    EXPECT_EQ(Move(there, told).Settings, there.Settings);
    EXPECT_EQ(Read(there.Settings), "settings");
    EXPECT_EQ(Read(there.History), QByteArray(300000, 'r'));
    EXPECT_EQ(Mode(there.Settings), 0640);
    EXPECT_TRUE(QDir(Home).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Nothing but the two files is left beside them: no copy under a passing name.
    EXPECT_EQ(QDir(other.path() + "/cfg/ritmolek").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Ritmolek.ini"});
    EXPECT_EQ(QDir(other.path() + "/data/ritmolek").entryList(QDir::Files | QDir::Hidden),
              QStringList{"Ritmolek-history.sqlite"});
}

TEST_F(StorePlaceTest, WhenTheNewPlaceCannotBeMadeTheOldFilesServeThisRun) {
    Write(Home + "/Ritmolek.ini", "settings");
    Write(Root + "/not-a-folder", "a file where the configuration folder should be");
    const StorePlace blocked{Root + "/not-a-folder/ritmolek/Ritmolek.ini",
                             Root + "/data/ritmolek/Ritmolek-history.sqlite", false};
    QStringList told;
    const StorePlace used = Move(blocked, told);
    EXPECT_EQ(used.Settings, Home + "/Ritmolek.ini");
    EXPECT_EQ(used.History, Home + "/Ritmolek-history.sqlite");
    EXPECT_EQ(Read(Home + "/Ritmolek.ini"), "settings");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("this run uses " + Home + "/Ritmolek.ini"))
        << told[0].toStdString();

    // Without earlier files there is nothing to fall back to, and nothing to tell.
    QFile::remove(Home + "/Ritmolek.ini");
    told.clear();
    EXPECT_EQ(Move(blocked, told).Settings, blocked.Settings);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(StorePlaceTest, APlaceBesideItsFolderMovesNothing) {
    Write(Home + "/Ritmolek.ini", "settings");
    const StorePlace portable{Root + "/p/Ritmolek.ini", Root + "/p/Ritmolek-history.sqlite", true};
    QStringList told;
    EXPECT_EQ(Move(portable, told).Settings, portable.Settings);
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(Read(Home + "/Ritmolek.ini"), "settings");
    EXPECT_FALSE(QFileInfo::exists(Root + "/p"));
}

} // namespace
