// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text_search.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <unistd.h>

namespace text_search {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Folded characters of the basic plane, made once: the search looks one up for every byte.
const std::vector<char16_t>& FoldTable() {
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            const QChar q{char16_t(c)};
            char16_t f = q.isSpace() ? u' ' : q.toLower().unicode();
            if (f == u'ё') f = u'е';
            t[c] = f;
        }
        return t;
    }();
    return table;
}

// The composer's word separators: a place found starts the word after the last of them.
bool IsSeparator(uint8_t b) {
    return b == 32 || b == 13 || b == 10 || b == 9 || b == 11 || b == 12;
}

// No farther back than a piece of a word the composer cuts (PageFlow::MaxPieceBytes).
constexpr int64_t WordLookBack = 256;

ssize_t ReadAt(int fd, uint8_t* into, size_t length, int64_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, length, off_t(at));
        if (n >= 0 || errno != EINTR) return n;
    }
}

int64_t WordStartBefore(int fd, int64_t start) {
    const int64_t from = std::max<int64_t>(0, start - WordLookBack);
    std::array<uint8_t, WordLookBack> bytes{};
    const ssize_t n = ReadAt(fd, bytes.data(), size_t(start - from), from);
    if (n != start - from) return start;
    for (int64_t i = n; i > 0; --i)
        if (IsSeparator(bytes[size_t(i - 1)])) return from + i;
    return from == 0 ? 0 : start;
}

} // namespace

char32_t Fold(char32_t c) {
    return c < 0x10000 ? char32_t(FoldTable()[c]) : c;
}

Phrase::Phrase(const QString& text) {
    bool space = true; // none at the start
    for (const char32_t c : text.toUcs4()) {
        const char32_t f = Fold(c);
        if (f == U' ' && space) continue;
        space = f == U' ';
        units_.push_back(f);
    }
    if (!units_.empty() && units_.back() == U' ') units_.pop_back();
}

Matcher::Matcher(const Phrase& phrase, TextEncoding encoding)
    : pattern_(phrase.Units()), fail_(pattern_.size(), 0), encoding_(encoding) {
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k])
            k = fail_[k - 1];
        if (pattern_[i] == pattern_[k]) ++k;
        fail_[i] = k;
    }
    size_t ring = 1;
    while (ring < pattern_.size())
        ring <<= 1;
    starts_.assign(ring, 0);
    ringMask_ = ring - 1;
    if (pattern_.empty()) return;
    const char32_t first = pattern_.front();
    if (encoding_ != TextEncoding::Utf8) {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = DecodeBytes(&byte, 1, encoding_);
            singleByte_[size_t(b)] = c.size() == 1 ? Fold(c.at(0).unicode()) : Replacement;
            mayEndFirst_[size_t(b)] = singleByte_[size_t(b)] == first;
        }
        return;
    }
    if (first == Replacement) {
        mayEndFirst_.fill(true); // broken sequences are everywhere
        return;
    }
    // The last byte of a character's UTF-8 is its low six bits (or itself, below 0x80).
    auto lastByte = [](char32_t c) { return c < 0x80 ? uint8_t(c) : uint8_t(0x80 | (c & 0x3F)); };
    const std::vector<char16_t>& fold = FoldTable();
    for (char32_t c = 0; c < 0x10000; ++c)
        if (fold[c] == first && (c < 0xD800 || c > 0xDFFF)) mayEndFirst_[lastByte(c)] = true;
    if (first >= 0x10000) mayEndFirst_[lastByte(first)] = true;
}

bool Matcher::Step(char32_t c, int64_t start, int64_t end, std::optional<Match>& found) {
    if (c == U' ') {
        if (lastSpace_) return false; // the run's first space stands for all of it
        lastSpace_ = true;
    } else {
        lastSpace_ = false;
    }
    if (pattern_.empty()) return false;
    while (matched_ > 0 && pattern_[matched_] != c)
        matched_ = fail_[matched_ - 1];
    if (pattern_[matched_] == c) ++matched_;
    // Only the characters of a match under way are ever looked back at.
    if (matched_ > 0) starts_[size_t(count_) & ringMask_] = start;
    ++count_;
    if (matched_ < pattern_.size()) return false;
    found = Match{starts_[size_t(count_ - pattern_.size()) & ringMask_], end, 0};
    matched_ = fail_[matched_ - 1];
    return true;
}

std::optional<Match> Matcher::Feed(const uint8_t* bytes, size_t length, int64_t offset) {
    std::optional<Match> found;
    if (encoding_ != TextEncoding::Utf8) {
        for (size_t i = 0; i < length; ++i) {
            if (matched_ == 0) {
                while (i < length && !mayEndFirst_[bytes[i]])
                    ++i;
                if (i == length) break;
            }
            const int64_t at = offset + int64_t(i);
            if (Step(singleByte_[bytes[i]], at, at + 1, found)) return found;
        }
        return found;
    }
    const std::vector<char16_t>& fold = FoldTable();
    for (size_t i = 0; i < length; ++i) {
        if (matched_ == 0 && need_ == 0 && !mayEndFirst_[bytes[i]]) {
            size_t j = i + 1;
            while (j < length && !mayEndFirst_[bytes[j]])
                ++j;
            // Back to where a character ending at j may begin; with none, the run's last bytes
            // are still decoded, so a sequence the run cuts is carried on.
            i = std::max(i, j >= 3 ? j - 3 : 0);
        }
        const uint8_t b = bytes[i];
        const int64_t at = offset + int64_t(i);
        if (b < 0x80) {
            // A sequence broken off counts as one character the phrase never holds.
            if (need_ > 0) {
                need_ = 0;
                if (Step(Replacement, codeStart_, at, found)) return found;
            }
            if (Step(fold[b], at, at + 1, found)) return found;
        } else if ((b & 0xC0) == 0x80) {
            if (need_ == 0) {
                if (Step(Replacement, at, at + 1, found)) return found;
                continue;
            }
            code_ = (code_ << 6) | (b & 0x3F);
            if (--need_ == 0 && Step(Fold(code_), codeStart_, at + 1, found)) return found;
        } else {
            if (need_ > 0) {
                need_ = 0;
                if (Step(Replacement, codeStart_, at, found)) return found;
            }
            if (b >= 0xF8) {
                if (Step(Replacement, at, at + 1, found)) return found;
                continue;
            }
            need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            code_ = b & (0x3F >> need_);
            codeStart_ = at;
        }
    }
    return found;
}

int64_t Matcher::EarliestStart(int64_t next) const {
    int64_t earliest = need_ > 0 ? codeStart_ : next;
    if (matched_ > 0) earliest = std::min(earliest, starts_[size_t(count_ - matched_) & ringMask_]);
    return earliest;
}

Result FindAround(int fd, int64_t size, TextEncoding encoding, const Phrase& phrase, int64_t from,
                  const std::atomic<bool>& cancel) {
    Result result;
    if (phrase.Empty() || size <= 0) return result;
    from = std::clamp<int64_t>(from, 0, size);
    std::vector<uint8_t> buffer(ReadBytes);
    bool cancelled = false;
    // The first match starting in [begin, startsBefore), read no farther than the file's end.
    auto scan = [&](int64_t begin, int64_t startsBefore) -> std::optional<Match> {
        Matcher matcher(phrase, encoding);
        for (int64_t at = begin; at < size;) {
            if (cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                return std::nullopt;
            }
            const ssize_t n = ReadAt(fd, buffer.data(),
                                     size_t(std::min<int64_t>(int64_t(ReadBytes), size - at)), at);
            if (n <= 0) return std::nullopt; // cut short, or unreadable from here
            if (auto found = matcher.Feed(buffer.data(), size_t(n), at))
                return found->Start < startsBefore ? found : std::nullopt;
            at += n;
            if (matcher.EarliestStart(at) >= startsBefore) return std::nullopt;
        }
        return std::nullopt;
    };
    std::optional<Match> found = scan(from, std::numeric_limits<int64_t>::max());
    if (!found && !cancelled && from > 0) {
        found = scan(0, from);
        result.Wrapped = found.has_value();
    }
    if (cancelled) {
        result.What = Outcome::Cancelled;
        return result;
    }
    if (!found) return result;
    found->WordStart = WordStartBefore(fd, found->Start);
    result.What = Outcome::Found;
    result.Found = *found;
    return result;
}

} // namespace text_search
