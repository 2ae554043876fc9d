/*
 * Turns the XML of an FB2 book into a title, an author line and plain text. ConvertFb2 reads the
 * metadata first, then feeds the bodies that IsNotesBody does not reject to one BlockWalker, with
 * Fb2Kind sorting the elements into skipped, block and inline. The metadata has to come first,
 * because the lines of the main title are compared with it and dropped when they repeat it. A
 * failure is reported through out.error, and the text is then left unset.
 */
#include <QSet>

#include "blocks.h"
#include "formats.h"

namespace books::detail {
namespace {

NodeKind Fb2Kind(const xmlNode* n) {
    static const QSet<QByteArray> blocks = {
        "p",    "v",     "subtitle",   "text-author", "date",       "td",   "th",
        "tr",   "title", "section",    "stanza",      "poem",       "cite", "epigraph",
        "body", "table", "annotation", "empty-line",  "fictionbook"};
    static const QSet<QByteArray> skipped = {"binary", "image", "description", "stylesheet"};
    const QByteArray name = LocalName(n);
    if (skipped.contains(name)) return NodeKind::Skip;
    // A link is dropped either by its type or by a local href whose text also looks like a mark; a
    // local link that fails the second test falls through to Inline and keeps its text.
    if (name == "a" && (Attr(n, "type").compare(u"note", Qt::CaseInsensitive) == 0 ||
                        (Attr(n, "href").startsWith(u'#') && LooksLikeNoteMark(TextOf(n)))))
        return NodeKind::Skip; // the mark of a note whose body is left out
    if (blocks.contains(name)) return NodeKind::Block;
    return NodeKind::Inline;
}

bool IsNotesBody(const xmlNode* body, bool first) {
    const QString name = Attr(body, "name").toLower();
    if (name == u"notes" || name == u"comments" || name == u"footnotes") return true;
    // Later bodies are for notes; one with a name of its own is never the book's text.
    return !first && !name.isEmpty();
}

QString AuthorName(xmlNode* author) {
    QStringList parts;
    // The outer loop fixes the order first, middle, last whatever order the file uses. The break
    // takes one element of each kind, even when that one is empty.
    for (const char* part : {"first-name", "middle-name", "last-name"})
        for (xmlNode* c = author->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && LocalName(c) == part) {
                const QString s = TextOf(c);
                if (!s.isEmpty()) parts << s;
                break;
            }
    // Nicknames stand in only when no name part had text.
    if (parts.isEmpty())
        for (xmlNode* c = author->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && LocalName(c) == "nickname") parts << TextOf(c);
    return parts.join(u' ').trimmed();
}

} // namespace

Converted ConvertFb2(const QByteArray& bytes, const QString& name) {
    Converted out;
    const Doc doc = ParseXml(bytes);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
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
            // An empty book-title leaves out.title empty, so a later one can still fill it.
            if (n == "book-title" && out.title.isEmpty()) out.title = TextOf(c);
            if (n == "author") {
                const QString a = AuthorName(c);
                if (!a.isEmpty()) authors << a;
            }
        }
    }
    out.author = authors.join(u", ");

    BlockWalker walker(Fb2Kind);
    if (LocalName(root) == "fictionbook") {
        bool first = true;
        for (xmlNode* c = root->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const QByteArray n = LocalName(c);
            if (n != "body") {
                walker.Walk(c); // description and binaries skip themselves
                continue;
            }
            if (IsNotesBody(c, first)) continue;
            // The flag falls only when a body is kept: after a leading body named "notes", the
            // next body still counts as first and may have a name of its own.
            const bool main = std::exchange(first, false);
            for (xmlNode* part = c->children; part; part = part->next) {
                if (!(main && part->type == XML_ELEMENT_NODE && LocalName(part) == "title")) {
                    walker.Walk(part);
                    continue;
                }
                // The main title most often repeats the author and the title just given.
                walker.Flush();
                // A walker of its own keeps the title's lines apart, so each can be compared
                // before it joins the book's blocks.
                BlockWalker title(Fb2Kind);
                title.Walk(part);
                for (const QString& line : title.TakeBlocks()) {
                    // The single authors are checked besides the joined line: with out.author "A,
                    // B", a title line "B" matches only through the list.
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
    // A title alone is enough for a result; an author alone is not.
    if (blocks.isEmpty() && out.title.isEmpty()) {
        out.error = QStringLiteral("В файле %1 не найден текст книги FB2.").arg(Quoted(name));
        return out;
    }
    out.text = JoinBlocks({out.title, out.author}, blocks);
    return out;
}

} // namespace books::detail
