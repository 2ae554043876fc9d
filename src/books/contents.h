// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>
#include <vector>

// A book's contents: its headings in the order of the text, each at the place of its first word.
namespace books {

struct ContentsEntry {
    QString title;      // one line, spaces simplified
    int level = 1;      // 1 for a top heading, 2 for one below it, ...
    int64_t offset = 0; // byte offset of the heading's first word in the reading text
};
using Contents = std::vector<ContentsEntry>;

} // namespace books
