#pragma once
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

// The encodings a text file may come in. Separators (space, CR, LF) are single bytes in all of
// them, so words are split on bytes and only display decodes.
enum class TextEncoding { Utf8, Cp1251, Koi8r };

// Decides a file's encoding from a sample of its first bytes: UTF-8 when the sample is valid
// UTF-8 (a sequence cut at the sample's end is allowed), KOI8-R when the detector says so,
// otherwise the Windows Cyrillic code page.
TextEncoding DetectEncoding(const uint8_t* sample, size_t length);

QString DecodeBytes(const char* bytes, size_t length, TextEncoding encoding);
inline QString DecodeBytes(const std::string& bytes, TextEncoding encoding) {
    return DecodeBytes(bytes.data(), bytes.size(), encoding);
}

// True for a byte that begins a character (every byte in single-byte encodings).
inline bool StartsCharacter(uint8_t byte, TextEncoding encoding) {
    return encoding != TextEncoding::Utf8 || (byte & 0xC0) != 0x80;
}

// Characters in a run of bytes.
size_t CountCharacters(const std::string& bytes, TextEncoding encoding);
