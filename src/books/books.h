// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

#include "carry.h"
#include "contents.h"

// E-books (FB2, FB2 in a zip, EPUB 2 and 3) turned into the plain text the reader shows: UTF-8,
// one paragraph per line, an empty line between paragraphs and two around headings (the text
// engine keeps a heading on lines of its own there), "\n" line ends. The title and the author
// come first, then the headings, paragraphs, verses and citations of the book in their order,
// a note's mark where it stands and a picture's description; the notes follow at the end under
// "Примечания". Styles, scripts, tables of contents and navigation are left out.
// Reading the text, its places and its encoding are left to the text engine: a converted book is
// kept in the cache folder and read from there as any UTF-8 file.
namespace books {

// Bump when the converter's output changes, so every cached text is converted again.
inline constexpr int kConverterVersion = 3;

// For the desktop entry's MimeType= key (with the trailing ';' that key wants).
inline constexpr char kMimeTypes[] =
    "application/x-fictionbook+xml;application/x-zip-compressed-fb2;application/epub+zip;";
// The name patterns of books, to add to an "all readable files" filter.
inline constexpr char kBookPatterns[] = "*.fb2 *.fb2.zip *.epub *.zip";
// One line of the open dialog's filter.
inline constexpr char kOpenFilter[] = "Книги FB2 и EPUB (*.fb2 *.fb2.zip *.epub *.zip)";

// What is taken from an archive at most; more is refused with a message.
inline constexpr qint64 kMaxEntries = 10000;
inline constexpr qint64 kMaxEntryBytes = qint64(256) << 20;    // one entry, unpacked
inline constexpr qint64 kMaxTotalBytes = qint64(256) << 20;    // all entries read, unpacked
inline constexpr qint64 kMaxBookFileBytes = qint64(256) << 20; // an unzipped FB2 file
// An entry that unpacks to more than kBombFloorBytes and more than kMaxRatio times its packed
// size is taken for a zip bomb: deflated text rarely packs better than 10 to 1.
inline constexpr qint64 kBombFloorBytes = qint64(4) << 20;
inline constexpr qint64 kMaxRatio = 100;
// What references to a book's own entities may expand to beyond the size of its documents;
// more is refused with a message.
inline constexpr qint64 kEntityAllowance = qint64(1) << 20;

// True for a file the reader must convert: by its name (.fb2, .fb2.zip, .zip, .epub, any case),
// or by its first bytes (an FB2 document or an EPUB archive under another name). Reads at most
// a few kilobytes.
bool IsBook(const QString& path);

struct Converted {
    QByteArray text; // UTF-8, as described above; empty when error is set
    QString title;
    QString author; // several authors joined with ", "
    QString error;  // a Russian message naming the file; empty on success
    // Bytes of text that references to the book's own entities expanded to: within the size of
    // its documents plus 1 MB, or the book is refused.
    qint64 expanded = 0;
    Contents contents; // the headings, at their offsets in text
};

// Converts the book at path, with no cache involved. Damaged books are read as far as they go.
Converted Convert(const QString& path);
// The same for a book held in memory (an FB2 document or a zip archive); name is the file name
// the messages use.
Converted ConvertBytes(const QByteArray& bytes, const QString& name);

struct Readable {
    QString textPath;    // the converted text in the cache; empty when inMemory holds it
    QByteArray inMemory; // the converted text when the cache could not be written
    QString title;       // the book's own title, empty when it has none
    QString author;
    QString error;     // a Russian message naming the file; empty on success
    Contents contents; // the headings, at their offsets in the text
    // Set when this open converted the book again and replaced an older text of it (another
    // converter, or the book changed): carries places kept against that text to this one.
    std::shared_ptr<const PlaceCarrier> carrier;
};

// The book's text, converted once and kept in CacheDir(): a later call for an unchanged book
// (same absolute path, the same bytes by their hash, same converter version) reads the cache.
// Only regular files the cache made are read from it. Reads the whole book each time.
Readable OpenBook(const QString& path);

// $XDG_CACHE_HOME/ritmolek, or ~/.cache/ritmolek when that variable is unset or not absolute.
QString CacheDir();

} // namespace books
