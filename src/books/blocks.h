#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include <libxml/tree.h>

// What the FB2 and EPUB readers share: parsing with libxml2's recovering parsers (no network,
// no DTD, no external entities), the walk of a tree into text blocks, and the final text.
namespace books::detail {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// An XML document in the encoding it declares, or in UTF-8 or windows-1251 where the bytes
// show the declaration is wrong or unknown. Null when nothing could be parsed.
Doc ParseXml(const QByteArray& bytes);
// An (X)HTML document through the HTML parser, which knows the HTML entities without a DTD.
Doc ParseHtml(const QByteArray& bytes);

// The element's name without a namespace prefix, in lower case.
QByteArray LocalName(const xmlNode* n);
// The value of the attribute with this local name (any namespace); empty when absent.
QString Attr(const xmlNode* n, const char* localName);
bool HasAttr(const xmlNode* n, const char* localName);
// All the text inside n, spaces normalised.
QString TextOf(const xmlNode* n);
// The first element below n (depth first, n excluded) with this local name, or null.
xmlNode* FindElement(xmlNode* n, const char* localName);
// The node after n in document order that still lies below root, or null: a walk over a tree
// without recursion, so no depth of nesting can exhaust the stack.
xmlNode* NextBelow(xmlNode* n, xmlNode* root);

// Text collapsed to one line: every run of white space becomes one space (a run of
// non-breaking spaces alone stays one U+00A0, so a dash keeps to its word), controls become
// spaces, soft hyphens and zero-width characters go, and both ends are trimmed.
QString NormalizeSpaces(QStringView text);

// A link's text that reads as a note mark: "1", "[12]", "(3)", "*", "†".
bool LooksLikeNoteMark(QStringView text);

enum class NodeKind {
    Inline, // its text joins the paragraph being read
    Block,  // starts and ends a paragraph
    Break,  // ends the paragraph (a line break)
    Skip,   // left out with everything inside
};

// Walks trees in document order, depth first without recursion, and collects paragraphs.
class BlockWalker {
  public:
    using Classifier = NodeKind (*)(const xmlNode*);
    explicit BlockWalker(Classifier classify) : classify_(classify) {}

    void Walk(xmlNode* root);
    void Flush();
    // A paragraph made elsewhere, after the one being read.
    void AddBlock(const QString& block);
    QStringList TakeBlocks();
    // Characters of text read inside <a href> and in all, and the count of such links: the
    // walk of a table of contents is nearly all links.
    qint64 LinkChars() const { return linkChars_; }
    qint64 AllChars() const { return allChars_; }
    int Links() const { return links_; }

  private:
    Classifier classify_;
    QStringList blocks_;
    QString current_;
    int linkDepth_ = 0;
    qint64 linkChars_ = 0;
    qint64 allChars_ = 0;
    int links_ = 0;
};

// The text of a book: the header lines (title, author), then the blocks, each a line, with an
// empty line between them and "\n" after the last.
QByteArray JoinBlocks(const QStringList& header, const QStringList& blocks);

// "«name»" for the messages.
QString Quoted(const QString& name);

} // namespace books::detail
