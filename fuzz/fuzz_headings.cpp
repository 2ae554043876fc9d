// SPDX-License-Identifier: GPL-3.0-or-later
// The headings of arbitrary bytes in each encoding, fed whole and in blocks of arbitrary sizes:
// the same headings either way, in the order of the text, each at the start of a word inside
// the text, with a one-line title of bounded length and a level from 1 to 5.
#include <QByteArray>

#include <vector>

#include "books/text_headings.h"
#include "support.h"

namespace {

bool Separator(char b) {
    return b == ' ' || b == '\r' || b == '\n' || b == '\t' || b == '\v' || b == '\f';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    fuzz::Input in(data, size);
    const TextEncoding encoding = TextEncoding(in.Byte() % 4);
    std::vector<size_t> blocks;
    for (int n = in.Byte() % 16; n > 0; --n)
        blocks.push_back(size_t(in.Byte()) + 1);
    const QByteArray text = in.Rest();

    const books::Contents whole = books::FindHeadings(text, encoding);
    books::HeadingScanner scanner(encoding);
    size_t at = 0;
    for (size_t i = 0; at < size_t(text.size()); ++i) {
        const size_t n =
            blocks.empty() ? 1 : std::min(blocks[i % blocks.size()], size_t(text.size()) - at);
        scanner.Feed(text.constData() + at, n);
        at += n;
    }
    const books::Contents fed = scanner.Finish();

    FUZZ_CHECK(fed.size() == whole.size(), "%zu headings fed in blocks, %zu whole", fed.size(),
               whole.size());
    int64_t last = -1;
    for (size_t i = 0; i < whole.size(); ++i) {
        const books::ContentsEntry& e = whole[i];
        FUZZ_CHECK(fed[i].offset == e.offset && fed[i].title == e.title && fed[i].level == e.level,
                   "heading %zu differs when fed in blocks", i);
        FUZZ_CHECK(e.offset > last && e.offset < text.size(), "offset %lld after %lld",
                   (long long)e.offset, (long long)last);
        FUZZ_CHECK(!Separator(text.at(qsizetype(e.offset))) &&
                       (e.offset == 0 || Separator(text.at(qsizetype(e.offset) - 1))),
                   "offset %lld is no word's start", (long long)e.offset);
        FUZZ_CHECK(e.level >= 1 && e.level <= 5, "level %d", e.level);
        FUZZ_CHECK(!e.title.isEmpty() && e.title.size() <= 400 && !e.title.contains(u'\n'),
                   "title of %lld characters", (long long)e.title.size());
        last = e.offset;
    }
    return 0;
}
