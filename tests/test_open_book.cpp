// SPDX-License-Identifier: GPL-3.0-or-later
// E-books open everywhere a file opens: read as the text converted from them, remembered under
// the book's own path, resumed at the same word.
#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>
#include <zip.h>

#include "books/books.h"
#include "platform/messages.h"
#include "support/engine_env.h"

namespace {

QByteArray Fb2(int paragraphs) {
    QByteArray b = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
                   "<description><title-info><book-title>Проба</book-title>"
                   "<author><first-name>Иван</first-name><last-name>Иванов</last-name></author>"
                   "</title-info></description><body><section><title><p>Глава первая</p></title>";
    for (int i = 0; i < paragraphs; ++i)
        b += "<p>Абзац номер " + QByteArray::number(i) + " о чтении в ритме.</p>";
    b += "</section></body><binary id=\"x\" content-type=\"image/png\">AAAA</binary></FictionBook>";
    return b;
}

// The same short chapter as an EPUB, its heading an <h1>.
QByteArray Epub(int paragraphs, const QByteArray& tail) {
    QByteArray chapter = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>Глава первая</h1>";
    for (int i = 0; i < paragraphs; ++i)
        chapter += "<p>Абзац номер " + QByteArray::number(i) + tail + "</p>";
    chapter += "</body></html>";
    const QList<std::pair<const char*, QByteArray>> entries = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<container><rootfiles><rootfile full-path=\"p.opf\" "
         "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
        {"p.opf", "<package version=\"3.0\"><metadata><title>Проба</title><creator>Иван "
                  "Иванов</creator></metadata><manifest><item id=\"c\" href=\"c.xhtml\" "
                  "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref "
                  "idref=\"c\"/></spine></package>"},
        {"c.xhtml", chapter}};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries)
        zip_file_add(za, name,
                     zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0),
                     ZIP_FL_OVERWRITE);
    zip_close(za);
    QByteArray bytes;
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        bytes.resize(qsizetype(st.size));
        bytes.resize(
            qsizetype(std::max<zip_int64_t>(0, zip_source_read(out, bytes.data(), st.size))));
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

class OpenBookTest : public EngineTest {
  protected:
    void SetUp() override {
        SeamTest::SetUp();
        // The converted texts go into this test's own folder.
        oldCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Dir + "/cache"));
        StartSession();
        platform::InstallMessageHandler([this](const QString& t) { Messages.push_back(t); });
    }
    void TearDown() override {
        EngineTest::TearDown();
        platform::InstallMessageHandler({});
        qputenv("XDG_CACHE_HOME", oldCache_);
    }
    QByteArray oldCache_;
    // The next word the reader gives from the place on.
    std::string WordAtPlace() {
        Text().PositionReader(Text().FilePozic);
        std::string w;
        for (int64_t p = Text().FilePozic; p < Text().FileSize; ++p) {
            const char c = char(Text().RiedFile.ReadChar());
            if (c == ' ' || c == '\n' || c == '\r') {
                if (!w.empty()) break;
            } else {
                w += c;
            }
        }
        Text().PositionReader(Text().FilePozic);
        return w;
    }
    std::vector<QString> Messages;
};

TEST_F(OpenBookTest, AnFb2ReadsAsItsTextAndResumesAtTheSameWord) {
    const QString book = WriteFile("kniga.fb2", Fb2(400));
    ASSERT_TRUE(Session().OpenChosenFile(book));
    EXPECT_EQ(Session().FileName(), book) << "the book keeps its own name";
    EXPECT_EQ(Session().BookTitle(), QStringLiteral("Проба"));
    EXPECT_EQ(Text().FileEncoding, TextEncoding::Utf8);
    EXPECT_TRUE(View.Caption.contains(book));
    // The converted text, not the XML.
    Text().PositionReader(0);
    QByteArray head;
    for (int i = 0; i < 40; ++i)
        head += char(Text().RiedFile.ReadChar());
    EXPECT_TRUE(QString::fromUtf8(head).startsWith(QStringLiteral("Проба"))) << head.toStdString();

    Session().Start();
    Scheduler.Advance(20000);
    Session().Stop();
    const int64_t place = Text().FilePozic;
    ASSERT_GT(place, 0);
    ASSERT_LT(place, Text().FileSize);
    const std::string word = WordAtPlace();

    StopSession(); // exit: the place is saved under the book's path
    EXPECT_TRUE(ReadSettings().contains(QStringLiteral("PreviousFile=") + book));
    StartSession(); // the next start reopens the book from the cache
    EXPECT_EQ(Session().FileName(), book);
    EXPECT_EQ(Text().FilePozic, place);
    EXPECT_EQ(WordAtPlace(), word);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(OpenBookTest, HeadingsStandOnLinesOfTheirOwnWhateverTheParagraphOption) {
    Session().SetParagraphs(false);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"kniga.fb2", Fb2(6).replace(" о чтении в ритме", "")},
                 {"kniga.epub", Epub(6, ".")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Session().OpenChosenFile(WriteFile(c.name, c.bytes)));
        const QStringList lines = Text().ScreenText().split(u'\n');
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("Проба"));
        EXPECT_EQ(lines[1], QStringLiteral("Иван Иванов"));
        EXPECT_EQ(lines[2], QStringLiteral("Глава первая"));
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Абзац номер 0. ")))
            << lines[3].toStdString();
        // Paragraphs still follow the option: they run on.
        EXPECT_TRUE(Text().ScreenText().contains(QStringLiteral("номер 0. Абзац номер 1.")))
            << Text().ScreenText().toStdString();
    }
    // Plain text with the same line ends composes as it always did: the heading runs on too.
    ASSERT_TRUE(Session().OpenChosenFile(
        WriteFile("plain.txt", "Проба\n\n\nГлава первая\n\n\nАбзац номер 0 о чтении.\n")));
    EXPECT_TRUE(Text().ScreenText().startsWith(QStringLiteral("Проба Глава первая Абзац")))
        << Text().ScreenText().toStdString();
}

// An older converter's text of the book, as the cache kept it: no note marks, no notes, one
// empty line around headings.
QByteArray OlderConversion(QByteArray text) {
    text.truncate(text.indexOf("\n\n\nПримечания"));
    return text.replace(" [1]", "").replace("\n\n\n", "\n\n") + '\n';
}

TEST_F(OpenBookTest, PlacesKeptAgainstAnOlderConversionLandOnTheSameWords) {
    QByteArray fb2 = Fb2(400);
    fb2.replace("Абзац номер 5 о чтении в ритме.", "Абзац номер 5 о чтении<a l:href=\"#n1\" "
                                                   "type=\"note\">1</a> в ритме.");
    fb2.replace("</body>", "</body><body name=\"notes\"><section id=\"n1\"><title><p>1</p></title>"
                           "<p>Сноска.</p></section></body>");
    const QString book = WriteFile("kniga.fb2", fb2);
    ASSERT_TRUE(Session().OpenChosenFile(book));
    const QString cache = Dir + "/cache/ritmolek";
    QStringList texts = QDir(cache).entryList({"*.txt"}, QDir::Files);
    ASSERT_EQ(texts.size(), 1);
    const QString stem = texts[0].chopped(4);
    QFile current(cache + "/" + texts[0]);
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QByteArray newText = current.readAll();
    current.close();
    const QByteArray oldText = OlderConversion(newText);
    ASSERT_NE(oldText.size(), newText.size());

    // The place and a bookmark, kept while the older text was the book's.
    Text().FilePozic = oldText.indexOf("Абзац номер 100 ");
    ASSERT_TRUE(Session().AddBookmark());
    Text().FilePozic = oldText.indexOf("Абзац номер 250 ");
    StopSession();
    // The cache holds only the older text, under another converter's stamp.
    for (const QString& f : QDir(cache).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(cache + "/" + f));
    const QString older = cache + "/" + stem.section(u'-', 0, 0) + "-0123456789abcdef";
    for (const auto& [ext, bytes] :
         {std::pair{".txt", oldText}, std::pair{".meta", QByteArray("Проба\nИван Иванов\n")}}) {
        QFile f(older + ext);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // The start converts the book again and carries both to the same words; the next start
    // finds them there as they are.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "converted again" : "the start after");
        StartSession();
        ASSERT_EQ(Session().FileName(), book);
        const auto at = [&](int64_t pos) { return newText.mid(pos, 16); };
        EXPECT_EQ(at(Text().FilePozic), QByteArray("Абзац номер 250 ").left(16));
        const std::vector<history::Bookmark> marks = Session().Bookmarks();
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(at(marks[0].Pozic), QByteArray("Абзац номер 100 ").left(16));
        EXPECT_FALSE(QFile::exists(older + ".txt"));
        StopSession();
    }
    StartSession();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(OpenBookTest, ABrokenArchiveIsRefusedWithAMessageNamingIt) {
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("plain.txt", "one two three\n")));
    EXPECT_FALSE(Session().OpenChosenFile(WriteFile("broken.epub", "PK\x03\x04 not really")));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("broken.epub"))) << Messages[0].toStdString();
    EXPECT_TRUE(Session().FileName().endsWith(QStringLiteral("plain.txt"))) << "the old file stays";
}

} // namespace

namespace {

// A file manager offers the program for the books it opens.
TEST(DesktopEntryTest, NamesTheBookTypes) {
    QFile entry(QStringLiteral(RITMOLEK_SOURCE_ASSETS "/" RITMOLEK_APP_ID ".desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains(QByteArray("MimeType=text/plain;") + books::kMimeTypes))
        << text.constData();
}

// Software centres list the program for the same types as the file manager.
TEST(DesktopEntryTest, MetainfoNamesTheSameTypes) {
    QFile metainfo(QStringLiteral(RITMOLEK_SOURCE_ASSETS "/" RITMOLEK_APP_ID ".metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    const QByteArray text = metainfo.readAll();
    const QByteArray types = QByteArray("text/plain;") + books::kMimeTypes;
    for (const QByteArray& type : types.split(';')) {
        if (type.isEmpty()) continue;
        EXPECT_TRUE(text.contains("<mediatype>" + type + "</mediatype>")) << type.constData();
    }
    EXPECT_EQ(text.count("<mediatype>"), types.count(';'));
}

} // namespace
