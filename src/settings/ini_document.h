// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A settings file held as its own lines, so a save gives back every line it did not change
// byte for byte: comments, blank lines, unknown keys, the byte order mark, the line ends and
// the encoding (UTF-8 or any 8-bit code page, or UTF-16 of either byte order with its mark).
// Names match in any ASCII letter case; the last of repeated keys counts. Knows nothing of
// what the values mean: the stored text of a value is given and taken as UTF-8 bytes.
class TIniDocument {
  public:
    void Parse(const QByteArray& data);
    QByteArray Serialize() const;

    // The stored text after the '=', blanks trimmed; nullptr when the key is missing.
    const std::string* Find(std::string_view section, std::string_view key) const;
    // Stores text (one line, no CR, LF); false when the key already held exactly that.
    bool Set(std::string_view section, std::string_view key, const std::string& text);

  private:
    enum class Encoding { Bytes, Utf16Le, Utf16Be };
    struct Line {
        std::string Raw;         // as in the file, in its encoding, without the line end
        std::string Eol;         // in the file's encoding; empty on a last line without one
        std::string Name, Value; // of a key line, as UTF-8
        bool IsKey = false;
        bool Edited = false; // written from Name and Value, not Raw
    };
    struct Section {
        std::string Name; // in lower case
        std::vector<Line> Lines;
        size_t KeysEnd = 0;      // new keys go in here: after the last key line
        std::vector<Line> Added; // keys new to this section, in the order written
    };
    struct Ref {
        uint32_t Section;
        bool Added;
        uint32_t Index;
    };

    static Line Plain(std::string raw, std::string eol);
    void AddParsed(Line line);
    std::string Text(const std::string& raw) const; // a line's bytes as UTF-8
    const Line* LastLine() const;
    Line& At(const Ref& r);
    const Line& At(const Ref& r) const;
    std::string Encode(std::string_view utf8) const;
    void Emit(QByteArray& out, const Line& line, bool& open) const;

    Encoding Encoding_ = Encoding::Bytes;
    std::string Bom_;
    std::string Tail_; // an odd last byte of a UTF-16 file
    std::string DefaultEol_ = "\n";
    std::vector<Section> Sections_; // the first one is the part before any header
    std::unordered_map<std::string, uint32_t> SectionIndex_; // last of repeated sections
    std::unordered_map<std::string, Ref> KeyIndex_;
};

// Value texts. A value is written as it stands unless a read would not give it back: blanks
// at its ends, one pair of matching quotes around it (a read strips them, as Windows does),
// a NUL, CR or LF, or bytes that are not UTF-8. Such a value is written in double quotes with
// backslash escapes inside: \\ \" \0 \r \n, and \xHH for a byte that is not part of UTF-8.
// Reading a double-quoted value undoes these; any other backslash in it stays as it is, so a
// quoted Windows path from elsewhere reads as written.
namespace ini_codec {
std::string EncodeValue(const QByteArray& bytes);
QByteArray DecodeValue(std::string_view stored);
bool IsUtf8(std::string_view bytes);
} // namespace ini_codec
