/*
 * Turns the XML or HTML of a book into plain text blocks. The parse functions settle the encoding
 * before libxml2 sees the bytes and return a tree, or null. BlockWalker then goes through that
 * tree, gathers text in current_ and closes a block at each boundary its classifier reports,
 * counting links and visible characters as it goes. JoinBlocks lays the finished blocks out as
 * UTF-8. The node helpers compare names without namespace prefix or case, so differently prefixed
 * books are read alike.
 */
#include "blocks.h"

#include <QByteArrayView>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

#include "platform/local_names.h"

namespace books::detail {
namespace {

void Silent(void*, const char*, ...) {}

void PrepareLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // Per thread in libxml2: broken books must not fill the terminal.
    xmlSetGenericErrorFunc(nullptr, Silent);
}

// The encoding named in "<?xml ... encoding='...'?>" at the start, or empty.
QByteArray DeclaredEncoding(QByteArrayView head) {
    // Bounds the search; if "?>" lies beyond these bytes, the part at hand is searched instead.
    head = head.first(qMin<qsizetype>(head.size(), 512));
    if (!head.startsWith("<?xml")) return {};
    const qsizetype end = head.indexOf("?>");
    const QByteArrayView decl = end > 0 ? head.first(end) : head;
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0) return {};
    // Skips the 8 letters of "encoding", then blanks and the equals sign: encoding = "KOI8-R"
    // yields koi8-r.
    qsizetype i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t'))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
    const char quote = decl[i];
    const qsizetype close = decl.indexOf(quote, i + 1);
    if (close < 0) return {};
    return decl.sliced(i + 1, close - i - 1).toByteArray().toLower();
}

bool EncodingKnown(const QByteArray& name) {
    xmlCharEncodingHandlerPtr h = xmlFindCharEncodingHandler(name.constData());
    if (!h) return false;
    // A handler found through iconv may be allocated for this call, so it is closed again.
    xmlCharEncCloseFunc(h);
    return true;
}

bool HasNonAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (uchar(c) >= 0x80) return true;
    return false;
}

// The encoding to force on an 8-bit document, or null to follow its declaration. UTF-16 (a
// byte order mark or NUL bytes at the start) is left to libxml2's own detection.
const char* ForcedEncoding(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return nullptr;
    // In UTF-16 an opening "<" is 3C 00 or 00 3C, so a NUL among the first two bytes gives it away
    // without a mark.
    if (bytes.size() >= 2 && (bytes[0] == 0 || bytes[1] == 0)) return nullptr;
    if (bytes.startsWith("\xEF\xBB\xBF")) return "UTF-8";
    // Valid UTF-8 with non-ASCII letters overrides a contrary declaration. Pure ASCII returns
    // null, as nothing in the bytes speaks for a particular encoding.
    if (bytes.isValidUtf8()) return HasNonAscii(bytes) ? "UTF-8" : nullptr;
    const QByteArray declared = DeclaredEncoding(bytes);
    // Not UTF-8 whatever the file says: a Russian book of that kind is nearly always in
    // windows-1251.
    if (declared.isEmpty() || declared == "utf-8" || declared == "utf8" || !EncodingKnown(declared))
        return "windows-1251";
    return nullptr;
}

} // namespace

// Recovery mode keeps what it can of malformed input, but the result can still be null, as it is
// for empty bytes.
Doc ParseXml(const QByteArray& bytes) {
    PrepareLibxml();
    if (bytes.isEmpty()) return nullptr;
    // Never XML_PARSE_NOENT, DTDLOAD or HUGE: no external entities, no DTD fetched, and the
    // parser's own limits on depth and text stay on.
    int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                  XML_PARSE_COMPACT;
    const char* forced = ForcedEncoding(bytes);
    // Hard-coded ASCII ignoring a declaration libxml2 does not know would drop the whole book.
    if (!forced && !HasNonAscii(bytes)) {
        const QByteArray declared = DeclaredEncoding(bytes);
        if (!declared.isEmpty() && !EncodingKnown(declared)) forced = "UTF-8";
    }
    // Without this flag the document's own declaration could displace the forced encoding.
    if (forced) options |= XML_PARSE_IGNORE_ENC;
    return Doc(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, forced, options));
}

Doc ParseHtml(const QByteArray& bytes) {
    PrepareLibxml();
    if (bytes.isEmpty()) return nullptr;
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                  HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    const char* forced = ForcedEncoding(bytes);
    if (forced) options |= HTML_PARSE_IGNORE_ENC;
    return Doc(htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, forced, options));
}

// A prefix that was never declared stays part of the node name, so it is cut here: "fb:Title"
// becomes "title".
QByteArray LocalName(const xmlNode* n) {
    if (!n->name) return {};
    QByteArrayView name(reinterpret_cast<const char*>(n->name));
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0) name = name.sliced(colon + 1);
    return name.toByteArray().toLower();
}

static const xmlAttr* FindAttr(const xmlNode* n, const char* localName) {
    // Only element nodes have a properties list; other node types may be smaller structures
    // without that field.
    if (n->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (!a->name) continue;
        QByteArrayView name(reinterpret_cast<const char*>(a->name));
        const qsizetype colon = name.lastIndexOf(':');
        if (colon >= 0) name = name.sliced(colon + 1);
        if (name.compare(localName, Qt::CaseInsensitive) == 0) return a;
    }
    return nullptr;
}

bool HasAttr(const xmlNode* n, const char* localName) {
    return FindAttr(n, localName) != nullptr;
}

// A missing attribute and an empty one both give an empty string; HasAttr tells them apart.
// libxml2 allocates the value, hence the copy before xmlFree.
QString Attr(const xmlNode* n, const char* localName) {
    const xmlAttr* a = FindAttr(n, localName);
    if (!a) return {};
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(v)).trimmed();
    xmlFree(v);
    return s;
}

// Joins the text of all descendants with nothing between elements: <p>a</p><p>b</p> gives "ab".
QString TextOf(const xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    const QString s = NormalizeSpaces(QString::fromUtf8(reinterpret_cast<const char*>(v)));
    xmlFree(v);
    return s;
}

// The next node in document order within root, or null at the end. n must be root or lie below it,
// or the climb would run past the top of the tree. Only elements are entered, so entity references
// are stepped over. For a root holding a(b) and c, the steps from a are b, c, null.
xmlNode* NextBelow(xmlNode* n, xmlNode* root) {
    if (n->type == XML_ELEMENT_NODE && n->children) return n->children;
    while (n != root && !n->next)
        n = n->parent;
    return n == root ? nullptr : n->next;
}

// root itself is not tested. localName must be lower case, since LocalName lowers the node's name.
xmlNode* FindElement(xmlNode* root, const char* localName) {
    for (xmlNode* n = root->children; n; n = NextBelow(n, root))
        if (n->type == XML_ELEMENT_NODE && LocalName(n) == localName) return n;
    return nullptr;
}

QString NormalizeSpaces(QStringView text) {
    QString out;
    out.reserve(text.size());
    // The kind of gap waiting to be written. An ordinary space outranks a no-break one, so a mixed
    // run becomes a plain space and a run of only no-break spaces becomes a single one.
    enum { None, Nbsp, Space } run = None;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Soft hyphens and zero-width characters vanish without starting or ending a gap, so a
        // word split by them is whole again.
        if (u == 0x00AD || u == 0x200B || u == 0x2060 || u == 0xFEFF) continue;
        if (u == 0x00A0 || u == 0x2007 || u == 0x202F) {
            if (run == None) run = Nbsp;
            continue;
        }
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || c.isSpace()) {
            run = Space;
            continue;
        }
        // A gap is written only when a visible character follows and something precedes it, which
        // trims both ends.
        if (run != None && !out.isEmpty()) out += run == Space ? QChar(u' ') : QChar(0x00A0);
        run = None;
        out += c;
    }
    return out;
}

// Strips one pair of brackets, then wants one to four characters, all digits or all stars and
// daggers. "[12]" and "(*)" pass; "12345", "1*" and "[ ]" do not.
bool LooksLikeNoteMark(QStringView text) {
    QStringView t = text.trimmed();
    if (t.size() >= 2 &&
        ((t.front() == u'[' && t.back() == u']') || (t.front() == u'(' && t.back() == u')') ||
         (t.front() == u'{' && t.back() == u'}')))
        t = t.sliced(1, t.size() - 2).trimmed();
    if (t.isEmpty() || t.size() > 4) return false;
    bool digits = true, stars = true;
    for (const QChar c : t) {
        digits = digits && c >= u'0' && c <= u'9';
        stars = stars && (c == u'*' || c == u'\u2020' || c == u'\u2021');
    }
    return digits || stars;
}

// Text of nothing but spaces makes no block, so repeated calls at adjoining boundaries add
// nothing.
void BlockWalker::Flush() {
    QString block = NormalizeSpaces(current_);
    current_.clear();
    if (!block.isEmpty()) blocks_.append(std::move(block));
}

// Pending text goes first to keep document order. The block is stored as given, without
// normalising its spaces.
void BlockWalker::AddBlock(const QString& block) {
    Flush();
    if (!block.isEmpty()) blocks_.append(block);
}

// Empties the walker's text for further use; the link and character counts carry on.
QStringList BlockWalker::TakeBlocks() {
    Flush();
    return std::exchange(blocks_, {});
}

// Uses its own stack instead of recursion, so deep nesting cannot exhaust the call stack. Text
// after the last boundary stays in current_, where the next Walk or TakeBlocks picks it up.
void BlockWalker::Walk(xmlNode* root) {
    if (!root) return;
    struct Entered {
        NodeKind kind;
        bool link;
    };
    QList<Entered> stack; // the elements the walk is inside
    // Undoes what entering an element did; every push must be matched by exactly one call, or
    // linkDepth_ drifts.
    const auto leave = [&] {
        const Entered e = stack.takeLast();
        if (e.link) --linkDepth_;
        if (e.kind == NodeKind::Block) Flush();
    };
    xmlNode* n = root;
    while (true) {
        bool descend = false;
        if (n->type == XML_ELEMENT_NODE) {
            const NodeKind kind = classify_(n);
            // A Break ends the block, but its children are not visited. Kinds other than these
            // three skip the whole subtree and leave the current block open.
            if (kind == NodeKind::Block || kind == NodeKind::Break) Flush();
            if (kind == NodeKind::Inline || kind == NodeKind::Block) {
                // An anchor without href is only a link target and does not count.
                const bool link = LocalName(n) == "a" && HasAttr(n, "href");
                if (link) {
                    ++linkDepth_;
                    ++links_;
                }
                stack.append({kind, link});
                descend = true;
            }
        } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            // Entity references are never followed: their expansion is where amplification
            // attacks live.
            if (n->content) {
                const QString s = QString::fromUtf8(reinterpret_cast<const char*>(n->content));
                // Spaces are left out so that source indentation does not distort the share of
                // link text. With p as Block and a as Inline, <p>x<a href="#n">yz</a></p> adds 3
                // to allChars_ and 2 to linkChars_.
                qint64 visible = 0;
                for (const QChar c : s)
                    visible += !c.isSpace();
                allChars_ += visible;
                if (linkDepth_ > 0) linkChars_ += visible;
                current_ += s;
            }
        }
        if (descend && n->children) {
            n = n->children;
            continue;
        }
        // An element without children is never climbed back to, so it is left at once.
        if (descend) leave();
        // Each parent reached here was pushed on the way down, so every step up pops its own
        // entry, root's included.
        while (n != root && !n->next) {
            n = n->parent;
            leave();
        }
        if (n == root) break;
        n = n->next;
    }
}

QByteArray JoinBlocks(const QStringList& header, const QStringList& blocks) {
    QString text;
    // Two newlines per block is an upper bound, so the text is built without reallocating.
    qsizetype size = 0;
    for (const QString& b : header)
        size += b.size() + 2;
    for (const QString& b : blocks)
        size += b.size() + 2;
    text.reserve(size);
    // Puts an empty line between blocks and one newline at the end: "A" and "B" give "A\n\nB\n".
    // Empty entries leave no gap.
    const auto add = [&](const QString& b) {
        if (b.isEmpty()) return;
        if (!text.isEmpty()) text += u'\n';
        text += b;
        text += u'\n';
    };
    for (const QString& b : header)
        add(b);
    for (const QString& b : blocks)
        add(b);
    return text.toUtf8();
}

QString Quoted(const QString& name) {
    return QStringLiteral("«%1»").arg(platform::PathForMessage(name));
}

} // namespace books::detail
