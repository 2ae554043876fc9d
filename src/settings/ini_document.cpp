// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_document.h"

#include <QString>

#include <algorithm>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result points into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters alone. Bytes of multi-byte UTF-8 characters pass unchanged, so names that
// differ in the case of an accented letter stay different keys.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The separator keeps pairs apart: without it, section "a" with key "bc" and section "ab" with key
// "c" would both give "abc".
std::string KeyOf(std::string_view section, std::string_view key) {
    return Lower(section) + '\n' + Lower(key); // no name holds a line break
}

// Length of the valid UTF-8 sequence at p, or 0.
size_t Utf8Sequence(const unsigned char* p, size_t n) {
    // Read before n is checked, so at least one byte must be left; the callers loop while i < n.
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // The lead byte does not rule out overlong forms or surrogates: E0 80 80 decodes to 0, below
    // 0x800, and ED A0 80 to 0xD800, so both are refused here.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

namespace ini_codec {

bool IsUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0, n = bytes.size(); i < n;) {
        const size_t len = Utf8Sequence(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Leaves a value plain unless reading it back would change it: blanks at the ends would be
// trimmed, matching outer quotes would be stripped, and a line break would split the line. A
// backslash or an inner quote alone needs no quoting, since DecodeValue looks for escapes only
// inside double quotes.
std::string EncodeValue(const QByteArray& value) {
    const std::string_view v(value.constData(), size_t(value.size()));
    bool quote =
        !v.empty() &&
        (IsBlank(v.front()) || IsBlank(v.back()) ||
         (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')));
    // The explicit length 3 matters: taken as a C string, the set would end at its leading zero
    // byte and be empty.
    if (!quote) quote = v.find_first_of(std::string_view("\0\r\n", 3)) != v.npos || !IsUtf8(v);
    if (!quote) return std::string(v);

    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    out.reserve(v.size() + 2);
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t i = 0, n = v.size(); i < n;) {
        const size_t len = Utf8Sequence(p + i, n - i);
        if (len > 1) {
            out.append(v.substr(i, len));
            i += len;
            continue;
        }
        const char c = v[i++];
        // Escapes one byte and resumes at the next. The bytes E9 41 become \xE9A, and decoding
        // takes exactly two hex digits, so the A is not swallowed.
        if (len == 0) {
            out += "\\x";
            out += hex[(unsigned char)c >> 4];
            out += hex[c & 0x0F];
        } else if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\0') {
            out += "\\0";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Text without matching outer quotes comes back as it is. Single quotes are stripped with the
// inside taken literally; double quotes also turn escapes on.
QByteArray DecodeValue(std::string_view s) {
    if (s.size() < 2 || s.front() != s.back() || (s.front() != '"' && s.front() != '\''))
        return QByteArray(s.data(), qsizetype(s.size()));
    const bool escaped = s.front() == '"';
    s = s.substr(1, s.size() - 2);
    if (!escaped) return QByteArray(s.data(), qsizetype(s.size()));
    QByteArray out;
    out.reserve(qsizetype(s.size()));
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A backslash in last place has nothing to escape and is kept.
        if (c != '\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const char e = s[i + 1];
        int hi, lo;
        if (e == '\\' || e == '"') {
            out += e;
            ++i;
        } else if (e == '0') {
            out += '\0';
            ++i;
        } else if (e == 'r') {
            out += '\r';
            ++i;
        } else if (e == 'n') {
            out += '\n';
            // Both digits must lie inside the text; a cut or malformed \x falls through to the
            // last branch and stays literal. Skipping 3 here plus the loop's own step passes all
            // four characters.
            ++i;
        } else if (e == 'x' && i + 3 < s.size() && (hi = HexDigit(s[i + 2])) >= 0 &&
                   (lo = HexDigit(s[i + 3])) >= 0) {
            out += char(hi << 4 | lo);
            i += 3;
        } else {
            out += c; // not one of ours: a backslash of the value
        }
    }
    return out;
}

} // namespace ini_codec

// Each UTF-16 unit is written by itself, so a character outside the basic plane goes out as its
// two surrogates in order.
std::string TIniDocument::Encode(std::string_view utf8) const {
    if (Encoding_ == Encoding::Bytes) return std::string(utf8);
    const QString s = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string out;
    out.reserve(size_t(s.size()) * 2);
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        if (Encoding_ == Encoding::Utf16Be)
            out += hi, out += lo;
        else
            out += lo, out += hi;
    }
    return out;
}

// Discards the earlier content first. The byte order mark decides the encoding; with no UTF-16
// mark, the body is handled as single bytes and is not checked for being UTF-8.
void TIniDocument::Parse(const QByteArray& data) {
    *this = TIniDocument();
    std::string_view body(data.constData(), size_t(data.size()));
    if (body.substr(0, 2) == "\xFF\xFE") {
        Encoding_ = Encoding::Utf16Le;
    } else if (body.substr(0, 2) == "\xFE\xFF") {
        Encoding_ = Encoding::Utf16Be;
    }
    if (Encoding_ != Encoding::Bytes) {
        Bom_ = std::string(body.substr(0, 2));
        body.remove_prefix(2);
        // An odd last byte is half a unit. It is set aside so that the loops below see whole
        // units, and Serialize puts it back at the very end.
        if (body.size() % 2) {
            Tail_ = std::string(body.substr(body.size() - 1));
            body.remove_suffix(1);
        }
        DefaultEol_ = Encode("\r\n"); // what Windows writes
    } else if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        Bom_ = std::string(body.substr(0, 3));
        body.remove_prefix(3);
    }
    // Sized once, for a key or a section on every line (a UTF-16 file's count may run over): a
    // file of many sections is not rehashed as it is read.
    const size_t lines = size_t(std::count(body.begin(), body.end(), '\n'));
    SectionIndex_.reserve(lines + 1);
    KeyIndex_.reserve(lines + 1);
    // Section 0 has no name and takes the lines before the first heading, so AddParsed can rely on
    // Sections_.back().
    Sections_.emplace_back();
    SectionIndex_[""] = 0;

    const size_t unit = Encoding_ == Encoding::Bytes ? 1 : 2;
    const size_t count = body.size() / unit;
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    // Positions from here on count units, not bytes: in UTF-16, a line from unit 3 to unit 8 is
    // cut as 10 bytes from byte 6.
    auto at = [&](size_t i) -> char16_t {
        switch (Encoding_) {
        case Encoding::Utf16Le:
            return char16_t(b[2 * i] | b[2 * i + 1] << 8);
        case Encoding::Utf16Be:
            return char16_t(b[2 * i] << 8 | b[2 * i + 1]);
        default:
            return b[i];
        }
    };
    bool eolSeen = false;
    size_t start = 0;
    for (size_t i = 0; i < count;) {
        const char16_t c = at(i);
        if (c != u'\n' && c != u'\r') {
            ++i;
            continue;
        }
        // CR LF is one line end; a lone CR or a lone LF is one too. Each line keeps its own, so a
        // file with mixed ends is written back unchanged.
        const size_t end = c == u'\r' && i + 1 < count && at(i + 1) == u'\n' ? i + 2 : i + 1;
        Line line;
        line.Raw = std::string(body.substr(start * unit, (i - start) * unit));
        line.Eol = std::string(body.substr(i * unit, (end - i) * unit));
        if (!eolSeen) DefaultEol_ = line.Eol, eolSeen = true;
        AddParsed(std::move(line));
        start = i = end;
    }
    // A last line without a line end is kept with an empty Eol; when the body ends in a line end,
    // no extra empty line is made.
    if (start < count) {
        Line line;
        line.Raw = std::string(body.substr(start * unit));
        AddParsed(std::move(line));
    }
}

std::string TIniDocument::Text(const std::string& raw) const {
    if (Encoding_ == Encoding::Bytes) return raw;
    QString s(qsizetype(raw.size() / 2), Qt::Uninitialized);
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(Encoding_ == Encoding::Utf16Le ? char16_t(b[2 * i] | b[2 * i + 1] << 8)
                                                    : char16_t(b[2 * i] << 8 | b[2 * i + 1]));
    return s.toUtf8().toStdString();
}

// Works on a UTF-8 copy, so moving the line away leaves the views into the text valid.
void TIniDocument::AddParsed(Line line) {
    const std::string text = Text(line.Raw);
    std::string_view t = text;
    while (!t.empty() && IsBlank(t.front()))
        t.remove_prefix(1);
    // The name ends at the first ']'; whatever follows stays in the raw line. A repeated heading
    // makes a second section, and the index then leads to the later one.
    if (!t.empty() && t.front() == '[' && t.find(']') != t.npos) {
        Section s;
        s.Name = Lower(Trim(t.substr(1, t.find(']') - 1)));
        s.Lines.push_back(std::move(line));
        s.KeysEnd = 1;
        SectionIndex_[s.Name] = uint32_t(Sections_.size());
        Sections_.push_back(std::move(s));
        return;
    }
    Section& s = Sections_.back();
    // The first '=' divides the line: "a=b=c" gives name "a" and value "b=c". A ';' after the
    // value belongs to the value.
    const size_t eq = t.find('=');
    if (!t.empty() && t.front() != ';' && t.front() != '#' && t.front() != '[' && eq != t.npos) {
        line.IsKey = true;
        line.Name = std::string(Trim(t.substr(0, eq)));
        line.Value = std::string(Trim(t.substr(eq + 1)));
        // The index is taken before the push, so it is the line's own position. A repeated key
        // overwrites the entry, so the last one in the file counts.
        KeyIndex_[s.Name + '\n' + Lower(line.Name)] =
            Ref{uint32_t(Sections_.size() - 1), false, uint32_t(s.Lines.size())};
        s.Lines.push_back(std::move(line));
        // Marks the end of the last key so far. New keys are written there, ahead of the comments
        // and blank lines that close the section.
        s.KeysEnd = s.Lines.size();
        return;
    }
    s.Lines.push_back(std::move(line)); // comment, blank or a line we do not understand
}

// A Ref holds positions rather than pointers, so it stays right when the containers grow.
TIniDocument::Line& TIniDocument::At(const Ref& r) {
    Section& s = Sections_[r.Section];
    return r.Added ? s.Added[r.Index] : s.Lines[r.Index];
}

const TIniDocument::Line& TIniDocument::At(const Ref& r) const {
    const Section& s = Sections_[r.Section];
    return r.Added ? s.Added[r.Index] : s.Lines[r.Index];
}

// Null means the key is absent; an empty value gives a pointer to an empty string. The pointer
// leads into the document, so copy the value before calling Set or Parse.
const std::string* TIniDocument::Find(std::string_view section, std::string_view key) const {
    const auto it = KeyIndex_.find(KeyOf(section, key));
    return it == KeyIndex_.end() ? nullptr : &At(it->second).Value;
}

// Tests in reverse of the order Serialize writes a section: closing lines, then added keys, then
// the lines up to the last key. Null when the document has no lines.
const TIniDocument::Line* TIniDocument::LastLine() const {
    for (auto s = Sections_.rbegin(); s != Sections_.rend(); ++s) {
        if (s->Lines.size() > s->KeysEnd) return &s->Lines.back();
        if (!s->Added.empty()) return &s->Added.back();
        if (!s->Lines.empty()) return &s->Lines.back();
    }
    return nullptr;
}

TIniDocument::Line TIniDocument::Plain(std::string raw, std::string eol) {
    Line line;
    line.Raw = std::move(raw);
    line.Eol = std::move(eol);
    return line;
}

// Returns whether anything changed; setting an equal value leaves the line's original bytes in
// place. The text is written as given, so a value with a line break must go through EncodeValue
// first.
bool TIniDocument::Set(std::string_view section, std::string_view key, const std::string& text) {
    const std::string id = KeyOf(section, key);
    if (const auto it = KeyIndex_.find(id); it != KeyIndex_.end()) {
        Line& line = At(it->second);
        if (line.Value == text) return false;
        line.Value = text;
        line.Edited = true;
        return true;
    }
    const std::string lower = Lower(section);
    auto s = SectionIndex_.find(lower);
    if (s == SectionIndex_.end()) {
        // A key added by Set has an empty Raw, hence the IsKey test below: without it such a line
        // would pass for a blank one and the gap would be left out.
        Section added;
        added.Name = lower;
        // Sections apart by one blank line, as the program has always written them.
        if (const Line* last = LastLine(); last && (last->IsKey || !Trim(Text(last->Raw)).empty()))
            added.Lines.push_back(Plain("", DefaultEol_));
        added.Lines.push_back(Plain(Encode("[" + std::string(section) + "]"), DefaultEol_));
        added.KeysEnd = added.Lines.size();
        s = SectionIndex_.emplace(lower, uint32_t(Sections_.size())).first;
        Sections_.push_back(std::move(added));
    }
    Section& target = Sections_[s->second];
    Line line;
    line.Eol = DefaultEol_;
    line.Name = std::string(key);
    line.Value = text;
    line.IsKey = line.Edited = true;
    // The position must be taken before the push, while the size still equals the new line's
    // index.
    KeyIndex_[id] = Ref{s->second, true, uint32_t(target.Added.size())};
    target.Added.push_back(std::move(line));
    return true;
}

// An edited line is composed anew, so its spacing goes: "  a = 1" set to 2 becomes "a=2". Its own
// line end is kept.
void TIniDocument::Emit(QByteArray& out, const Line& line, bool& open) const {
    if (open) out.append(DefaultEol_.data(), qsizetype(DefaultEol_.size()));
    if (line.Edited) {
        const std::string text = Encode(line.Name + "=" + line.Value);
        out.append(text.data(), qsizetype(text.size()));
    } else {
        out.append(line.Raw.data(), qsizetype(line.Raw.size()));
    }
    out.append(line.Eol.data(), qsizetype(line.Eol.size()));
    open = line.Eol.empty(); // a last line without an end gets one when something follows
}

QByteArray TIniDocument::Serialize() const {
    QByteArray out;
    out.append(Bom_.data(), qsizetype(Bom_.size()));
    // Shared by all sections, since the line that lacks an end and the one that follows it may lie
    // in different ones.
    bool open = false;
    for (const Section& s : Sections_) {
        for (size_t i = 0; i < s.KeysEnd; ++i)
            Emit(out, s.Lines[i], open);
        for (const Line& line : s.Added)
            Emit(out, line, open);
        for (size_t i = s.KeysEnd; i < s.Lines.size(); ++i)
            Emit(out, s.Lines[i], open);
    }
    out.append(Tail_.data(), qsizetype(Tail_.size()));
    return out;
}
