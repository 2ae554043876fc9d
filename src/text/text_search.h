// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/encoding.h"

// Finding a phrase in a text file as a reader means it: letters of either case alike, ё as е,
// and any run of white space (line ends, a book's paragraph breaks) as one space. The file is
// read in its own encoding and never decoded whole, so a file of gigabytes costs no memory.
namespace text_search {

// The phrase as the search compares it: folded characters, each run of white space one space,
// none at either end.
class Phrase {
  public:
    explicit Phrase(const QString& text);
    bool Empty() const { return units_.empty(); }
    const std::vector<char32_t>& Units() const { return units_; }
    bool operator==(const Phrase& other) const { return units_ == other.units_; }

  private:
    std::vector<char32_t> units_;
};

// The character as the search compares it; every kind of white space is a plain space.
char32_t Fold(char32_t c);

struct Match {
    int64_t Start = 0;     // the phrase's first byte
    int64_t End = 0;       // past its last byte
    int64_t WordStart = 0; // where the word holding Start begins, as the composer splits words
};

// Finds the phrase in bytes fed one run after another, in the order of the file.
class Matcher {
  public:
    Matcher(const Phrase& phrase, TextEncoding encoding);
    // The run's first byte lies at offset in the file; runs follow each other without a gap.
    // The first match ending inside the run, if any: feeding stops there.
    std::optional<Match> Feed(const uint8_t* bytes, size_t length, int64_t offset);
    // The earliest place a match still to come may start.
    int64_t EarliestStart(int64_t next) const;

  private:
    // True when the phrase ends with this character.
    bool Step(char32_t c, int64_t start, int64_t end, std::optional<Match>& found);

    std::vector<char32_t> pattern_;
    std::vector<size_t> fail_; // the longest proper border of each prefix
    TextEncoding encoding_;
    std::array<char32_t, 256> singleByte_{}; // the code page's characters, folded
    // Bytes that may end a character folding to the phrase's first: with nothing matched so far,
    // the bytes before the next of them cannot start a match and are passed over.
    std::array<bool, 256> mayEndFirst_{};
    size_t matched_ = 0;
    bool lastSpace_ = true; // white space before the start matches nothing
    // Starts of the last characters compared, by their count modulo the ring's size.
    std::vector<int64_t> starts_;
    size_t ringMask_ = 0;
    uint64_t count_ = 0;
    // A UTF-8 sequence under way.
    char32_t code_ = 0;
    int need_ = 0;
    int64_t codeStart_ = 0;
};

enum class Outcome { Found, NotFound, Cancelled };

struct Result {
    Outcome What = Outcome::NotFound;
    Match Found;
    bool Wrapped = false; // found between the file's start and the place the search began
};

// How much is read at a time: a cancel is seen within one run.
constexpr size_t ReadBytes = 1 << 20;

// Looks for the phrase in the open file fd of size bytes from `from` to the end, then from its
// start to `from`. Reads with pread, so the descriptor's offset stays where it is; stops soon
// after cancel is set. A file cut short meanwhile is searched to its new end.
Result FindAround(int fd, int64_t size, TextEncoding encoding, const Phrase& phrase, int64_t from,
                  const std::atomic<bool>& cancel);

} // namespace text_search
