// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "books/contents.h"
#include "text/encoding.h"

// The headings of a plain text: lines that stand on their own and read as headings ("Глава 1",
// "ЧАСТЬ ВТОРАЯ", "Пролог", a line of capitals between empty lines). Found over the file's own
// bytes, so each entry's offset is the place the reader gives the heading's first word. It
// guesses from the lines alone and leaves out what it is unsure of: a false heading misleads
// more than a missing one.
namespace books {

// Bump when the detector finds other headings, so the cached contents are found again.
inline constexpr int kHeadingsVersion = 1;
// What one text yields at most; a text of nothing but headings keeps its first ones.
inline constexpr size_t kMaxHeadings = 10000;

// Takes the text's bytes in order, in blocks of any size.
class HeadingScanner {
  public:
    explicit HeadingScanner(TextEncoding encoding);
    void Feed(const char* data, size_t size);
    // Ends the text and gives its headings in order.
    Contents Finish();

  private:
    struct Line {
        int64_t wordStart = -1; // the first byte that is no separator; -1 for an empty line
        std::string head;       // the line's bytes from wordStart, up to a heading's length
        bool tooLong = false;
        uint8_t tail[4] = {}; // the last bytes that are no separator
        int tailSize = 0;
        bool Blank() const { return wordStart < 0; }
    };
    struct Found {
        int rank = 0; // 0 for a volume ... 4 for a line of capitals
        bool titled = false;
        bool capitals = false;
    };
    void EndLine();
    void Judge();
    // Whether the line may be a heading at all, from its first bytes: most lines are not, and
    // are never decoded.
    bool MayBeHeading(const Line& line, bool capitalsStandAlone) const;
    std::optional<Found> Heading(const Line& line, QString& title) const;
    bool EndsSentence(const Line& line) const;
    bool StartsLower(const Line& line) const;

    TextEncoding encoding_;
    std::vector<std::string> keywordStarts_; // the keywords' first two letters in the encoding
    QRegularExpression leaders_; // "Глава 1 ...... 5": a line of a printed contents
    int64_t at_ = 0;             // offset of the next byte fed
    bool afterCr_ = false;
    Line building_;
    // The lines around the one judged: before it, it, after it.
    bool prevBlank_ = true;
    bool prevEndsSentence_ = true;
    bool prevHeading_ = false;
    std::optional<Line> current_;
    bool awaitingCapitalTitle_ = false; // the last heading has only its number
    struct Entry {
        ContentsEntry entry;
        int rank;
    };
    std::vector<Entry> found_;
};

// The headings of a text held in memory.
Contents FindHeadings(QByteArrayView text, TextEncoding encoding);
// The headings of an open file, read from its start with pread; nullopt when it cannot be read
// or *cancel was set meanwhile.
std::optional<Contents> ScanHeadings(int fd, TextEncoding encoding,
                                     const std::atomic<bool>* cancel = nullptr);

// A plain text's headings, found once and kept in CacheDir(): a later call for the same file,
// unchanged (see the cache's key in text_headings.cpp), reads them back. nullopt when the file
// cannot be read or *cancel was set.
std::optional<Contents> PlainTextContents(const QString& path, TextEncoding encoding,
                                          const std::atomic<bool>* cancel = nullptr);

} // namespace books
