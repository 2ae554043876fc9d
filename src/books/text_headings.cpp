// SPDX-License-Identifier: GPL-3.0-or-later
#include "books/text_headings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

#include "books/books.h"
#include "books/cache_files.h"
#include "platform/local_names.h"
#include "platform/safe_open.h"

namespace books {
namespace {

// A heading is a short line: what is longer is never judged.
constexpr size_t kHeadBytes = 400;
constexpr int kMaxTitleChars = 100;
constexpr int kMaxCapitalsChars = 60;

// The reader's word separators: a heading's place is where the reader's word begins.
inline bool IsSeparator(uint8_t b) {
    return b == 32 || b == 13 || b == 10 || b == 9 || b == 11 || b == 12;
}

enum Rank { FrontMatter = -1, Volume = 0, Book = 1, Part = 2, Chapter = 3, Capitals = 4 };

struct Keyword {
    const char16_t* word;
    int rank;
    bool numbered; // "Глава" needs its number; "Пролог" stands alone
};

constexpr Keyword kKeywords[] = {
    {u"том", Volume, true},
    {u"книга", Book, true},
    {u"часть", Part, true},
    {u"раздел", Part, true},
    {u"глава", Chapter, true},
    {u"пролог", FrontMatter, false},
    {u"эпилог", FrontMatter, false},
    {u"предисловие", FrontMatter, false},
    {u"послесловие", FrontMatter, false},
    {u"введение", FrontMatter, false},
    {u"заключение", FrontMatter, false},
    {u"book", Book, true},
    {u"part", Part, true},
    {u"chapter", Chapter, true},
    {u"prologue", FrontMatter, false},
    {u"epilogue", FrontMatter, false},
};

// The beginnings of the ordinals a heading counts with ("первая", "двадцатая", "последняя").
constexpr const char16_t* kOrdinalStems[] = {
    u"перв",        u"втор",        u"трет",      u"четв",       u"пят",        u"шест",
    u"седьм",       u"восьм",       u"девят",     u"десят",      u"одиннадцат", u"двенадцат",
    u"тринадцат",   u"четырнадцат", u"пятнадцат", u"шестнадцат", u"семнадцат",  u"восемнадцат",
    u"девятнадцат", u"двадцат",     u"тридцат",   u"сороков",    u"пятидесят",  u"сот",
    u"последн",     u"заключительн"};
// The tens before an ordinal ("двадцать первая").
constexpr const char16_t* kTens[] = {u"двадцать",    u"тридцать",   u"сорок",
                                     u"пятьдесят",   u"шестьдесят", u"семьдесят",
                                     u"восемьдесят", u"девяносто",  u"сто"};
constexpr const char16_t* kEnglishNumbers[] = {
    u"one",  u"two", u"three",  u"four",   u"five",  u"six",    u"seven", u"eight",
    u"nine", u"ten", u"eleven", u"twelve", u"first", u"second", u"third", u"last"};

QString Stripped(const QString& word) {
    QString w = word;
    while (!w.isEmpty() && QStringLiteral(".:)").contains(w.back()))
        w.chop(1);
    return w;
}

bool IsRoman(const QString& w) {
    if (w.isEmpty() || w.size() > 8) return false;
    for (QChar c : w)
        if (!QStringLiteral("IVXLCDMІХ").contains(c)) return false;
    return true;
}

bool IsOrdinal(const QString& w) {
    if (w.isEmpty()) return false;
    for (QChar c : w)
        if (!c.isLetter()) return false;
    const QString lower = w.toLower();
    for (const char16_t* stem : kOrdinalStems) {
        const QString s = QString::fromUtf16(stem);
        if (lower.startsWith(s) && lower.size() <= s.size() + 5) return true;
    }
    for (const char16_t* n : kEnglishNumbers)
        if (lower == QString::fromUtf16(n)) return true;
    return false;
}

// How many words from `from` make the heading's number: 0 when they make none.
int NumberWords(const QStringList& words, int from) {
    if (from >= words.size()) return 0;
    const QString w = Stripped(words[from]);
    bool digits = !w.isEmpty() && w.size() <= 4;
    for (QChar c : w)
        digits = digits && c.isDigit();
    for (const char16_t* t : kTens)
        if (w.compare(QString::fromUtf16(t), Qt::CaseInsensitive) == 0)
            return from + 1 < words.size() && IsOrdinal(Stripped(words[from + 1])) ? 2 : 0;
    return digits || IsRoman(w) || IsOrdinal(w) ? 1 : 0;
}

bool IsSeparatorWord(const QString& w) {
    return w == QStringLiteral("—") || w == QStringLiteral("–") || w == QStringLiteral("-") ||
           w == QStringLiteral(".") || w == QStringLiteral(":");
}

// What follows the keyword and its number: nothing, or a title set apart by punctuation or
// beginning with a capital. A lower-case word goes on a sentence ("Глава 5 кончилась").
bool TitleFollows(const QStringList& words, int rest, bool setApart, bool* titled) {
    *titled = rest < words.size();
    if (!*titled || setApart) return true;
    if (IsSeparatorWord(words[rest])) return true;
    const QChar first = words[rest].front();
    return first.isUpper() || first.isDigit() || first == u'«' || first == u'"';
}

} // namespace

HeadingScanner::HeadingScanner(TextEncoding encoding)
    : encoding_(encoding), leaders_(QStringLiteral("(\\.\\.|…|\\s\\.\\s).*\\d+$")) {
    const char* name = encoding == TextEncoding::Cp1251  ? "windows-1251"
                       : encoding == TextEncoding::Koi8r ? "KOI8-R"
                       : encoding == TextEncoding::Cp866 ? "IBM866"
                                                         : "UTF-8";
    for (const Keyword& k : kKeywords) {
        const QString word = QString::fromUtf16(k.word).left(2);
        for (const QString& form : {word.left(1).toUpper() + word.mid(1), word.toUpper()}) {
            QStringEncoder encode(name);
            const std::string start = QByteArray(encode(form)).toStdString();
            if (std::find(keywordStarts_.begin(), keywordStarts_.end(), start) ==
                keywordStarts_.end())
                keywordStarts_.push_back(start);
        }
    }
}

bool HeadingScanner::MayBeHeading(const Line& line, bool capitalsStandAlone) const {
    if (line.tooLong || line.Blank()) return false;
    std::string_view head = line.head;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    for (const std::string& k : keywordStarts_)
        if (head.substr(0, k.size()) == k) return true;
    if (!capitalsStandAlone) return false;
    // A line of capitals begins with a word without a small letter.
    size_t end = 0;
    while (end < head.size() && end < 48 && !IsSeparator(uint8_t(head[end])))
        ++end;
    const QString first = DecodeBytes(head.data(), end, encoding_);
    for (QChar c : first)
        if (c.isLower()) return false;
    return true;
}

std::optional<HeadingScanner::Found> HeadingScanner::Heading(const Line& line,
                                                             QString& title) const {
    if (line.tooLong || line.Blank()) return std::nullopt;
    QString s = DecodeBytes(line.head, encoding_);
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    s = s.simplified();
    if (s.isEmpty() || s.size() > kMaxTitleChars) return std::nullopt;
    // A list of contents in the text names headings with their pages; they are not headings.
    if (leaders_.match(s).hasMatch()) return std::nullopt;
    const QChar last = s.back();
    if (QStringLiteral(",;").contains(last)) return std::nullopt;
    title = s;
    if (s.endsWith(u'.') && !s.endsWith(QStringLiteral(".."))) title.chop(1);

    const QStringList words = s.split(u' ');
    const QString first = Stripped(words[0]);
    if (!first.isEmpty() && first.front().isUpper()) {
        for (const Keyword& k : kKeywords) {
            if (first.compare(QString::fromUtf16(k.word), Qt::CaseInsensitive) != 0) continue;
            int rest = 1;
            bool setApart = words[0] != first;
            if (k.numbered) {
                const int n = NumberWords(words, 1);
                if (n == 0) return std::nullopt;
                rest = 1 + n;
                setApart = words[rest - 1] != Stripped(words[rest - 1]);
            }
            Found f;
            f.rank = k.rank;
            if (!TitleFollows(words, rest, setApart, &f.titled)) return std::nullopt;
            if (f.titled && words.size() - rest > 12) return std::nullopt;
            return f;
        }
    }

    // A line of capitals: a title, not a cry ("НЕТ!") or a line of dialogue ("— СТОЙ").
    if (s.size() > kMaxCapitalsChars || words.size() > 8) return std::nullopt;
    if (!s.front().isLetterOrNumber() || QStringLiteral(":-–—!?").contains(last))
        return std::nullopt;
    int letters = 0, other = 0;
    bool allRoman = true;
    for (QChar c : s) {
        if (c == u' ') continue;
        if (c.isLetter()) {
            if (!c.isUpper()) return std::nullopt;
            ++letters;
            allRoman = allRoman && IsRoman(QString(c));
        } else {
            ++other;
        }
    }
    // A number alone may be a page's.
    if (letters < 4 || allRoman || letters * 4 < (letters + other) * 3) return std::nullopt;
    Found f;
    f.rank = Capitals;
    f.capitals = true;
    f.titled = true;
    return f;
}

bool HeadingScanner::EndsSentence(const Line& line) const {
    if (line.tailSize == 0) return true;
    const uint8_t lastByte = line.tail[line.tailSize - 1];
    if (lastByte < 0x80) return std::strchr(".!?\")", char(lastByte)) != nullptr && lastByte != 0;
    int from = line.tailSize - 1;
    if (encoding_ == TextEncoding::Utf8)
        while (from > 0 && (line.tail[from] & 0xC0) == 0x80)
            --from;
    const QString c = DecodeBytes(reinterpret_cast<const char*>(line.tail) + from,
                                  size_t(line.tailSize - from), encoding_);
    return !c.isEmpty() && QStringLiteral(".!?…»\"”)").contains(c.back());
}

bool HeadingScanner::StartsLower(const Line& line) const {
    if (line.Blank() || line.head.empty()) return false;
    const QString s =
        DecodeBytes(line.head.data(), std::min<size_t>(line.head.size(), 4), encoding_);
    return !s.isEmpty() && s.front().isLower();
}

void HeadingScanner::Feed(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    auto offsetOf = [&](const char* q) { return at_ + (q - data); };
    // Bytes of the line being read, from p to q.
    auto append = [&](const char* from, const char* to) {
        Line& l = building_;
        if (l.wordStart < 0) {
            while (from < to && IsSeparator(uint8_t(*from)))
                ++from;
            if (from == to) return;
            l.wordStart = offsetOf(from);
        }
        if (!l.tooLong) {
            if (l.head.size() + size_t(to - from) > kHeadBytes)
                l.tooLong = true;
            else
                l.head.append(from, size_t(to - from));
        }
        const char* last = to;
        while (last > from && IsSeparator(uint8_t(last[-1])))
            --last;
        if (last == from) return;
        const int take = int(std::min<ptrdiff_t>(4, last - from));
        const int keep = std::min(l.tailSize, 4 - take);
        std::memmove(l.tail, l.tail + l.tailSize - keep, size_t(keep));
        std::memcpy(l.tail + keep, last - take, size_t(take));
        l.tailSize = keep + take;
    };
    // A CR that ended the last block ended its line unless an LF follows it.
    if (afterCr_ && p < end && *p != '\n') EndLine();
    afterCr_ = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(lineEnd - p)));
        if (cr && cr + 1 < lineEnd) { // a CR alone ends a line too
            append(p, cr);
            EndLine();
            p = cr + 1;
            continue;
        }
        append(p, lineEnd);
        if (!nl) {
            afterCr_ = cr != nullptr;
            break;
        }
        EndLine();
        p = nl + 1;
    }
    at_ += int64_t(size);
}

void HeadingScanner::EndLine() {
    if (current_) Judge();
    current_ = std::move(building_);
    building_ = Line{};
}

// Judges the current line, with the one before it known from its marks and the one after it
// just read.
void HeadingScanner::Judge() {
    const Line& cur = *current_;
    const Line& next = building_;
    if (cur.Blank()) {
        prevBlank_ = true;
        prevEndsSentence_ = true;
        prevHeading_ = false;
        return;
    }
    QString title;
    const bool capitalsStandAlone =
        (prevBlank_ || (prevHeading_ && awaitingCapitalTitle_)) && next.Blank();
    const bool numberedStandAlone = prevBlank_ || prevEndsSentence_ || prevHeading_;
    const std::optional<Found> f = found_.size() < kMaxHeadings &&
                                           (capitalsStandAlone || numberedStandAlone) &&
                                           MayBeHeading(cur, capitalsStandAlone)
                                       ? Heading(cur, title)
                                       : std::nullopt;
    bool accepted = false;
    if (f && f->capitals)
        accepted = capitalsStandAlone;
    else if (f)
        accepted = numberedStandAlone && (next.Blank() || !StartsLower(next));
    if (accepted && f->capitals && awaitingCapitalTitle_ && !found_.empty()) {
        // "Глава 1", an empty line, "ВСТРЕЧА": one heading.
        found_.back().entry.title += QStringLiteral(". ") + title;
        awaitingCapitalTitle_ = false;
    } else if (accepted) {
        found_.push_back({ContentsEntry{title, 1, cur.wordStart}, f->rank});
        awaitingCapitalTitle_ = !f->titled && f->rank != FrontMatter;
    } else {
        awaitingCapitalTitle_ = false;
    }
    prevBlank_ = false;
    prevEndsSentence_ = EndsSentence(cur);
    prevHeading_ = accepted;
}

Contents HeadingScanner::Finish() {
    if (afterCr_ || !building_.Blank()) EndLine();
    afterCr_ = false;
    if (current_) Judge();
    current_.reset();
    // The kinds of heading the text has, from the largest, give the levels: chapters are at
    // the top of a text without parts. Prologues and epilogues stand beside the largest.
    std::set<int> ranks;
    for (const Entry& e : found_)
        if (e.rank != FrontMatter) ranks.insert(e.rank);
    Contents out;
    out.reserve(found_.size());
    for (Entry& e : found_) {
        e.entry.level =
            e.rank == FrontMatter ? 1 : int(std::distance(ranks.begin(), ranks.find(e.rank))) + 1;
        out.push_back(std::move(e.entry));
    }
    found_.clear();
    return out;
}

Contents FindHeadings(QByteArrayView text, TextEncoding encoding) {
    HeadingScanner scanner(encoding);
    scanner.Feed(text.data(), size_t(text.size()));
    return scanner.Finish();
}

std::optional<Contents> ScanHeadings(int fd, TextEncoding encoding,
                                     const std::atomic<bool>* cancel) {
    HeadingScanner scanner(encoding);
    std::vector<char> block(size_t(1) << 20);
    int64_t at = 0;
    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        scanner.Feed(block.data(), size_t(n));
        at += n;
    }
    return scanner.Finish();
}

namespace {

constexpr char kCacheHeader[] = "ritmolek-contents 1";
constexpr qint64 kMaxCacheBytes = qint64(8) << 20;

QString Hex(const QByteArray& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

QByteArray Serialise(const Contents& contents) {
    QByteArray out = QByteArray(kCacheHeader) + '\n';
    for (const ContentsEntry& e : contents)
        out += QByteArray::number(e.offset) + '\t' + QByteArray::number(e.level) + '\t' +
               e.title.toUtf8() + '\n';
    return out;
}

// Only what Serialise wrote for a file of this size is taken back.
std::optional<Contents> Parse(const QByteArray& bytes, int64_t fileSize) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2 || lines.front() != kCacheHeader || !lines.back().isEmpty())
        return std::nullopt;
    Contents out;
    int64_t last = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if (f.size() != 3 || out.size() >= kMaxHeadings) return std::nullopt;
        bool okOffset = false, okLevel = false;
        const int64_t offset = f[0].toLongLong(&okOffset);
        const int level = f[1].toInt(&okLevel);
        const QString title = QString::fromUtf8(f[2]);
        if (!okOffset || !okLevel || offset < last || offset >= fileSize || level < 1 ||
            level > 5 || title.isEmpty() || title.size() > qsizetype{4} * kMaxTitleChars)
            return std::nullopt;
        last = offset;
        out.push_back({title, level, offset});
    }
    return out;
}

QByteArray ReadAll(int fd, qint64 max) {
    QByteArray data;
    char chunk[65536];
    while (data.size() <= max) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(chunk, n);
    }
    return data;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

std::optional<Contents> PlainTextContents(const QString& path, TextEncoding encoding,
                                          const std::atomic<bool>* cancel) {
    const int fd = platform::OpenRegularFileForReading(platform::EncodeLocalName(path), nullptr);
    if (fd < 0) return std::nullopt;
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // A gigabyte is not hashed at every open: the file is known by its name and what the system
    // says of it. Any write moves the change time, which no program can set back, so a changed
    // file never reads the headings of its former text.
    const QFileInfo info(path);
    const QString absolute =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray stamp =
        absolute.toUtf8() + '\n' + QByteArray::number(quint64(before.st_dev)) + ' ' +
        QByteArray::number(quint64(before.st_ino)) + ' ' + QByteArray::number(before.st_size) +
        ' ' + QByteArray::number(before.st_mtim.tv_sec) + '.' +
        QByteArray::number(before.st_mtim.tv_nsec) + ' ' +
        QByteArray::number(before.st_ctim.tv_sec) + '.' +
        QByteArray::number(before.st_ctim.tv_nsec) + '\n' + QByteArray::number(int(encoding)) +
        ' ' + QByteArray::number(kHeadingsVersion);
    const QString prefix = QStringLiteral("contents-") + Hex(absolute.toUtf8()) + u'-';
    const QString name = prefix + Hex(stamp);
    const QString dir = CacheDir();

    if (const int dirFd = detail::OpenCacheDir(QFile::encodeName(dir)); dirFd >= 0) {
        const int cacheFd = detail::OpenCacheFile(dirFd, name);
        ::close(dirFd);
        if (cacheFd >= 0) {
            const QByteArray kept = ReadAll(cacheFd, kMaxCacheBytes);
            ::close(cacheFd);
            if (std::optional<Contents> c = Parse(kept, before.st_size)) {
                ::close(fd);
                return c;
            }
        }
    }

    std::optional<Contents> found = ScanHeadings(fd, encoding, cancel);
    struct stat after {};
    const bool unchanged = ::fstat(fd, &after) == 0 && SameFile(before, after);
    ::close(fd);
    // Headings of a file written to while it was read are for this run only.
    if (!found || !unchanged || !detail::MakeCacheDir(dir)) return found;
    const QString cachePath = dir + u'/' + name;
    ::unlink(QFile::encodeName(cachePath).constData());
    if (!detail::WriteCacheFile(cachePath, Serialise(*found))) return found;
    // The headings of the file's former texts are of no further use.
    for (const QString& old : QDir(dir).entryList(QStringList{prefix + u'*'}, QDir::Files))
        if (old != name) QFile::remove(dir + u'/' + old);
    return found;
}

} // namespace books
