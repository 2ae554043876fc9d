// SPDX-License-Identifier: GPL-3.0-or-later
// The settings accessor between programs and runs: file names as bytes, value limits,
// temporaries a killed save left, and the lock for a save shared with another program.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/ini_file.h"
#include "support/ini_fixture.h"

namespace {

class IniSharingTest : public IniFixture {
  protected:
    // A file of the folder, as old as asked.
    void WriteAged(const QByteArray& bytes, const QString& name, int ageSeconds) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        ASSERT_TRUE(f.flush()); // before the time is set, which a later write would move
        if (ageSeconds) {
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                      QFileDevice::FileModificationTime));
        }
    }
};

TEST_F(IniSharingTest, FileNamesOfAnyBytesReadBackExactly) {
    const QByteArray names[] = {
        QByteArray("/home/\xD1\x8F/a.txt"),              // UTF-8: stored as it stands
        QByteArray("/mnt/old/\xCA\xED\xE8\xE3\xE0.txt"), // a Cyrillic code page on the disk
        QByteArray("/tmp/\xFF\xFE\x80 x\\y\"z "),
        QByteArray("/tmp/\xE2\x82"), // a UTF-8 sequence cut short
    };
    {
        TIniFile ini(path_);
        for (size_t i = 0; i < std::size(names); ++i)
            ini.WritePath("Files", "P" + QString::number(i), names[i]);
    }
    const QByteArray bytes = Read();
    EXPECT_TRUE(bytes.contains("P0=/home/\xD1\x8F/a.txt\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("P1=\"/mnt/old/\\xCA\\xED\\xE8\\xE3\\xE0.txt\"\n"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    utf8.decode(bytes);
    EXPECT_FALSE(utf8.hasError()) << "the file itself stays UTF-8";
    TIniFile ini(path_);
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ini.ReadPath("Files", "P" + QString::number(i)), names[i]);
    }
}

TEST_F(IniSharingTest, OverlongValuesAreRefused) {
    const QByteArray longPath = "/" + QByteArray(TIniFile::MaxPathBytes, 'p');
    Write("[Files]\nPreviousFile=" + longPath + "\nPreviousFile1=" + longPath.mid(1) +
          "\nNul=\"a\\0b\"\n[Font]\nName=" + QByteArray(257, 'F') + "\nName2=" +
          QByteArray(256, 'F') + "\nBig=" + QByteArray(TIniFile::MaxStringLength + 1, 'b') + "\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadPath("Files", "PreviousFile", "def"), "def");
    EXPECT_EQ(ini.ReadPath("Files", "PreviousFile1", "def"), longPath.mid(1));
    EXPECT_EQ(ini.ReadPath("Files", "Nul", "def"), "def"); // no file name holds a NUL
    EXPECT_EQ(ini.ReadString("Font", "Name", "Arial", 256), "Arial");
    EXPECT_EQ(ini.ReadString("Font", "Name2", "Arial", 256), QString(256, 'F'));
    EXPECT_EQ(ini.ReadString("Font", "Big", "def"), "def");
    EXPECT_EQ(ini.ReadString("Font", "Name", "def"), QString(257, 'F'));
}

TEST_F(IniSharingTest, StaleTemporariesAreRemovedAndLiveOnesKept) {
    Write("[Global]\nSaveStat=1\n");
    WriteAged("killed", "Ritmolek.ini.Ab12Cd", 60);    // writer gone
    WriteAged("fresh", "Ritmolek.ini.Xy34Zw", 0);      // may be a save just starting
    WriteAged("live", "Ritmolek.ini.Qq56Rr", 60);      // a save in progress holds it
    WriteAged("ancient", "Ritmolek.ini.Hh78Jj", 3600); // held, but no save takes an hour
    WriteAged("mine", "Ritmolek.ini.backup", 3600);    // a user's copy
    WriteAged("other", "Other.ini.Ab12Cd", 3600);      // not this settings file's
    const int held = ::open(QFile::encodeName(dir_.filePath("Ritmolek.ini.Qq56Rr")), O_RDONLY);
    const int heldOld = ::open(QFile::encodeName(dir_.filePath("Ritmolek.ini.Hh78Jj")), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::flock(heldOld, LOCK_EX), 0);

    EXPECT_EQ(TIniFile::RemoveStaleTemporaries(path_), 2);
    EXPECT_EQ(Entries(), (QStringList{"Other.ini.Ab12Cd", "Ritmolek.ini", "Ritmolek.ini.Qq56Rr",
                                      "Ritmolek.ini.Xy34Zw", "Ritmolek.ini.backup"}));
    ::close(held);
    ::close(heldOld);
}

// Two programs in one folder, each with its own reading of the file: the save at exit takes
// the lock, sees what the other one saved, and neither loses the other's values.
TEST_F(IniSharingTest, ALockedSaveSeesWhatTheOtherProgramSaved) {
    Write("[Files]\nPreviousFile=start.txt\n");
    const QString first = path_;
    const QString second = dir_.path() + "//Ritmolek.ini"; // another accessor's own reading
    TIniFile firstRun(first); // held from start-up on, as a running program holds its values
    firstRun.WriteInteger("Regim", "Spid", 300);
    {
        std::unique_ptr<TIniFile> other = TIniFile::OpenLocked(second);
        EXPECT_TRUE(other->Locked());
        // While it is held, a third program does not get it.
        EXPECT_FALSE(TIniFile::OpenLocked(dir_.path() + "/./Ritmolek.ini", 0)->Locked());
        other->WriteString("Files", "PreviousFile1", "other.txt");
    }
    EXPECT_TRUE(Read().contains("PreviousFile1=other.txt"));
    EXPECT_EQ(firstRun.ReadString("Files", "PreviousFile1", "none"), "none"); // not re-read yet
    {
        std::unique_ptr<TIniFile> mine = TIniFile::OpenLocked(first);
        EXPECT_TRUE(mine->Locked());
        EXPECT_EQ(mine->ReadString("Files", "PreviousFile1", ""), "other.txt");
        mine->WriteString("Files", "PreviousFile2", "mine.txt");
    }
    // Saved at the locked accessor's end, though the program's own one is still open.
    QByteArray saved = Read();
    EXPECT_TRUE(saved.contains("PreviousFile1=other.txt")) << saved.constData();
    EXPECT_TRUE(saved.contains("PreviousFile2=mine.txt"));
    EXPECT_FALSE(saved.contains("Spid=300"));          // still the first accessor's alone
    EXPECT_EQ(Entries(), QStringList{"Ritmolek.ini"}); // the lock file is gone
    // Its own save keeps both others' writes.
    ASSERT_TRUE(firstRun.UpdateFile());
    saved = Read();
    EXPECT_TRUE(saved.contains("PreviousFile1=other.txt")) << saved.constData();
    EXPECT_TRUE(saved.contains("PreviousFile2=mine.txt"));
    EXPECT_TRUE(saved.contains("Spid=300"));
}

TEST_F(IniSharingTest, TheLockHoldsAgainstAnotherProcess) {
    std::unique_ptr<TIniFile> mine = TIniFile::OpenLocked(path_);
    ASSERT_TRUE(mine->Locked());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(TIniFile::OpenLocked(path_, 0)->Locked() ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process got the lock too";
    mine.reset();

    const pid_t next = fork();
    ASSERT_GE(next, 0);
    if (next == 0) _exit(TIniFile::OpenLocked(path_, 0)->Locked() ? 0 : 1);
    ASSERT_EQ(::waitpid(next, &status, 0), next);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the lock was not freed";
}

} // namespace
