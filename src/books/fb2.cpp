// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSet>

#include <optional>

#include "blocks.h"
#include "formats.h"

namespace books::detail {
namespace {

NodeKind Fb2Kind(const xmlNode* n, TextBudget& budget) {
    static const QSet<QByteArray> blocks = {
        "p",    "v",     "subtitle",   "text-author", "date",       "td",   "th",
        "tr",   "title", "section",    "stanza",      "poem",       "cite", "epigraph",
        "body", "table", "annotation", "empty-line",  "fictionbook"};
    static const QSet<QByteArray> skipped = {"binary", "image", "description", "stylesheet"};
    const QByteArray name = LocalName(n);
    if (skipped.contains(name)) return NodeKind::Skip;
    if (name == "a") {
        const std::optional<QString> mark = ShortTextOf(n);
        if (budget.Attr(n, "type").compare(u"note", Qt::CaseInsensitive) == 0 ||
            (budget.Attr(n, "href").startsWith(u'#') && mark && LooksLikeNoteMark(*mark)))
            return NodeKind::Skip; // the mark of a note whose body is left out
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

Converted ConvertFb2(const QByteArray& bytes, const QString& name) {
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
    if (LocalName(root) == "fictionbook") {
        bool first = true;
        for (xmlNode* c = root->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const QByteArray n = LocalName(c);
            if (n != "body") {
                walker.Walk(c); // description and binaries skip themselves
                continue;
            }
            if (IsNotesBody(c, first, budget)) continue;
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
                for (const QString& line : title.TakeBlocks()) {
                    const bool repeat = line.compare(out.title, Qt::CaseInsensitive) == 0 ||
                                        line.compare(out.author, Qt::CaseInsensitive) == 0 ||
                                        authors.contains(line, Qt::CaseInsensitive);
                    if (!repeat) walker.AddBlock(line);
                }
            }
            walker.Flush();
        }
    } else {
        walker.Walk(root); // not FB2 at the top: whatever text it has
    }
    const QStringList blocks = walker.TakeBlocks();
    if (budget.Spent()) return Refused(BudgetMessage(name));
    if (blocks.isEmpty() && out.title.isEmpty()) {
        out.error = QStringLiteral("В файле %1 не найден текст книги FB2.").arg(Quoted(name));
        return out;
    }
    out.text = JoinBlocks({out.title, out.author}, blocks);
    out.expanded = budget.Expanded();
    return out;
}

} // namespace books::detail
