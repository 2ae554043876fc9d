// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHash>
#include <QSet>
#include <QUrl>

#include <optional>

#include "blocks.h"
#include "formats.h"

namespace books::detail {
namespace {

// Whether an element of this local name encloses n below root.
bool WithinElement(const xmlNode* n, const xmlNode* root, const char* localName) {
    // The walk starts at the parent and stops before root, so neither n nor root counts as
    // enclosing.
    for (const xmlNode* p = n->parent; p && p != root; p = p->parent)
        if (p->type == XML_ELEMENT_NODE && LocalName(p) == localName) return true;
    return false;
}

// Only the value is lowered, so tokens must hold lower-case words. "chapter Footnote" matches a
// set with "footnote"; "footnote-like" does not, since words are compared whole.
bool HasToken(const QString& value, const QSet<QString>& tokens) {
    for (const QStringView t : QStringView(value).split(u' ', Qt::SkipEmptyParts))
        if (tokens.contains(t.toString().toLower())) return true;
    return false;
}

NodeKind HtmlKind(const xmlNode* n, TextBudget& budget, QString* text) {
    static const QSet<QByteArray> blocks = {
        "p",          "div",        "h1",      "h2",      "h3",     "h4",      "h5",
        "h6",         "li",         "ul",      "ol",      "dl",     "dt",      "dd",
        "blockquote", "pre",        "table",   "tr",      "td",     "th",      "caption",
        "figure",     "figcaption", "section", "article", "header", "footer",  "main",
        "body",       "html",       "hr",      "address", "center", "hgroup",  "details",
        "summary",    "tbody",      "thead",   "tfoot",   "legend", "fieldset"};
    static const QSet<QByteArray> skipped = {
        "head",     "script", "style",    "nav",      "svg",  "math", "object",  "embed", "audio",
        "video",    "iframe", "noscript", "template", "rt",   "rp",   "button",  "input", "select",
        "textarea", "canvas", "map",      "title",    "link", "meta", "picture", "source"};
    // The navigation parts, by their EPUB 3 and ARIA roles: not the book's text.
    static const QSet<QString> skippedTypes = {"toc", "landmarks", "page-list",    "lot",
                                               "loi", "doc-toc",   "doc-pagelist", "navigation"};
    // Notes, read at the end of the book, and the marks that call them, kept in the text.
    static const QSet<QString> noteTypes = {
        "footnote", "footnotes",    "endnote",     "endnotes",     "rearnote",     "rearnotes",
        "note",     "doc-footnote", "doc-endnote", "doc-endnotes", "doc-rearnote", "doc-rearnotes"};
    static const QSet<QString> markTypes = {"noteref", "doc-noteref"};
    const QByteArray name = LocalName(n);
    if (skipped.contains(name)) return NodeKind::Skip;
    const QString type = budget.Attr(n, "type");
    const QString role = budget.Attr(n, "role");
    if (HasToken(type, skippedTypes) || HasToken(role, skippedTypes)) return NodeKind::Skip;
    if (name == "aside" || HasToken(type, noteTypes) || HasToken(role, noteTypes))
        return NodeKind::Note;
    if (name == "img") {
        *text = PictureText(budget.Attr(n, "alt"));
        return NodeKind::Replace;
    }
    if (name == "a") {
        const std::optional<QString> mark = ShortTextOf(n);
        if (HasToken(type, markTypes) || HasToken(role, markTypes) ||
            (budget.Attr(n, "href").contains(u'#') && mark && LooksLikeNoteMark(*mark))) {
            *text = NoteMark(mark ? *mark : budget.TextOf(n));
            return NodeKind::Replace;
        }
    }
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return NodeKind::Heading;
    if (name == "br") return NodeKind::Break;
    if (blocks.contains(name)) return NodeKind::Block;
    return NodeKind::Inline;
}

// "OEBPS/content.opf" gives "OEBPS". A file at the archive's top gives an empty string, which
// Resolve takes as the top.
QString DirOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// The archive path an href of the package document names, or empty when it leaves the archive
// (a scheme, an absolute path, ".." above the top).
QString Resolve(const QString& baseDir, const QString& href) {
    QString h = href;
    // The fragment is cut before decoding, so "a%23b.xhtml" keeps its "#" as part of the file
    // name.
    const qsizetype cut = h.indexOf(u'#');
    if (cut >= 0) h.truncate(cut);
    h = QUrl::fromPercentEncoding(h.toUtf8());
    // Tested after decoding, so "%2Fa.xhtml" is seen as the absolute path it is. An href that was
    // only a fragment is empty by now and names no file.
    if (h.isEmpty() || h.startsWith(u'/') || h.startsWith(u'\\') || h.contains(u':')) return {};
    QStringList parts;
    const QString joined = baseDir.isEmpty() ? h : baseDir + u'/' + h;
    for (const QStringView part : QStringView(joined).split(u'/')) {
        if (part.isEmpty() || part == u".") continue;
        // From "OEBPS", "../a.xhtml" drops "OEBPS" and gives "a.xhtml". "../../a.xhtml" finds
        // nothing left to drop at the second step and is refused.
        if (part == u"..") {
            if (parts.isEmpty()) return {};
            parts.removeLast();
            continue;
        }
        parts << part.toString();
    }
    return parts.join(u'/');
}

// The declared type decides when there is one, whatever the extension says; the extension counts
// only without it.
bool IsHtml(const QString& mediaType, const QString& path) {
    const QString type = mediaType.toLower();
    if (!type.isEmpty())
        return type == u"application/xhtml+xml" || type == u"text/html" ||
               type == u"text/x-oeb1-document";
    const QString p = path.toLower();
    return p.endsWith(u".xhtml") || p.endsWith(u".html") || p.endsWith(u".htm");
}

// One manifest entry. path is already resolved against the package's folder; properties is a list
// of words parted by spaces.
struct Item {
    QString path;
    QString mediaType;
    QString properties;
};

// The package document's path from META-INF/container.xml, or the first .opf in the archive.
QString FindPackage(Archive& archive, TextBudget& budget, Archive::Status* status) {
    QByteArray data;
    *status = archive.Read(QStringLiteral("META-INF/container.xml"), &data);
    if (Refuses(*status)) return {};
    *status = Archive::Status::Ok;
    budget.AddDocument(data.size());
    if (const Doc doc = ParseXml(data)) {
        if (xmlNode* root = RootElement(doc)) {
            QString fallback;
            for (xmlNode* n = FindElement(root, "rootfile"); n; n = n->next) {
                if (n->type != XML_ELEMENT_NODE || LocalName(n) != "rootfile") continue;
                const QString path = Resolve({}, budget.Attr(n, "full-path"));
                if (path.isEmpty() || !archive.Has(path)) continue;
                if (budget.Attr(n, "media-type") == u"application/oebps-package+xml") return path;
                if (fallback.isEmpty()) fallback = path;
            }
            if (!fallback.isEmpty()) return fallback;
        }
    }
    for (const QString& name : archive.Names())
        if (name.endsWith(u".opf", Qt::CaseInsensitive)) return name;
    return {};
}

// An entry of the book's own table of contents, with the place its link names.
struct NavEntry {
    QString title;
    int level = 1;
    QString path;     // the document, as an archive path
    QString fragment; // the id inside it, or empty for its start
};

void AddNavEntry(QList<NavEntry>& out, const QString& title, int level, const QString& baseDir,
                 const QString& href) {
    if (title.isEmpty()) return;
    const QString path = Resolve(baseDir, href);
    if (path.isEmpty()) return;
    const qsizetype hash = href.indexOf(u'#');
    const QString fragment =
        hash < 0 ? QString() : QUrl::fromPercentEncoding(href.mid(hash + 1).toUtf8());
    out.append({title, qMax(1, level), path, fragment});
}

// The links of an EPUB 3 navigation document's "toc" nav, a level for each list they are in.
QList<NavEntry> NavEntries(xmlNode* root, const QString& baseDir, TextBudget& budget) {
    QList<NavEntry> out;
    xmlNode* toc = nullptr;
    for (xmlNode* n = root; n && !toc; n = NextBelow(n, root))
        if (n->type == XML_ELEMENT_NODE && LocalName(n) == "nav" &&
            HasToken(budget.Attr(n, "type"), {QStringLiteral("toc")}))
            toc = n;
    if (!toc) return out;
    for (xmlNode* n = toc->children; n && !budget.Spent(); n = NextBelow(n, toc)) {
        if (n->type != XML_ELEMENT_NODE || LocalName(n) != "a") continue;
        int level = 0;
        for (const xmlNode* p = n->parent; p && p != toc; p = p->parent)
            if (p->type == XML_ELEMENT_NODE && (LocalName(p) == "ol" || LocalName(p) == "ul"))
                ++level;
        AddNavEntry(out, budget.TextOf(n), level, baseDir, budget.Attr(n, "href"));
    }
    return out;
}

// The navigation points of an EPUB 2 NCX, a level for each point they are in.
QList<NavEntry> NcxEntries(xmlNode* root, const QString& baseDir, TextBudget& budget) {
    QList<NavEntry> out;
    for (xmlNode* n = root; n && !budget.Spent(); n = NextBelow(n, root)) {
        if (n->type != XML_ELEMENT_NODE || LocalName(n) != "navpoint") continue;
        int level = 1;
        for (const xmlNode* p = n->parent; p && p != root; p = p->parent)
            if (p->type == XML_ELEMENT_NODE && LocalName(p) == "navpoint") ++level;
        QString title, src;
        for (xmlNode* c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const QByteArray local = LocalName(c);
            if (local == "navlabel" && title.isEmpty()) {
                xmlNode* text = FindElement(c, "text");
                title = budget.TextOf(text ? text : c);
            } else if (local == "content" && src.isEmpty()) {
                src = budget.Attr(c, "src");
            }
        }
        AddNavEntry(out, title, level, baseDir, src);
    }
    return out;
}

// Where a document read into the text lies among the book's blocks.
struct DocBlocks {
    qsizetype first = 0;
    qsizetype count = 0;
    QHash<QString, qsizetype> anchors; // block indices in the book
};

// The headings for the entries, at the blocks their links name. A link to a document the text
// does not hold is tried by its file name alone (some books link as if every document were
// beside the navigation document); one that still names nothing read is left out.
QList<HeadingMark> HeadingsOf(const QList<NavEntry>& entries,
                              const QHash<QString, DocBlocks>& docs) {
    QHash<QString, QString> byName; // empty for a name two documents share
    for (auto it = docs.constBegin(); it != docs.constEnd(); ++it) {
        const QString file = it.key().mid(it.key().lastIndexOf(u'/') + 1);
        byName.insert(file, byName.contains(file) ? QString() : it.key());
    }
    QList<HeadingMark> out;
    for (const NavEntry& e : entries) {
        auto doc = docs.constFind(e.path);
        if (doc == docs.constEnd())
            doc = docs.constFind(byName.value(e.path.mid(e.path.lastIndexOf(u'/') + 1)));
        if (doc == docs.constEnd() || doc->count == 0) continue;
        const qsizetype block = doc->anchors.value(e.fragment, doc->first);
        out.append({block, e.level, e.title});
    }
    return out;
}

} // namespace

Converted ConvertEpub(Archive& archive, const QString& name) {
    Converted out;
    TextBudget budget;
    Archive::Status status;
    const QString opfPath = FindPackage(archive, budget, &status);
    if (status != Archive::Status::Ok) {
        out.error = ArchiveMessage(status, name, QStringLiteral("META-INF/container.xml"));
        return out;
    }
    if (opfPath.isEmpty()) {
        out.error = QStringLiteral("В книге EPUB %1 нет описания содержимого (файла OPF).")
                        .arg(Quoted(name));
        return out;
    }
    QByteArray data;
    status = archive.Read(opfPath, &data);
    if (Refuses(status)) {
        out.error = ArchiveMessage(status, name, opfPath);
        return out;
    }
    budget.AddDocument(data.size());
    ParseNotes notes;
    const Doc opf = ParseXml(data, &notes);
    if (notes.tooDeep) return Refused(DepthMessage(name));
    xmlNode* root = opf ? RootElement(opf) : nullptr;
    if (!root) {
        out.error = QStringLiteral("В книге EPUB %1 повреждено описание содержимого «%2».")
                        .arg(Quoted(name), opfPath);
        return out;
    }
    const QString baseDir = DirOf(opfPath);

    QStringList authors, others;
    QHash<QString, Item> manifest;
    QStringList manifestOrder, spine;
    QSet<QString> leftOut; // the guide's tables of contents and indexes
    QString ncxId;
    // One walk over the package: metadata, manifest, spine and guide are its only parts.
    for (xmlNode* n = root->children; n; n = NextBelow(n, root)) {
        if (n->type == XML_ELEMENT_NODE) {
            const QByteArray local = LocalName(n);
            if (local == "title" && out.title.isEmpty()) {
                out.title = budget.TextOf(n);
            } else if (local == "creator" && !WithinElement(n, root, "creator")) {
                // A creator inside another (a damaged package) is already in the outer one's
                // text.
                const QString who = budget.TextOf(n);
                const QString role = budget.Attr(n, "role").toLower();
                if (!who.isEmpty()) (role.isEmpty() || role == u"aut" ? authors : others) << who;
            } else if (local == "item") {
                const QString id = budget.Attr(n, "id");
                const QString path = Resolve(baseDir, budget.Attr(n, "href"));
                if (!id.isEmpty() && !path.isEmpty() && !manifest.contains(id)) {
                    manifest.insert(
                        id, {path, budget.Attr(n, "media-type"), budget.Attr(n, "properties")});
                    manifestOrder << id;
                }
            } else if (local == "spine") {
                ncxId = budget.Attr(n, "toc");
            } else if (local == "itemref") {
                if (budget.Attr(n, "linear").toLower() != u"no") spine << budget.Attr(n, "idref");
            } else if (local == "reference") {
                static const QSet<QString> types = {"toc", "index", "loi", "lot"};
                if (types.contains(budget.Attr(n, "type").toLower()))
                    leftOut.insert(Resolve(baseDir, budget.Attr(n, "href")));
            }
        }
    }
    if (budget.Spent()) return Refused(BudgetMessage(name));
    out.author = (authors.isEmpty() ? others : authors).join(u", ");
    // A package with no spine is read in the manifest's order.
    if (spine.isEmpty()) spine = manifestOrder;

    Blocks blocks;
    Blocks notesBlocks;
    QList<HeadingMark> ownHeadings; // the chapters' <h1>...<h6>
    QHash<QString, DocBlocks> docs;
    QSet<QString> done;
    QString navPath, ncxPath;
    for (const QString& id : manifestOrder) {
        const Item& item = manifest[id];
        if (navPath.isEmpty() && HasToken(item.properties, {QStringLiteral("nav")}))
            navPath = item.path;
        if (ncxPath.isEmpty() && (id == ncxId || item.mediaType == u"application/x-dtbncx+xml"))
            ncxPath = item.path;
    }
    for (const QString& id : spine) {
        const auto it = manifest.constFind(id);
        if (it == manifest.constEnd()) continue;
        const Item& item = *it;
        if (!IsHtml(item.mediaType, item.path)) continue;
        if (HasToken(item.properties, {QStringLiteral("nav")})) continue;
        if (leftOut.contains(item.path) || done.contains(item.path)) continue;
        done.insert(item.path);
        status = archive.Read(item.path, &data);
        if (Refuses(status)) {
            out.error = ArchiveMessage(status, name, item.path);
            return out;
        }
        if (data.isEmpty()) continue; // missing or broken from its first byte: read the rest
        budget.AddDocument(data.size());
        const Doc doc = ParseHtml(data, &notes);
        if (notes.tooDeep) return Refused(DepthMessage(name));
        xmlNode* top = doc ? RootElement(doc) : nullptr;
        if (!top) continue;
        BlockWalker walker(HtmlKind, budget);
        walker.KeepAnchors();
        walker.Walk(top);
        if (budget.Spent()) return Refused(BudgetMessage(name));
        // A page of links is a table of contents the book did not mark as one.
        if (walker.Links() >= 3 && walker.LinkChars() * 10 >= walker.AllChars() * 7) continue;
        // The document's notes, each a paragraph that starts with the mark that calls it; notes
        // within notes come after them.
        BlockWalker noteWalker(HtmlKind, budget);
        for (QList<xmlNode*> pending = walker.TakeNotes(); !pending.isEmpty();
             pending = noteWalker.TakeNotes()) {
            for (xmlNode* note : pending) {
                for (xmlNode* c = note->children; c; c = c->next)
                    noteWalker.Walk(c);
                Blocks kept = noteWalker.TakeBlocks();
                const QString mark = walker.MarksByTarget().value(budget.Attr(note, "id"));
                if (!kept.isEmpty() && !mark.isEmpty() && !kept.front().text.startsWith(mark))
                    kept.front().text = mark + u' ' + kept.front().text;
                for (Block& b : kept)
                    notesBlocks.append({std::move(b.text), false});
            }
            if (budget.Spent()) return Refused(BudgetMessage(name));
        }
        DocBlocks& place = docs[item.path];
        place.first = blocks.size();
        for (HeadingMark h : walker.Headings()) {
            h.block += place.first;
            ownHeadings.append(std::move(h));
        }
        for (auto a = walker.Anchors().constBegin(); a != walker.Anchors().constEnd(); ++a)
            place.anchors.insert(a.key(), place.first + a.value());
        const Blocks read = walker.TakeBlocks();
        place.count = read.size();
        blocks << read;
    }
    if (blocks.isEmpty() && out.title.isEmpty()) {
        out.error = QStringLiteral("В книге EPUB %1 не найден текст.").arg(Quoted(name));
        return out;
    }

    // The contents: the EPUB 3 navigation document, or else the EPUB 2 NCX.
    QList<NavEntry> entries;
    for (const QString& path : {navPath, ncxPath}) {
        if (path.isEmpty() || !entries.isEmpty()) continue;
        status = archive.Read(path, &data);
        if (Refuses(status)) {
            out.error = ArchiveMessage(status, name, path);
            return out;
        }
        if (data.isEmpty()) continue;
        budget.AddDocument(data.size());
        const bool nav = path == navPath;
        const Doc doc = nav ? ParseHtml(data, &notes) : ParseXml(data, &notes);
        if (notes.tooDeep) return Refused(DepthMessage(name));
        xmlNode* top = RootElement(doc);
        if (!top) continue;
        entries = nav ? NavEntries(top, DirOf(path), budget) : NcxEntries(top, DirOf(path), budget);
    }
    if (budget.Spent()) return Refused(BudgetMessage(name));
    QList<HeadingMark> headings = HeadingsOf(entries, docs);
    // A book with no table of contents of its own: its headings, the highest of them level 1.
    if (entries.isEmpty() && !ownHeadings.isEmpty()) {
        int top = 6;
        for (const HeadingMark& h : ownHeadings)
            top = qMin(top, h.level);
        for (HeadingMark& h : ownHeadings)
            h.level -= top - 1;
        headings = std::move(ownHeadings);
    }
    if (!notesBlocks.isEmpty()) {
        headings.append({blocks.size(), 1, NotesTitle()});
        blocks.append({NotesTitle(), true});
        blocks << notesBlocks;
    }
    QList<qint64> offsets;
    out.text = JoinBlocks({out.title, out.author}, blocks, &offsets);
    out.contents = ContentsOf(headings, offsets, budget);
    if (budget.Spent()) return Refused(BudgetMessage(name));
    out.expanded = budget.Expanded();
    return out;
}

} // namespace books::detail
