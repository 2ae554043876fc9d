// SPDX-License-Identifier: GPL-3.0-or-later
// The settings accessor on its own: value encodings, files written elsewhere, whole-file saves.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/ini_file.h"
#include "support/file_replace_hook.h"
#include "support/ini_fixture.h"

namespace {

class IniTest : public IniFixture {
  protected:
    // Whether a name a file is put at is the settings file's.
    bool OntoSettingsFile(const char* to) const {
        return QDir::cleanPath(QFile::decodeName(to)) == QDir::cleanPath(path_);
    }
};

TEST_F(IniTest, MissingValuesAndNonNumbersGiveTheDefault) {
    Write("[S]\n"
          "Text=abc\nEmpty=\nHalf=12x\nPlus=+7\nNeg=-3\nHex=$1F\nHex2=0x10\nBig=5000000000\n"
          "Zero=0\nTwo=2\n");
    TIniFile ini(path_);
    struct Case {
        const char* key;
        int asInt;
        int64_t asInt64;
        bool asBool;
    };
    // Default passed: 42 / 42 / true.
    const Case cases[] = {
        {"Missing", 42, 42, true},     {"Text", 42, 42, true},
        {"Empty", 42, 42, true},       {"Half", 42, 42, true},
        {"Plus", 7, 7, true},          {"Neg", -3, -3, true},
        {"Hex", 31, 31, true},         {"Hex2", 16, 16, true},
        {"Big", 42, 5000000000, true}, // beyond 32 bits: no Integer, but a 64-bit place
        {"Zero", 0, 0, false},         {"Two", 2, 2, true},
    };
    // Hexadecimal is accepted in both spellings: $1F is 16 + 15 = 31 and 0x10 is 16. A number
    // reads as true when it is not zero, so -3 and 2 are true, while text such as 12x is refused
    // whole instead of being read as 12.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("S", c.key, 42), c.asInt);
        EXPECT_EQ(ini.ReadInt64("S", c.key, 42), c.asInt64);
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.asBool);
    }
    // The table passes true as the default, so this opposite default shows that the result for
    // Text comes from the default and not from the text.
    EXPECT_FALSE(ini.ReadBool("S", "Text", false));
    EXPECT_EQ(ini.ReadString("S", "Missing", "def"), "def");
    // A key that is present but empty counts as a string value, although the number reads above
    // treat it as missing.
    EXPECT_EQ(ini.ReadString("S", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("Nowhere", "Text", "def"), "def");
}

TEST_F(IniTest, ValuesSurviveAWriteAndARead) {
    // Blanks, a semicolon and a hash sign inside the value must not be taken for the start of a
    // comment or cut it short.
    const QString path = QStringLiteral("/home/читатель/Книги/Война и мир; & #1.txt");
    const QString marked = QChar(0xFEFF) + QStringLiteral("name"); // a mark inside a value stays
    {
        TIniFile ini(path_);
        ini.WriteString("Files", "PreviousFile", path);
        ini.WriteString("Files", "PreviousFile1", marked);
        ini.WriteInteger("Interfeis", "FonColor", -16777201);
        // Both 64-bit values lie outside the 32-bit range, which ends at 2147483647: this one is
        // above it, and -(1 << 40) = -1099511627776 is far below it.
        ini.WriteInt64("Files", "PreviousFilePozic", 3'000'000'123LL);
        ini.WriteInt64("Files", "PreviousFileWWord", -(int64_t(1) << 40));
        ini.WriteBool("Global", "SaveStat", false);
        ini.WriteBool("Global", "SaveINI", true);
    }
    // The raw bytes are checked as well, because a writer and a reader that share the same mistake
    // would still agree with each other.
    const QByteArray bytes = Read();
    EXPECT_TRUE(bytes.contains("PreviousFilePozic=3000000123\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("SaveStat=0\n"));
    EXPECT_TRUE(bytes.contains(path.toUtf8())); // paths are stored as UTF-8

    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), path);
    EXPECT_EQ(ini.ReadString("Files", "PreviousFile1", ""), marked);
    EXPECT_EQ(ini.ReadInteger("Interfeis", "FonColor", 0), -16777201);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 3'000'000'123LL);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFileWWord", 0), -(int64_t(1) << 40));
    EXPECT_FALSE(ini.ReadBool("Global", "SaveStat", true));
    EXPECT_TRUE(ini.ReadBool("Global", "SaveINI", false));
}

TEST_F(IniTest, LineBreaksInAValueCannotForgeKeys) {
    {
        TIniFile ini(path_);
        // Written raw, this value would add a [Global] section with SaveStat=0, and the read below
        // would give false instead of its default.
        ini.WriteString("Files", "PreviousFile", "a\n[Global]\nSaveStat=0");
    }
    TIniFile ini(path_);
    EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", true));
}

// A file as the original program left it: BOM, CR LF, blanks, other letter cases, foreign keys,
// comments, a Windows Cyrillic path.
TEST_F(IniTest, FilesFromElsewhereLoadAndKeepWhatWeDoNotKnow) {
    Write("\xEF\xBB\xBF; written by hand\r\n"
          "[global]\r\n"
          "  SAVESTAT =  0  \r\n"
          "Foreign = keep me\r\n"
          "[Files]\r\n"
          "previousfile = C:\\\xCA\xED\xE8\xE3\xE8\\a.txt\r\n"
          "; about the place\r\n"
          "PreviousFilePozic=-5\r\n"
          "[Unknown]\r\n"
          "x=1\r\n"
          "[Font]\r\n"
          "Name = Times New Roman \r\n"
          "; the end\r\n");
    {
        TIniFile ini(path_);
        // The default is true, so false proves that the stored 0 was found despite the other
        // letter case of section and key and the blanks around the value.
        EXPECT_FALSE(ini.ReadBool("Global", "SaveStat", true));
        // These name bytes are not valid UTF-8, so the accessor has to fall back to the Windows
        // Cyrillic reading to get the five letters.
        EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), QStringLiteral("C:\\Книги\\a.txt"));
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), -5); // 32-bit values read alike
        EXPECT_EQ(ini.ReadString("FONT", "name", ""), "Times New Roman");
        // One write changes an existing key and the other needs a section the file lacks, so both
        // an edit in place and an append are covered.
        ini.WriteBool("Global", "SaveStat", true);
        ini.WriteInteger("Regim", "Spid", 300);
    }
    const QString after = QString::fromUtf8(Read());
    EXPECT_TRUE(Read().startsWith("\xEF\xBB\xBF; written by hand\r\n"));
    // Known and unknown entries stay where they were, as they were written; the changed key
    // keeps its place and the new section comes last, with the file's own line ends.
    const QStringList order = {"; written by hand",
                               "[global]",
                               "SAVESTAT=1",
                               "Foreign = keep me\r\n",
                               "[Files]",
                               "; about the place",
                               "PreviousFilePozic=-5",
                               "[Unknown]",
                               "x=1",
                               "[Font]",
                               "[Regim]",
                               "Spid=300\r\n"};
    // Only the presence of the closing comment is asked for; its place relative to the new section
    // is left open.
    EXPECT_TRUE(after.contains("; the end")) << after.toStdString();
    // Each search begins one past the start of the last match, so the pieces must start at rising
    // positions. A missing piece gives -1, fails the check and leaves the position alone, so the
    // later pieces are still compared with the last good one.
    qsizetype at = -1;
    for (const QString& piece : order) {
        const qsizetype next = after.indexOf(piece, at + 1);
        EXPECT_GT(next, at) << piece.toStdString() << " missing or out of order in\n"
                            << after.toStdString();
        if (next > at) at = next;
    }
    // A second SaveStat line added beside the old SAVESTAT would make this 2.
    EXPECT_EQ(after.count(QStringLiteral("SaveStat"), Qt::CaseInsensitive), 1);
    EXPECT_FALSE(after.contains(QStringLiteral("\n\n\n"))); // sections apart by one blank line
}

TEST_F(IniTest, TwoAccessorsOnOneFileKeepEachOthersWrites) {
    Write("[Files]\nPreviousFile=a.txt\nFileString=1\n");
    {
        TIniFile outer(path_);
        outer.WriteInteger("Files", "PreviousFilePozic", 10);
        {
            TIniFile inner(path_);
            // Each reads the file as it was opened: the other's unsaved writes are its own.
            EXPECT_EQ(inner.ReadInteger("Files", "PreviousFilePozic", 0), 0);
            inner.WriteString("Files", "PreviousFile", "b.txt");
        }
        EXPECT_TRUE(Read().contains("PreviousFile=b.txt"));
        EXPECT_EQ(outer.ReadString("Files", "PreviousFile", ""), "a.txt");
        outer.WriteInteger("Files", "FileString", 3);
    }
    // The outer one saved last, on top of what the inner one had saved.
    const QByteArray bytes = Read();
    EXPECT_TRUE(bytes.contains("PreviousFile=b.txt")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("PreviousFilePozic=10"));
    EXPECT_TRUE(bytes.contains("FileString=3"));
    EXPECT_FALSE(bytes.contains("FileString=1"));
}

TEST_F(IniTest, AnUnchangedFileIsNotRewritten) {
    Write("[Global]\nSaveStat=1\n");
    int replaced = 0;
    FileReplaceHook hook([&](const char*, const char* to) {
        replaced += OntoSettingsFile(to);
        return true;
    });
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", true);
    }
    EXPECT_EQ(replaced, 0);
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", false);
        ini.WriteBool("Global", "SaveStat", false);
        ini.WriteBool("Global", "SaveStat", false);
    }
    // One whole file put in place of the old one: a save written into the file itself fails.
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(Read(), "[Global]\nSaveStat=0\n");
}

// The process dies just before the finished file takes the settings file's name: the old file
// stays whole (and a first save leaves none), though the new contents had been written in full.
TEST_F(IniTest, ASaveInterruptedBeforeTheReplaceLeavesTheOldFileWhole) {
    const QByteArray old = "[Global]\nSaveStat=1\n[Files]\nPreviousFile=a.txt\n";
    for (const QByteArray& before : {QByteArray(), old}) {
        SCOPED_TRACE(before.isEmpty() ? "a first save" : "a file there");
        QFile::remove(path_);
        if (!before.isEmpty()) Write(before);
        QByteArray written;
        {
            FileReplaceHook hook([&](const char* from, const char* to) {
                if (!OntoSettingsFile(to)) return true;
                QFile f(QFile::decodeName(from));
                EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << from;
                written = f.readAll();
                return false; // the process dies here
            });
            TIniFile ini(path_);
            ini.WriteString("Files", "PreviousFile", "b.txt");
            ini.WriteBool("Global", "SaveStat", false);
            EXPECT_FALSE(ini.UpdateFile());
        }
        EXPECT_EQ(Read(), before);
        EXPECT_EQ(Entries(), before.isEmpty() ? QStringList{} : QStringList{"Ritmolek.ini"});
        EXPECT_TRUE(written.contains("PreviousFile=b.txt") && written.contains("SaveStat=0"))
            << written.constData();
    }

    // The next save goes through.
    {
        TIniFile ini(path_);
        EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), "a.txt");
        ini.WriteString("Files", "PreviousFile", "c.txt");
    }
    EXPECT_TRUE(Read().contains("PreviousFile=c.txt"));
}

TEST_F(IniTest, ASaveLeavesNoTemporaryFileAndKeepsTheFileMode) {
    Write("[Global]\nSaveStat=1\n");
    // The save puts a new file in place of the old one, so the owner-only mode has to be carried
    // over, or private settings could become readable to others.
    ASSERT_TRUE(QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner));
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", false);
    }
    EXPECT_EQ(Entries(), QStringList{"Ritmolek.ini"});
    const QFile::Permissions perms = QFile::permissions(path_);
    EXPECT_TRUE(perms.testFlag(QFile::WriteOwner));
    EXPECT_FALSE(perms.testFlag(QFile::ReadGroup) || perms.testFlag(QFile::ReadOther));
}

// Root writes through file modes, so the unwritable places are ones no mode grants: a directory
// that is really a file, and a settings file that is really a directory.
TEST_F(IniTest, AnUnwritableFileIsToldOncePerRun) {
    QFile blocker(dir_.path() + "/notadir");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString underFile = dir_.path() + "/notadir//Ritmolek.ini";
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Ritmolek.ini"));

    // Two different places and then a repeat of the first: three failed saves must give one
    // message in total, not one for each path.
    for (const QString& path : {underFile, path_, underFile}) {
        TIniFile ini(path);
        ini.WriteBool("Global", "SaveStat", true);
        EXPECT_FALSE(ini.UpdateFile());
        // What it holds stays readable for the rest of the operation.
        EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", false));
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("не будут")));
    // The failed save must not have removed or replaced the directory standing at the file's name.
    EXPECT_TRUE(QFileInfo(path_).isDir());

    TIniFile::ResetWriteFailureNotice(); // the next run tells again
    {
        TIniFile ini(underFile);
        // No UpdateFile here: a failure during the release alone must reach the user as well.
        ini.WriteBool("Global", "SaveStat", true);
    }
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(IniTest, ReadingWithoutWritingLeavesTheFileAlone) {
    {
        TIniFile ini(path_);
        // The default is handed back without being stored, so the release must not create a file.
        EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 500), 500);
    }
    EXPECT_FALSE(QFile::exists(path_));
}

} // namespace
