// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The encodings a text file may come in. Separators (space, CR, LF) are single bytes in all of
// them, so words are split on bytes and only display decodes.
enum class TextEncoding { Utf8, Cp1251, Koi8r, Cp866 };

// Decides an encoding from one sample of bytes: UTF-8 when the sample is (nearly all) valid
// UTF-8, pure ASCII included; otherwise one of the three Cyrillic code pages, by the detector's
// answer where the Russian letter statistics of the decoded sample agree with it, and by those
// statistics alone where they do not or where the detector names another code page.
TextEncoding DetectEncoding(const uint8_t* sample, size_t length);
// The same over samples taken from several places of one file (a sequence cut at either end of
// a sample is allowed).
TextEncoding DetectEncoding(const std::vector<QByteArray>& samples);

// How much of a file the decision reads: this many bytes at its head, middle and end.
constexpr int EncodingSampleBytes = 64 * 1024;
// Samples an open file at its head, middle and end with pread, so the descriptor's offset stays
// where it was, and decides. Files of any size cost at most three samples.
TextEncoding DetectFileEncoding(int fd);
// Opens the file safely (only a regular file, never waiting) and decides; nullopt when the file
// cannot be opened, with the reason in *why.
std::optional<TextEncoding> DetectFileEncoding(const QByteArray& localPath, QString* why = nullptr);

// True for bytes that are UTF-8 but for a few that break it (at least 4 well-formed multibyte
// characters for each broken byte), as a text with one word pasted from a code page is; a text
// written in a code page throughout has hardly any well-formed sequence and is not.
bool MostlyUtf8(QByteArrayView bytes);
// The bytes with every one that breaks UTF-8 replaced by U+FFFD; well-formed ones unchanged.
QByteArray ReplaceInvalidUtf8(QByteArrayView bytes);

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
