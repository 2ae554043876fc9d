// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSet>

#include <cstring>
#include <optional>

#include "blocks.h"
#include "formats.h"

namespace books::detail {
namespace {

// A short section of nothing but links inside the book ("Навигация": "вперёд", "назад", the
// book's name), as converters make of a web page's navigation bar. Reads a few hundred nodes at
// most, so asking it of every section costs the same at any size; a longer section is text.
// Whether the element's local name is name, without making a copy of it.
bool Named(const xmlNode* n, const char* name) {
    if (n->type != XML_ELEMENT_NODE || !n->name) return false;
    const char* full = reinterpret_cast<const char*>(n->name);
    const char* colon = std::strrchr(full, ':');
    return qstricmp(colon ? colon + 1 : full, name) == 0;
}

bool IsNavigationSection(const xmlNode* section) {
    constexpr int kMaxNodes = 256;
    // A bar's items are a word or two each; a longer run of text outside a link is the book's.
    constexpr qsizetype kMaxLooseChars = 24;
    // A navigation bar is shallow: text deeper than a few elements is the book's.
    constexpr int kMaxDepth = 8;
    int nodes = 0, links = 0;
    qsizetype linkChars = 0, allChars = 0;
    for (const xmlNode* n = section->children; n;
         n = NextBelow(const_cast<xmlNode*>(n), const_cast<xmlNode*>(section))) {
        if (++nodes > kMaxNodes) return false;
        if (n->type == XML_ENTITY_REF_NODE) return false;
        if (Named(n, "a")) {
            for (const xmlAttr* a = n->properties; a; a = a->next)
                if (a->children && a->children->content &&
                    std::strstr(reinterpret_cast<const char*>(a->children->content), "://"))
                    return false; // a list of addresses is the book's own
            ++links;
        }
        if (n->type != XML_TEXT_NODE || !n->content) continue;
        bool inTitle = false, inLink = false;
        int depth = 0;
        const xmlNode* p = n->parent;
        for (; p && p != section && depth < kMaxDepth; p = p->parent, ++depth) {
            inTitle = inTitle || Named(p, "title");
            inLink = inLink || Named(p, "a");
        }
        if (p != section) return false;
        if (inTitle) continue;
        qsizetype visible = 0;
        for (const char* c = reinterpret_cast<const char*>(n->content); *c; ++c)
            visible += !(*c == ' ' || *c == '\n' || *c == '\t' || *c == '\r');
        if (!inLink && visible > kMaxLooseChars) return false;
        allChars += visible;
        if (inLink) linkChars += visible;
    }
    return links >= 2 && linkChars * 10 >= allChars * 7;
}

NodeKind Fb2Kind(const xmlNode* n, TextBudget& budget, QString* text) {
    static const QSet<QByteArray> blocks = {
        "p",       "v",      "subtitle",   "text-author", "date",       "td",   "th",
        "tr",      "stanza", "poem",       "cite",        "epigraph",   "body", "table",
        "section", "title",  "annotation", "empty-line",  "fictionbook"};
    static const QSet<QByteArray> skipped = {"binary", "description", "stylesheet"};
    const QByteArray name = LocalName(n);
    if (skipped.contains(name)) return NodeKind::Skip;
    if (name == "section" && IsNavigationSection(n)) return NodeKind::Skip;
    if (name == "image") {
        *text = PictureText(budget.Attr(n, "alt"));
        if (text->isEmpty()) *text = PictureText(budget.Attr(n, "title"));
        return NodeKind::Replace;
    }
    if (name == "a") {
        const std::optional<QString> mark = ShortTextOf(n);
        if (budget.Attr(n, "type").compare(u"note", Qt::CaseInsensitive) == 0 ||
            (budget.Attr(n, "href").startsWith(u'#') && mark && LooksLikeNoteMark(*mark))) {
            // The mark stays where the note is called; its text follows at the end.
            *text = NoteMark(mark ? *mark : budget.TextOf(n));
            return NodeKind::Replace;
        }
    }
    // A section's title stands alone and names the section in the contents; a poem's title is
    // read as a paragraph.
    if (name == "title" && n->parent && n->parent->type == XML_ELEMENT_NODE) {
        const QByteArray parent = LocalName(n->parent);
        if (parent == "section" || parent == "body") return NodeKind::Heading;
    }
    if (blocks.contains(name)) return NodeKind::Block;
    return NodeKind::Inline;
}

bool IsNotesBody(const xmlNode* body, bool first, TextBudget& budget) {
    const QString name = budget.Attr(body, "name").toLower();
    if (name == u"notes" || name == u"comments" || name == u"footnotes") return true;
    // Later bodies are for notes; one with a name of its own is never the book's text.
    return !first && !name.isEmpty();
}

// The notes of a notes body, each as a paragraph that starts with its mark: "[1] Текст.".
void AddNotes(xmlNode* body, BlockWalker& out, TextBudget& budget) {
    for (xmlNode* c = body->children; c && !budget.Spent(); c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        const QByteArray name = LocalName(c);
        if (name == "title") continue; // "Примечания" and the like: the section has its own
        if (name != "section") {
            out.Walk(c);
            continue;
        }
        QString mark;
        BlockWalker note(Fb2Kind, budget);
        for (xmlNode* part = c->children; part; part = part->next) {
            if (part->type == XML_ELEMENT_NODE && LocalName(part) == "title" && mark.isEmpty())
                mark = NoteMark(budget.TextOf(part));
            else
                note.Walk(part);
        }
        Blocks blocks = note.TakeBlocks();
        if (!mark.isEmpty()) {
            if (blocks.isEmpty())
                blocks.append({mark, false});
            else
                blocks.front().text = mark + u' ' + blocks.front().text;
        }
        for (const Block& b : blocks)
            out.AddBlock(b.text);
    }
}

QString AuthorName(xmlNode* author, TextBudget& budget) {
    QStringList parts;
    for (const char* part : {"first-name", "middle-name", "last-name"})
        for (xmlNode* c = author->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && LocalName(c) == part) {
                const QString s = budget.TextOf(c);
                if (!s.isEmpty()) parts << s;
                break;
            }
    if (parts.isEmpty())
        for (xmlNode* c = author->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && LocalName(c) == "nickname")
                parts << budget.TextOf(c);
    return parts.join(u' ').trimmed();
}

} // namespace

Converted ConvertFb2(const QByteArray& bytes, const QString& name, bool contents) {
    Converted out;
    ParseNotes notes;
    const Doc doc = ParseXml(bytes, &notes);
    if (notes.tooDeep) {
        out.error = DepthMessage(name);
        return out;
    }
    TextBudget budget;
    budget.AddDocument(bytes.size());
    xmlNode* root = doc ? RootElement(doc) : nullptr;
    if (!root) {
        out.error = QStringLiteral("Файл %1 не удалось прочитать как книгу FB2: в нём нет "
                                   "разметки XML.")
                        .arg(Quoted(name));
        return out;
    }

    QStringList authors;
    if (xmlNode* info = FindElement(root, "title-info")) {
        for (xmlNode* c = info->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const QByteArray n = LocalName(c);
            if (n == "book-title" && out.title.isEmpty()) out.title = budget.TextOf(c);
            if (n == "author") {
                const QString a = AuthorName(c, budget);
                if (!a.isEmpty()) authors << a;
            }
        }
    }
    out.author = authors.join(u", ");

    BlockWalker walker(Fb2Kind, budget);
    QList<xmlNode*> notesBodies;
    if (LocalName(root) == "fictionbook") {
        bool first = true;
        for (xmlNode* c = root->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const QByteArray n = LocalName(c);
            if (n != "body") {
                walker.Walk(c); // description and binaries skip themselves
                continue;
            }
            if (IsNotesBody(c, first, budget)) {
                notesBodies << c;
                continue;
            }
            const bool main = std::exchange(first, false);
            for (xmlNode* part = c->children; part; part = part->next) {
                if (!(main && part->type == XML_ELEMENT_NODE && LocalName(part) == "title")) {
                    walker.Walk(part);
                    continue;
                }
                // The main title most often repeats the author and the title just given.
                walker.Flush();
                BlockWalker title(Fb2Kind, budget);
                title.Walk(part);
                for (const Block& line : title.TakeBlocks()) {
                    const bool repeat = line.text.compare(out.title, Qt::CaseInsensitive) == 0 ||
                                        line.text.compare(out.author, Qt::CaseInsensitive) == 0 ||
                                        authors.contains(line.text, Qt::CaseInsensitive);
                    if (!repeat) walker.AddBlock(line.text, true);
                }
            }
            walker.Flush();
        }
    } else {
        walker.Walk(root); // not FB2 at the top: whatever text it has
    }
    // The notes follow the book as one section, at the end, where the book itself keeps them:
    // a chapter reads on without a break, and a mark's number finds its note in one place.
    Blocks blocks = walker.TakeBlocks();
    QList<HeadingMark> headings = walker.Headings();
    if (!notesBodies.isEmpty()) {
        BlockWalker notes(Fb2Kind, budget);
        for (xmlNode* body : notesBodies)
            AddNotes(body, notes, budget);
        const Blocks kept = notes.TakeBlocks();
        if (!kept.isEmpty()) {
            headings.append({blocks.size(), 1, NotesTitle()});
            blocks.append({NotesTitle(), true});
            blocks << kept;
        }
    }
    if (budget.Spent()) return Refused(BudgetMessage(name));
    if (blocks.isEmpty() && out.title.isEmpty()) {
        out.error = QStringLiteral("В файле %1 не найден текст книги FB2.").arg(Quoted(name));
        return out;
    }
    QList<qint64> offsets;
    out.text = JoinBlocks({out.title, out.author}, blocks, contents ? &offsets : nullptr);
    if (contents) out.contents = ContentsOf(headings, offsets, budget);
    if (budget.Spent()) return Refused(BudgetMessage(name));
    out.expanded = budget.Expanded();
    return out;
}

} // namespace books::detail
