// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts for the beat tests and the words a reader would take from them.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

// The file's own words: only space and CR end a word; LF is dropped.
inline std::vector<std::string> FileWords(const QByteArray& bytes, int64_t from = 0,
                                          int64_t to = -1) {
    if (to < 0 || to > bytes.size()) to = bytes.size();
    std::vector<std::string> words;
    std::string w;
    for (int64_t i = from; i < to; ++i) {
        const char b = bytes[qsizetype(i)];
        if (b == '\n') continue;
        if (b == ' ' || b == '\r') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += b;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// Numbered words in lines of the given length, CR LF between lines, a final CR LF.
inline QByteArray NumberedText(int words, int perLine = 7) {
    QByteArray b;
    for (int i = 0; i < words; ++i) {
        b += "w" + QByteArray::number(i);
        b += (i + 1) % perLine == 0 || i + 1 == words ? "\r\n" : " ";
    }
    return b;
}
