// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started on hostile files: names no UTF-8 round trip keeps, FIFOs and devices
// where files are expected, huge settings values. It reaches its loop, ends on SIGTERM with
// status 0, and keeps the names exactly.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/local_names.h"
#include "settings/ini_file.h"

extern char** environ;

namespace {

using platform::DecodeLocalName;
using platform::EncodeLocalName;

// QProcess passes its arguments through QString and would lose a name that is not UTF-8, so the
// program is spawned with the argument bytes as they are.
class Program {
  public:
    Program(const QByteArray& exe, const QByteArray& dir, const std::vector<QByteArray>& args) {
        // The usual places of the program's files are inside the test's folder.
        const QByteArray home = dir + "home";
        const std::vector<QByteArray> set{"QT_QPA_PLATFORM=offscreen", "HOME=" + home,
                                          "XDG_CONFIG_HOME=" + home + "/.config",
                                          "XDG_DATA_HOME=" + home + "/.local/share"};
        std::vector<QByteArray> env;
        for (char** e = environ; *e; ++e) {
            const QByteArray name = QByteArray(*e).left(QByteArray(*e).indexOf('=') + 1);
            if (std::none_of(set.begin(), set.end(),
                             [&](const QByteArray& s) { return s.startsWith(name); }))
                env.emplace_back(*e);
        }
        env.insert(env.end(), set.begin(), set.end());
        std::vector<char*> argv{const_cast<char*>(exe.constData())};
        for (const QByteArray& a : args)
            argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
        if (posix_spawn(&pid_, exe.constData(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (Running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    bool Running() {
        if (pid_ <= 0 || done_) return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
        return !done_;
    }
    // SIGTERM, then the exit within the deadline; true when it ended by itself with status 0.
    bool TerminateCleanly(int timeoutMs = 60000) {
        if (!Running()) return false;
        ::kill(pid_, SIGTERM);
        const QDeadlineTimer deadline(timeoutMs);
        while (Running() && !deadline.hasExpired())
            QThread::msleep(20);
        return done_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool done_ = false;
};

class HostileProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = EncodeLocalName(QCoreApplication::applicationDirPath() + "/ritmolek");
        ASSERT_TRUE(QFileInfo(QString::fromUtf8(program_)).isExecutable())
            << "build the ritmolek target first";
        base_ = EncodeLocalName(dir_.path()) + "/";
    }
    void TearDown() override {
        // The folder's clean-up goes through QString names and would miss these.
        for (const QByteArray& name : made_)
            ::unlink(name.constData());
    }
    QByteArray Ini() const { return base_ + "Ritmolek.ini"; }
    QByteArray IniBytes() const {
        QFile f(QString::fromUtf8(Ini()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteIni(const QByteArray& text) {
        QFile f(QString::fromUtf8(Ini()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void MakeFile(const QByteArray& path, const QByteArray& body) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, body.constData(), size_t(body.size())), body.size());
        ::close(fd);
        made_.push_back(path);
    }
    // Starts the program, waits until its settings file shows `reached` (its start-up writes
    // the recent list before the loop), sends SIGTERM and expects a clean exit.
    void RunUntil(const std::vector<QByteArray>& args, const std::function<bool()>& reached,
                  const char* what) {
        std::vector<QByteArray> all{"--settings", Ini()};
        all.insert(all.end(), args.begin(), args.end());
        Program p(program_, base_, all);
        ASSERT_TRUE(p.Started());
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && p.Running() && !reached())
            QThread::msleep(20);
        ASSERT_TRUE(p.Running()) << what << ": the program ended by itself";
        ASSERT_TRUE(reached()) << what << ": not reached within the bound";
        EXPECT_TRUE(p.TerminateCleanly()) << what;
    }
    QByteArray StoredPath(const char* section, const char* key) const {
        TIniFile ini(QString::fromUtf8(Ini()));
        return ini.ReadPath(section, QLatin1String(key));
    }
    int64_t StoredNumber(const char* key) const {
        TIniFile ini(QString::fromUtf8(Ini()));
        return ini.ReadInt64("Files", QLatin1String(key), -999);
    }

    QTemporaryDir dir_;
    QByteArray program_, base_;
    std::vector<QByteArray> made_;
};

QByteArray TextBody() {
    QByteArray body;
    while (body.size() < 5000)
        body += "слово и ещё одно слово ";
    return body;
}

TEST_F(HostileProgramTest, ANameFromTheCommandLineIsStoredExactlyAndResumedAtItsPlace) {
    const struct {
        const char* what;
        QByteArray name;
    } cases[] = {
        {"UTF-8 Cyrillic", "Книга.txt"},       {"CP1251 bytes", "\xca\xed\xe8\xe3\xe0.txt"},
        {"a CR", "line\rbreak.txt"},           {"an LF", "line\nbreak.txt"},
        {"a trailing blank", "trailing.txt "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = base_ + c.name;
        MakeFile(path, TextBody());
        WriteIni("[Interfeis]\nFormStartInfo=0\n");
        RunUntil(
            {path}, [&] { return StoredPath("Files", "PreviousFile") == path; },
            "the opened name in the settings");
        EXPECT_EQ(StoredPath("Files", "PreviousFile"), path);
        const QByteArray stored = IniBytes();
        if (c.name == "Книга.txt")
            EXPECT_TRUE(stored.contains("\nPreviousFile=" + path + "\n")); // as before: plain
        else
            EXPECT_EQ(stored.count("PreviousFile=\""), 1) << stored.constData(); // escaped

        // Started again with no name, the remembered file opens where it was left. The
        // hand-edited word count below zero is put right only by an open file, and the keys
        // left out are what the start-up writes once it has loaded.
        const int from = stored.indexOf("PreviousFile=");
        ASSERT_GE(from, 0);
        const QByteArray line = stored.mid(from, stored.indexOf('\n', from) - from);
        WriteIni("[Interfeis]\nFormStartInfo=0\n[Files]\n" + line +
                 "\nPreviousFilePozic=1234\nPreviousFileWWord=-3\n");
        RunUntil(
            {}, [&] { return IniBytes().contains("PreviousFile9"); }, "the second start");
        EXPECT_EQ(StoredPath("Files", "PreviousFile"), path);
        EXPECT_EQ(StoredNumber("PreviousFilePozic"), 1234);
        EXPECT_EQ(StoredNumber("PreviousFileWWord"), 0) << "the remembered file was not opened";
    }
}

// A FIFO or a terminal where the settings name a file would hold a plain open for ever.
TEST_F(HostileProgramTest, AFifoOrADeviceInTheSettingsDoesNotStopTheStart) {
    const QByteArray fifo = base_ + "book.txt";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    const QByteArray svgFifo = base_ + "under.svg-ref";
    ASSERT_EQ(::mkfifo(svgFifo.constData(), 0644), 0);
    MakeFile(base_ + "target.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
             "width='65' height='65'><image xlink:href='under.svg-ref' width='65' "
             "height='65'/><use xlink:href='under.svg-ref#a'/></svg>");
    const struct {
        const char* what;
        QByteArray settings;
    } cases[] = {
        {"PreviousFile a FIFO", "[Files]\nPreviousFile=" + fifo + "\n"},
        {"PreviousFile /dev/ptmx", "[Files]\nPreviousFile=/dev/ptmx\n"},
        {"PreviousFile /dev/zero", "[Files]\nPreviousFile=/dev/zero\n"},
        {"FileMishen an SVG referring to a FIFO",
         "[Interfeis]\nFileMishen=" + base_ + "target.svg\n"},
        // Values far past any limit: refused without a minute's work.
        {"a 10 MB font name", "[Font]\nName=" + QByteArray(10 << 20, 'F') + "\n"},
        {"a 10 MB picture path", "[Interfeis]\nFileMishen=/" + QByteArray(10 << 20, 'p') + "\n"},
        {"a 10 MB file name", "[Files]\nPreviousFile=/" + QByteArray(10 << 20, 'f') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni(c.settings);
        RunUntil(
            {}, [&] { return IniBytes().contains("PreviousFile9"); }, c.what);
    }
    // The FIFO stays named: nothing was read from it, and nothing replaced the name.
    WriteIni("[Files]\nPreviousFile=" + fifo + "\n");
    RunUntil(
        {}, [&] { return IniBytes().contains("PreviousFile9"); }, "the FIFO again");
    EXPECT_EQ(StoredPath("Files", "PreviousFile"), fifo);
}

// A picture that does not load is reported in a message box while the windows are built, before
// the loop runs; a SIGTERM closes the box and ends the program with its settings saved.
TEST_F(HostileProgramTest, APictureThatDoesNotLoadDoesNotStopTheStart) {
    const QByteArray fifo = base_ + "under.svg-ref";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    for (const QByteArray& name : {fifo, base_ + "missing.png"}) {
        SCOPED_TRACE(name.constData());
        WriteIni("[Interfeis]\nFileMishen=" + name + "\n");
        RunUntil(
            {}, [&] { return IniBytes().contains("PreviousFile9"); }, "FileMishen");
    }
}

// The click sound is looked up in the working folder first.
TEST_F(HostileProgramTest, AFifoNamedAsTheClickSoundDoesNotStopTheStart) {
    ASSERT_EQ(::mkfifo((base_ + "klic5.wav").constData(), 0644), 0);
    MakeFile(base_ + "book.txt", TextBody());
    WriteIni("[Interfeis]\nFormStartInfo=0\nSaund=1\n[Files]\nPreviousFile=" + base_ +
             "book.txt\n");
    RunUntil(
        {}, [&] { return IniBytes().contains("PreviousFile9"); }, "klic5.wav a FIFO");
    // And with a name from the command line, which opens a file while the sound is set up.
    WriteIni("[Interfeis]\nFormStartInfo=0\nSaund=1\n");
    RunUntil(
        {base_ + "book.txt"}, [&] { return IniBytes().contains("PreviousFile9"); },
        "klic5.wav a FIFO, a file on the command line");
}

} // namespace
