// SPDX-License-Identifier: GPL-3.0-or-later
// E-books open everywhere a file opens: read as the text converted from them, remembered under
// the book's own path, resumed at the same word.
#include <QDir>

#include <gtest/gtest.h>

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
