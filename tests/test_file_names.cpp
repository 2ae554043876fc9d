// SPDX-License-Identifier: GPL-3.0-or-later
// File names are the system's bytes: any of them survives the trip through a QString, the
// settings file and the recent list, and a message never holds more of one than it can show.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "platform/local_names.h"
#include "settings/ini_file.h"
#include "settings/recent.h"
#include "settings/settings.h"
#include "support/test_env.h"
#include "text/ried_file_char.h"
#include "ui/form1.h"

namespace {

using platform::DecodeLocalName;
using platform::EncodeLocalName;

struct NameCase {
    const char* what;
    QByteArray bytes;
};

// Names a user can have on disk that a UTF-8 round trip would change or a line would split.
const std::vector<NameCase>& HostileNames() {
    static const std::vector<NameCase> names = {
        {"UTF-8 Cyrillic", QByteArray("Книга для чтения.txt")},
        {"CP1251 bytes", QByteArray("\xca\xed\xe8\xe3\xe0.txt")},
        {"a CR", QByteArray("line\rbreak.txt")},
        {"an LF", QByteArray("line\nbreak.txt")},
        {"a trailing blank", QByteArray("trailing.txt ")},
        {"quotes and a backslash", QByteArray("\"q\\x41\".txt")},
    };
    return names;
}

TEST(LocalNames, AnyBytesReadBackExactly) {
    const std::vector<QByteArray> table = {
        QByteArray(),
        QByteArray("plain.txt"),
        QByteArray("\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0"), // Книга
        QByteArray("\xca\xed\xe8\xe3\xe0"),                     // Книга in CP1251
        QByteArray("\x80"),
        QByteArray("\xff\xfe"),
        QByteArray("cut \xd0"),              // a sequence cut short at the end
        QByteArray("\xe2\x82 x"),            // cut short in the middle
        QByteArray("\xc0\xaf"),              // overlong '/'
        QByteArray("\xed\xb2\x80"),          // U+DC80 written as UTF-8: no UTF-8
        QByteArray("\xf4\x90\x80\x80"),      // past U+10FFFF
        QByteArray("\xf0\x9f\x93\x96 book"), // outside the BMP
        QByteArray("\xef\xbb\xbf"
                   "bom"), // a mark is part of a name
        QByteArray("a\rb\nc\td"),
    };
    for (const QByteArray& b : table) {
        const QString name = DecodeLocalName(b);
        EXPECT_EQ(EncodeLocalName(name), b) << b.toHex().constData();
        // A UTF-8 name is the QString everyone else makes of it, so nothing changes for it.
        const bool utf8 = QString::fromUtf8(b).toUtf8() == b;
        if (utf8)
            EXPECT_EQ(name, QString::fromUtf8(b)) << b.toHex().constData();
        else
            EXPECT_NE(name, QString::fromUtf8(b)) << b.toHex().constData();
    }
    // The escaped byte and the UTF-8 form of the escape character are different names.
    EXPECT_NE(DecodeLocalName("\x80"), DecodeLocalName("\xed\xb2\x80"));
}

TEST(LocalNames, EveryTwoByteNameAndRandomLongerOnesRoundTrip) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const char raw[2] = {char(a), char(b)};
            const QByteArray bytes(raw, 2);
            ASSERT_EQ(EncodeLocalName(DecodeLocalName(bytes)), bytes) << bytes.toHex().constData();
        }
    std::mt19937 rng(18);
    // High bytes weighted, so valid and broken multi-byte sequences both come up often.
    std::uniform_int_distribution<int> len(1, 12), byte(0, 255), high(0x80, 0xF5);
    for (int i = 0; i < 200000; ++i) {
        QByteArray bytes;
        for (int n = len(rng); n > 0; --n)
            bytes.append(char(byte(rng) & 1 ? high(rng) : byte(rng)));
        ASSERT_EQ(EncodeLocalName(DecodeLocalName(bytes)), bytes) << bytes.toHex().constData();
    }
}

TEST(LocalNames, TheAbsoluteFormKeepsTheBytesAndCleansAsQFileInfoDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QByteArray cwd = EncodeLocalName(platform::AbsoluteLocalName(QStringLiteral(".")));
    for (const NameCase& c : HostileNames()) {
        const QString relative = DecodeLocalName("sub/../" + c.bytes);
        EXPECT_EQ(EncodeLocalName(platform::AbsoluteLocalName(relative)), cwd + "/" + c.bytes)
            << c.what;
    }
    for (const QString& plain : {QStringLiteral("a.txt"), QStringLiteral("./x//y/../Книга.txt"),
                                 QStringLiteral("/tmp/./a//b"), QStringLiteral("/")})
        EXPECT_EQ(platform::AbsoluteLocalName(plain), QFileInfo(plain).absoluteFilePath())
            << plain.toStdString();
    EXPECT_TRUE(platform::AbsoluteLocalName(QString()).isEmpty());
    QDir::setCurrent(before);
}

TEST(PathForMessage, AHugeNameKeepsItsHeadAndTailOnOneLine) {
    const QString shortName = QStringLiteral("/home/user/Книга.txt");
    EXPECT_EQ(platform::PathForMessage(shortName), shortName);

    const QString huge = QStringLiteral("/head-") + QString(10 * 1024 * 1024, QLatin1Char('x')) +
                         QStringLiteral("-tail.txt");
    const QString shown = platform::PathForMessage(huge);
    EXPECT_LE(shown.size(), 120);
    EXPECT_GE(shown.size(), 100);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/head-x")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("x-tail.txt")));
    EXPECT_EQ(shown.count(QStringLiteral("…")), 1);

    const QString exact(120, QLatin1Char('y'));
    EXPECT_EQ(platform::PathForMessage(exact), exact);
    EXPECT_EQ(platform::PathForMessage(exact + 'z').size(), 120);

    EXPECT_EQ(platform::PathForMessage(QStringLiteral("a\nb\rc\td")), QStringLiteral("a?b?c?d"));
    // A byte that is not UTF-8 shows as the replacement character, not as half a surrogate.
    EXPECT_EQ(platform::PathForMessage(DecodeLocalName("\xca\xed.txt")),
              QStringLiteral("\uFFFD\uFFFD.txt"));
    // A cut never falls inside a character outside the BMP.
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QStringLiteral("\U0001F4D6");
    const QString cut = platform::PathForMessage(emoji);
    EXPECT_LE(cut.size(), 120);
    EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(cut.toUcs4().count(0x1F4D6) * 2 + 1, cut.size());
}

// The settings table stores PreviousFile and FileMishen as the system's bytes.
class StoredNamesTest : public SeamTest {};

TEST_F(StoredNamesTest, FileNamesInTheSettingsReadBackExactly) {
    for (const NameCase& c : HostileNames()) {
        const QString ini = Path("Ritmolek.ini");
        QFile::remove(ini);
        const QByteArray full = EncodeLocalName(Path(QString())) + c.bytes;
        settings::Settings s = settings::Defaults();
        s.PreviousFile = DecodeLocalName(full);
        s.FileMishen = DecodeLocalName(full + ".svg");
        {
            TIniFile file(ini);
            settings::Save(file, s);
        }
        settings::Settings back = settings::Defaults();
        {
            TIniFile file(ini);
            settings::Load(file, back);
            EXPECT_EQ(file.ReadPath("Files", "PreviousFile"), full) << c.what;
        }
        EXPECT_EQ(EncodeLocalName(back.PreviousFile), full) << c.what;
        EXPECT_EQ(EncodeLocalName(back.FileMishen), full + ".svg") << c.what;
        // One line per key: no name splits its line.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().count("PreviousFile="), 1) << c.what;
    }
}

TEST_F(StoredNamesTest, APlainUtf8NameIsStoredAsItWasBefore) {
    const QString name = Path(QStringLiteral("Книга.txt"));
    settings::Settings s = settings::Defaults();
    s.PreviousFile = name;
    {
        TIniFile file(Path("Ritmolek.ini"));
        settings::Save(file, s);
        settings::RecentEntry e{name, 5, 6};
        settings::UpdateRecent(file, e, true);
    }
    QFile f(Path("Ritmolek.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\nPreviousFile=" + name.toUtf8() + "\n")) << text.constData();
    EXPECT_FALSE(text.contains("\\x"));
}

// The recent list, through the File menu of the whole program.
class RecentNamesTest : public AppTest {};

TEST_F(RecentNamesTest, EachNameIsListedResumedAtItsPlaceAndStoredBack) {
    for (const NameCase& c : HostileNames()) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = EncodeLocalName(Path(QString())) + c.bytes;
        {
            const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            QByteArray body(3000, ' ');
            for (int i = 0; i < body.size(); ++i)
                body[i] = i % 7 == 6 ? ' ' : char('a' + i % 26);
            ASSERT_EQ(::write(fd, body.constData(), size_t(body.size())), body.size());
            ::close(fd);
        }
        const QString other = WriteFile("other.txt", "other words here");
        QFile::remove(Path("Ritmolek.ini"));
        {
            TIniFile ini(Path("Ritmolek.ini"));
            ini.WriteBool("Global", "OpenStartFile", false);
            ini.WriteBool("Interfeis", "FormStartInfo", false);
            ini.WritePath("Files", "PreviousFile", EncodeLocalName(other));
            ini.WritePath("Files", "PreviousFile1", bytes);
            ini.WriteInt64("Files", "PreviousFilePozic1", 1234);
            ini.WriteInt64("Files", "PreviousFileWWord1", 99);
        }
        StartApp();
        const QString name = DecodeLocalName(bytes);
        QAction* item = nullptr;
        for (QAction* a : FileItems(Form()))
            if (a->isVisible() && a->data().toString() == name) item = a;
        ASSERT_NE(item, nullptr);
        Form().File1Click(item);
        EXPECT_EQ(Form().CurrentFileName(), name);
        ASSERT_TRUE(Text().FileIsOpen);
        EXPECT_EQ(Text().FilePozic, 1234);
        EXPECT_EQ(Text().FileWWord, 99);
        EXPECT_EQ(Text().RiedFile.ReadChar(), uint8_t('a' + 1234 % 26));
        StopApp();
        TIniFile ini(Path("Ritmolek.ini"));
        EXPECT_EQ(ini.ReadPath("Files", "PreviousFile"), bytes);
        EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 1234);
        EXPECT_EQ(ini.ReadPath("Files", "PreviousFile1"), EncodeLocalName(other));
        EXPECT_EQ(settings::FindRecent(ini, DecodeLocalName(EncodeLocalName(other))), 1);
        // The folder's own clean-up goes through QString names and would miss this one.
        ::unlink(bytes.constData());
    }
}

TEST_F(RecentNamesTest, AHugeMissingNameIsShortenedInTheMessage) {
    StartApp();
    const QString huge =
        Path(QStringLiteral("start-")) + QString(100000, QLatin1Char('n')) + QStringLiteral("-end");
    EXPECT_FALSE(Form().OpenFileFromOutside(huge));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    const QString& m = Dialogs.Messages[0];
    EXPECT_LT(m.size(), 200);
    EXPECT_TRUE(m.contains(QStringLiteral("-end»"))) << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("…")));
}

} // namespace
