// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/local_names.h"

#include <QDir>

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace platform {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at p (1 to 4), or 0 when the byte there starts none:
// overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
int Utf8SequenceAt(const unsigned char* p, qsizetype left, char32_t* cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int n;
    char32_t c, min;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop so that it reads no byte past the end; a sequence cut short by the
    // end counts as invalid.
    if (left < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below the minimum 0x800, and
    // ED A0 80 gives the surrogate 0xD800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cp = c;
    return n;
}

void AppendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

QString DecodeLocalName(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t c;
        const int n = Utf8SequenceAt(p + i, size - i, &c);
        if (n == 0) {
            // Only this one byte is escaped and the next is tried afresh: a cut-off E2 82 becomes
            // U+DCE2 U+DC82. ASCII bytes are valid by themselves, so p[i] is at least 0x80 here.
            out.append(QChar(char16_t(EscapeBase + p[i])));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += n;
    }
    return out;
}

QByteArray EncodeLocalName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = name[i].unicode();
        // A pair must be tried before the escapes, since its low half can lie in their range:
        // U+1F480 is D83D DC80, and its second unit must not be written as the byte 0x80.
        if (QChar::isHighSurrogate(u) && i + 1 < size &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= EscapeBase + 0x80 && u <= EscapeBase + 0xFF) {
            out.append(char(u - EscapeBase));
        } else {
            AppendUtf8(out, u); // a lone surrogate outside the escapes keeps its 3-byte form
        }
    }
    return out;
}

QString AbsoluteLocalName(const QString& path) {
    if (path.isEmpty()) return path;
    if (path.startsWith(QLatin1Char('/'))) return QDir::cleanPath(path);
    // The working folder's own name may hold bytes that are not UTF-8 too.
    QString cwd;
    // ERANGE means the buffer is too small, so it doubles, up to 1 MiB; any other error ends the
    // search and leaves cwd empty for the fallback below.
    for (std::vector<char> buf(4096); buf.size() <= (1u << 20); buf.resize(buf.size() * 2)) {
        if (::getcwd(buf.data(), buf.size())) {
            cwd = DecodeLocalName(QByteArray(buf.data()));
            break;
        }
        if (errno != ERANGE) break;
    }
    if (cwd.isEmpty()) cwd = QDir::currentPath();
    return QDir::cleanPath(cwd + QLatin1Char('/') + path);
}

QString PathForMessage(const QString& path, qsizetype maxChars) {
    static const QString Ellipsis = QStringLiteral("…");
    QString shown = path;
    if (maxChars < 3) maxChars = 3;
    if (shown.size() > maxChars) {
        // One character goes to the ellipsis and head takes the odd one: a limit of 10 gives tail
        // 4 and head 5. The minimum of 3 keeps both at 1 or more, so the indexing below stays in
        // range.
        qsizetype tail = (maxChars - 1) / 2;
        qsizetype head = maxChars - 1 - tail;
        // Never split a surrogate pair: a half of one would show as a box.
        if (shown[head - 1].isHighSurrogate() && shown[head].isLowSurrogate()) --head;
        if (shown[shown.size() - tail].isLowSurrogate() &&
            shown[shown.size() - tail - 1].isHighSurrogate())
            --tail;
        shown = shown.left(head) + Ellipsis + shown.right(tail);
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            shown[i] = QLatin1Char('?');
        } else if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            shown[i] = QChar::ReplacementCharacter; // a byte that is not UTF-8
        }
    }
    return shown;
}

} // namespace platform
