#include "text/encoding.h"

#include <uchardet.h>

#include <cstring>

namespace {

// Upper halves (0x80..0xFF) of the two Cyrillic code pages, as Unicode code points.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr char16_t kKoi8rHigh[64] = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C,
    0x2580, 0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219,
    0x221A, 0x2248, 0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550,
    0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556, 0x2557, 0x2558, 0x2559, 0x255A,
    0x255B, 0x255C, 0x255D, 0x255E, 0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564,
    0x2565, 0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9};

// KOI8-R letters 0xC0..0xDF are "юабцдефгхийклмнопярстужвьызшэщчъ"; 0xE0..0xFF the capitals.
constexpr char16_t kKoi8rLetters[32] = {
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A};

char16_t Cp1251(uint8_t b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return char16_t(0x0410 + (b - 0xC0));
    return kCp1251High[b - 0x80];
}

char16_t Koi8r(uint8_t b) {
    if (b < 0x80) return b;
    if (b >= 0xE0) return char16_t(kKoi8rLetters[b - 0xE0] - 0x20);
    if (b >= 0xC0) return kKoi8rLetters[b - 0xC0];
    return kKoi8rHigh[b - 0x80];
}

bool IsValidUtf8Sample(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        size_t len;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return true; // cut at the sample's end
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

} // namespace

TextEncoding DetectEncoding(const uint8_t* sample, size_t length) {
    if (IsValidUtf8Sample(sample, length)) return TextEncoding::Utf8;
    TextEncoding result = TextEncoding::Cp1251;
    if (uchardet_t ud = uchardet_new()) {
        if (uchardet_handle_data(ud, reinterpret_cast<const char*>(sample), length) == 0) {
            uchardet_data_end(ud);
            const char* name = uchardet_get_charset(ud);
            if (name && (strcasecmp(name, "KOI8-R") == 0 || strcasecmp(name, "KOI8-U") == 0))
                result = TextEncoding::Koi8r;
        }
        uchardet_delete(ud);
    }
    return result;
}

QString DecodeBytes(const char* bytes, size_t length, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return QString::fromUtf8(bytes, qsizetype(length));
    QString out(qsizetype(length), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes);
    if (encoding == TextEncoding::Koi8r)
        for (size_t i = 0; i < length; ++i) d[i] = Koi8r(s[i]);
    else
        for (size_t i = 0; i < length; ++i) d[i] = Cp1251(s[i]);
    return out;
}

size_t CountCharacters(const std::string& bytes, TextEncoding encoding) {
    if (encoding != TextEncoding::Utf8) return bytes.size();
    size_t n = 0;
    for (unsigned char c : bytes) n += (c & 0xC0) != 0x80;
    return n;
}
