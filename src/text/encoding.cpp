// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/encoding.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/safe_open.h"

namespace {

using Table = std::array<char16_t, 256>;

// A code page as Qt decodes it, one byte at a time. ASCII stays ASCII whatever the converter's
// control-character habits, and a byte the code page leaves undefined (Qt gives it as a C1
// control) shows as the replacement character rather than as nothing.
Table BuildTable(const char* name) {
    Table t{};
    QStringDecoder decoder(name);
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            t[size_t(b)] = char16_t(b);
            continue;
        }
        const char byte = char(b);
        const QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
        const char16_t c = s.size() == 1 ? s.at(0).unicode() : u'\uFFFD';
        t[size_t(b)] = (c >= 0x80 && c <= 0x9F) ? u'\uFFFD' : c;
    }
    return t;
}

const Table& TableOf(TextEncoding encoding) {
    static const Table cp1251 = BuildTable("windows-1251");
    static const Table koi8r = BuildTable("KOI8-R");
    static const Table cp866 = BuildTable("IBM866");
    switch (encoding) {
    case TextEncoding::Koi8r:
        return koi8r;
    case TextEncoding::Cp866:
        return cp866;
    default:
        return cp1251;
    }
}

// Counts of well-formed multibyte UTF-8 sequences and of bytes that break the form. A sequence
// cut at the sample's start or end is neither.
struct Utf8Tally {
    size_t valid = 0;
    size_t invalid = 0;
};

// The length of the well-formed UTF-8 sequence at s[i] (a multibyte one: the lead byte is
// 0x80 or above), 0 when the bytes there break the form, or -1 when a sequence that starts
// correctly is cut by the end at n.
int Utf8SequenceAt(const uint8_t* s, size_t n, size_t i) {
    const uint8_t b = s[i];
    size_t len;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + len > n) {
        for (size_t k = i + 1; k < n; ++k)
            if ((s[k] & 0xC0) != 0x80) return 0;
        return -1;
    }
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return int(len);
}

void TallyUtf8(const uint8_t* s, size_t n, bool mayStartInside, Utf8Tally& tally) {
    size_t i = 0;
    if (mayStartInside)
        while (i < n && i < 3 && (s[i] & 0xC0) == 0x80)
            ++i;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = Utf8SequenceAt(s, n, i);
        if (len < 0) break; // cut at the sample's end, correct so far
        if (len == 0) {
            ++tally.invalid;
            ++i;
            continue;
        }
        ++tally.valid;
        i += size_t(len);
    }
}

// A stray broken byte in a UTF-8 file does not make it Cyrillic.
bool CountsAsUtf8(const Utf8Tally& tally) {
    return tally.invalid == 0 || tally.valid >= 20 * tally.invalid;
}

// Letters of Russian prose per 100 000 letters, "а" to "я" then "ё".
constexpr int kRussianFrequency[33] = {8010, 1590, 4540, 1700, 2980, 8450,  940,  1650, 7350,
                                       1210, 3490, 4400, 3210, 6700, 10970, 2810, 4730, 5470,
                                       6260, 2620, 260,  970,  480,  1440,  730,  360,  40,
                                       1900, 1740, 320,  640,  2010, 130};

struct Scorer {
    std::array<double, 33> letterScore{};
    Scorer() {
        for (int i = 0; i < 33; ++i)
            letterScore[size_t(i)] = std::log(kRussianFrequency[i] / 1e5);
    }
};

// 0..32 for a Russian letter of either case ("ё" is 32), -1 otherwise; *upper tells the case.
int RussianLetter(char16_t c, bool* upper) {
    if (c >= 0x0410 && c <= 0x042F) {
        *upper = true;
        return c - 0x0410;
    }
    if (c >= 0x0430 && c <= 0x044F) {
        *upper = false;
        return c - 0x0430;
    }
    if (c == 0x0401 || c == 0x0451) {
        *upper = c == 0x0401;
        return 32;
    }
    return -1;
}

bool CommonPunctuation(char16_t c) {
    switch (c) {
    case 0x00A0: // no-break space
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x2013: // –
    case 0x2014: // —
    case 0x2026: // …
    case 0x2116: // №
    case 0x201C: // “
    case 0x201D: // ”
    case 0x201E: // „
    case 0x2018: // ‘
    case 0x2019: // ’
    case 0x00B0: // °
    case 0x00B7: // ·
    case 0x2022: // •
        return true;
    default:
        return false;
    }
}

// How plausible the decoded bytes are as Russian text, as a log-likelihood: letters by their
// frequency, other Cyrillic letters, punctuation and everything else by fixed penalties, and a
// small letter followed by a capital in one word as unlikely. ASCII is the same in every
// candidate and counts nothing.
double RussianScore(const std::vector<QByteArray>& samples, TextEncoding encoding) {
    static const Scorer scorer;
    const Table& table = TableOf(encoding);
    double score = 0;
    for (const QByteArray& sample : samples) {
        bool prevLetter = false;
        bool prevUpper = false;
        for (const char ch : sample) {
            const uint8_t b = uint8_t(ch);
            if (b < 0x80) {
                prevLetter = false;
                continue;
            }
            const char16_t c = table[b];
            bool upper = false;
            const int letter = RussianLetter(c, &upper);
            if (letter >= 0) {
                score += scorer.letterScore[size_t(letter)];
                if (prevLetter && !prevUpper && upper) score -= 6;
                prevLetter = true;
                prevUpper = upper;
                continue;
            }
            prevLetter = false;
            if (c >= 0x0400 && c <= 0x04FF)
                score -= 9; // Cyrillic, not Russian
            else if (CommonPunctuation(c))
                score -= 3;
            else
                score -= 12;
        }
    }
    return score;
}

// The detector's answer among the three code pages, if it names one of them.
std::optional<TextEncoding> DetectorAnswer(const std::vector<QByteArray>& samples) {
    std::optional<TextEncoding> answer;
    uchardet_t ud = uchardet_new();
    if (!ud) return answer;
    bool fed = true;
    for (const QByteArray& s : samples)
        fed = fed && uchardet_handle_data(ud, s.constData(), size_t(s.size())) == 0;
    if (fed) {
        uchardet_data_end(ud);
        if (const char* name = uchardet_get_charset(ud)) {
            if (strcasecmp(name, "KOI8-R") == 0 || strcasecmp(name, "KOI8-U") == 0)
                answer = TextEncoding::Koi8r;
            else if (strcasecmp(name, "WINDOWS-1251") == 0)
                answer = TextEncoding::Cp1251;
            else if (strcasecmp(name, "IBM866") == 0 || strcasecmp(name, "CP866") == 0)
                answer = TextEncoding::Cp866;
        }
    }
    uchardet_delete(ud);
    return answer;
}

// Below this many non-ASCII bytes the detector is taken as unsure, and the statistics decide.
constexpr size_t kDetectorMinimum = 256;
// Where the detector is sure, its answer stands unless the statistics favour another code
// page by more than this per non-ASCII byte.
constexpr double kDetectorTolerance = 0.25;

} // namespace

TextEncoding DetectEncoding(const std::vector<QByteArray>& samples) {
    Utf8Tally tally;
    size_t high = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto* s = reinterpret_cast<const uint8_t*>(samples[i].constData());
        TallyUtf8(s, size_t(samples[i].size()), i > 0, tally);
        for (const char c : samples[i])
            high += uint8_t(c) >= 0x80;
    }
    if (CountsAsUtf8(tally)) return TextEncoding::Utf8;

    constexpr TextEncoding candidates[] = {TextEncoding::Cp1251, TextEncoding::Koi8r,
                                           TextEncoding::Cp866};
    double scores[3];
    int best = 0;
    for (int i = 0; i < 3; ++i) {
        scores[i] = RussianScore(samples, candidates[i]);
        if (scores[i] > scores[best]) best = i;
    }
    if (high >= kDetectorMinimum)
        if (const auto answer = DetectorAnswer(samples)) {
            const int i = int(std::find(std::begin(candidates), std::end(candidates), *answer) -
                              std::begin(candidates));
            if (scores[i] >= scores[best] - kDetectorTolerance * double(high)) return *answer;
        }
    return candidates[best];
}

TextEncoding DetectEncoding(const uint8_t* sample, size_t length) {
    return DetectEncoding(std::vector<QByteArray>{
        QByteArray::fromRawData(reinterpret_cast<const char*>(sample), qsizetype(length))});
}

TextEncoding DetectFileEncoding(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return TextEncoding::Utf8;
    const int64_t size = int64_t(st.st_size);
    const int64_t n = EncodingSampleBytes;
    // Head, middle and end; a small file is read once, whole.
    std::vector<int64_t> starts{0};
    if (size > n) {
        const int64_t middle = std::max<int64_t>(n, size / 2 - n / 2);
        const int64_t end = std::max<int64_t>(middle + n, size - n);
        if (middle < size) starts.push_back(middle);
        if (end < size) starts.push_back(end);
    }
    std::vector<QByteArray> samples;
    for (const int64_t start : starts) {
        QByteArray s(qsizetype(std::min<int64_t>(n, size - start)), Qt::Uninitialized);
        qsizetype got = 0;
        while (got < s.size()) {
            const ssize_t r =
                ::pread(fd, s.data() + got, size_t(s.size() - got), off_t(start + got));
            if (r > 0)
                got += r;
            else if (r < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        s.truncate(got);
        if (!s.isEmpty()) samples.push_back(std::move(s));
    }
    return DetectEncoding(samples);
}

std::optional<TextEncoding> DetectFileEncoding(const QByteArray& localPath, QString* why) {
    const int fd = platform::OpenRegularFileForReading(localPath, why);
    if (fd < 0) return std::nullopt;
    const TextEncoding e = DetectFileEncoding(fd);
    ::close(fd);
    return e;
}

bool MostlyUtf8(QByteArrayView bytes) {
    Utf8Tally tally;
    TallyUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size()), false, tally);
    // Text in a Cyrillic code page read as UTF-8 breaks at nearly every letter and forms a
    // sequence only by chance (a capital before "ё", say): far below this.
    return tally.valid >= 4 * tally.invalid;
}

QByteArray ReplaceInvalidUtf8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = size_t(bytes.size());
    QByteArray out;
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII and of well-formed sequences are copied whole.
        size_t j = i;
        while (j < n) {
            if (s[j] < 0x80) {
                ++j;
                continue;
            }
            const int len = Utf8SequenceAt(s, n, j);
            if (len <= 0) break;
            j += size_t(len);
        }
        out.append(bytes.data() + i, qsizetype(j - i));
        if (j < n) {
            out.append("\xEF\xBF\xBD");
            ++j;
        }
        i = j;
    }
    return out;
}

QString DecodeBytes(const char* bytes, size_t length, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return QString::fromUtf8(bytes, qsizetype(length));
    const Table& table = TableOf(encoding);
    QString out(qsizetype(length), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        d[i] = table[s[i]];
    return out;
}

size_t CountCharacters(const std::string& bytes, TextEncoding encoding) {
    if (encoding != TextEncoding::Utf8) return bytes.size();
    size_t n = 0;
    for (unsigned char c : bytes)
        n += (c & 0xC0) != 0x80;
    return n;
}
