// SPDX-License-Identifier: GPL-3.0-or-later
// E-books turned into the reader's text: FB2 in its encodings, zipped FB2, EPUB 2 and 3, broken
// and hostile input, and the cache of converted texts. The fixtures are built here: the books
// as strings, the archives with libzip.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <functional>

#include "books/books.h"

namespace {

// --- fixtures -----------------------------------------------------------------------------

// An FB2 book with everything the reader must take and leave: the header, sections, an
// epigraph, a poem, a citation, a note mark, a notes body and pictures with and without a
// description.
QString Fb2Book(const QString& encoding) {
    QString xml =
        R"(<?xml version="1.0" encoding="ENC"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
<description><title-info><genre>prose</genre>
<author><first-name>Иван</first-name><last-name>Петров</last-name></author>
<book-title>Осенний сад</book-title>
<annotation><p>Аннотация не читается.</p></annotation></title-info></description>
<body><title><p>Иван Петров</p><p>Осенний сад</p></title>
<section><title><p>Глава первая</p></title>
<epigraph><p>Эпиграф к главе.</p><text-author>Неизвестный</text-author></epigraph>
<p>Поздней   осенью
 в&#160;саду — тихо.<a l:href="#n1" type="note">[1]</a></p>
<p>Листья лежат на <emphasis>дорожках</emphasis>.</p>
<image l:href="#pic"/>
<image l:href="#pic" alt="Сад  осенью"/>
<poem><title><p>Песня</p></title>
<stanza><v>Первая строка стиха,</v><v>вторая строка стиха.</v></stanza>
<stanza><v>Третья строка.</v></stanza><text-author>Поэт</text-author></poem>
<cite><p>Цитата из письма.</p></cite>
</section>
<section><title><p>Глава вторая</p></title><subtitle>* * *</subtitle><p>Последний абзац.</p></section>
</body>
<body name="notes"><title><p>Примечания</p></title><section id="n1"><title><p>1</p></title><p>Это текст сноски номер один.</p></section></body>
<binary id="pic" content-type="image/png">iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==</binary>
</FictionBook>
)";
    xml.replace(QStringLiteral("ENC"), encoding);
    return xml;
}

// Two empty lines set the header and the headings apart.
const char kFb2Text[] = "Осенний сад\n\n\n"
                        "Иван Петров\n\n\n"
                        "Глава первая\n\n\n"
                        "Эпиграф к главе.\n\n"
                        "Неизвестный\n\n"
                        "Поздней осенью в\u00A0саду — тихо. [1]\n\n"
                        "Листья лежат на дорожках.\n\n"
                        "[Рисунок: Сад осенью]\n\n"
                        "Песня\n\n"
                        "Первая строка стиха,\n\n"
                        "вторая строка стиха.\n\n"
                        "Третья строка.\n\n"
                        "Поэт\n\n"
                        "Цитата из письма.\n\n\n"
                        "Глава вторая\n\n\n"
                        "* * *\n\n"
                        "Последний абзац.\n\n\n"
                        "Примечания\n\n\n"
                        "[1] Это текст сноски номер один.\n";

// windows-1251 for the characters the fixtures use.
QByteArray Cp1251(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            out += char(0xA8);
        else if (u == 0x0451)
            out += char(0xB8);
        else if (u == 0x2014)
            out += char(0x97);
        else if (u == 0x00A0)
            out += char(0xA0);
        else
            ADD_FAILURE() << "no windows-1251 byte for U+" << std::hex << int(u);
    }
    return out;
}

struct Entry {
    QString name;
    QByteArray data;
    bool store = false;
};

// Writes a zip archive with libzip; names are taken as given, "../" and all.
void WriteZip(const QString& path, const QList<Entry>& entries) {
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr) << err;
    for (const Entry& e : entries) {
        zip_source_t* src =
            zip_source_buffer(za, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t index =
            zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(za);
        if (e.store) zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QString Xhtml(const QString& body) {
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">
<head><title>Не читается</title><style>p { color: red }</style></head>
<body>%1</body></html>
)")
        .arg(body);
}

enum class EpubKind { Epub2Guide, Epub2UnmarkedToc, Epub3Nav };

// An EPUB whose manifest lists the chapters in the opposite order to the spine, with a table of
// contents first in the spine, notes, a picture, a script and HTML entities.
QList<Entry> EpubEntries(EpubKind kind) {
    const bool epub3 = kind == EpubKind::Epub3Nav;
    const QString ch1 = Xhtml(QStringLiteral(
        R"(<h1>Глава первая</h1>
<p>Снег&nbsp;&mdash; белый, дорога&#160;длинная.<a epub:type="noteref" href="#fn1">1</a><a href="notes.xhtml#n2">[2]</a></p>
<p>Вторая<br/>строка &laquo;в кавычках&raquo;.</p>
<img src="pic.png" alt="картинка"/><script>var s = "скрипт";</script>
<aside epub:type="footnote" id="fn1"><p>Текст сноски.</p></aside>)"));
    const QString ch2 = Xhtml(QStringLiteral("<h2>Глава вторая</h2><p>Конец   пути.</p>"));
    const QString toc =
        epub3
            ? Xhtml(QStringLiteral(
                  R"(<h1>Оглавление</h1><nav epub:type="toc"><ol><li><a href="ch1.xhtml">Глава первая</a></li>
<li><a href="ch2.xhtml">Глава вторая</a></li></ol></nav>)"))
            : Xhtml(QStringLiteral(R"(<h1>Оглавление</h1><p><a href="ch1.xhtml">Глава первая</a></p>
<p><a href="ch2.xhtml">Глава вторая</a></p><p><a href="notes.xhtml">Примечания</a></p>)"));
    const QString notes =
        Xhtml(QStringLiteral(R"(<p id="n2"><a href="ch1.xhtml">2</a> Текст примечания.</p>)"));
    const QString opf =
        QStringLiteral(
            R"(<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="VER" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
<dc:title>Зимняя дорога</dc:title><dc:creator opf:role="aut">Анна Смирнова</dc:creator>
<dc:creator opf:role="ill">Художник Не Автор</dc:creator><dc:language>ru</dc:language></metadata>
<manifest>
<item id="ch2" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>
<item id="toc" href="Text/toc.xhtml" media-type="application/xhtml+xml" PROPS/>
<item id="notes" href="Text/notes.xhtml" media-type="application/xhtml+xml"/>
<item id="ch1" href="Text/ch1.xhtml" media-type="application/xhtml+xml"/>
<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>
<item id="css" href="style.css" media-type="text/css"/>
<item id="pic" href="Text/pic.png" media-type="image/png"/>
</manifest>
<spine toc="ncx"><itemref idref="toc"/><itemref idref="ch1"/><itemref idref="ch2"/><itemref idref="notes" linear="no"/></spine>
GUIDE
</package>
)")
            .replace(QStringLiteral("VER"), epub3 ? QStringLiteral("3.0") : QStringLiteral("2.0"))
            .replace(QStringLiteral("PROPS"),
                     epub3 ? QStringLiteral("properties=\"nav\"") : QString())
            .replace(QStringLiteral("GUIDE"),
                     kind == EpubKind::Epub2Guide
                         ? QStringLiteral("<guide><reference type=\"toc\" title=\"Оглавление\" "
                                          "href=\"Text/toc.xhtml\"/></guide>")
                         : QString());
    const QByteArray container = R"(<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    const QByteArray ncx =
        R"(<?xml version="1.0"?><ncx><navMap><navPoint><navLabel><text>Глава в NCX</text></navLabel><content src="Text/ch1.xhtml"/></navPoint></navMap></ncx>)";
    return {{QStringLiteral("mimetype"), "application/epub+zip", true},
            {QStringLiteral("META-INF/container.xml"), container},
            {QStringLiteral("OEBPS/content.opf"), opf.toUtf8()},
            {QStringLiteral("OEBPS/toc.ncx"), ncx},
            {QStringLiteral("OEBPS/style.css"), "p { margin: 0 }"},
            {QStringLiteral("OEBPS/Text/ch2.xhtml"), ch2.toUtf8()},
            {QStringLiteral("OEBPS/Text/toc.xhtml"), toc.toUtf8()},
            {QStringLiteral("OEBPS/Text/notes.xhtml"), notes.toUtf8()},
            {QStringLiteral("OEBPS/Text/ch1.xhtml"), ch1.toUtf8()},
            {QStringLiteral("OEBPS/Text/pic.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)}};
}

// The note marks stay where they stand and the footnote follows at the end.
const char kEpubText[] = "Зимняя дорога\n\n\n"
                         "Анна Смирнова\n\n\n"
                         "Глава первая\n\n\n"
                         "Снег\u00A0— белый, дорога\u00A0длинная. [1] [2]\n\n"
                         "Вторая\n\n"
                         "строка «в кавычках».\n\n"
                         "[Рисунок: картинка]\n\n\n"
                         "Глава вторая\n\n\n"
                         "Конец пути.\n\n\n"
                         "Примечания\n\n\n"
                         "[1] Текст сноски.\n";

// The files under dir, recursively.
QStringList FilesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

class BooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        cache_ = dir_.path() + "/cache";
        qputenv("XDG_CACHE_HOME", cache_.toUtf8());
    }
    QString Path(const QString& name) const { return dir_.path() + "/" + name; }
    QString Write(const QString& name, const QByteArray& bytes) {
        WriteAll(Path(name), bytes);
        return Path(name);
    }
    // The converted text; a failure shows the converter's message.
    QByteArray TextOf(const QString& path) {
        const books::Converted c = books::Convert(path);
        EXPECT_TRUE(c.error.isEmpty()) << c.error.toStdString();
        return c.text;
    }

    QTemporaryDir dir_;
    QString cache_;
};

// --- FB2 ----------------------------------------------------------------------------------

TEST_F(BooksTest, Fb2InEveryEncodingReadsTheSameText) {
    const QString book = Fb2Book(QStringLiteral("utf-8"));
    QString noDeclaration = Fb2Book(QStringLiteral("x"));
    noDeclaration.replace(QStringLiteral(" encoding=\"x\""), QString());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8", book.toUtf8()},
        {"utf-8 with a byte order mark", "\xEF\xBB\xBF" + book.toUtf8()},
        {"windows-1251", Cp1251(Fb2Book(QStringLiteral("windows-1251")))},
        {"windows-1251 declared as utf-8", Cp1251(book)},
        {"windows-1251 with no declaration", Cp1251(noDeclaration)},
        {"windows-1251 declared as an unknown encoding",
         Cp1251(Fb2Book(QStringLiteral("no-such-charset")))},
        {"utf-8 declared as windows-1251", Fb2Book(QStringLiteral("windows-1251")).toUtf8()},
        {"utf-16 with a byte order mark",
         QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char*>(Fb2Book(QStringLiteral("UTF-16")).utf16()),
                        Fb2Book(QStringLiteral("UTF-16")).size() * 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const books::Converted out = books::Convert(Write(QStringLiteral("book.fb2"), c.bytes));
        EXPECT_EQ(out.error, QString());
        EXPECT_EQ(QString::fromUtf8(out.text), QString::fromUtf8(kFb2Text));
        EXPECT_EQ(out.title, QStringLiteral("Осенний сад"));
        EXPECT_EQ(out.author, QStringLiteral("Иван Петров"));
    }
}

TEST_F(BooksTest, ZippedFb2ReadsAsTheFb2) {
    const QByteArray fb2 = Cp1251(Fb2Book(QStringLiteral("windows-1251")));
    // Names as archivers write them; an entry with a climbing name beside the book is ignored.
    const struct {
        const char* file;
        QList<Entry> entries;
    } cases[] = {
        {"book.fb2.zip", {{QStringLiteral("book.fb2"), fb2}}},
        {"Book.ZIP", {{QStringLiteral("Книги/Осенний сад.FB2"), fb2}}},
        {"with-readme.zip",
         {{QStringLiteral("readme.txt"), "не книга"},
          {QStringLiteral("../../outside.fb2"),
           "<FictionBook><body><p>Вне</p></body></FictionBook>"},
          {QStringLiteral("book.fb2"), fb2}}},
        {"no-extension", {{QStringLiteral("book.fb2"), fb2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteZip(Path(c.file), c.entries);
        EXPECT_EQ(QString::fromUtf8(TextOf(Path(c.file))), QString::fromUtf8(kFb2Text));
    }
}

TEST_F(BooksTest, BrokenFb2IsReadUpToTheBreak) {
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><description><title-info>"
        "<book-title>Сломанная</book-title></title-info></description><body><section>"
        "<p>Первый абзац.</p><p>Второй абзац ";
    const struct {
        const char* name;
        QByteArray tail;
    } cases[] = {
        {"cut inside a paragraph", "<emphasis>обрыв"},
        {"cut inside a tag", "обрыв</p><p class=\"x"},
        {"tags never closed", "обрыв<p>Третий"},
        {"end tags crossed", "обрыв</section></p>"},
        {"an undefined entity and a stray <", "обрыв &foo; < </p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(TextOf(Write("broken.fb2", head + c.tail)));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Сломанная\n\n\nПервый абзац.\n\nВторой абзац "
                                                   "обрыв")))
            << text.toStdString();
    }
}

TEST_F(BooksTest, FilesWithNoBookAreRefusedNamingTheFile) {
    WriteZip(Path("empty.zip"), {{QStringLiteral("readme.txt"), "не книга"}});
    WriteZip(Path("climbing.fb2.zip"),
             {{QStringLiteral("../../escape.fb2"), Fb2Book("utf-8").toUtf8()},
              {QStringLiteral("/ritmolek-absolute.fb2"), Fb2Book("utf-8").toUtf8()}});
    WriteZip(Path("two.zip"), {{QStringLiteral("a.fb2"), Fb2Book("utf-8").toUtf8()},
                               {QStringLiteral("b.fb2"), Fb2Book("utf-8").toUtf8()}});
    WriteZip(Path("bare.epub"), {{QStringLiteral("mimetype"), "application/epub+zip", true}});
    const struct {
        QString file;
        const char* says;
    } cases[] = {
        {Write("noise.fb2", QByteArray(3000, '\x01')), "нет разметки"},
        {Write("empty.fb2", QByteArray()), "нет разметки"},
        {Write("pictures.fb2",
               "<FictionBook><body><image/></body><binary>AAAA</binary></FictionBook>"),
         "не найден текст"},
        {Write("cut.zip", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)), "не является архивом"},
        {Path("empty.zip"), "нет книги FB2"},
        {Path("climbing.fb2.zip"), "за пределы архива"},
        {Path("two.zip"), "несколько книг"},
        {Path("bare.epub"), "нет описания содержимого"},
        {Path("missing.fb2"), "Не удалось открыть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const books::Converted out = books::Convert(c.file);
        EXPECT_TRUE(out.text.isEmpty());
        EXPECT_TRUE(out.error.contains(QStringLiteral("«%1»").arg(QFileInfo(c.file).fileName())))
            << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(QString::fromUtf8(c.says))) << out.error.toStdString();
    }
    // Nothing was unpacked anywhere: the test folder holds only what the test wrote.
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/../../escape.fb2"));
    EXPECT_FALSE(QFileInfo::exists("/ritmolek-absolute.fb2"));
    EXPECT_EQ(FilesUnder(dir_.path()).size(), 8);
}

// --- EPUB ---------------------------------------------------------------------------------

TEST_F(BooksTest, EpubReadsTheSpineInOrderWithNotesAtTheEnd) {
    const struct {
        const char* name;
        EpubKind kind;
    } cases[] = {
        {"EPUB 2, contents named in the guide", EpubKind::Epub2Guide},
        {"EPUB 2, contents page not named", EpubKind::Epub2UnmarkedToc},
        {"EPUB 3, navigation document", EpubKind::Epub3Nav},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteZip(Path("book.epub"), EpubEntries(c.kind));
        const books::Converted out = books::Convert(Path("book.epub"));
        EXPECT_EQ(out.error, QString());
        EXPECT_EQ(QString::fromUtf8(out.text), QString::fromUtf8(kEpubText));
        EXPECT_EQ(out.title, QStringLiteral("Зимняя дорога"));
        EXPECT_EQ(out.author, QStringLiteral("Анна Смирнова"));
    }
}

TEST_F(BooksTest, EpubWithDamageIsReadAsFarAsItGoes) {
    QList<Entry> entries = EpubEntries(EpubKind::Epub3Nav);
    // A chapter the manifest names but the archive lacks, another that climbs out of the archive
    // to an entry really stored under that name, and a package found without its container.
    for (Entry& e : entries) {
        if (e.name == "META-INF/container.xml") e.name = "META-INF/other.xml";
        if (e.name == "OEBPS/content.opf")
            e.data
                .replace(
                    "<itemref idref=\"ch2\"/>",
                    "<itemref idref=\"gone\"/><itemref idref=\"out\"/><itemref idref=\"ch2\"/>")
                .replace("<manifest>",
                         "<manifest><item id=\"gone\" href=\"Text/gone.xhtml\" "
                         "media-type=\"application/xhtml+xml\"/><item id=\"out\" "
                         "href=\"../../out.xhtml\" media-type=\"application/xhtml+xml\"/>");
    }
    entries.append(
        {QStringLiteral("../out.xhtml"), Xhtml(QStringLiteral("<p>Вне архива</p>")).toUtf8()});
    WriteZip(Path("damaged.epub"), entries);
    EXPECT_EQ(QString::fromUtf8(TextOf(Path("damaged.epub"))), QString::fromUtf8(kEpubText));
}

TEST_F(BooksTest, EpubCreatorsNestedByDamageCountOnce) {
    // Unclosed creators nest inside one another when the parser recovers; each one's text holds
    // all the deeper ones, so taking every one would give the author many times over.
    QList<Entry> entries = EpubEntries(EpubKind::Epub3Nav);
    QByteArray nested;
    for (int i = 0; i < 30; ++i)
        nested += "<dc:creator>Автор" + QByteArray::number(i) + " ";
    for (Entry& e : entries)
        if (e.name == "OEBPS/content.opf")
            e.data.replace("<dc:creator opf:role=\"aut\">Анна Смирнова</dc:creator>", nested);
    WriteZip(Path("nested.epub"), entries);
    const books::Converted out = books::Convert(Path("nested.epub"));
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(out.author.count(QStringLiteral("Автор29")), 1) << out.author.left(300).toStdString();
    EXPECT_LT(out.text.size(), 4 * 1024) << "the author is not repeated for every level";
}

// --- hostile archives ---------------------------------------------------------------------

// Sets the unpacked size that the local and the central header of every entry declare.
void LieAboutSizes(QByteArray& zip, quint32 size) {
    const auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24);
}

TEST_F(BooksTest, ZipBombsAreRefusedBeforeTheyUnpack) {
    // 64 MiB of one repeated paragraph packs to well under 1 MiB.
    QByteArray bomb = "<FictionBook><body><section>";
    const QByteArray p = "<p>Ааааааааааааааааааааааааааа</p>";
    bomb.reserve(64 << 20);
    while (bomb.size() < (64 << 20))
        bomb += p;
    WriteZip(Path("bomb.fb2.zip"), {{QStringLiteral("bomb.fb2"), bomb}});
    QList<Entry> epub = EpubEntries(EpubKind::Epub3Nav);
    for (Entry& e : epub)
        if (e.name == "OEBPS/Text/ch2.xhtml") e.data = bomb;
    WriteZip(Path("bomb.epub"), epub);
    bomb.clear();
    bomb.squeeze();
    QByteArray lying = ReadAll(Path("bomb.fb2.zip"));
    LieAboutSizes(lying, 1000);
    const QString lyingPath = Write("lying.fb2.zip", lying);

    for (const QString& file : {Path("bomb.fb2.zip"), Path("bomb.epub"), lyingPath}) {
        SCOPED_TRACE(file.toStdString());
        const books::Converted out = books::Convert(file);
        EXPECT_TRUE(out.text.isEmpty()) << out.text.size();
        EXPECT_TRUE(out.error.contains(QStringLiteral("«%1»").arg(QFileInfo(file).fileName())))
            << out.error.toStdString();
    }
    EXPECT_TRUE(books::Convert(Path("bomb.fb2.zip")).error.contains(QStringLiteral("недопустимо")));
}

TEST_F(BooksTest, ArchiveWithTooManyEntriesIsRefused) {
    QList<Entry> entries;
    for (int i = 0; i <= books::kMaxEntries; ++i)
        entries.append({QStringLiteral("f%1.txt").arg(i), QByteArray(), true});
    entries.append({QStringLiteral("book.fb2"), Fb2Book("utf-8").toUtf8()});
    WriteZip(Path("many.zip"), entries);
    const books::Converted out = books::Convert(Path("many.zip"));
    EXPECT_TRUE(out.text.isEmpty());
    EXPECT_TRUE(out.error.contains(QStringLiteral("больше 10000 файлов")))
        << out.error.toStdString();
}

TEST_F(BooksTest, EntityExpansionIsNotFollowed) {
    // The classic billion laughs: each entity ten of the one before.
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE FictionBook [<!ENTITY a0 \"ха\">";
    for (int i = 1; i < 10; ++i) {
        xml += QByteArray("<!ENTITY a") + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            xml += "&a" + QByteArray::number(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><FictionBook><body><p>До.</p><p>&a9;</p><p>После.</p></body></FictionBook>";
    const books::Converted out = books::Convert(Write("laughs.fb2", xml));
    EXPECT_LT(out.text.size(), 1000);
    EXPECT_TRUE(out.text.startsWith("До.")) << out.text.left(200).toStdString();
}

// The shapes of the hostile books: one entity of `size` letters used `uses` times, at the
// place given.
QByteArray Entity(int size) {
    return "<!ENTITY b \"" + QByteArray(size, 'A') + "\">";
}
QByteArray Uses(int uses) {
    QByteArray refs;
    for (int i = 0; i < uses; ++i)
        refs += "&b;";
    return refs;
}
QByteArray Fb2WithEntity(int size, const QByteArray& title, const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE FictionBook [" + Entity(size) +
           "]><FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info>"
           "<book-title>" +
           title + "</book-title></title-info></description><body><p>" + body +
           "</p></body></FictionBook>";
}

TEST_F(BooksTest, EntitiesExpandWithinABudgetOfTheBooksOwnSize) {
    // The package document's title in an EPUB of under a kilobyte: 256 MB of text.
    WriteZip(Path("title.epub"),
             {{QStringLiteral("mimetype"), "application/epub+zip", true},
              {QStringLiteral("META-INF/container.xml"),
               "<container><rootfiles><rootfile full-path=\"o.opf\" "
               "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
              {QStringLiteral("o.opf"),
               "<?xml version=\"1.0\"?><!DOCTYPE package [" + Entity(65536) +
                   "]><package><metadata><dc:title>" + Uses(4096) +
                   "</dc:title></metadata><manifest><item id=\"c\" href=\"c.xhtml\" "
                   "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref "
                   "idref=\"c\"/></spine></package>"},
              {QStringLiteral("c.xhtml"), "<html><body><p>x</p></body></html>"}});
    ASSERT_LT(QFileInfo(Path("title.epub")).size(), 1024);
    const struct {
        QString file;
    } refused[] = {
        {Path("title.epub")},
        // The book's title in an FB2 of 200 KB: 3.3 GB of text.
        {Write("title.fb2", Fb2WithEntity(100000, Uses(33000), "Текст."))},
        {Write("body.fb2", Fb2WithEntity(65536, "Книга", Uses(100)))},
        {Write("link.fb2",
               Fb2WithEntity(65536, "Книга", "<a l:href=\"#" + Uses(100) + "\">ссылка</a>"))},
        // Entities of empty elements give no text but a walk as long.
        {Write("empty.fb2", "<?xml version=\"1.0\"?><!DOCTYPE FictionBook [<!ENTITY b \"" +
                                QByteArray(30000, ' ').replace(" ", "<i/>") +
                                "\">]><FictionBook><body><p>" + Uses(1000) +
                                "</p></body></FictionBook>")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.toStdString());
        const books::Converted out = books::Convert(c.file);
        EXPECT_TRUE(out.text.isEmpty()) << out.text.size();
        EXPECT_TRUE(out.error.contains(QStringLiteral("«%1»").arg(QFileInfo(c.file).fileName())))
            << out.error.toStdString();
        EXPECT_TRUE(out.error.contains(QStringLiteral("разворачиваются")))
            << out.error.toStdString();
    }

    // Within the budget the body follows the title's rule: entities give their text in both.
    const books::Converted fine = books::Convert(Write(
        "fine.fb2", "<?xml version=\"1.0\"?><!DOCTYPE FictionBook [<!ENTITY nbsp \"&#160;\">"
                    "<!ENTITY who \"Анна &amp; Пётр\">]><FictionBook><description><title-info>"
                    "<book-title>Сад&nbsp;&who;</book-title></title-info></description><body>"
                    "<p>Жили-были&nbsp;&who;.</p></body></FictionBook>"));
    EXPECT_EQ(fine.error, QString());
    EXPECT_EQ(fine.title, QStringLiteral("Сад\u00A0Анна & Пётр"));
    EXPECT_EQ(QString::fromUtf8(fine.text),
              QStringLiteral("Сад\u00A0Анна & Пётр\n\n\nЖили-были\u00A0Анна & Пётр.\n"));
    // A megabyte of expansion past the book's size is still allowed.
    const books::Converted large =
        books::Convert(Write("large.fb2", Fb2WithEntity(4096, "Книга", Uses(200))));
    EXPECT_EQ(large.error, QString());
    EXPECT_EQ(large.expanded, 4096 * 200);
}

TEST_F(BooksTest, NestingPastTheParsersLimitIsSaidNotLost) {
    QByteArray deep = "<FictionBook><body><p>Начало.</p>";
    QByteArray html = "<html><body><p>Начало.</p>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<section>";
        html += "<div>";
    }
    deep += "<p>Конец.</p></body></FictionBook>";
    html += "<p>Конец.</p></body></html>";
    QList<Entry> epub = EpubEntries(EpubKind::Epub3Nav);
    for (Entry& e : epub)
        if (e.name == "OEBPS/Text/ch2.xhtml") e.data = html;
    WriteZip(Path("deep.epub"), epub);
    for (const QString& file : {Write("deep.fb2", deep), Path("deep.epub")}) {
        SCOPED_TRACE(file.toStdString());
        const books::Converted out = books::Convert(file);
        EXPECT_TRUE(out.text.isEmpty());
        EXPECT_TRUE(out.error.contains(QStringLiteral("слишком глубокая вложенность")))
            << out.error.toStdString();
    }
    // Nesting as deep as real books go reads as before.
    QByteArray ok = "<FictionBook><body>";
    for (int i = 0; i < 200; ++i)
        ok += "<section>";
    ok += "<p>Глубоко.</p></body></FictionBook>";
    EXPECT_EQ(TextOf(Write("ok.fb2", ok)), QByteArray("Глубоко.\n"));
}

TEST_F(BooksTest, XhtmlInternalSubsetIsNotText) {
    QList<Entry> epub = EpubEntries(EpubKind::Epub3Nav);
    for (Entry& e : epub)
        if (e.name == "OEBPS/Text/ch2.xhtml")
            e.data = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html [\n"
                     "<!ENTITY nbsp \"&#160;\">\n<!ENTITY odd \"a ] > b\">\n]>\n"
                     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h2>Глава вторая</h2>"
                     "<p>Конец&nbsp;пути.</p></body></html>";
    WriteZip(Path("subset.epub"), epub);
    const QString text = QString::fromUtf8(TextOf(Path("subset.epub")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nГлава вторая\n\n\nКонец\u00A0пути.\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ENTITY")) || text.contains(QStringLiteral("]>")))
        << text.toStdString();
}

TEST_F(BooksTest, Utf8BookWithAFewCodePageBytesStaysUtf8) {
    // One word pasted from a windows-1251 file; the rest of the book is UTF-8.
    const QString word = QStringLiteral("абзац");
    const QString pasted = QStringLiteral("Последний \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.\n");
    const QString notes = QStringLiteral("\n\nПримечания\n\n\n[1] Это текст сноски номер один.\n");
    QByteArray whole = Fb2Book(QStringLiteral("utf-8")).toUtf8();
    whole.replace(QStringLiteral("Последний абзац.").toUtf8(),
                  QStringLiteral("Последний ").toUtf8() + Cp1251(word) + ".");
    // A short book: under a hundred letters around the five bad bytes.
    const QByteArray shortBook =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><body><p>" +
        QStringLiteral("Поздней осенью в нашем саду тихо, листья лежат на дорожках.").toUtf8() +
        "</p><p>" + QStringLiteral("Последний ").toUtf8() + Cp1251(word) +
        ".</p></body></FictionBook>";
    const struct {
        const char* name;
        QByteArray bytes;
        QString ending;
    } cases[] = {
        {"declared", whole, pasted + notes},
        {"not declared", QByteArray(whole).replace(" encoding=\"utf-8\"", ""), pasted + notes},
        {"a short book", shortBook,
         QStringLiteral("Поздней осенью в нашем саду тихо, листья лежат на дорожках.\n\n") +
             pasted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(TextOf(Write("mixed.fb2", c.bytes)));
        EXPECT_TRUE(text.endsWith(c.ending)) << text.right(200).toStdString();
        if (c.bytes == shortBook) continue;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Осенний сад\n\n\nИван Петров\n\n\n")))
            << text.left(100).toStdString();
    }
}

TEST_F(BooksTest, EncryptedEntryIsReportedAsEncrypted) {
    QList<Entry> epub = EpubEntries(EpubKind::Epub3Nav);
    WriteZip(Path("locked.epub"), epub);
    WriteZip(Path("locked.fb2.zip"), {{QStringLiteral("book.fb2"), Fb2Book("utf-8").toUtf8()}});
    for (const auto& [file, entry] : {std::pair{Path("locked.epub"), "OEBPS/Text/ch1.xhtml"},
                                      std::pair{Path("locked.fb2.zip"), "book.fb2"}}) {
        SCOPED_TRACE(file.toStdString());
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(file).constData(), 0, &err);
        ASSERT_NE(za, nullptr);
        const zip_int64_t index = zip_name_locate(za, entry, 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, "пароль"), 0)
            << zip_strerror(za);
        ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
        const books::Converted out = books::Convert(file);
        EXPECT_TRUE(out.text.isEmpty());
        EXPECT_TRUE(out.error.contains(QStringLiteral("«%1» в архиве зашифрован").arg(entry)))
            << out.error.toStdString();
    }
}

// --- recognising books --------------------------------------------------------------------

TEST_F(BooksTest, BooksAreKnownByNameOrByTheirFirstBytes) {
    WriteZip(Path("renamed.bin"), EpubEntries(EpubKind::Epub3Nav));
    WriteZip(Path("plain.bin"), {{QStringLiteral("a.txt"), "текст"}});
    const struct {
        QString path;
        bool book;
    } cases[] = {
        {Write("a.fb2", "x"), true},
        {Write("b.FB2.ZIP", "x"), true},
        {Write("c.epub", "x"), true},
        {Write("d.zip", "x"), true},
        {Write("fb2-inside.txt", Fb2Book("utf-8").toUtf8()), true},
        {Path("renamed.bin"), true},
        {Write("plain.txt", "Обычный текст <p>с разметкой</p>."), false},
        {Path("plain.bin"), false},
        {Path("missing.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(books::IsBook(c.path), c.book) << c.path.toStdString();
}

// --- contents, notes and what is not the book's ------------------------------------------

// Each entry stands where its heading's line begins, and that line is the title.
void ExpectEntriesOnTheirHeadings(const books::Converted& c) {
    for (const books::ContentsEntry& e : c.contents) {
        SCOPED_TRACE(e.title.toStdString());
        ASSERT_GE(e.offset, 0);
        ASSERT_LT(e.offset, c.text.size());
        EXPECT_TRUE(e.offset == 0 || c.text[qsizetype(e.offset) - 1] == '\n');
        const qsizetype end = c.text.indexOf('\n', e.offset);
        EXPECT_EQ(QString::fromUtf8(c.text.mid(e.offset, end - e.offset)), e.title);
    }
}

struct Heading {
    const char* title;
    int level;
};

void ExpectContents(const books::Contents& got, const std::vector<Heading>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].title, QString::fromUtf8(want[i].title)) << i;
        EXPECT_EQ(got[i].level, want[i].level) << want[i].title;
    }
}

TEST_F(BooksTest, ContentsFollowTheBooksOwnStructure) {
    // FB2: nested sections, a title of two lines; a poem's title is no chapter.
    const books::Converted fb2 = books::Convert(Write(
        "nested.fb2",
        R"(<?xml version="1.0" encoding="utf-8"?><FictionBook><description><title-info><book-title>Книга</book-title></title-info></description>
<body><section><title><p>Часть первая</p><p>Начало</p></title><p>Вступление.</p>
<section><title><p>Глава 1</p></title><poem><title><p>Песня</p></title><stanza><v>Строка.</v></stanza></poem></section>
<section><title><p>Глава 2</p></title><p>Текст.</p></section></section></body></FictionBook>)"));
    ASSERT_EQ(fb2.error, QString());
    // Each line of a two-line title stands alone; the entry joins them.
    ExpectContents(fb2.contents, {{"Часть первая Начало", 1}, {"Глава 1", 2}, {"Глава 2", 2}});
    ASSERT_FALSE(fb2.contents.empty());
    EXPECT_TRUE(
        fb2.text.mid(fb2.contents[0].offset)
            .startsWith(QStringLiteral("Часть первая\n\n\nНачало\n\n\nВступление.").toUtf8()));

    // EPUB 3: the navigation document, by the chapter and the anchor its links name; the NCX
    // of the same book is not read then.
    WriteZip(Path("nav.epub"), EpubEntries(EpubKind::Epub3Nav));
    const books::Converted nav = books::Convert(Path("nav.epub"));
    ExpectContents(nav.contents, {{"Глава первая", 1}, {"Глава вторая", 1}, {"Примечания", 1}});
    ExpectEntriesOnTheirHeadings(nav);
    // EPUB 2: the NCX.
    WriteZip(Path("ncx.epub"), EpubEntries(EpubKind::Epub2Guide));
    const books::Converted ncx = books::Convert(Path("ncx.epub"));
    ExpectContents(ncx.contents, {{"Глава в NCX", 1}, {"Примечания", 1}});
    ASSERT_FALSE(ncx.contents.empty());
    EXPECT_EQ(ncx.contents[0].offset, nav.contents[0].offset);
    // No table of contents at all: the chapters' own headings, the highest at level 1.
    QList<Entry> bare = EpubEntries(EpubKind::Epub2UnmarkedToc);
    bare.removeIf([](const Entry& e) { return e.name == "OEBPS/toc.ncx"; });
    WriteZip(Path("bare.epub"), bare);
    const books::Converted own = books::Convert(Path("bare.epub"));
    ExpectContents(own.contents, {{"Глава первая", 1}, {"Глава вторая", 2}, {"Примечания", 1}});
    ExpectEntriesOnTheirHeadings(own);
}

TEST_F(BooksTest, EpubContentsReachAnchorsAndLinksMadeFromTheWrongFolder) {
    // The navigation document beside the package links its chapters as if they were beside it
    // too ("b.xhtml" for "Text/b.xhtml"), one of them to an anchor inside.
    const QString nav = Xhtml(QStringLiteral(
        R"(<nav epub:type="toc"><h1>Содержание</h1><ol><li><a href="Text/a.xhtml">Глава А</a></li>
<li><a href="b.xhtml">Глава Б</a><ol><li><a href="b.xhtml#s2">Раздел&#160;два</a></li></ol></li>
<li><a href="gone.xhtml">Нет такой</a></li></ol></nav><nav epub:type="landmarks"><ol><li><a href="Text/a.xhtml">Начало</a></li></ol></nav>)"));
    const QString a = Xhtml(QStringLiteral(
        R"(<div class="related" role="navigation"><h3>Навигация</h3><ul><li><a href="b.xhtml">вперёд</a></li><li><a href="a.xhtml">назад</a> |</li></ul></div>
<h1>Глава А</h1><p>Текст главы А.</p><img src="x.png" alt="../_images/x.png"/>)"));
    const QString b = Xhtml(QStringLiteral(
        R"(<section id="s1"><h1>Глава Б</h1><p>Первый раздел.</p>
<section id="s2"><h2>Раздел два</h2><p>Второй раздел.</p></section></section>)"));
    const QByteArray opf =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Книга</dc:title></metadata>
<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="a" href="Text/a.xhtml" media-type="application/xhtml+xml"/><item id="b" href="Text/b.xhtml" media-type="application/xhtml+xml"/></manifest>
<spine><itemref idref="a"/><itemref idref="b"/></spine></package>)";
    WriteZip(
        Path("anchors.epub"),
        {{QStringLiteral("mimetype"), "application/epub+zip", true},
         {QStringLiteral("META-INF/container.xml"),
          R"(<container><rootfiles><rootfile full-path="content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)"},
         {QStringLiteral("content.opf"), opf},
         {QStringLiteral("nav.xhtml"), nav.toUtf8()},
         {QStringLiteral("Text/a.xhtml"), a.toUtf8()},
         {QStringLiteral("Text/b.xhtml"), b.toUtf8()}});
    const books::Converted c = books::Convert(Path("anchors.epub"));
    ASSERT_EQ(c.error, QString());
    EXPECT_EQ(QString::fromUtf8(c.text),
              QStringLiteral("Книга\n\n\nГлава А\n\n\nТекст главы А.\n\n\n"
                             "Глава Б\n\n\nПервый раздел.\n\n\n"
                             "Раздел два\n\n\nВторой раздел.\n"));
    ExpectContents(c.contents, {{"Глава А", 1}, {"Глава Б", 1}, {"Раздел\u00A0два", 2}});
    ASSERT_EQ(c.contents.size(), 3u);
    EXPECT_EQ(c.contents[2].offset, c.text.indexOf("Раздел два"));
    EXPECT_EQ(c.contents[1].offset, c.text.indexOf("Глава Б"));
}

TEST_F(BooksTest, Fb2SectionsOfLinksWithinTheBookAreNavigation) {
    const struct {
        const char* name;
        const char* section;
        bool kept;
    } cases[] = {
        {"a web page's navigation bar",
         R"(<section><title><p>Навигация</p></title><p>• <a l:href="#next.xhtml">вперёд</a></p><p>• <a l:href="index.xhtml">Книга</a> »</p></section>)",
         false},
        {"a list of addresses",
         R"(<section><title><p>Ссылки</p></title><p><a l:href="https://example.org/a">Сайт один</a></p><p><a l:href="https://example.org/b">Сайт два</a></p></section>)",
         true},
        {"text with a few links",
         R"(<section><title><p>Глава</p></title><p>Читайте <a l:href="#a">раздел</a> и <a l:href="#b">другой</a>, где рассказано подробнее о саде.</p></section>)",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromUtf8(TextOf(Write(
            "nav.fb2", QByteArray("<FictionBook><body><section><p>Начало.</p></section>") +
                           c.section + "<section><p>Конец.</p></section></body></FictionBook>")));
        EXPECT_EQ(text.contains(QStringLiteral("Начало.\n\nКонец.")), !c.kept)
            << text.toStdString();
    }
}

TEST_F(BooksTest, NotesAndPicturesAreKeptNavigationIsNot) {
    const struct {
        const char* name;
        QString body;
        QString text; // what the chapter reads as, between the title and the end
    } cases[] = {
        {"an endnote by its role, called by a mark that is only a number",
         R"(<p>Слово<a href="#e1">2</a> дальше.</p><div role="doc-endnote" id="e1"><p>Концевая сноска.</p></div>)",
         "Слово [2] дальше.\n\n\nПримечания\n\n\n[2] Концевая сноска.\n"},
        {"an aside with no type is a note too", R"(<p>Текст.</p><aside><p>На полях.</p></aside>)",
         "Текст.\n\n\nПримечания\n\n\nНа полях.\n"},
        {"a note that names its own mark keeps it once",
         R"(<p>Текст<a epub:type="noteref" href="#f">*</a>.</p><aside epub:type="footnote" id="f"><p>[*] Звёздочка.</p></aside>)",
         "Текст [*] .\n\n\nПримечания\n\n\n[*] Звёздочка.\n"},
        {"pictures: a description kept, a file name or nothing left out",
         R"(<p>До <img src="a.png" alt="Карта  местности"/> после.</p><img src="b.png" alt="b.png"/><img src="c.png"/>)",
         "До [Рисунок: Карта местности] после.\n"},
        {"navigation in a chapter by each of its marks",
         R"(<nav><p>Меню</p></nav><div role="navigation"><p>Навигация вперёд назад</p></div><ol epub:type="page-list"><li>1</li></ol><div epub:type="landmarks"><p>Ориентиры</p></div><p>Текст.</p>)",
         "Текст.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Entry> entries = EpubEntries(EpubKind::Epub3Nav);
        for (Entry& e : entries)
            if (e.name == "OEBPS/Text/ch1.xhtml" || e.name == "OEBPS/Text/ch2.xhtml")
                e.data = e.name.endsWith("ch1.xhtml") ? Xhtml(c.body).toUtf8()
                                                      : Xhtml(QString()).toUtf8();
        WriteZip(Path("notes.epub"), entries);
        const QString text = QString::fromUtf8(TextOf(Path("notes.epub")));
        EXPECT_EQ(text, QStringLiteral("Зимняя дорога\n\n\nАнна Смирнова\n\n\n") + c.text);
    }
}

// --- the cache ----------------------------------------------------------------------------

class BooksCacheTest : public BooksTest {
  protected:
    // The cached texts and metadata of every book.
    QStringList CacheFiles() const { return FilesUnder(cache_); }
};

TEST_F(BooksCacheTest, SecondOpenReadsTheCacheWithoutConverting) {
    const QString book = Write("book.fb2", Fb2Book("utf-8").toUtf8());
    const books::Readable first = books::OpenBook(book);
    ASSERT_EQ(first.error, QString());
    EXPECT_TRUE(first.inMemory.isEmpty());
    EXPECT_TRUE(first.textPath.startsWith(cache_ + "/ritmolek/")) << first.textPath.toStdString();
    EXPECT_EQ(ReadAll(first.textPath), QByteArray(kFb2Text));
    EXPECT_EQ(first.title, QStringLiteral("Осенний сад"));

    // A converted-again text would overwrite this.
    WriteAll(first.textPath, "из кэша\n");
    const books::Readable second = books::OpenBook(book);
    EXPECT_EQ(second.error, QString());
    EXPECT_EQ(second.textPath, first.textPath);
    EXPECT_EQ(ReadAll(second.textPath), QByteArray("из кэша\n"));
    EXPECT_EQ(second.title, QStringLiteral("Осенний сад"));
    EXPECT_EQ(second.author, QStringLiteral("Иван Петров"));
}

TEST_F(BooksCacheTest, BookIsKnownByItsContent) {
    const QString autumn = QStringLiteral("Осенний сад");
    const struct {
        const char* name;
        QString title;  // the new text's title
        bool sameTime;  // the old time put back, as `touch -r` does
        bool converted; // read anew, or the cached text kept
    } cases[] = {
        {"new text, new size and time", QStringLiteral("Весенний сад"), false, true},
        {"new text of the same size and time", QStringLiteral("Осенний сон"), true, true},
        {"only a new time", autumn, false, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString book = Path(QStringLiteral("book%1.fb2").arg(round++));
        WriteAll(book, Fb2Book("utf-8").toUtf8());
        const QDateTime time = QFileInfo(book).lastModified();
        const books::Readable before = books::OpenBook(book);
        ASSERT_FALSE(before.textPath.isEmpty());
        const QStringList beforeFiles = CacheFiles();

        WriteAll(book, Fb2Book("utf-8").replace(autumn, c.title).toUtf8());
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(c.sameTime ? time : time.addSecs(3600),
                                  QFileDevice::FileModificationTime));
        f.close();
        if (c.sameTime) {
            ASSERT_EQ(QFileInfo(book).lastModified(), time);
        }
        WriteAll(before.textPath, "старый текст\n");

        const books::Readable after = books::OpenBook(book);
        ASSERT_FALSE(after.textPath.isEmpty());
        EXPECT_EQ(CacheFiles().size(), beforeFiles.size()); // its text and metadata replaced
        const QByteArray text = ReadAll(after.textPath);
        if (!c.converted) {
            EXPECT_EQ(after.textPath, before.textPath);
            EXPECT_EQ(text, "старый текст\n");
            continue;
        }
        EXPECT_NE(after.textPath, before.textPath);
        EXPECT_FALSE(QFileInfo::exists(before.textPath));
        EXPECT_TRUE(text.startsWith((c.title + u'\n').toUtf8())) << text.left(100).toStdString();
    }
}

TEST_F(BooksCacheTest, OnlyFilesTheCacheMadeAreRead) {
    const QString book = Write("book.fb2", Fb2Book("utf-8").toUtf8());
    const QString secret = Write("secret.txt", "чужой файл\n");
    const books::Readable first = books::OpenBook(book);
    ASSERT_FALSE(first.textPath.isEmpty());
    for (const QString& file : CacheFiles())
        EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, 0) << file.toStdString();
    const QString meta = first.textPath.chopped(4) + ".meta";
    ASSERT_TRUE(QFileInfo::exists(meta));

    const struct {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"a link in place of the text",
         [&] {
             QFile::remove(first.textPath);
             ASSERT_TRUE(QFile::link(secret, first.textPath));
         }},
        {"a link in place of the metadata",
         [&] {
             QFile::remove(meta);
             ASSERT_TRUE(QFile::link(secret, meta));
         }},
        {"a text others may write to",
         [&] {
             ASSERT_TRUE(QFile::setPermissions(first.textPath, QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::WriteOther));
         }},
        {"a link in place of the folder",
         [&] {
             const QString elsewhere = Path("elsewhere");
             ASSERT_TRUE(QDir(cache_ + "/ritmolek").rename(cache_ + "/ritmolek", elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, cache_ + "/ritmolek"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(books::OpenBook(book).textPath.isEmpty()); // a sound entry first
        c.plant();
        const books::Readable r = books::OpenBook(book);
        EXPECT_EQ(r.error, QString());
        EXPECT_EQ(r.title, QStringLiteral("Осенний сад"));
        const QByteArray text = r.textPath.isEmpty() ? r.inMemory : ReadAll(r.textPath);
        EXPECT_EQ(text, QByteArray(kFb2Text));
        EXPECT_EQ(ReadAll(secret), "чужой файл\n");
    }
}

TEST_F(BooksCacheTest, UnwritableCacheGivesTheTextInMemory) {
    const QString book = Write("book.fb2", Fb2Book("utf-8").toUtf8());
    const QString notADir = Write("cache-is-a-file", "x");
    qputenv("XDG_CACHE_HOME", notADir.toUtf8());
    const books::Readable r = books::OpenBook(book);
    EXPECT_EQ(r.error, QString());
    EXPECT_TRUE(r.textPath.isEmpty());
    EXPECT_EQ(r.inMemory, QByteArray(kFb2Text));
    EXPECT_EQ(r.title, QStringLiteral("Осенний сад"));
    EXPECT_EQ(ReadAll(notADir), QByteArray("x"));
}

TEST_F(BooksCacheTest, FailedConversionLeavesNoCacheFile) {
    const books::Readable r = books::OpenBook(Write("noise.fb2", QByteArray(100, '\x02')));
    EXPECT_TRUE(r.error.contains(QStringLiteral("«noise.fb2»"))) << r.error.toStdString();
    EXPECT_TRUE(r.textPath.isEmpty());
    EXPECT_TRUE(r.inMemory.isEmpty());
    EXPECT_EQ(CacheFiles(), QStringList());
}

TEST_F(BooksCacheTest, CacheDirFollowsXdgCacheHome) {
    EXPECT_EQ(books::CacheDir(), cache_ + "/ritmolek");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir_.path().toUtf8());
    for (const char* value : {"", "relative/cache"}) {
        qputenv("XDG_CACHE_HOME", value);
        EXPECT_EQ(books::CacheDir(), dir_.path() + "/.cache/ritmolek") << value;
    }
    qputenv("HOME", home);
}

} // namespace

namespace {

TEST_F(BooksCacheTest, ContentsComeBackFromTheCache) {
    const QString book = Write("book.fb2", Fb2Book("utf-8").toUtf8());
    const books::Converted converted = books::Convert(book);
    ASSERT_EQ(converted.contents.size(), 3u);
    const books::Readable first = books::OpenBook(book);
    ASSERT_FALSE(first.textPath.isEmpty());
    // A second open reads the cache (the text put there shows it) and the contents with it.
    WriteAll(first.textPath, ReadAll(first.textPath) + "из кэша\n");
    const books::Readable second = books::OpenBook(book);
    ASSERT_TRUE(ReadAll(second.textPath).endsWith("из кэша\n"));
    for (const books::Readable* r : {&first, &second}) {
        ASSERT_EQ(r->contents.size(), converted.contents.size());
        for (size_t i = 0; i < converted.contents.size(); ++i) {
            EXPECT_EQ(r->contents[i].title, converted.contents[i].title);
            EXPECT_EQ(r->contents[i].level, converted.contents[i].level);
            EXPECT_EQ(r->contents[i].offset, converted.contents[i].offset);
        }
    }
    // Entries past the text or out of order in the file are none of the text's.
    QString contentsFile = second.textPath;
    contentsFile.replace(QStringLiteral(".txt"), QStringLiteral(".contents"));
    WriteAll(contentsFile,
             "5\t1\tПервая\n99999999\t1\tЗа концом\n2\t1\tНазад\nмусор\n7\t2\tВторая\n");
    QFile::setPermissions(contentsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const books::Readable third = books::OpenBook(book);
    ASSERT_EQ(third.contents.size(), 2u);
    EXPECT_EQ(third.contents[0].title, QStringLiteral("Первая"));
    EXPECT_EQ(third.contents[1].title, QStringLiteral("Вторая"));
    EXPECT_EQ(third.contents[1].level, 2);
}

TEST(PlaceCarrierTest, APlaceKeepsToItsWords) {
    // The old text as an older converter made it, and the new one: a mark and a picture's
    // description added, a navigation line gone, headings set apart.
    const QByteArray oldText = "Книга\n\nНавигация вперёд назад\n\nГлава первая\n\n"
                               "Раз два три четыре пять шесть семь восемь.\n\n"
                               "Снова раз два три четыре.\n\nИ снова раз два три четыре.\n\n"
                               "Слово стоит здесь дальше текст идёт.\n\nКонец.\n";
    const QByteArray newText = "Книга\n\n\nГлава первая\n\n\n"
                               "Раз два три четыре пять шесть семь восемь.\n\n"
                               "Снова раз два три четыре.\n\n[Рисунок: сад]\n\n"
                               "И снова раз два три четыре.\n\n"
                               "Слово [1] стоит здесь дальше текст идёт.\n\nКонец.\n\n\n"
                               "Примечания\n\n\n[1] Сноска.\n";
    const books::PlaceCarrier carrier(oldText, newText);
    const struct {
        const char* name;
        qsizetype oldPlace;
        qsizetype newPlace;
    } cases[] = {
        {"the start", 0, 0},
        {"a heading", oldText.indexOf("Глава"), newText.indexOf("Глава")},
        {"a word in a long run", oldText.indexOf("пять"), newText.indexOf("пять")},
        {"a phrase the book repeats, the nearest of its places",
         oldText.indexOf("раз два три четыре.\n\nСлово"),
         newText.indexOf("раз два три четыре.\n\nСлово")},
        {"after a picture was added", oldText.indexOf("И снова"), newText.indexOf("И снова")},
        {"a word a mark was added after", oldText.indexOf("Слово"), newText.indexOf("Слово")},
        {"the word after the mark", oldText.indexOf("стоит"), newText.indexOf("стоит")},
        {"a line that is gone: the words after it", oldText.indexOf("вперёд"),
         newText.indexOf("Глава")},
        {"the end", oldText.size(), newText.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.oldPlace, 0);
        ASSERT_GE(c.newPlace, 0);
        EXPECT_EQ(carrier.Carry(c.oldPlace), c.newPlace);
    }
}

} // namespace
