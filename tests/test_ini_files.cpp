// SPDX-License-Identifier: GPL-3.0-or-later
// The settings accessor against the files people really have: numbers past 64 bits, Notepad's
// UTF-16, stray NUL bytes, values no plain line can hold, comments between keys, huge files,
// links and modes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ini_file.h"
#include "support/ini_fixture.h"

namespace {

using IniFileTest = IniFixture;

TEST_F(IniFileTest, NumbersThatDoNotFitGiveTheDefault) {
    // as64 counts only when fits64 is true, and fits32 is never true without fits64.
    struct Case {
        const char* text;
        bool fits64;
        int64_t as64;
        bool fits32;
    };
    // The rows sit in pairs on both sides of a limit, in decimal and in hexadecimal. The magnitude
    // 2^63 is accepted only with a minus sign, in either notation. $FFFFFFFF is 4294967295 and not
    // -1, so it fits 64 bits but not 32.
    const Case cases[] = {
        {"18446744073709551620", false, 0, false}, // 2^64 + 4 once read as 4
        {"18446744073709552616", false, 0, false}, // once read as 1000
        {"9223372036854775807", true, INT64_MAX, false},
        {"9223372036854775808", false, 0, false},
        {"-9223372036854775808", true, INT64_MIN, false},
        {"-9223372036854775809", false, 0, false},
        {"-18446744073709551615", false, 0, false},
        {"99999999999999999999999999", false, 0, false},
        {"$7FFFFFFFFFFFFFFF", true, INT64_MAX, false},
        {"$8000000000000000", false, 0, false},
        {"-$8000000000000000", true, INT64_MIN, false},
        {"$10000000000000004", false, 0, false},
        {"0x10000000000000004", false, 0, false},
        {"2147483647", true, INT_MAX, true},
        {"2147483648", true, 2147483648LL, false},
        {"-2147483648", true, INT_MIN, true},
        {"-2147483649", true, -2147483649LL, false},
        {"4294967300", true, 4294967300LL, false}, // 2^32 + 4: no wrap to 4 either
        {"$7FFFFFFF", true, INT_MAX, true},
        {"$FFFFFFFF", true, 0xFFFFFFFFLL, false},
    };
    QByteArray file = "[S]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "K" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
    Write(file);
    TIniFile ini(path_);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        const QString key = "K" + QString::number(i);
        // No row holds 42, so getting 42 back can only mean the default. For "2147483648"
        // ReadInt64 gives 2147483648 while ReadInteger gives 42.
        EXPECT_EQ(ini.ReadInt64("S", key, 42), c.fits64 ? c.as64 : 42);
        EXPECT_EQ(ini.ReadInteger("S", key, 42), c.fits32 ? int(c.as64) : 42);
        // A boolean follows the 64-bit reading: 4294967300 is true although it does not fit an
        // int. The default is false, so 2^64 + 4 wrapped to 4 would show up as true.
        EXPECT_EQ(ini.ReadBool("S", key, false), c.fits64 && c.as64 != 0);
    }
}

// Encodes one code unit at a time and adds no byte order mark; callers put it in front. The letter
// к (U+043A) becomes 3A 04 in little-endian and 04 3A in big-endian order. The explicit length of
// 1 matters because the high byte of an ASCII character is zero and would otherwise end the string
// at once.
QByteArray Utf16(const QString& s, bool bigEndian) {
    QByteArray out;
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                         : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

// Files Notepad saves as "Unicode", in both byte orders, and a UTF-8 file with a NUL in the
// middle: every byte outside the changed value stays as it was.
TEST_F(IniFileTest, Utf16AndNulBytesLoadAndSaveInTheirOwnForm) {
    const QString before = QStringLiteral("; от руки\r\n"
                                          "[Files]\r\n"
                                          "PreviousFile=/книги/а.txt\r\n"
                                          "PreviousFilePozic=10\r\n"
                                          "[Custom]\r\n"
                                          "MyKey=precious\r\n");
    // The new value is three digits longer, so everything behind it moves and the save cannot pass
    // by overwriting in place.
    const QString after = QString(before).replace("Pozic=10", "Pozic=12345");
    struct Case {
        const char* name;
        QByteArray bytes, expected;
    };
    const char nulRaw[] = "[Files]\r\nPreviousFilePozic=10\r\nJunk=a\0b\r\n[Custom]\r\n"
                          "MyKey=precious\r\n";
    // sizeof counts the inner NUL and the closing one; taking off 1 drops only the closing one.
    // Built from the bare pointer, the array would stop after "Junk=a".
    const QByteArray nulBefore(nulRaw, sizeof nulRaw - 1);
    // replace() works in place, hence the copy: nulBefore is still needed as the input.
    const QByteArray nulAfter = QByteArray(nulBefore).replace("Pozic=10", "Pozic=12345");
    const Case cases[] = {
        {"UTF-16 LE", "\xFF\xFE" + Utf16(before, false), "\xFF\xFE" + Utf16(after, false)},
        {"UTF-16 BE", "\xFE\xFF" + Utf16(before, true), "\xFE\xFF" + Utf16(after, true)},
        {"UTF-8, NUL inside", nulBefore, nulAfter},
        {"UTF-8 BOM, NUL inside", "\xEF\xBB\xBF" + nulBefore, "\xEF\xBB\xBF" + nulAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        {
            TIniFile ini(path_);
            EXPECT_EQ(ini.ReadString("Custom", "MyKey", ""), "precious");
            EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 10);
            // The save happens at the closing brace below, so Read() must stay outside this block.
            ini.WriteInt64("Files", "PreviousFilePozic", 12345);
        }
        // Compared as hex so that a failure shows NULs and byte order marks that plain text would
        // hide.
        EXPECT_EQ(Read().toHex(' '), c.expected.toHex(' '));
        TIniFile ini(path_);
        EXPECT_EQ(ini.ReadString("Custom", "MyKey", ""), "precious");
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 12345);
    }
    // A NUL inside a value is part of the value.
    TIniFile ini(path_);
    // The file is still the one from the last case, UTF-8 with a mark. The length 3 keeps the NUL
    // in the expected text.
    EXPECT_EQ(ini.ReadString("Files", "Junk", ""), QString::fromUtf8("a\0b", 3));
}

TEST_F(IniFileTest, NewKeysInAUtf16FileAreWrittenInUtf16) {
    // The file uses CRLF, so the added lines have to take over its line ends as well as its
    // encoding and byte order.
    Write("\xFF\xFE" + Utf16(QStringLiteral("[Files]\r\nA=1\r\n"), false));
    {
        TIniFile ini(path_);
        ini.WriteString("Files", "PreviousFile", QStringLiteral("книга.txt"));
        ini.WriteInteger("Regim", "Spid", 300);
    }
    // The new key joins the existing section, while the new section goes to the end behind a blank
    // line. Had either been added as UTF-8, the two-byte units after it would no longer line up.
    EXPECT_EQ(Read(),
              "\xFF\xFE" + Utf16(QStringLiteral("[Files]\r\nA=1\r\nPreviousFile=книга.txt\r\n"
                                                "\r\n[Regim]\r\nSpid=300\r\n"),
                                 false));
}

// Values a plain line cannot carry: blanks at the ends, surrounding quotes, line breaks, NUL,
// backslashes next to them. Each reads back exactly and none adds a key or a section.
TEST_F(IniFileTest, ValuesOfAnyTextReadBackExactly) {
    // Some of these look like syntax once written: the value with [Global] inside would add a
    // section if stored raw, and the literal text \x41 or \n in the path must not come back as "A"
    // or a line break. Strings with a NUL are given with their length. The leading U+FEFF must
    // survive as text and not be dropped as a byte order mark.
    const QString values[] = {
        QStringLiteral("bk.txt "),
        QStringLiteral(" lead"),
        QStringLiteral("\tt\t"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QStringLiteral("a\nb"),
        QStringLiteral("a\r\n[Global]\r\nSaveStat=0"),
        QStringLiteral("\r"),
        QString::fromUtf8("$\t\t\t\0\t", 6),
        QString::fromUtf8("\0", 1),
        QStringLiteral("C:\\new\\x41 "),
        QStringLiteral("end\\"),
        QStringLiteral("\\\" \\"),
        QStringLiteral("[Section]"),
        QStringLiteral("; not a comment"),
        QChar(0xFEFF) + QStringLiteral(" marked "),
    };
    {
        TIniFile ini(path_);
        for (size_t i = 0; i < std::size(values); ++i)
            ini.WriteString("Files", "V" + QString::number(i), values[i]);
    }
    const QByteArray bytes = Read();
    // One line for [Files] and one for each of the 18 values make 19 line breaks. A higher count
    // means a value broke its line.
    EXPECT_EQ(bytes.count('\n'), qsizetype(std::size(values)) + 1) << bytes.constData();
    EXPECT_FALSE(bytes.contains('\0'));
    TIniFile ini(path_);
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        // "def" is not among the values, so a key that was lost or refused cannot pass for a good
        // one.
        EXPECT_EQ(ini.ReadString("Files", "V" + QString::number(i), "def"), values[i]);
    }
    // The default is true, so a SaveStat=0 that escaped from its value would turn this false.
    EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", true));
    EXPECT_EQ(ini.ReadString("Section", "", "none"), "none");
}

TEST_F(IniFileTest, PlainValuesAreWrittenAsBefore) {
    {
        TIniFile ini(path_);
        ini.WriteString("Files", "PreviousFile", QStringLiteral("/home/я/a b.txt"));
        ini.WriteString("Font", "Name", QStringLiteral("Times New Roman"));
        // Written after [Font] exists, yet it must land in [Files], behind PreviousFile.
        ini.WriteString("Files", "Back", QStringLiteral("C:\\dir\\a.txt"));
    }
    // Inner blanks, Cyrillic and backslashes alone do not call for quotes. A file created from
    // nothing uses plain \n and puts a blank line between sections.
    EXPECT_EQ(QString::fromUtf8(Read()),
              QStringLiteral("[Files]\nPreviousFile=/home/я/a b.txt\nBack=C:\\dir\\a.txt\n\n"
                             "[Font]\nName=Times New Roman\n"));
}

// Files from elsewhere: a pair of quotes around a value is not part of it, as Windows reads it;
// a backslash inside them is literal unless it is one of the escapes we write.
TEST_F(IniFileTest, QuotedValuesFromElsewhere) {
    Write("[Files]\n"
          "A=\"C:\\Books\\a.txt\"\n"
          "B = \" padded \" \n"
          "C='single'\n"
          "D=\"unbalanced\n"
          "E=\"\"\n");
    TIniFile ini(path_);
    // \B and \a are not escapes the accessor writes, so both backslashes stay.
    EXPECT_EQ(ini.ReadString("Files", "A", ""), "C:\\Books\\a.txt");
    // Blanks outside the quotes are dropped and those inside are kept.
    EXPECT_EQ(ini.ReadString("Files", "B", ""), " padded ");
    EXPECT_EQ(ini.ReadString("Files", "C", ""), "single");
    // Without a closing partner the quote is an ordinary character of the value.
    EXPECT_EQ(ini.ReadString("Files", "D", ""), "\"unbalanced");
    // The key is present with an empty value, which is not the same as missing, so the default is
    // not used.
    EXPECT_EQ(ini.ReadString("Files", "E", "def"), "");
}

// Comments and blank lines keep their places; a new key goes after the last key of its
// section, before the comments that lead into the next one.
TEST_F(IniFileTest, ASaveKeepsCommentsAndBlankLinesInPlace) {
    // The last line has no line break, and the Spid line has odd spacing; both show how far a save
    // reaches beyond the line it changes.
    const QByteArray before = "; head\n"
                              "\n"
                              "[Files]\n"
                              "PreviousFile=a.txt\n"
                              "; after the last key of Files\n"
                              "\n"
                              "; about Regim\n"
                              "[Regim]\n"
                              "  Spid = 500  \n"
                              "# hash comment\n"
                              "\n"
                              "\n"
                              "[Tail]\n"
                              "x=1\n"
                              "; the very end";
    Write(before);
    {
        TIniFile ini(path_);
        ini.WriteInteger("Regim", "Spid", 300);
        ini.WriteString("Files", "PreviousFile1", "b.txt");
    }
    // Only the changed line loses its spacing and becomes "Spid=300". The final comment still ends
    // without a line break.
    EXPECT_EQ(Read(), "; head\n"
                      "\n"
                      "[Files]\n"
                      "PreviousFile=a.txt\n"
                      "PreviousFile1=b.txt\n"
                      "; after the last key of Files\n"
                      "\n"
                      "; about Regim\n"
                      "[Regim]\n"
                      "Spid=300\n"
                      "# hash comment\n"
                      "\n"
                      "\n"
                      "[Tail]\n"
                      "x=1\n"
                      "; the very end");
    {
        TIniFile ini(path_); // the same value again changes no byte
        ini.WriteInteger("Regim", "Spid", 300);
        ini.WriteInteger("Tail", "y", 2);
    }
    // y follows x=1 and not the end of the file, where it would have been glued to a comment with
    // no line break.
    EXPECT_TRUE(Read().endsWith("[Tail]\nx=1\ny=2\n; the very end"));
}

// Correctness on a big file only; how long it takes is measured in bench/bench_ini.
TEST_F(IniFileTest, ManyUnknownSectionsAndAHugeValueSurviveASave) {
    QByteArray file;
    const int sections = 50000;
    for (int i = 0; i < sections; ++i)
        file += "[U" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n\n";
    Write(file);
    const QString huge(1 << 20, QLatin1Char('f'));
    {
        TIniFile ini(path_);
        ini.WriteString("Font", "Name", huge);
        // One section among 50,000 is changed; U778 is read below to show that its neighbour was
        // not touched.
        ini.WriteInteger("U777", "k", -1);
    }
    const QByteArray after = Read();
    // [U0] opens the file with no line break before it, so the old sections give 49,999 matches
    // and [Font] makes 50,000.
    EXPECT_EQ(after.count("\n["), sections); // every section, plus Font after the first
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("U49999", "k", 0), 49999);
    EXPECT_EQ(ini.ReadInteger("U777", "k", 0), -1);
    EXPECT_EQ(ini.ReadInteger("U778", "k", 0), 778);
    // Longer than any real value: refused, so the default applies.
    EXPECT_EQ(ini.ReadString("Font", "Name", "Arial"), "Arial");
}

// A file far larger than any settings file (lines of junk, a sparse run of NUL bytes, a file a
// link leads to) is set aside whole under another name with a message; the accessor reads the
// defaults, and its save writes a small new file, not the junk. The largest file read is read.
TEST_F(IniFileTest, AFileFarTooLargeIsSetAsideAndNotWrittenBack) {
    const qint64 limit = TIniFile::MaxFileBytes;
    enum class Form { Lines, Nul, Link };
    for (const Form form : {Form::Lines, Form::Nul, Form::Link}) {
        SCOPED_TRACE(int(form));
        for (const QString& name : Entries())
            QFile::remove(dir_.filePath(name));
        const QString real = form == Form::Link ? dir_.filePath("real.ini") : path_;
        qint64 size = 0;
        if (form == Form::Nul) {
            QFile f(real);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(64) << 20));
            size = f.size();
        } else {
            QByteArray lines = "[Global]\n";
            while (lines.size() <= limit)
                lines += "K=1\n";
            Write(lines, real);
            size = lines.size();
        }
        if (form == Form::Link) {
            ASSERT_TRUE(QFile::link(real, path_));
        }
        messages_.clear();
        TIniFile::ResetWriteFailureNotice();
        {
            TIniFile ini(path_);
            EXPECT_EQ(ini.ReadInteger("Global", "K", 7), 7);
            ini.WriteInteger("Global", "Saved", 1);
        }
        const QStringList aside = QDir(dir_.path()).entryList({"*.too-large-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << Entries().join(' ').toStdString();
        EXPECT_TRUE(aside[0].startsWith(QFileInfo(real).fileName()));
        EXPECT_EQ(QFileInfo(dir_.filePath(aside[0])).size(), size) << "kept whole";
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_TRUE(messages_[0].contains("слишком велик")) << messages_[0].toStdString();
        EXPECT_TRUE(messages_[0].contains(aside[0])) << messages_[0].toStdString();
        EXPECT_EQ(Read(real), "[Global]\nSaved=1\n");
        if (form == Form::Link) {
            EXPECT_TRUE(QFileInfo(path_).isSymLink());
        }
    }

    QByteArray largest = "[Global]\nK=2\n;";
    largest += QByteArray(limit - largest.size(), 'x');
    Write(largest);
    messages_.clear();
    EXPECT_EQ(TIniFile(path_).ReadInteger("Global", "K", 7), 2);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(IniFileTest, ASaveThroughASymlinkUpdatesItsTarget) {
    const QString realDir = dir_.path() + "/real";
    ASSERT_TRUE(QDir().mkpath(realDir));
    const QString target = realDir + "/shared.ini";
    Write("[Global]\nSaveStat=1\n", target);
    // 0640 differs from the 0644 that a new file gets under umask 022, so a target recreated with
    // that default would be noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, path_));
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", false);
        // UpdateFile saves at once and returns the outcome, which a save at the end of the scope
        // has no way to report.
        EXPECT_TRUE(ini.UpdateFile());
    }
    // A save that renamed a new file over path_ would have turned the link into a regular file and
    // left the target old.
    EXPECT_TRUE(QFileInfo(path_).isSymLink());
    EXPECT_EQ(Read(target), "[Global]\nSaveStat=0\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary may stay behind in the target's folder, which is not the folder of the link.
    EXPECT_EQ(QDir(realDir).entryList(QDir::Files), QStringList{"shared.ini"});
}

// A hard-linked settings file stays one file under both names, shorter content included.
TEST_F(IniFileTest, ASaveKeepsAHardLinkOneFile) {
    const QString other = dir_.path() + "/other-name.ini";
    Write("[Global]\nSaveStat=1\n[Custom]\nMyKey=precious and long\n", path_);
    ASSERT_EQ(::link(QFile::encodeName(path_).constData(), QFile::encodeName(other).constData()),
              0);
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", false);
        ini.WriteString("Custom", "MyKey", "p");
        EXPECT_TRUE(ini.UpdateFile());
    }
    // Read through the name that was not saved: a rename would have left the old content here. The
    // new text is shorter, so rewriting in place without cutting the file would leave a tail.
    EXPECT_EQ(Read(other), "[Global]\nSaveStat=0\n[Custom]\nMyKey=p\n");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &b), 0);
    // The same inode and a link count of 2 prove that the two names were not split.
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
}

// Runs inside a mount namespace of its own, started by the test below: the folder becomes a small
// tmpfs, the settings file (hard-linked or not) takes one page of it, and the rest is filled.
TEST_F(IniFileTest, DISABLED_OnAFullTmpfs) {
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    QByteArray old = "[Global]\nSaveStat=1\n[Notes]\n";
    for (int i = 0; old.size() < 3900; ++i)
        old += "Line" + QByteArray::number(i) + "=a note of the user's own\n";
    const QString other = dir_.path() + "/other-name.ini", filler = dir_.path() + "/filler";
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "hard-linked" : "a single name");
        QFile::remove(other);
        QFile::remove(filler);
        Write(old);
        if (linked) {
            ASSERT_EQ(
                ::link(QFile::encodeName(path_).constData(), QFile::encodeName(other).constData()),
                0);
        }
        {
            QFile fill(filler);
            ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray page(4096, 'x');
            while (fill.write(page) == page.size()) {
            }
        }
        messages_.clear();
        TIniFile::ResetWriteFailureNotice();
        {
            TIniFile ini(path_);
            ini.WriteString("Global", "Grown", QString(600, QLatin1Char('g'))); // past the page
            EXPECT_FALSE(ini.UpdateFile());
        }
        EXPECT_EQ(Read(), old) << "the old contents stay whole";
        if (linked) {
            EXPECT_EQ(Read(other), old);
        }
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_TRUE(messages_[0].contains("Не удаётся записать файл настроек"))
            << messages_[0].toStdString();

        // With room again the same save goes through, under every name.
        QFile::remove(filler);
        {
            TIniFile ini(path_);
            ini.WriteString("Global", "Grown", QString(600, QLatin1Char('g')));
            EXPECT_TRUE(ini.UpdateFile());
        }
        EXPECT_EQ(TIniFile(path_).ReadString("Global", "Grown", {}).size(), 600);
        if (linked) {
            EXPECT_EQ(Read(other), Read());
        }
    }
}

// A save that cannot be atomic (a hard-linked file is rewritten where it stands) on a full disk:
// the old contents stay whole and the user is told. Needs a tmpfs of its own, mounted in a user
// and mount namespace; without them the test is skipped.
TEST_F(IniFileTest, ASaveOnAFullDiskLeavesTheOldContentsWhole) {
    QProcess p;
    p.start(QStringLiteral("unshare"),
            {"--user", "--map-root-user", "--mount", QCoreApplication::applicationFilePath(),
             "--gtest_also_run_disabled_tests",
             "--gtest_filter=IniFileTest.DISABLED_OnAFullTmpfs"});
    if (!p.waitForStarted(10000)) GTEST_SKIP() << "no unshare program to make a mount namespace";
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString out =
        QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    if (p.exitCode() != 0 && out.contains("unshare:"))
        GTEST_SKIP() << "no user and mount namespace here: " << out.toStdString();
    if (out.contains("[  SKIPPED ]")) GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// A link to something that is no regular file, and a file without any write bit, are not
// written; the user is told once.
TEST_F(IniFileTest, FilesThatMustNotBeWrittenAreLeftAlone) {
    const QString link = dir_.path() + "/tonull.ini";
    ASSERT_TRUE(QFile::link("/dev/null", link));
    const QString readOnly = dir_.path() + "/ro.ini";
    Write("[Global]\nSaveStat=1\n", readOnly);
    // Root can open a 0444 file for writing, so under root this passes only if the accessor looks
    // at the mode itself.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    for (const QString& path : {link, readOnly}) {
        SCOPED_TRACE(path.toStdString());
        TIniFile ini(path);
        ini.WriteBool("Global", "SaveStat", false);
        EXPECT_FALSE(ini.UpdateFile());
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Read(readOnly), "[Global]\nSaveStat=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(readOnly).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // Two saves failed on two different paths, but the notice is shared by all accessors, so only
    // the first one speaks.
    EXPECT_EQ(messages_.size(), 1u);
    // QDir::System is needed to list the link, since it leads to a device. Two entries mean no
    // temporary was left beside them.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

TEST_F(IniFileTest, ANewFileTakesTheDefaultMode) {
    // The mode depends on the process-wide mask, so it is fixed here: 0666 without 022 is 0644.
    // The file is created when the block ends, so the old mask may return only after it.
    const mode_t mask = ::umask(022);
    {
        TIniFile ini(path_);
        ini.WriteBool("Global", "SaveStat", true);
    }
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace
