// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of the three Cyrillic code pages, and the choice of a file's encoding from samples
// spread over it.
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "text/encoding.h"

namespace {

// The upper halves of CP1251 and KOI8-R as published for the two code pages (0x98 is undefined
// in CP1251 and shows as the replacement character).
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Indexed by the byte minus 0x80, like the table above. The letters do not follow the alphabet
// here: byte 0xC0 is index 64 and gives U+044E, while 0xC1 is index 65 and gives U+0430. A full
// table is therefore compared instead of a computed range.
constexpr char16_t kKoi8rHigh[128] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x256B, 0x256C, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};

// Returns 0 when the byte does not decode to exactly one UTF-16 unit. No byte above 0 is expected
// to give that value, so such a result shows up as a mismatch in the calling test.
char16_t DecodeOne(uint8_t b, TextEncoding e) {
    const char c = char(b);
    const QString s = DecodeBytes(&c, 1, e);
    return s.size() == 1 ? s.at(0).unicode() : 0;
}

// Turns the enum into text so that a failed comparison prints a readable name instead of a number.
const char* Name(TextEncoding e) {
    switch (e) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Cp1251:
        return "CP1251";
    case TextEncoding::Koi8r:
        return "KOI8-R";
    case TextEncoding::Cp866:
        return "CP866";
    }
    // Reached only by a value outside the four enumerators. Having no default label lets the
    // compiler warn when a new one is added without a name.
    return "?";
}

// Builds test input with Qt's encoder and not with the code under test, so a mistake in the
// decoder cannot cancel itself out.
QByteArray Encode(const QString& text, TextEncoding e) {
    if (e == TextEncoding::Utf8) return text.toUtf8();
    const char* name = e == TextEncoding::Cp1251  ? "windows-1251"
                       : e == TextEncoding::Koi8r ? "KOI8-R"
                                                  : "IBM866";
    // Qt knows these code pages by name only when it is built with support for them, such as ICU.
    // The validity check reports that situation separately from a wrong decoding.
    QStringEncoder encoder(name);
    EXPECT_TRUE(encoder.isValid()) << name;
    QByteArray out = encoder.encode(text);
    // Set when a character has no place in the code page. Such a sample would contain substitutes
    // and could not be compared with the original text.
    EXPECT_FALSE(encoder.hasError()) << name;
    return out;
}

// Uses only Russian letters, ASCII punctuation and a line break, which exist in all four
// encodings, so the same text can be encoded in each of them.
const QString kProse = QStringLiteral(
    "Утром над рекой стоял густой туман, и лодки у причала казались серыми тенями. Старый "
    "рыбак медленно спустился к воде, проверил сети и сел на перевёрнутое ведро. Он ждал, "
    "когда солнце поднимется над лесом и ветер разгонит белую пелену. В деревне уже "
    "просыпались люди: где-то хлопнула дверь, залаяла собака, заскрипел колодезный журавль. "
    "Мальчишки бежали к берегу с удочками, споря о том, кто первым поймает щуку.\n");

} // namespace

TEST(EncodingDecode, EveryByteOfCp1251AndKoi8rDecodesAsItsCodePageSays) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const char16_t ascii = char16_t(b);
        EXPECT_EQ(DecodeOne(uint8_t(b), TextEncoding::Cp1251),
                  b < 0x80 ? ascii : kCp1251High[b - 0x80])
            << "CP1251 byte " << b;
        EXPECT_EQ(DecodeOne(uint8_t(b), TextEncoding::Koi8r),
                  b < 0x80 ? ascii : kKoi8rHigh[b - 0x80])
            << "KOI8-R byte " << b;
    }
}

TEST(EncodingDecode, Cp866HasTheAlphabetWhereItsCodePageHasIt) {
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(DecodeOne(uint8_t(b), TextEncoding::Cp866), b) << b;
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(DecodeOne(uint8_t(0x80 + i), TextEncoding::Cp866), 0x0410 + i) << i; // А..Я
        // The small letters lie in two runs, with the box drawing bytes between them: 16 letters
        // from 0xA0 and 16 from 0xE0. For i = 15 the byte is 0xAF and the letter U+043F, and for i
        // = 16 it is 0xE0 and U+0440.
        const int small = i < 16 ? 0xA0 + i : 0xE0 + i - 16;                           // а..я
        EXPECT_EQ(DecodeOne(uint8_t(small), TextEncoding::Cp866), 0x0430 + i) << i;
    }
    for (int b = 0xB0; b < 0xE0; ++b) { // box drawing and shades
        const char16_t c = DecodeOne(uint8_t(b), TextEncoding::Cp866);
        // Only the Unicode range is checked for these 48 bytes, so two symbols swapped within it
        // would still pass.
        EXPECT_TRUE(c >= 0x2500 && c <= 0x259F) << std::hex << b << " gives " << int(c);
    }
    EXPECT_EQ(DecodeOne(0xF0, TextEncoding::Cp866), 0x0401); // Ё
    EXPECT_EQ(DecodeOne(0xF1, TextEncoding::Cp866), 0x0451); // ё
    EXPECT_EQ(DecodeOne(0xFC, TextEncoding::Cp866), 0x2116); // №
    EXPECT_EQ(DecodeOne(0xFF, TextEncoding::Cp866), 0x00A0); // no-break space
}

TEST(EncodingDecode, AWordDecodesWholeInEachEncoding) {
    // Chosen for Ё and ё, which stand apart from the alphabet's main run in the code pages, and
    // for к and щ, which fall into different runs of CP866 (0xAA and 0xE9). In UTF-8 its 10
    // characters take 19 bytes.
    const QString word = QStringLiteral("Ёжик-щётка");
    for (TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Cp1251, TextEncoding::Koi8r, TextEncoding::Cp866}) {
        const QByteArray bytes = Encode(word, e);
        // The size is passed explicitly, so the string takes exactly the encoded bytes and does
        // not look for a terminator.
        EXPECT_EQ(DecodeBytes(std::string(bytes.constData(), size_t(bytes.size())), e), word)
            << Name(e);
    }
}

// Gives each test its own temporary directory, which is deleted together with the fixture, and
// writes samples to disk because detection works on files. Write returns the path in the byte form
// that both DetectFileEncoding and open take.
class EncodingDetect : public ::testing::Test {
  protected:
    QByteArray Write(const QByteArray& bytes) {
        const QString path = dir.path() + QStringLiteral("/case%1.txt").arg(++count);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The QFile is closed when it goes out of scope on return, so the data is complete on disk
        // before the caller opens the path.
        return QFile::encodeName(path);
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(EncodingDetect, EachEncodingIsRecognisedInProseHeadingsAndBehindAnAsciiHead) {
    QString asciiHead;
    // ASCII characters take one byte in all four encodings, so the head is at least 100 KiB in
    // each and gives no hint of the right one. The answer has to come from further into the file.
    while (asciiHead.size() < 100 * 1024)
        asciiHead += QStringLiteral("Project notes, plain ASCII before the story begins. ");
    asciiHead += QLatin1Char('\n');
    QString body;
    for (int i = 0; i < 8; ++i)
        body += kProse;
    const struct {
        const char* what;
        QString text;
    } shapes[] = {
        {"prose", kProse},
        {"two-word heading", QStringLiteral("Глава 1")},
        {"capital heading", QStringLiteral("ГЛАВА ПЕРВАЯ")},
        {"capital line",
         QStringLiteral("ГЛАВА ПЕРВАЯ. О ТОМ, КАК СТАРЫЙ РЫБАК ВСТРЕТИЛ УТРО НА БЕРЕГУ ТИХОЙ "
                        "РЕКИ И ЧТО ИЗ ЭТОГО ВЫШЛО")},
        {"ASCII head, Cyrillic body", asciiHead + body},
    };
    for (TextEncoding e :
         {TextEncoding::Utf8, TextEncoding::Cp1251, TextEncoding::Koi8r, TextEncoding::Cp866}) {
        for (const auto& shape : shapes) {
            const QByteArray bytes = Encode(shape.text, e);
            const auto found = DetectFileEncoding(Write(bytes));
            // An empty result must stop the test here, because the next line dereferences it.
            ASSERT_TRUE(found.has_value());
            // One side is a std::string so that the text is compared; two char pointers would be
            // compared by address.
            EXPECT_EQ(Name(*found), std::string(Name(e))) << shape.what;
            // Input that fits into one sample is also given to the in-memory function, which must
            // agree with the file version. Longer input is left to the sampling.
            if (bytes.size() <= EncodingSampleBytes) {
                EXPECT_EQ(Name(DetectEncoding(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              size_t(bytes.size()))),
                          std::string(Name(e)))
                    << shape.what << ", from bytes";
            }
        }
    }
}

TEST_F(EncodingDetect, AsciiAndNearlyCleanUtf8AreUtf8) {
    QByteArray ascii;
    while (ascii.size() < 300 * 1024)
        ascii += "Nothing but ASCII on every line.\n";
    EXPECT_EQ(DetectFileEncoding(Write(ascii)), TextEncoding::Utf8);
    // An empty file counts as UTF-8 too, and not as a failure: an optional without a value would
    // not equal the expected one.
    EXPECT_EQ(DetectFileEncoding(Write(QByteArray())), TextEncoding::Utf8);
    // One broken byte in a long UTF-8 text is damage, not another code page.
    QByteArray damaged = kProse.toUtf8();
    // 0xFF never occurs in valid UTF-8, so this is certain to break the text in exactly one place.
    damaged[100] = char(0xFF);
    EXPECT_EQ(DetectFileEncoding(Write(damaged)), TextEncoding::Utf8);
    // Samples from the middle and the end may begin inside a character.
    QByteArray longUtf8;
    while (longUtf8.size() < 400 * 1024)
        longUtf8 += kProse.toUtf8();
    for (int shift = 0; shift < 3; ++shift) {
        EXPECT_EQ(DetectFileEncoding(Write(longUtf8)), TextEncoding::Utf8) << shift;
        // Added after the check, so the three rounds run with 0, 1 and 2 extra bytes in front.
        // Russian letters take two bytes, and one more byte in front moves a fixed offset from the
        // start of a letter to its middle.
        longUtf8.prepend('x');
    }
}

TEST_F(EncodingDetect, ABodyOnlyInTheLastPartOfABigFileIsFound) {
    // Three MiB of ASCII broken into lines of 80 letters, followed by one paragraph of prose. The
    // Cyrillic part is well under a tenth of a percent of the file, so a detector that never
    // samples the end would take it for plain ASCII.
    QByteArray bytes(3 * 1024 * 1024, 'a');
    for (qsizetype i = 80; i < bytes.size(); i += 81)
        bytes[i] = '\n';
    bytes += Encode(kProse, TextEncoding::Koi8r);
    EXPECT_EQ(DetectFileEncoding(Write(bytes)), TextEncoding::Koi8r);
}

TEST_F(EncodingDetect, SamplingAnOpenFileLeavesItsOffsetAlone) {
    const QByteArray path = Write(Encode(kProse, TextEncoding::Cp1251));
    const int fd = ::open(path.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Offset 7 is neither the start nor the end, so both a rewind to 0 and an offset moved on by
    // reading would be noticed.
    ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
    EXPECT_EQ(DetectFileEncoding(fd), TextEncoding::Cp1251);
    // Seeking by 0 from the current position reports the offset without changing it.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 7);
    ::close(fd);
}

TEST(EncodingRepair, OnlyTheBytesThatBreakUtf8AreReplaced) {
    const QByteArray r = "\xEF\xBF\xBD"; // U+FFFD
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xD0\xB0\xD0\xB1 \xF0\x9F\x98\x80", "\xD0\xB0\xD0\xB1 \xF0\x9F\x98\x80"},
        {"a\xE0\xE1z", "a" + r + r + "z"},                     // windows-1251 letters
        {"\xC0\xAF", r + r},                                   // an overlong "/"
        {"\xED\xA0\x80", r + r + r},                           // a surrogate
        {"end \xD0", "end " + r},                              // cut at the end
        {"\xD0\xB0\x80\xD0\xB1", "\xD0\xB0" + r + "\xD0\xB1"}, // a stray continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceInvalidUtf8(c.in), c.out) << c.in.toHex().toStdString();
}
