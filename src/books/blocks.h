// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

#include <libxml/tree.h>

#include "books.h"

// What the FB2 and EPUB readers share: parsing with libxml2's recovering parsers (no network,
// no DTD, no external entities), the walk of a tree into text blocks, and the final text.
namespace books::detail {

// libxml2 is loaded by the first book parsed, not at start-up; a document exists only once it is.
struct DocFree {
    void operator()(xmlDoc* d) const;
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;
xmlNode* RootElement(const Doc& doc); // null for no document

// What a document's parse ran into besides the tree.
struct ParseNotes {
    bool tooDeep = false; // nesting past the parser's limit: everything after it is lost
};

// An XML document in the encoding it declares, or in UTF-8 or windows-1251 where the bytes
// show the declaration is wrong or unknown; a UTF-8 document with a few bad bytes stays UTF-8,
// with those bytes replaced. Null when nothing could be parsed.
Doc ParseXml(const QByteArray& bytes, ParseNotes* notes = nullptr);
// An (X)HTML document through the HTML parser, which knows the HTML entities without a DTD. An
// internal DTD subset is left out first: that parser would show it as text.
Doc ParseHtml(const QByteArray& bytes, ParseNotes* notes = nullptr);

// The element's name without a namespace prefix, in lower case.
QByteArray LocalName(const xmlNode* n);
bool HasAttr(const xmlNode* n, const char* localName);
// The first element below n (depth first, n excluded) with this local name, or null.
xmlNode* FindElement(xmlNode* n, const char* localName);
// The node after n in document order that still lies below root, or null: a walk over a tree
// without recursion, so no depth of nesting can exhaust the stack.
xmlNode* NextBelow(xmlNode* n, xmlNode* root);

// A walk in document order from root down, without recursion, that follows references to
// internal entities into what they stand for (the tree keeps the reference, with the entity's
// parsed content shared by every use). Entered elements and references are kept on a stack of
// its own, since the content of an entity has the entity, not the reference, for its parent.
class TreeCursor {
  public:
    explicit TreeCursor(xmlNode* root) : root_(root), n_(root) {}
    // The node the walk is at; null at the end.
    xmlNode* Node() const { return n_; }
    // How many entity references enclose the node.
    int EntityDepth() const { return entityDepth_; }
    // On to the next node: into the node's content when enter is set (an element's children,
    // an entity's text), otherwise past it. left(node) is called for every node entered that the
    // move leaves, the innermost first.
    template <class Left> void Next(bool enter, Left&& left);

  private:
    static xmlNode* Content(const xmlNode* n, int entityDepth);
    xmlNode* root_;
    xmlNode* n_;
    QList<xmlNode*> entered_;
    int entityDepth_ = 0;
};

template <class Left> void TreeCursor::Next(bool enter, Left&& left) {
    if (!n_) return;
    if (enter) {
        if (xmlNode* first = Content(n_, entityDepth_)) {
            if (n_->type == XML_ENTITY_REF_NODE) ++entityDepth_;
            entered_.append(n_);
            n_ = first;
            return;
        }
        left(n_);
    }
    while (true) {
        if (n_ == root_ || entered_.isEmpty()) {
            n_ = nullptr;
            return;
        }
        if (n_->next) {
            n_ = n_->next;
            return;
        }
        n_ = entered_.takeLast();
        if (n_->type == XML_ENTITY_REF_NODE) --entityDepth_;
        left(n_);
    }
}

// The text a book's trees yield is bounded by the book: what references to entities expand to
// may come to no more than the size of the documents read plus kEntityAllowance bytes, so that one
// short entity used many times cannot turn a small file into gigabytes. Every text taken from a
// tree (titles, authors, attributes, the paragraphs of a walk, and any source added later) goes
// through one budget per book; once it is spent the book is refused.
class TextBudget {
  public:
    // A document of this many bytes is part of the book.
    void AddDocument(qint64 bytes) { left_ += bytes; }
    // Charges bytes of text found under an entity reference (a node there counts as one byte at
    // least, so a walk through empty elements is bounded too); false once the budget is spent.
    bool Charge(qint64 bytes);
    bool Spent() const { return spent_; }
    // Bytes of text that entity references gave so far.
    qint64 Expanded() const { return expanded_; }

    // All the text inside n, spaces normalised.
    QString TextOf(const xmlNode* n);
    // The value of the attribute with this local name (any namespace), trimmed; empty when
    // absent.
    QString Attr(const xmlNode* n, const char* localName);

  private:
    qint64 left_ = kEntityAllowance;
    qint64 expanded_ = 0;
    bool spent_ = false;
};

// The text inside n when it is short enough to be a note's mark, or null: it reads a few dozen
// nodes and a few kilobytes at most, so asking it of every link costs the same at any depth of
// nesting, and it needs no budget.
std::optional<QString> ShortTextOf(const xmlNode* n);

// Text collapsed to one line: every run of white space becomes one space (a run of
// non-breaking spaces alone stays one U+00A0, so a dash keeps to its word), controls become
// spaces, soft hyphens and zero-width characters go, and both ends are trimmed.
QString NormalizeSpaces(QStringView text);

// A link's text that reads as a note mark: "1", "[12]", "(3)", "*", "†".
bool LooksLikeNoteMark(QStringView text);

enum class NodeKind {
    Inline,  // its text joins the paragraph being read
    Block,   // starts and ends a paragraph
    Heading, // a block whose lines stand alone on the screen
    Break,   // ends the paragraph (a line break)
    Skip,    // left out with everything inside
    Note,    // left out here, kept for the notes at the end of the book
    Replace, // left out with everything inside, the classifier's text read in its place
};

// A paragraph of the text, or one line of a heading.
struct Block {
    QString text;
    bool heading = false;
};
using Blocks = QList<Block>;

// A heading met by a walk: the index of its first block, its level among the sections around it
// and its lines joined into one.
struct HeadingMark {
    qsizetype block = 0;
    int level = 1;
    QString title;
};

// Walks trees in document order, depth first without recursion, and collects paragraphs; the
// text of entities counts against the budget, and the walk ends where the budget is spent.
class BlockWalker {
  public:
    // Sets *text for a node it replaces.
    using Classifier = NodeKind (*)(const xmlNode*, TextBudget&, QString* text);
    BlockWalker(Classifier classify, TextBudget& budget) : classify_(classify), budget_(budget) {}

    void Walk(xmlNode* root);
    void Flush();
    // A paragraph made elsewhere, after the one being read.
    void AddBlock(const QString& block, bool heading = false);
    Blocks TakeBlocks();
    // The headings met, in their order; the level of <h1>...<h6> is its number, of another
    // heading the count of <section> elements around it.
    const QList<HeadingMark>& Headings() const { return headings_; }
    // The index of the block where each element with an id starts, for links into the text.
    const QHash<QString, qsizetype>& Anchors() const { return anchors_; }
    void KeepAnchors() { keepAnchors_ = true; }
    // The notes met, left for a walk of their own; taken once.
    QList<xmlNode*> TakeNotes() { return std::exchange(notes_, {}); }
    // The mark each replaced link left, by the id its href names ("#n1" gives "n1").
    const QHash<QString, QString>& MarksByTarget() const { return marks_; }
    // Characters of text read inside <a href> and in all, and the count of such links: the
    // walk of a table of contents is nearly all links.
    qint64 LinkChars() const { return linkChars_; }
    qint64 AllChars() const { return allChars_; }
    int Links() const { return links_; }

  private:
    Classifier classify_;
    TextBudget& budget_;
    Blocks blocks_;
    QString current_;
    QList<HeadingMark> headings_;
    QHash<QString, qsizetype> anchors_;
    QList<xmlNode*> notes_;
    QHash<QString, QString> marks_;
    bool keepAnchors_ = false;
    int headingDepth_ = 0;
    int sectionDepth_ = 0;
    int linkDepth_ = 0;
    qint64 linkChars_ = 0;
    qint64 allChars_ = 0;
    int links_ = 0;
};

// The text of a book: the header lines (title, author), then the blocks, each a line, with an
// empty line between paragraphs and "\n" after the last. Two empty lines set the header and the
// headings apart: the text engine starts a line there whatever the paragraph option says.
// offsets, when given, gets the byte offset of each block in the text (-1 for an empty one).
QByteArray JoinBlocks(const QStringList& header, const Blocks& blocks,
                      QList<qint64>* offsets = nullptr);

// The contents of headings whose first blocks stand at offsets (as JoinBlocks gave them).
// Titles are copies of text already read, and every one is charged to the budget again.
Contents ContentsOf(const QList<HeadingMark>& headings, const QList<qint64>& offsets,
                    TextBudget& budget);
// The title of the section the notes of a book are gathered in.
QString NotesTitle();

// "[1]" for a note's mark as the book shows it: "1", "[1]", "(1)" or "*"; empty for no mark.
QString NoteMark(const QString& shown);
// "[Рисунок: ...]" for a picture's description; empty when it has none, or only a file name.
QString PictureText(const QString& description);

// "«name»" for the messages.
QString Quoted(const QString& name);

} // namespace books::detail
