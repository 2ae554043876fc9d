// SPDX-License-Identifier: GPL-3.0-or-later
#include "blocks.h"

#include <QByteArrayView>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <mutex>

#include "platform/local_names.h"
#include "platform/run_time_library.h"
#include "text/encoding.h"

namespace books::detail {
namespace {

// libxml2 is loaded by the first book parsed: linked, it was loaded and relocated at every start.
#define RITMOLEK_XML_FUNCTIONS(X)                                                                  \
    X(htmlCtxtReadMemory)                                                                          \
    X(htmlNewParserCtxt)                                                                           \
    X(xmlCharEncCloseFunc)                                                                         \
    X(xmlCtxtReadMemory)                                                                           \
    X(xmlDocGetRootElement)                                                                        \
    X(xmlFindCharEncodingHandler)                                                                  \
    X(xmlFreeDoc)                                                                                  \
    X(xmlFreeParserCtxt)                                                                           \
    X(xmlInitParser)                                                                               \
    X(xmlNewParserCtxt)                                                                            \
    X(xmlSetGenericErrorFunc)

struct XmlApi {
    RITMOLEK_XML_FUNCTIONS(RITMOLEK_LIBRARY_POINTER)
};

// Null when the library cannot be loaded: then no book is parsed.
const XmlApi* LoadXml() {
    static const XmlApi* const api = platform::LoadRunTimeLibrary<XmlApi>(
        RITMOLEK_LIBXML2_SONAME, [](void* library, XmlApi& api) {
            bool ok = true;
            RITMOLEK_XML_FUNCTIONS(RITMOLEK_LIBRARY_RESOLVE)
            return ok;
        });
    return api;
}

// Only once LoadXml has succeeded.
const XmlApi& Xml() {
    return *LoadXml();
}

void Silent(void*, const char*, ...) {}

bool PrepareLibxml() {
    if (!LoadXml()) return false;
    static std::once_flag once;
    std::call_once(once, [] { Xml().xmlInitParser(); });
    // Per thread in libxml2: broken books must not fill the terminal.
    Xml().xmlSetGenericErrorFunc(nullptr, Silent);
    return true;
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
    xmlCharEncodingHandlerPtr h = Xml().xmlFindCharEncodingHandler(name.constData());
    if (!h) return false;
    Xml().xmlCharEncCloseFunc(h);
    return true;
}

bool HasNonAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (uchar(c) >= 0x80) return true;
    return false;
}

// The encoding to force on an 8-bit document, or null to follow its declaration. UTF-16 (a
// byte order mark or NUL bytes at the start) is left to libxml2's own detection. A document
// read as UTF-8 with a few bytes that break it gets those bytes replaced in *cleaned: the
// parser would otherwise drop to Latin-1 for the rest of the book.
const char* ForcedEncoding(QByteArrayView bytes, QByteArray* cleaned) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return nullptr;
    if (bytes.size() >= 2 && (bytes[0] == 0 || bytes[1] == 0)) return nullptr;
    const bool valid = bytes.isValidUtf8();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (!valid) *cleaned = ReplaceInvalidUtf8(bytes);
        return "UTF-8";
    }
    if (valid) return HasNonAscii(bytes) ? "UTF-8" : nullptr;
    const QByteArray declared = DeclaredEncoding(bytes);
    const bool declaredUtf8 = declared.isEmpty() || declared == "utf-8" || declared == "utf8";
    if (!declaredUtf8 && EncodingKnown(declared)) return nullptr;
    // UTF-8 but for a few bytes (a word pasted from another file) stays UTF-8.
    if (declaredUtf8 && MostlyUtf8(bytes)) {
        *cleaned = ReplaceInvalidUtf8(bytes);
        return "UTF-8";
    }
    // Not UTF-8 whatever the file says: a Russian book of that kind is nearly always in
    // windows-1251.
    return "windows-1251";
}

// "<!DOCTYPE html [ ... ]>": the HTML parser knows no internal subset and would show it as
// text. The declarations are cut out, the DOCTYPE itself kept; quoted values may hold "]" and
// ">".
void DropInternalSubset(QByteArray& bytes) {
    const qsizetype head = qMin<qsizetype>(bytes.size(), 4096);
    const qsizetype at = QByteArrayView(bytes).first(head).indexOf("<!DOCTYPE");
    if (at < 0) return;
    qsizetype open = -1;
    for (qsizetype i = at + 9; i < bytes.size(); ++i) {
        if (bytes[i] == '>') return; // no subset
        if (bytes[i] == '[') {
            open = i;
            break;
        }
    }
    if (open < 0) return;
    char quote = 0;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ']') {
            bytes.remove(open, i + 1 - open);
            return;
        }
    }
}

struct ContextFree {
    void operator()(xmlParserCtxt* c) const { Xml().xmlFreeParserCtxt(c); }
};
using Context = std::unique_ptr<xmlParserCtxt, ContextFree>;

// libxml2 stops at its nesting limit (256 without XML_PARSE_HUGE, which stays off) and says so
// only in its last error.
bool TooDeep(const xmlParserCtxt* ctxt) {
    const xmlError& e = ctxt->lastError;
    return e.code == XML_ERR_INTERNAL_ERROR && e.message &&
           std::strstr(e.message, "Excessive depth") != nullptr;
}

} // namespace

void DocFree::operator()(xmlDoc* d) const {
    Xml().xmlFreeDoc(d);
}

xmlNode* RootElement(const Doc& doc) {
    return doc ? Xml().xmlDocGetRootElement(doc.get()) : nullptr;
}

Doc ParseXml(const QByteArray& bytes, ParseNotes* notes) {
    if (!PrepareLibxml() || bytes.isEmpty()) return nullptr;
    // Never XML_PARSE_NOENT, DTDLOAD or HUGE: no external entities, no DTD fetched, and the
    // parser's own limits on depth and text stay on.
    int options = XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                  XML_PARSE_COMPACT;
    QByteArray cleaned;
    const char* forced = ForcedEncoding(bytes, &cleaned);
    // Hard-coded ASCII ignoring a declaration libxml2 does not know would drop the whole book.
    if (!forced && !HasNonAscii(bytes)) {
        const QByteArray declared = DeclaredEncoding(bytes);
        if (!declared.isEmpty() && !EncodingKnown(declared)) forced = "UTF-8";
    }
    if (forced) options |= XML_PARSE_IGNORE_ENC;
    const QByteArray& input = cleaned.isNull() ? bytes : cleaned;
    const Context ctxt(Xml().xmlNewParserCtxt());
    if (!ctxt) return nullptr;
    Doc doc(Xml().xmlCtxtReadMemory(ctxt.get(), input.constData(), int(input.size()), nullptr,
                                    forced, options));
    if (notes) notes->tooDeep = TooDeep(ctxt.get());
    return doc;
}

Doc ParseHtml(const QByteArray& bytes, ParseNotes* notes) {
    if (!PrepareLibxml() || bytes.isEmpty()) return nullptr;
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                  HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;
    QByteArray cleaned;
    const char* forced = ForcedEncoding(bytes, &cleaned);
    if (forced) options |= HTML_PARSE_IGNORE_ENC;
    QByteArray input = cleaned.isNull() ? bytes : cleaned;
    DropInternalSubset(input);
    const Context ctxt(Xml().htmlNewParserCtxt());
    if (!ctxt) return nullptr;
    Doc doc(Xml().htmlCtxtReadMemory(ctxt.get(), input.constData(), int(input.size()), nullptr,
                                     forced, options));
    if (notes) notes->tooDeep = TooDeep(ctxt.get());
    return doc;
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

namespace {

// Deeper entity references than libxml2 itself allows (40) are not followed.
constexpr int kMaxEntityDepth = 40;

// Appends the text inside top (top included) and charges the budget for what entities give;
// stops where the budget is spent.
void CollectText(xmlNode* top, TextBudget& budget, QByteArray* out) {
    TreeCursor walk(top);
    for (xmlNode* n; (n = walk.Node()) && !budget.Spent();) {
        const bool text = n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
        const char* content = text ? reinterpret_cast<const char*>(n->content) : nullptr;
        const qint64 size = content ? qint64(std::strlen(content)) : 0;
        if (walk.EntityDepth() > 0 && !budget.Charge(qMax<qint64>(size, 1))) break;
        if (size > 0) out->append(content, qsizetype(size));
        walk.Next(n->type == XML_ELEMENT_NODE || n->type == XML_ENTITY_REF_NODE, [](xmlNode*) {});
    }
}

} // namespace

xmlNode* TreeCursor::Content(const xmlNode* n, int entityDepth) {
    if (n->type == XML_ELEMENT_NODE) return n->children;
    if (n->type != XML_ENTITY_REF_NODE || entityDepth >= kMaxEntityDepth) return nullptr;
    // A reference's child is the entity's declaration; its children are the parsed content.
    const auto* entity = reinterpret_cast<const xmlEntity*>(n->children);
    if (!entity || entity->type != XML_ENTITY_DECL || entity->etype != XML_INTERNAL_GENERAL_ENTITY)
        return nullptr;
    return entity->children;
}

bool TextBudget::Charge(qint64 bytes) {
    if (spent_) return false;
    expanded_ += bytes;
    left_ -= bytes;
    if (left_ < 0) spent_ = true;
    return !spent_;
}

QString TextBudget::Attr(const xmlNode* n, const char* localName) {
    const xmlAttr* a = FindAttr(n, localName);
    if (!a) return {};
    QByteArray value;
    for (xmlNode* c = a->children; c && !Spent(); c = c->next)
        CollectText(c, *this, &value);
    return QString::fromUtf8(value).trimmed();
}

QString TextBudget::TextOf(const xmlNode* n) {
    QByteArray text;
    CollectText(const_cast<xmlNode*>(n), *this, &text);
    return NormalizeSpaces(QString::fromUtf8(text));
}

std::optional<QString> ShortTextOf(const xmlNode* n) {
    constexpr int kMaxNodes = 64;
    constexpr qsizetype kMaxScanned = 4096;
    constexpr qsizetype kMaxVisible = 32;
    QByteArray text;
    qsizetype scanned = 0;
    int nodes = 0;
    TreeCursor walk(const_cast<xmlNode*>(n));
    for (xmlNode* c; (c = walk.Node());) {
        if (++nodes > kMaxNodes) return std::nullopt;
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
            for (const char* p = reinterpret_cast<const char*>(c->content); *p; ++p) {
                if (++scanned > kMaxScanned) return std::nullopt;
                const bool space = *p == ' ' || *p == '\n' || *p == '\r' || *p == '\t';
                if (!space && text.size() >= kMaxVisible) return std::nullopt;
                if (!space || (!text.isEmpty() && !text.endsWith(' '))) text += space ? ' ' : *p;
            }
        }
        walk.Next(c->type == XML_ELEMENT_NODE || c->type == XML_ENTITY_REF_NODE, [](xmlNode*) {});
    }
    return NormalizeSpaces(QString::fromUtf8(text));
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

void BlockWalker::Flush() {
    QString block = NormalizeSpaces(current_);
    current_.clear();
    if (!block.isEmpty()) blocks_.append({std::move(block), headingDepth_ > 0});
}

void BlockWalker::AddBlock(const QString& block, bool heading) {
    Flush();
    if (!block.isEmpty()) blocks_.append({block, heading});
}

Blocks BlockWalker::TakeBlocks() {
    Flush();
    return std::exchange(blocks_, {});
}

void BlockWalker::Walk(xmlNode* root) {
    if (!root || budget_.Spent()) return;
    struct Entered {
        NodeKind kind;
        bool link;
        bool section;
        qsizetype firstBlock; // of a heading
        int level;            // of a heading: an HTML heading's own, else its sections'
    };
    QList<Entered> stack; // the elements the walk is inside
    const auto left = [&](xmlNode* n) {
        if (n->type != XML_ELEMENT_NODE) return; // an entity reference
        const Entered e = stack.takeLast();
        if (e.link) --linkDepth_;
        if (e.section) --sectionDepth_;
        if (e.kind == NodeKind::Block || e.kind == NodeKind::Heading) Flush();
        if (e.kind == NodeKind::Heading && --headingDepth_ == 0 && blocks_.size() > e.firstBlock) {
            QStringList lines;
            for (qsizetype i = e.firstBlock; i < blocks_.size(); ++i)
                lines << blocks_[i].text;
            headings_.append({e.firstBlock, e.level, lines.join(u' ')});
        }
    };
    TreeCursor walk(root);
    QString replacement;
    for (xmlNode* n; (n = walk.Node());) {
        const bool text = n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE;
        const char* content = text ? reinterpret_cast<const char*>(n->content) : nullptr;
        const qint64 size = content ? qint64(std::strlen(content)) : 0;
        // What entities stand for is read as the text around it is, within the budget.
        if (walk.EntityDepth() > 0 && !budget_.Charge(qMax<qint64>(size, 1))) return;
        bool enter = false;
        if (n->type == XML_ELEMENT_NODE) {
            replacement.clear();
            const NodeKind kind = classify_(n, budget_, &replacement);
            if (budget_.Spent()) return;
            if (kind == NodeKind::Block || kind == NodeKind::Heading || kind == NodeKind::Break)
                Flush();
            if (kind == NodeKind::Note) notes_.append(n);
            if (kind == NodeKind::Replace && !replacement.isEmpty()) {
                current_ += u' ' + replacement + u' ';
                if (LocalName(n) == "a") {
                    const QString href = budget_.Attr(n, "href");
                    const qsizetype hash = href.indexOf(u'#');
                    if (hash >= 0 && !marks_.contains(href.mid(hash + 1)))
                        marks_.insert(href.mid(hash + 1), replacement);
                }
            }
            if (kind == NodeKind::Inline || kind == NodeKind::Block || kind == NodeKind::Heading) {
                const QByteArray name = LocalName(n);
                const bool link = name == "a" && HasAttr(n, "href");
                if (link) {
                    ++linkDepth_;
                    ++links_;
                }
                const bool section = name == "section";
                if (section) ++sectionDepth_;
                if (kind == NodeKind::Heading) ++headingDepth_;
                if (keepAnchors_) {
                    const QString id = budget_.Attr(n, "id");
                    if (!id.isEmpty() && !anchors_.contains(id))
                        anchors_.insert(id, blocks_.size());
                }
                const bool numbered =
                    name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
                const int level = numbered ? name[1] - '0' : qMax(1, sectionDepth_);
                stack.append({kind, link, section, blocks_.size(), level});
                enter = true;
            }
        } else if (n->type == XML_ENTITY_REF_NODE) {
            enter = true;
        } else if (size > 0) {
            const QString s = QString::fromUtf8(content, qsizetype(size));
            qint64 visible = 0;
            for (const QChar c : s)
                visible += !c.isSpace();
            allChars_ += visible;
            if (linkDepth_ > 0) linkChars_ += visible;
            current_ += s;
        }
        walk.Next(enter, left);
    }
}

QByteArray JoinBlocks(const QStringList& header, const Blocks& blocks, QList<qint64>* offsets) {
    QByteArray text;
    qsizetype size = 0;
    for (const QString& b : header)
        size += b.size() * 2 + 3;
    for (const Block& b : blocks)
        size += b.text.size() * 2 + 3;
    text.reserve(size);
    bool lastHeading = false;
    const auto add = [&](const QString& b, bool heading) {
        if (b.isEmpty()) return qint64(-1);
        if (!text.isEmpty()) text += heading || lastHeading ? "\n\n" : "\n";
        lastHeading = heading;
        const qint64 at = text.size();
        text += b.toUtf8();
        text += '\n';
        return at;
    };
    for (const QString& b : header)
        add(b, true);
    if (offsets) offsets->reserve(blocks.size());
    for (const Block& b : blocks) {
        const qint64 at = add(b.text, b.heading);
        if (offsets) offsets->append(at);
    }
    return text;
}

Contents ContentsOf(const QList<HeadingMark>& headings, const QList<qint64>& offsets,
                    TextBudget& budget) {
    // A contents window shows a title on one line; a longer one is a paragraph marked wrongly.
    constexpr qsizetype kMaxTitle = 256;
    Contents out;
    qint64 last = -1;
    for (const HeadingMark& h : headings) {
        if (h.block < 0 || h.block >= offsets.size()) continue;
        const qint64 at = offsets[h.block];
        if (at < 0 || at < last) continue;
        QString title = NormalizeSpaces(h.title);
        if (title.size() > kMaxTitle) title = title.left(kMaxTitle - 1) + u'…';
        if (title.isEmpty()) continue;
        if (!budget.Charge(title.size())) return {};
        last = at;
        out.push_back({std::move(title), qMax(1, h.level), at});
    }
    return out;
}

QString NotesTitle() {
    return QStringLiteral("Примечания");
}

QString NoteMark(const QString& shown) {
    QString mark = NormalizeSpaces(shown);
    if (mark.size() >= 2 && ((mark.front() == u'[' && mark.back() == u']') ||
                             (mark.front() == u'(' && mark.back() == u')') ||
                             (mark.front() == u'{' && mark.back() == u'}')))
        mark = mark.sliced(1, mark.size() - 2).trimmed();
    return mark.isEmpty() ? QString() : u'[' + mark + u']';
}

QString PictureText(const QString& description) {
    const QString d = NormalizeSpaces(description);
    if (d.isEmpty()) return {};
    // Tools that know no description put the picture's file name there.
    static const char* const kImageEnds[] = {".png", ".jpg",  ".jpeg", ".gif",
                                             ".svg", ".webp", ".bmp"};
    if (!d.contains(u' '))
        for (const char* end : kImageEnds)
            if (d.endsWith(QLatin1String(end), Qt::CaseInsensitive)) return {};
    return QStringLiteral("[Рисунок: %1]").arg(d);
}

QString Quoted(const QString& name) {
    return QStringLiteral("«%1»").arg(platform::PathForMessage(name));
}

} // namespace books::detail
