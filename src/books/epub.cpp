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
    for (const xmlNode* p = n->parent; p && p != root; p = p->parent)
        if (p->type == XML_ELEMENT_NODE && LocalName(p) == localName) return true;
    return false;
}

bool HasToken(const QString& value, const QSet<QString>& tokens) {
    for (const QStringView t : QStringView(value).split(u' ', Qt::SkipEmptyParts))
        if (tokens.contains(t.toString().toLower())) return true;
    return false;
}

NodeKind HtmlKind(const xmlNode* n, TextBudget& budget) {
    static const QSet<QByteArray> blocks = {
        "p",          "div",        "h1",      "h2",      "h3",     "h4",      "h5",
        "h6",         "li",         "ul",      "ol",      "dl",     "dt",      "dd",
        "blockquote", "pre",        "table",   "tr",      "td",     "th",      "caption",
        "figure",     "figcaption", "section", "article", "header", "footer",  "main",
        "body",       "html",       "hr",      "address", "center", "hgroup",  "details",
        "summary",    "tbody",      "thead",   "tfoot",   "legend", "fieldset"};
    static const QSet<QByteArray> skipped = {
        "head",     "script", "style", "nav",    "aside", "svg",     "math",
        "img",      "object", "embed", "audio",  "video", "iframe",  "noscript",
        "template", "rt",     "rp",    "button", "input", "select",  "textarea",
        "canvas",   "map",    "title", "link",   "meta",  "picture", "source"};
    // Notes, their marks and the navigation parts, by their EPUB 3 and ARIA roles.
    static const QSet<QString> skippedTypes = {
        "toc",          "landmarks",    "page-list",   "lot",          "loi",
        "footnote",     "footnotes",    "endnote",     "endnotes",     "rearnote",
        "rearnotes",    "note",         "noteref",     "doc-toc",      "doc-footnote",
        "doc-endnote",  "doc-endnotes", "doc-noteref", "doc-pagelist", "doc-rearnote",
        "doc-rearnotes"};
    const QByteArray name = LocalName(n);
    if (skipped.contains(name)) return NodeKind::Skip;
    if (HasToken(budget.Attr(n, "type"), skippedTypes) ||
        HasToken(budget.Attr(n, "role"), skippedTypes))
        return NodeKind::Skip;
    if (name == "a" && budget.Attr(n, "href").contains(u'#')) {
        const std::optional<QString> mark = ShortTextOf(n);
        if (mark && LooksLikeNoteMark(*mark)) return NodeKind::Skip;
    }
    if (name == "br") return NodeKind::Break;
    if (blocks.contains(name)) return NodeKind::Block;
    return NodeKind::Inline;
}

QString DirOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// The archive path an href of the package document names, or empty when it leaves the archive
// (a scheme, an absolute path, ".." above the top).
QString Resolve(const QString& baseDir, const QString& href) {
    QString h = href;
    const qsizetype cut = h.indexOf(u'#');
    if (cut >= 0) h.truncate(cut);
    h = QUrl::fromPercentEncoding(h.toUtf8());
    if (h.isEmpty() || h.startsWith(u'/') || h.startsWith(u'\\') || h.contains(u':')) return {};
    QStringList parts;
    const QString joined = baseDir.isEmpty() ? h : baseDir + u'/' + h;
    for (const QStringView part : QStringView(joined).split(u'/')) {
        if (part.isEmpty() || part == u".") continue;
        if (part == u"..") {
            if (parts.isEmpty()) return {};
            parts.removeLast();
            continue;
        }
        parts << part.toString();
    }
    return parts.join(u'/');
}

bool IsHtml(const QString& mediaType, const QString& path) {
    const QString type = mediaType.toLower();
    if (!type.isEmpty())
        return type == u"application/xhtml+xml" || type == u"text/html" ||
               type == u"text/x-oeb1-document";
    const QString p = path.toLower();
    return p.endsWith(u".xhtml") || p.endsWith(u".html") || p.endsWith(u".htm");
}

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
    QSet<QString> leftOut; // the guide's tables of contents and notes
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
            } else if (local == "itemref") {
                if (budget.Attr(n, "linear").toLower() != u"no") spine << budget.Attr(n, "idref");
            } else if (local == "reference") {
                static const QSet<QString> types = {"toc", "notes", "index", "loi", "lot"};
                if (types.contains(budget.Attr(n, "type").toLower()))
                    leftOut.insert(Resolve(baseDir, budget.Attr(n, "href")));
            }
        }
    }
    if (budget.Spent()) return Refused(BudgetMessage(name));
    out.author = (authors.isEmpty() ? others : authors).join(u", ");
    // A package with no spine is read in the manifest's order.
    if (spine.isEmpty()) spine = manifestOrder;

    QStringList blocks;
    QSet<QString> done;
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
        walker.Walk(top);
        if (budget.Spent()) return Refused(BudgetMessage(name));
        // A page of links is a table of contents the book did not mark as one.
        if (walker.Links() >= 3 && walker.LinkChars() * 10 >= walker.AllChars() * 7) continue;
        blocks << walker.TakeBlocks();
    }
    if (blocks.isEmpty() && out.title.isEmpty()) {
        out.error = QStringLiteral("В книге EPUB %1 не найден текст.").arg(Quoted(name));
        return out;
    }
    out.text = JoinBlocks({out.title, out.author}, blocks);
    out.expanded = budget.Expanded();
    return out;
}

} // namespace books::detail
