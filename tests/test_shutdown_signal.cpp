// SPDX-License-Identifier: GPL-3.0-or-later
// The real program ended by SIGTERM still saves its settings, as a normal exit does: from the
// message loop, from a message box before the loop, and when the settings cannot be written.
// Two programs in one folder keep each other's recent files.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history/run_journal.h"
#include "history_fixture.h"
#include "settings/ini_file.h"
#include "settings/recent.h"

namespace {

class ShutdownSignalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = QCoreApplication::applicationDirPath() + "/ritmolek";
        ASSERT_TRUE(QFileInfo(program_).isExecutable()) << "build the ritmolek target first";
    }
    QString Ini() const { return dir_.path() + "/Ritmolek.ini"; }
    // The settings in the test's folder, and the usual places of the program's other files too.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir_.path() + "/home");
        env.insert("XDG_CONFIG_HOME", dir_.path() + "/home/.config");
        env.insert("XDG_DATA_HOME", dir_.path() + "/home/.local/share");
        return env;
    }

    // Starts the program in the directory, waits until it has loaded its settings (the load
    // writes the recent-files list, so the file exists from then on), and sends SIGTERM.
    void RunAndTerminate(const QByteArray& settingsBefore) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        p.setProcessEnvironment(Environment());
        p.start(program_, {"--settings", Ini()});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            QFile f(Ini());
            if (f.open(QIODevice::ReadOnly) && f.readAll() != settingsBefore) break;
            QThread::msleep(20);
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.terminate(); // SIGTERM
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }

    QString WriteText(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.path() + "/" + name;
        QFile f(path + ".new");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Whole at once: a running program may read it at any moment.
        EXPECT_EQ(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)), 0);
        return path;
    }
    QByteArray Settings() const {
        QFile f(Ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool WaitFor(const std::function<bool()>& state, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!state()) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(20);
        }
        return true;
    }
    std::unique_ptr<QProcess> Launch(const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(dir_.path());
        p->setProcessEnvironment(Environment());
        p->start(program_, QStringList{"--settings", Ini()} + args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    // The program has settled: asleep in its loop or in a box nobody answers (a run of samples
    // of its state in /proc, all sleeping).
    static bool Settled(const QProcess& p) {
        const QString stat = QStringLiteral("/proc/%1/stat").arg(p.processId());
        int asleep = 0;
        return WaitFor([&] {
            QFile f(stat);
            if (!f.open(QIODevice::ReadOnly)) return false;
            const QByteArray line = f.readAll();
            const qsizetype close = line.lastIndexOf(')');
            asleep = close > 0 && line.mid(close + 2, 1) == "S" ? asleep + 1 : 0;
            return asleep >= 15;
        });
    }
    // SIGTERM, and the program must end by itself soon after, with status 0.
    static void TerminateAndExpectEnd(QProcess& p, int withinMs = 5000) {
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.terminate();
        const bool ended = p.waitForFinished(withinMs);
        if (!ended) {
            p.kill();
            p.waitForFinished(10000);
        }
        ASSERT_TRUE(ended) << "still running " << withinMs << " ms after SIGTERM";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    QTemporaryDir dir_;
    QString program_;
};

TEST_F(ShutdownSignalTest, AnEmptyDirectoryGetsEveryDefault) {
    RunAndTerminate({});
    TIniFile ini(Ini());
    EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", false));
    EXPECT_EQ(ini.ReadInteger("Interfeis", "Width", 0), 640);
    EXPECT_EQ(ini.ReadInteger("Interfeis", "Height", 0), 480);
    EXPECT_EQ(ini.ReadInteger("Interfeis", "FonColor", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 0), 500);
    EXPECT_EQ(ini.ReadInteger("Font", "Color", 0), 65280);
    EXPECT_EQ(ini.ReadInteger("Font", "Size", 0), 18);
    EXPECT_EQ(ini.ReadString("Font", "Name", ""), "MS Sans Serif");
    EXPECT_TRUE(ini.ReadBool("Interfeis", "PanelMetranom", false));
    EXPECT_EQ(ini.ReadInteger("Files", "FileString", 0), 4);
}

TEST_F(ShutdownSignalTest, ARememberedPlaceSurvivesTheSignal) {
    const QString book = dir_.path() + "/book.txt";
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    const QByteArray before = ("[Files]\nPreviousFile=" + book +
                               "\nPreviousFilePozic=3210\nPreviousFileWWord=77\n"
                               "[Interfeis]\nFormStartInfo=0\nPanelButton=0\n")
                                  .toUtf8();
    {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    RunAndTerminate(before);
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), book);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 3210);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFileWWord", 0), 77);
    EXPECT_FALSE(ini.ReadBool("Interfeis", "PanelButton", true));
    EXPECT_FALSE(ini.ReadBool("Interfeis", "FormStartInfo", true));
    // Written by the save at exit, not only by the load.
    EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 0), 500);
}

// A termination request before the message loop runs: a box at start-up stands open (the
// settings dialog's picture that is gone, a file from the command line that cannot be opened),
// or the signal comes twice. The box is closed, the place is saved, the program ends with 0.
TEST_F(ShutdownSignalTest, ASignalBeforeTheLoopEndsTheRunAndKeepsThePlace) {
    const QString book = WriteText("book.txt", QByteArray(5000, 'x'));
    struct Case {
        const char* name;
        QString extraSettings;
        QStringList args;
        int signals;
    };
    const Case cases[] = {
        {"in the box of a picture that is gone",
         "FileMishen=" + dir_.path() + "/gone.png\n",
         {},
         1},
        {"in the box of a file that cannot be opened", "", {dir_.path() + "/missing.txt"}, 1},
        {"twice in that box", "", {dir_.path() + "/missing.txt"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = ("[Files]\nPreviousFile=" + book +
                                   "\nPreviousFilePozic=3210\nPreviousFileWWord=77\n"
                                   "[Interfeis]\nFormStartInfo=0\n" +
                                   c.extraSettings)
                                      .toUtf8();
        WriteText("Ritmolek.ini", before);
        std::unique_ptr<QProcess> p = Launch(c.args);
        ASSERT_TRUE(WaitFor([&] { return Settings() != before; })) << "the load never wrote";
        ASSERT_TRUE(Settled(*p));
        for (int n = 1; n < c.signals; ++n)
            p->terminate();
        TerminateAndExpectEnd(*p);
        TIniFile ini(Ini());
        EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), book);
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 3210);
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFileWWord", 0), 77);
        EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 0), 500); // the save at exit ran
    }
}

// The first write failure of the run comes in the save at exit: told on standard error, and
// the program ends, instead of a box after every window is gone that nobody may answer.
TEST_F(ShutdownSignalTest, ASaveAtExitThatCannotWriteEndsTheProgram) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"the settings file became a folder",
         [this] {
             ASSERT_TRUE(QFile::remove(Ini()));
             ASSERT_TRUE(QDir().mkdir(Ini()));
         }},
        {"the folder was removed", [this] { ASSERT_TRUE(QDir(dir_.path()).removeRecursively()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(dir_.path()));
        QDir(Ini()).removeRecursively();
        QFile::remove(Ini());
        std::unique_ptr<QProcess> p = Launch({});
        ASSERT_TRUE(WaitFor([&] { return !Settings().isEmpty(); }));
        ASSERT_TRUE(Settled(*p));
        c.spoil();
        TerminateAndExpectEnd(*p);
        const QByteArray err = p->readAllStandardError();
        EXPECT_TRUE(err.contains("cannot write the settings file")) << err.toStdString();
    }
    ASSERT_TRUE(QDir().mkpath(dir_.path())); // for the temporary folder's own removal
}

// A run an earlier exit kept beside the history: a start while another program still holds the
// history's lock keeps it and ends on SIGTERM, and the start after the lock is gone writes it.
TEST_F(ShutdownSignalTest, AKeptRunGoesInAtTheFirstStartAfterTheLock) {
    const QString db = dir_.path() + "/" + history::HistoryFileName;
    history::RunRecord run;
    run.StartedUtcMs = 1'700'000'000'000;
    run.DurationMs = 600'000;
    run.BookPath = dir_.path() + "/book.txt";
    run.WordsRead = 2500;
    run.WordsPerMinute = 250;
    ASSERT_TRUE(history::journal::Append(history::journal::PathFor(db), {run}, nullptr));
    {
        history::fixture::LockHolder other(db);
        ASSERT_TRUE(other.Holds());
        std::unique_ptr<QProcess> p = Launch({});
        ASSERT_TRUE(WaitFor([&] { return !Settings().isEmpty(); }));
        TerminateAndExpectEnd(*p, 30000);
        EXPECT_TRUE(history::HistoryStore::HasKeptRuns(db));
    }
    std::unique_ptr<QProcess> p = Launch({});
    EXPECT_TRUE(WaitFor([&] { return !history::HistoryStore::HasKeptRuns(db); }));
    TerminateAndExpectEnd(*p);
    const auto runs = history::HistoryReader(db).AllRuns();
    ASSERT_TRUE(runs && runs->size() == 1u);
    EXPECT_EQ(runs->front().StartedUtcMs, run.StartedUtcMs);
    EXPECT_EQ(runs->front().WordsRead, 2500);
}

// Two programs in one folder, each exiting second in turn. A resumed book.txt at 5000 (the
// file says 1234 by the time B starts, so 5000 lives only in A, as a place read to would); B
// resumed it at 1234 and then opened mixed.txt from its command line. Whichever exits second,
// both files stay listed once, each at its own program's place, and the older entry keeps its.
TEST_F(ShutdownSignalTest, TwoProgramsInOneFolderKeepEachOthersPlaces) {
    const QString book = WriteText("book.txt", QByteArray(8000, 'x'));
    const QString mixed = WriteText("mixed.txt", QByteArray(3000, 'y'));
    const QString old = WriteText("old.txt", QByteArray(3000, 'z'));
    auto settings = [&](int bookPlace) {
        return QStringLiteral("[Files]\nPreviousFile=%1\nPreviousFilePozic=%2\n"
                              "PreviousFileWWord=700\nPreviousFile1=%3\nPreviousFilePozic1=77\n"
                              "[Interfeis]\nFormStartInfo=0\n")
            .arg(book)
            .arg(bookPlace)
            .arg(old)
            .toUtf8();
    };
    for (const bool aExitsFirst : {true, false}) {
        SCOPED_TRACE(aExitsFirst ? "A exits first" : "B exits first");
        WriteText("Ritmolek.ini", settings(5000));
        std::unique_ptr<QProcess> a = Launch({});
        ASSERT_TRUE(WaitFor([&] { return Settings() != settings(5000); }));
        ASSERT_TRUE(Settled(*a));
        WriteText("Ritmolek.ini", settings(1234));
        std::unique_ptr<QProcess> b = Launch({mixed});
        ASSERT_TRUE(WaitFor(
            [&] { return TIniFile(Ini()).ReadString("Files", "PreviousFile", "") == mixed; }));
        ASSERT_TRUE(Settled(*b));
        TerminateAndExpectEnd(aExitsFirst ? *a : *b);
        TerminateAndExpectEnd(aExitsFirst ? *b : *a);

        TIniFile ini(Ini());
        const QString first = aExitsFirst ? mixed : book, second = aExitsFirst ? book : mixed;
        const QStringList expected{first, second, old, ""};
        QStringList listed;
        for (int n = 0; n < 4; ++n)
            listed << ini.ReadString("Files", settings::RecentKey("PreviousFile", n), "<none>");
        EXPECT_EQ(listed, expected);
        auto placeOf = [&](const QString& name) {
            const int n = int(expected.indexOf(name));
            return ini.ReadInt64("Files", settings::RecentKey("PreviousFilePozic", n), -1);
        };
        EXPECT_EQ(placeOf(book), 5000);
        EXPECT_EQ(placeOf(mixed), 0);
        EXPECT_EQ(placeOf(old), 77);
    }
}

} // namespace
