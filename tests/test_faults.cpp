// SPDX-License-Identifier: GPL-3.0-or-later
// Faults and hostile input met by the whole program: the text file changed under the reader,
// files no reader expects, settings values from a hand-edited file, broken picture and sound
// files, a settings folder that cannot be written, and a kill in the middle of saving.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sound.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

namespace {

QByteArray Prose(int lines) {
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out +=
            QStringLiteral("Строка %1: старый паромщик долго смотрел на воду.\r\n").arg(i).toUtf8();
    return out;
}

class FaultTest : public AppTest {
  protected:
    void OpenThroughDialog(const QString& path) {
        Dialogs.FileAnswers.push_back(path);
        Form().N2Click();
    }
    // Advances second by second until the display stops by itself or the limit is reached.
    bool RunUntilStopped(int64_t limitMs) {
        for (int64_t t = 0; t < limitMs && Beats().Running; t += 1000)
            Scheduler.Advance(1000);
        return !Beats().Running;
    }
    int64_t Saved(const char* section, const char* key, int64_t def = -1) const {
        TIniFile ini(Path("Ritmolek.ini"));
        return ini.ReadInt64(section, QString::fromLatin1(key), def);
    }
    // A second start must find the saved place inside the file, whatever happened to it.
    void ExpectNextStartInsideTheFile() {
        StartApp();
        EXPECT_GE(Text().FilePozic, 0);
        EXPECT_LE(Text().FilePozic, Text().FileSize);
        EXPECT_GE(Beats().Timer1_metranom.Interval(), 120);
        StopApp();
    }
};

// The file is cut short, replaced or deleted while it is being read.
TEST_F(FaultTest, TextFileChangedWhileBeingRead) {
    struct Case {
        const char* name;
        std::function<void(const QString& path)> change;
        int64_t sizeAfter; // -1: the file is gone
        bool cut;          // the open file itself shrinks (a replaced one keeps its old bytes)
    };
    const Case cases[] = {
        {"truncated after the place", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 2000)); },
         2000, true},
        {"truncated to nothing", [](const QString& p) { ASSERT_TRUE(QFile::resize(p, 0)); }, 0,
         true},
        {"replaced by a shorter file",
         [this](const QString& p) {
             const QString other = WriteFile("other.txt", "короткий файл\r\n");
             ASSERT_EQ(::rename(QFile::encodeName(other), QFile::encodeName(p)), 0);
         },
         int64_t(QByteArray("короткий файл\r\n").size()), false},
        {"deleted", [](const QString& p) { ASSERT_TRUE(QFile::remove(p)); }, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("Ritmolek.ini"));
        const QString book = WriteFile("book.txt", Prose(200));
        StartApp();
        OpenThroughDialog(book);
        Form().N5Click();
        Scheduler.Advance(8000);
        ASSERT_TRUE(Beats().Running);
        ASSERT_GT(Text().FilePozic, 0);
        ASSERT_LT(Text().FilePozic, 2000);
        c.change(book);
        const bool stopped = RunUntilStopped(30 * 60 * 1000);
        if (c.cut) {
            // The display ends at the new end, and nothing from beyond it is shown.
            EXPECT_TRUE(stopped);
            EXPECT_LE(Text().FilePozic, c.sizeAfter);
        }
        StopApp();
        if (c.sizeAfter >= 0) {
            if (c.cut) {
                EXPECT_LE(Saved("Files", "PreviousFilePozic"), c.sizeAfter);
            }
            ExpectNextStartInsideTheFile();
        } else {
            StartApp(); // the remembered file is gone: the start goes on without it
            EXPECT_FALSE(Text().FileIsOpen);
            StopApp();
        }
    }
}

// Files no text reader expects: bytes of every value with runs of NULs, and 100 kB without a
// single separator (shown a line's width at a time). Both are read to the end and the place
// saved is the file's end.
TEST_F(FaultTest, HostileTextFilesAreReadToTheirEnd) {
    QByteArray binary;
    for (int i = 0; i < 16; ++i) {
        for (int b = 0; b < 256; ++b)
            binary.append(char(b));
        binary.append(QByteArray(64, '\0'));
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"binary.bin", binary},
        {"one-word.txt", QByteArray(100 * 1024, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Path("Ritmolek.ini"));
        const QString path = WriteFile(c.name, c.bytes);
        StartApp();
        OpenThroughDialog(path);
        ASSERT_EQ(Text().FileSize, c.bytes.size());
        Form().N5Click();
        EXPECT_TRUE(RunUntilStopped(60 * 60 * 1000)) << "still running at " << Text().FilePozic;
        EXPECT_GE(Text().FilePozic, Text().FileSize);
        StopApp();
        EXPECT_EQ(Saved("Files", "PreviousFilePozic"), c.bytes.size());
    }
}

// Every numeric key of a hand-edited settings file set to one hostile value: the program starts,
// reads and saves with values it can live with, and the next start works from what it saved.
TEST_F(FaultTest, EveryNumericSettingHostile) {
    static const char* const keys[][2] = {
        {"Global", "SaveStat"},
        {"Global", "SaveSize"},
        {"Global", "OpenStartFile"},
        {"Global", "SaveReestr"},
        {"Global", "SaveINI"},
        {"Files", "PreviousFilePozic"},
        {"Files", "PreviousFileWWord"},
        {"Files", "FileString"},
        {"Interfeis", "Saund"},
        {"Interfeis", "Ravnen_Status"},
        {"Interfeis", "Regim_skrol"},
        {"Interfeis", "WordsT"},
        {"Interfeis", "LinesT"},
        {"Interfeis", "SimvolT"},
        {"Interfeis", "FonColor"},
        {"Interfeis", "PanelButton"},
        {"Interfeis", "PanelMetranom"},
        {"Interfeis", "StatusBar"},
        {"Interfeis", "TimePrevedSeans"},
        {"Interfeis", "Pole.interval"},
        {"Interfeis", "Pole.PoleBottom"},
        {"Interfeis", "Pole.PoleTop"},
        {"Interfeis", "Pole.PoleLeft"},
        {"Interfeis", "Pole.PoleRait"},
        {"Interfeis", "WindowState"},
        {"Interfeis", "Width"},
        {"Interfeis", "Height"},
        {"Interfeis", "FormStartInfo"},
        {"Interfeis", "MishenObod"},
        {"Interfeis", "MishenCentr"},
        {"Regim", "Spid"},
        {"Regim", "SpidAccount"},
        {"Regim", "acceleration"},
        {"Regim", "accelerationInterval"},
        {"Regim", "accelerationRest"},
        {"Font", "Charset"},
        {"Font", "Color"},
        {"Font", "Height"},
        {"Font", "Pitch"},
        {"Font", "Size"},
        {"Font", "fsBold"},
        {"Font", "fsItalic"},
        {"Font", "fsUnderline"},
        {"Font", "fsStrikeOut"},
    };
    const char* const values[] = {
        "0",     "-1", "-2147483648", "2147483647", "-99999999999", "99999999999999999999",
        "много", ""};
    const QString book = WriteFile("book.txt", Prose(300));
    for (const char* value : values) {
        SCOPED_TRACE(value);
        QString ini;
        const char* section = "";
        for (const auto& k : keys) {
            if (qstrcmp(section, k[0]) != 0) {
                section = k[0];
                ini += QStringLiteral("[%1]\n").arg(QLatin1String(section));
                if (qstrcmp(section, "Files") == 0) ini += "PreviousFile=" + book + "\n";
            }
            ini += QStringLiteral("%1=%2\n").arg(QLatin1String(k[1]), QString::fromUtf8(value));
        }
        WriteSettings(ini);
        StartApp();
        TForm1& f = Form();
        EXPECT_GE(Beats().Timer1_metranom.Interval(), 120);
        EXPECT_LE(Beats().Timer1_metranom.Interval(), 60000);
        EXPECT_GE(f.FormWidth(), f.MinFormWidth());
        EXPECT_GE(f.FormHeight(), f.MinFormHeight());
        EXPECT_GE(Geometry().LinesOnScreen, 0);
        EXPECT_LE(Geometry().LinesOnScreen, 256);
        EXPECT_GE(Text().FilePozic, 0);
        EXPECT_LE(Text().FilePozic, Text().FileSize);
        // A timer of no period would spin; only then is advancing the clock unsafe.
        const bool accelerationSpins = TheApp().Form2_Nastroy().AccelerationTimer().Enabled() &&
                                       TheApp().Form2_Nastroy().AccelerationTimer().Interval() <= 0;
        EXPECT_FALSE(accelerationSpins)
            << "acceleration every " << TheApp().Form2_Nastroy().AccelerationTimer().Interval()
            << " ms";
        if (!accelerationSpins) {
            if (!Text().FileIsOpen) OpenThroughDialog(book);
            f.N5Click();
            Scheduler.Advance(20000);
            EXPECT_GE(Text().FilePozic, 0);
            EXPECT_LE(Text().FilePozic, Text().FileSize);
        }
        StopApp();
        if (qstrcmp(value, "0") != 0) { // with SaveStat off the hand-edited values stay
            const int64_t place = Saved("Files", "PreviousFilePozic", 0);
            EXPECT_GE(place, 0);
            EXPECT_LE(place, Prose(300).size());
        }
        ExpectNextStartInsideTheFile();
    }
}

// Every 64-bit number of the file at the ends of its type and just past it: the current file's
// place and words, the recent files' places and words, the reading time. The sums made with
// them (the words of each line, the seconds of the run) must not overflow: the sanitizer build
// stops on it, and the status bar must show no negative count.
TEST_F(FaultTest, SixtyFourBitValuesAtTheirLimits) {
    const QString book = WriteFile("book.txt", Prose(300));
    const QString other = WriteFile("other.txt", Prose(40));
    const char* const values[] = {"9223372036854775807", "-9223372036854775808",
                                  "18446744073709551620"};
    auto noNegativeCount = [this] {
        for (int panel : {1, 3, 4})
            EXPECT_FALSE(Find<ui::StatusBar>(Form(), "StatusBar1")->PanelText(panel).contains('-'))
                << Find<ui::StatusBar>(Form(), "StatusBar1")->PanelText(panel).toStdString();
    };
    auto wordsInsideTheFile = [this] {
        EXPECT_GE(Text().FileWWord, 0);
        EXPECT_LE(Text().FileWWord, Text().FileSize);
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const QString v = QString::fromLatin1(value);
        QString ini = "[Files]\nPreviousFile=" + book + "\nPreviousFilePozic=" + v +
                      "\nPreviousFileWWord=" + v + "\n";
        for (int n = 1; n <= 9; ++n)
            ini += QStringLiteral(
                       "PreviousFile%1=%2\nPreviousFilePozic%1=%3\nPreviousFileWWord%1=%3\n")
                       .arg(n)
                       .arg(n == 1 ? other : Path(QStringLiteral("gone%1.txt").arg(n)), v);
        ini += "[Interfeis]\nTimePrevedSeans=" + v + "\n";
        WriteSettings(ini);

        StartApp();
        ASSERT_TRUE(Text().FileIsOpen);
        const int64_t timeBefore = Cfg().TimePrevedSeans;
        EXPECT_GE(timeBefore, 0);
        EXPECT_LE(timeBefore, settings::MaxReadingSeconds);
        wordsInsideTheFile();
        Form().N5Click();
        Scheduler.Advance(20000);
        ASSERT_GT(Text().FilePozic, 0);
        noNegativeCount();
        // The recent file resumes at its stored place and words, brought into the file too.
        ASSERT_TRUE(Session().OpenRecent(other));
        wordsInsideTheFile();
        Form().N5Click();
        Scheduler.Advance(5000);
        noNegativeCount();
        EXPECT_GE(Text().FileWWord, 0);
        StopApp();

        const int64_t timeAfter = Saved("Interfeis", "TimePrevedSeans");
        EXPECT_GE(timeAfter, timeBefore + 25);
        EXPECT_LE(timeAfter, settings::MaxReadingSeconds + 60);
        EXPECT_GE(Saved("Files", "PreviousFileWWord"), 0);
        EXPECT_LE(Saved("Files", "PreviousFileWWord"), Prose(40).size());
        EXPECT_GE(Saved("Files", "PreviousFileWWord1"), 0);
        EXPECT_LE(Saved("Files", "PreviousFileWWord1"), 2 * Prose(300).size());
        ExpectNextStartInsideTheFile();
    }
}

// A chosen target picture that is broken or huge: told once at start-up, the built-in target
// is used and the path is dropped; reading goes on.
TEST_F(FaultTest, BrokenOrHugeTargetPictures) {
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"broken.bmp",
         [this](const QString& p) { WriteFile(p, QByteArray("BMnot a bitmap", 14)); }},
        {"huge.bmp",
         [this](const QString& p) {
             // A header that promises 100 MB of pixels, and the bytes to go with it (sparse).
             QByteArray h("BM", 2);
             auto u32 = [&h](uint32_t v) {
                 for (int i = 0; i < 4; ++i)
                     h.append(char((v >> (8 * i)) & 0xFF));
             };
             auto u16 = [&h](uint32_t v) {
                 h.append(char(v & 0xFF));
                 h.append(char((v >> 8) & 0xFF));
             };
             u32(100u * 1024 * 1024);
             u32(0);
             u32(54);
             u32(40);
             u32(5120);
             u32(5120);
             u16(1);
             u16(32);
             u32(0);
             u32(0);
             u32(2835);
             u32(2835);
             u32(0);
             u32(0);
             WriteFile(p, h);
             ASSERT_TRUE(QFile::resize(Path(p), 100LL * 1024 * 1024));
         }},
        {"broken.wmf", [this](const QString& p) { WriteFile(p, QByteArray(300, '\x01')); }},
        {"broken.emf", [this](const QString& p) { WriteFile(p, QByteArray("\x01\0\0\0\x58", 5)); }},
    };
    const QString book = WriteFile("book.txt", Prose(50));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(QString::fromLatin1(c.name));
        const QString picture = Path(QString::fromLatin1(c.name));
        WriteSettings("[Interfeis]\nFormStartInfo=0\nFileMishen=" + picture + "\n");
        Dialogs.Messages.clear();
        StartApp();
        QCoreApplication::processEvents();
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_TRUE(Dialogs.Messages[0].contains(picture)) << Dialogs.Messages[0].toStdString();
        OpenThroughDialog(book);
        Form().N5Click();
        Scheduler.Advance(5000);
        EXPECT_GT(Text().FilePozic, 0);
        StopApp();
        TIniFile ini(Path("Ritmolek.ini"));
        EXPECT_EQ(ini.ReadString("Interfeis", "FileMishen", "?"), QString());
        QFile::remove(picture);
    }
}

// A click sound file that is no wave at all: the real player stays silent and the beat goes on.
TEST_F(FaultTest, CorruptClickSoundIsSilent) {
    WriteFile("klic5.wav",
              QByteArray("RIFF\x10\0\0\0WAVEjunkjunkjunk", 24) + QByteArray(5000, '\x7f'));
    platform::InstallClickPlayerFactory({}); // the audio player, not the counting one
    StartApp();
    OpenThroughDialog(WriteFile("book.txt", Prose(50)));
    Form().N5Click();
    Scheduler.Advance(6000);
    EXPECT_TRUE(Beats().Running);
    EXPECT_GT(Text().FilePozic, 0);
    EXPECT_TRUE(Dialogs.Messages.empty());
    StopApp();
}

// The folder of the settings file cannot be written. Root writes through file modes, so the
// folder is removed from under the running program; for other users it is also made read-only.
TEST_F(FaultTest, SettingsFolderThatCannotBeWritten) {
    QTemporaryDir texts;
    ASSERT_TRUE(texts.isValid());
    const QString book = texts.path() + "/book.txt";
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Prose(100));
    }
    struct Case {
        const char* name;
        bool applies;
        std::function<void()> spoil, mend;
    };
    const Case cases[] = {
        {"read-only folder", geteuid() != 0,
         [this] { QFile::setPermissions(Dir, QFile::ReadOwner | QFile::ExeOwner); },
         [this] {
             QFile::setPermissions(Dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
        {"folder removed", true, [this] { ASSERT_TRUE(QDir(Dir).removeRecursively()); },
         [this] { ASSERT_TRUE(QDir().mkpath(Dir)); }},
    };
    for (const Case& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        const QByteArray before =
            "[Files]\nPreviousFile=" + book.toUtf8() + "\nPreviousFilePozic=120\n";
        WriteFile("Ritmolek.ini", before);
        Dialogs.Messages.clear();
        StartApp();
        EXPECT_EQ(Text().FilePozic, 120);
        c.spoil();
        Form().N5Click();
        Scheduler.Advance(5000);
        EXPECT_GT(Text().FilePozic, 120); // the run goes on
        // The first failure comes in the save at exit: told on standard error, since no box
        // must hold an exit that nobody may be there to answer.
        testing::internal::CaptureStderr();
        StopApp();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Dialogs.Messages.empty()) << Dialogs.Messages[0].toStdString();
        EXPECT_NE(err.find("cannot write the settings file"), std::string::npos) << err;
        EXPECT_NE(err.find("Ritmolek.ini"), std::string::npos) << err;
        c.mend();
        if (QFile::exists(Path("Ritmolek.ini"))) {
            EXPECT_EQ(ReadFile("Ritmolek.ini"), before);
        }
    }
}

// A save killed at any moment leaves the old file or the new one, never a mix or a stump.
TEST_F(FaultTest, KilledWhileSavingLeavesAWholeFile) {
    const QString path = Path("Ritmolek.ini");
    const int keyCount = 40;
    auto generationOf = [&](bool& whole) {
        TIniFile ini(path);
        const int64_t first = ini.ReadInt64("Interfeis", "K0", -1);
        whole = ini.ReadString("Files", "PreviousFile", "").endsWith(QString::number(first));
        for (int k = 1; k < keyCount; ++k)
            whole = whole && ini.ReadInt64("Interfeis", QStringLiteral("K%1").arg(k), -2) == first;
        return first;
    };
    int64_t last = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never ends by itself: whatever happens below, it is killed and reaped.
        struct Reaper {
            pid_t Pid;
            ~Reaper() {
                if (Pid > 0 && ::kill(Pid, SIGKILL) == 0) ::waitpid(Pid, nullptr, 0);
            }
        } reaper{child};
        if (child == 0) {
            for (int64_t gen = last + 1;; ++gen) {
                TIniFile ini(path);
                ini.WriteString("Files", "PreviousFile",
                                QString(300, QLatin1Char('p')) + QString::number(gen));
                for (int k = 0; k < keyCount; ++k)
                    ini.WriteInt64("Interfeis", QStringLiteral("K%1").arg(k), gen);
            }
        }
        // Kill after a varying number of saves, so the kill falls at different moments.
        const int64_t target = last + 1 + round % 4;
        bool whole = false;
        for (int spin = 0; spin < 200000; ++spin) {
            if (QFile::exists(path) && generationOf(whole) >= target) break;
            usleep(50);
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        reaper.Pid = 0;
        const int64_t gen = generationOf(whole);
        EXPECT_TRUE(whole) << "the file mixes saves or is cut short";
        EXPECT_GE(gen, target);
        last = gen;
    }
    // Whatever the kills left beside it, a save of the program's own still works.
    {
        TIniFile ini(path);
        ini.WriteInteger("Global", "SaveStat", 1);
        EXPECT_TRUE(ini.UpdateFile());
    }
    const QStringList leftovers =
        QDir(Dir).entryList({QStringLiteral("Ritmolek.ini?*")}, QDir::Files);
    RecordProperty("leftover_temporary_files", int(leftovers.size()));
}

} // namespace
