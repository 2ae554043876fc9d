// SPDX-License-Identifier: GPL-3.0-or-later
// The search: a phrase found as a reader means it (either case, ё as е, white space of any kind
// and length as one space), in the file's own encoding, from the place on and then around; the
// move to what it found is a press on the book's, and a stopped field marks the phrase.
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <vector>

#include "platform/messages.h"
#include "support/test_env.h"
#include "text/encoding.h"
#include "text/text_search.h"
#include "text_fixture.h"
#include "ui/form1.h"
#include "ui/search_dialog.h"

namespace {

// The bytes of a text in a code page, by the decoding tables the program reads it with; empty
// when the code page lacks one of its characters.
QByteArray Encode(const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8) return text.toUtf8();
    static std::map<TextEncoding, std::map<char16_t, char>> tables;
    std::map<char16_t, char>& bytes = tables[encoding];
    if (bytes.empty()) {
        for (int b = 255; b >= 0; --b) {
            const char c = char(b);
            bytes[DecodeBytes(&c, 1, encoding).at(0).unicode()] = c;
        }
    }
    QByteArray out;
    for (const QChar ch : text) {
        const auto it = bytes.find(ch.unicode());
        if (it == bytes.end()) return {};
        out += it->second;
    }
    return out;
}

// The first match of the phrase in the bytes, fed whole or a byte at a time.
std::optional<text_search::Match> MatchIn(const QByteArray& bytes, const QString& phrase,
                                          TextEncoding encoding, size_t run) {
    text_search::Matcher m(text_search::Phrase(phrase), encoding);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (size_t at = 0; at < size_t(bytes.size()); at += run)
        if (auto found = m.Feed(data + at, std::min(run, size_t(bytes.size()) - at), int64_t(at)))
            return found;
    return std::nullopt;
}

TEST(TextSearch, MatchesAsAReaderMeansIt) {
    struct Case {
        const char* text;
        const char* phrase;
        int start; // in characters; -1: none
        int length;
    };
    const Case cases[] = {
        {"под ёлкой стоял", "елкой", 4, 5},         // ё in the text, е in the phrase
        {"под елкой стоял", "Ёлкой", 4, 5},         // and the other way, capital
        {"ЁЖИК В ТУМАНЕ", "ёжик в тумане", 0, 13},  // case
        {"Moscow НОЧЬЮ", "moscow ночью", 0, 12},    // Latin and Cyrillic alike
        {"конец\r\nстроки", "конец строки", 0, 13}, // across a line end
        {"абзаца.\n\n\t  Начало", "абзаца. начало", 0, 18},
        {"a b", "  a   b ", 0, 3},         // the phrase's own spaces fold too
        {"корова мычит", "рова мы", 2, 7}, // inside words
        {"ааб", "аб", 1, 2},               // a false start of the same letter
        {"мама мыла раму", "мыла рамы", -1, 0},
        {"конецстроки", "конец строки", -1, 0}, // a space wants white space
        {"не\u00A0разрывный", "не разрывный", 0, 12},
        {"дело — ДЕЛО", "— дело", 5, 6}, // a character of three bytes in UTF-8 first
        {"𝄞 ноты", "𝄞 НОТЫ", 0, 7},      // and of four (two UTF-16 units)
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        for (TextEncoding e :
             {TextEncoding::Utf8, TextEncoding::Cp1251, TextEncoding::Koi8r, TextEncoding::Cp866}) {
            const QByteArray bytes = Encode(text, e);
            if (bytes.isEmpty()) continue; // not in this code page
            for (size_t run :
                 {size_t(1), size_t(3), size_t(4), size_t(5), size_t(7), size_t(1) << 20}) {
                SCOPED_TRACE(std::string(c.text) + " / " + c.phrase + " enc " +
                             std::to_string(int(e)) + " run " + std::to_string(run));
                const auto found = MatchIn(bytes, QString::fromUtf8(c.phrase), e, run);
                if (c.start < 0) {
                    EXPECT_FALSE(found);
                    continue;
                }
                ASSERT_TRUE(found);
                const QByteArray before = Encode(text.left(c.start), e);
                const QByteArray through = Encode(text.left(c.start + c.length), e);
                EXPECT_EQ(found->Start, before.size());
                EXPECT_EQ(found->End, through.size());
            }
        }
    }
}

// Random texts of letters that fold together, white space of every kind and characters of one
// to four bytes, fed in random runs: the matcher finds what a plain search of the folded text
// finds.
TEST(TextSearch, AgreesWithAPlainSearchOfTheFoldedText) {
    const std::u32string alphabet = U"еёЕЁжaA \n\r\t—𝄞\u00A0";
    uint32_t seed = 12345;
    auto next = [&seed](size_t n) {
        seed = seed * 1664525u + 1013904223u;
        return size_t(seed >> 8) % n;
    };
    auto fold = [](char32_t c) {
        if (QChar::isSpace(c)) return U' ';
        const char32_t lower = QChar::toLower(c);
        return lower == U'ё' ? U'е' : lower;
    };
    int matches = 0;
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Cp1251}) {
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes;
            std::u32string folded; // white space runs as one space, none at the start
            std::vector<int64_t> starts, ends;
            bool space = true;
            for (size_t i = 0, n = 1 + next(40); i < n; ++i) {
                const char32_t c = alphabet[next(alphabet.size())];
                const QByteArray encoded = Encode(QString::fromUcs4(&c, 1), e);
                if (encoded.isEmpty()) continue; // not in this code page
                const char32_t f = fold(c);
                if (!(f == U' ' && space)) {
                    folded += f;
                    starts.push_back(bytes.size());
                    ends.push_back(bytes.size() + encoded.size());
                }
                space = f == U' ';
                bytes += encoded;
            }
            std::u32string phrase;
            for (size_t i = 0, n = 1 + next(4); i < n; ++i)
                phrase += alphabet[next(alphabet.size())];
            const text_search::Phrase p(QString::fromUcs4(phrase.data(), qsizetype(phrase.size())));
            if (p.Empty()) continue;
            const std::u32string wanted(p.Units().begin(), p.Units().end());
            const size_t at = folded.find(wanted);

            text_search::Matcher m(p, e);
            std::optional<text_search::Match> found;
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
            for (size_t from = 0; from < size_t(bytes.size()) && !found;) {
                const size_t run = std::min(1 + next(9), size_t(bytes.size()) - from);
                found = m.Feed(data + from, run, int64_t(from));
                from += run;
            }
            SCOPED_TRACE(QString::fromUcs4(folded.data(), qsizetype(folded.size())).toStdString() +
                         " / " +
                         QString::fromUcs4(wanted.data(), qsizetype(wanted.size())).toStdString());
            ASSERT_EQ(found.has_value(), at != std::u32string::npos);
            if (!found) continue;
            ++matches;
            EXPECT_EQ(found->Start, starts[at]);
            EXPECT_EQ(found->End, ends[at + wanted.size() - 1]);
        }
    }
    EXPECT_GT(matches, 500) << "the texts hold the phrases often enough to tell";
}

class FileSearch : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    int Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("f.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        size_ = bytes.size();
        return fd_;
    }
    text_search::Result Around(const QString& phrase, int64_t from, bool cancelled = false) {
        std::atomic<bool> cancel{cancelled};
        return text_search::FindAround(fd_, size_, TextEncoding::Utf8, text_search::Phrase(phrase),
                                       from, cancel);
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
    }
    QTemporaryDir dir_;
    int fd_ = -1;
    int64_t size_ = 0;
};

// Past the place, then around from the start; a phrase begun before the place and ended after
// it is found on the way around. The place moves to the start of the word the phrase begins in.
TEST_F(FileSearch, FromThePlaceThenAroundToTheWordItBeginsIn) {
    // Read runs of a MiB: the phrases straddle the first run's end.
    QByteArray text("начало ");
    text += QByteArray(int(text_search::ReadBytes) - 4 - int(text.size()), 'x');
    text += " слово\nконец ";
    ASSERT_EQ(text.indexOf("слово"), int64_t(text_search::ReadBytes) - 3);
    Write(text);
    const int64_t word = text.indexOf("слово");
    const int64_t end = text.indexOf("конец");

    text_search::Result r = Around(QStringLiteral("ово конец"), 0);
    ASSERT_EQ(r.What, text_search::Outcome::Found);
    EXPECT_FALSE(r.Wrapped);
    EXPECT_EQ(r.Found.Start, word + 4); // "сл" is four bytes
    EXPECT_EQ(r.Found.End, end + int64_t(QByteArray("конец").size()));
    EXPECT_EQ(r.Found.WordStart, word);

    r = Around(QStringLiteral("слово конец"), word + 1);
    ASSERT_EQ(r.What, text_search::Outcome::Found);
    EXPECT_TRUE(r.Wrapped) << "it began before the place";
    EXPECT_EQ(r.Found.Start, word);

    r = Around(QStringLiteral("НАЧАЛО"), 10);
    ASSERT_EQ(r.What, text_search::Outcome::Found);
    EXPECT_TRUE(r.Wrapped);
    EXPECT_EQ(r.Found.WordStart, 0);

    // A word longer than a piece the composer cuts: the place is where the phrase begins.
    r = Around(QStringLiteral("xxxx слово"), 0);
    ASSERT_EQ(r.What, text_search::Outcome::Found);
    EXPECT_EQ(r.Found.WordStart, r.Found.Start);
    EXPECT_GT(r.Found.Start, int64_t(QByteArray("начало ").size()));

    EXPECT_EQ(Around(QStringLiteral("нет такого"), 5).What, text_search::Outcome::NotFound);
    EXPECT_EQ(Around(QStringLiteral("конец"), 0, true).What, text_search::Outcome::Cancelled);
}

// The session's search, waited for as the window's event loop would deliver its answer.
class SearchTest : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        platform::InstallMessageHandler([this](const QString& m) { Messages.push_back(m); });
    }
    void TearDown() override {
        platform::InstallMessageHandler({});
        TextTest::TearDown();
    }
    // Until the answer has been taken: the search's thread reads the file meanwhile.
    void WaitForSearch() {
        QDeadlineTimer guard(60000);
        while (Session().Searching() && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(Session().Searching());
    }
    void FindAndWait(const QString& phrase) {
        Session().Find(phrase);
        WaitForSearch();
    }
    void NextAndWait() {
        ASSERT_TRUE(Session().FindNext());
        WaitForSearch();
    }
    // Pixels of the text's colour: a mark's box is that colour.
    int InkPixels(const QImage& page) {
        const QRgb ink = platform::ToQColor(Cfg().Font.Color).rgb();
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += page.pixel(x, y) == ink;
        return n;
    }
    QString Progress() const { return View.Status[int(StatusPanel::Progress)]; }
    std::vector<QString> Messages;
};

QByteArray NumberedWords(int count) {
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "слово" + QByteArray::number(i) + (i % 9 == 0 ? "\n" : " ");
    return out;
}

TEST_F(SearchTest, FoundWhileStoppedTheFieldShowsTheStartsScreenWithThePhraseMarked) {
    const QByteArray text = NumberedWords(2000);
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", text)));
    // The phrase runs over a line end of the file (after слово1368) and begins inside a word.
    FindAndWait(QStringLiteral("ОВО1368 СЛОВО1369"));
    const int64_t word = text.indexOf("слово1368\n");
    ASSERT_GT(word, 0);
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, word);
    EXPECT_EQ(Book().Pozic, word);
    EXPECT_EQ(Text().MarkedWords(), QStringList({"слово1368", "слово1369"}));
    EXPECT_TRUE(Text().ScreenText().startsWith(QStringLiteral("слово1368 слово1369")));
    EXPECT_TRUE(Progress().contains(QStringLiteral("найдено"))) << Progress().toStdString();
    // A copy: the page shown is composed into again once nobody holds it.
    const QImage marked = View.Page.copy();

    // The same place reached another way is the unmarked screen: the mark is all that differs,
    // a box of the text's colour under the two words.
    Session().StepScreen(+1);
    Session().StepScreen(-1);
    ASSERT_EQ(Text().FilePozic, word);
    EXPECT_TRUE(Text().MarkedWords().isEmpty()) << "a move takes the mark away";
    const QImage plain = View.Page.copy();
    ASSERT_EQ(marked.size(), plain.size());
    EXPECT_NE(marked, plain);
    EXPECT_GT(InkPixels(marked) - InkPixels(plain),
              2 * Geometry().LineHeight * Width(QStringLiteral("слово1368")) / 3);

    // Found again and started: the start begins exactly there, with no mark.
    FindAndWait(QStringLiteral("слово1368 слово1369"));
    ASSERT_EQ(Text().FilePozic, word);
    ASSERT_EQ(View.Page, marked);
    EXPECT_EQ(StartAndLook(), plain);
    EXPECT_TRUE(Text().MarkedWords().isEmpty());

    // The scrolling display's field marks it too.
    Session().SetDisplayMode(settings::DisplayMode::Scroll);
    FindAndWait(QStringLiteral("слово1368 слово1369"));
    EXPECT_EQ(Text().FilePozic, word);
    EXPECT_EQ(Text().MarkedWords(), QStringList({"слово1368", "слово1369"}));
    EXPECT_GT(InkPixels(View.Page) - InkPixels(plain),
              2 * Geometry().LineHeight * Width(QStringLiteral("слово1368")) / 3);
}

TEST_F(SearchTest, NextGoesOnAroundTheFileAndSaysSoAndFindsWhileReading) {
    QByteArray text = NumberedWords(600);
    text.insert(text.indexOf("слово100 "), "цель ");
    text.insert(text.indexOf("слово400 "), "Цель ");
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", text)));
    const int64_t first = text.indexOf("цель");
    const int64_t second = text.indexOf("Цель");

    EXPECT_FALSE(Session().FindNext()) << "nothing was looked for yet";
    FindAndWait(QStringLiteral("цель"));
    EXPECT_EQ(Text().FilePozic, first);
    EXPECT_FALSE(Progress().contains(QStringLiteral("с начала")));
    NextAndWait();
    EXPECT_EQ(Text().FilePozic, second);
    NextAndWait();
    EXPECT_EQ(Text().FilePozic, first);
    EXPECT_TRUE(Progress().contains(QStringLiteral("продолжен с начала")))
        << Progress().toStdString();

    // While reading: the reading goes on from the word found, with nothing marked.
    Session().Start();
    NextAndWait();
    EXPECT_TRUE(Beats().Running);
    EXPECT_EQ(Text().FilePozic, second);
    EXPECT_EQ(Book().Pozic, second);
    EXPECT_TRUE(Text().ScreenText().startsWith(QStringLiteral("Цель слово400")));
    EXPECT_TRUE(Text().MarkedWords().isEmpty());
    Session().Stop();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(SearchTest, NotFoundSaysSoAndLeavesThePlace) {
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", NumberedWords(500))));
    Session().StepScreen(+1);
    const int64_t place = Text().FilePozic;
    const QImage page = View.Page;
    FindAndWait(QStringLiteral("слово7 слово9"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], QStringLiteral("Не найдено: «слово7 слово9»."));
    EXPECT_EQ(Text().FilePozic, place);
    EXPECT_EQ(View.Page, page);
    EXPECT_FALSE(Progress().contains(QStringLiteral("Поиск"))) << Progress().toStdString();
}

TEST_F(SearchTest, AWindows1251FileIsSearchedInItsOwnEncoding) {
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. ");
    text += QStringLiteral("Широкая электрификация южных губерний даст мощный толчок. ");
    const QByteArray bytes = Encode(text, TextEncoding::Cp1251);
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("cp1251.txt", bytes)));
    ASSERT_EQ(Text().FileEncoding, TextEncoding::Cp1251);
    FindAndWait(QStringLiteral("ЮЖНЫХ губерний"));
    EXPECT_EQ(Text().FilePozic, text.indexOf(QStringLiteral("южных")));
    EXPECT_EQ(Text().MarkedWords(), QStringList({"южных", "губерний"}));
    // ё of the text as е of the phrase, around from the end.
    FindAndWait(QStringLiteral("еще этих"));
    EXPECT_EQ(Text().FilePozic, text.indexOf(QStringLiteral("ещё")));
    EXPECT_TRUE(Messages.empty());
}

// Converted from a book, the text's paragraphs are lines: the phrase runs over them.
TEST_F(SearchTest, APhraseRunsOverTheParagraphsOfABook) {
    const QByteArray fb2 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>"
        "<title-info><book-title>Книга</book-title></title-info></description><body><section>"
        "<p>Первый абзац кончается здесь.</p><p>Второй начинается тут.</p>"
        "</section></body></FictionBook>";
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.fb2", fb2)));
    FindAndWait(QStringLiteral("здесь. второй"));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Text().MarkedWords(), QStringList({"здесь.", "Второй"}));
}

// A new search, or another file, gives up the one under way: its answer moves nothing.
TEST_F(SearchTest, ANewSearchOrAnotherFileCancelsTheOneUnderWay) {
    QByteArray text = NumberedWords(20);
    text += QByteArray(8 << 20, ' ');
    text += "дальняя цель";
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("big.txt", text)));
    Session().Find(QStringLiteral("дальняя цель"));
    ASSERT_TRUE(Session().Searching());
    FindAndWait(QStringLiteral("слово5"));
    EXPECT_EQ(Text().FilePozic, text.indexOf("слово5"));
    // Nothing more arrives from the first.
    QCoreApplication::processEvents();
    EXPECT_EQ(Text().FilePozic, text.indexOf("слово5"));

    Session().Find(QStringLiteral("дальняя цель"));
    ASSERT_TRUE(Session().OpenChosenFile(WriteFile("small.txt", NumberedWords(50))));
    EXPECT_FALSE(Session().Searching());
    QCoreApplication::processEvents();
    EXPECT_EQ(Text().FilePozic, 0);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Session().SearchPhrase(), QStringLiteral("дальняя цель")) << "kept for F3";
}

class SearchWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
};

TEST_F(SearchWindowTest, TheCommandsAskForAPhraseAndFindIt) {
    TForm1& f = Form();
    auto* find = Find<QAction>(f, "N_Nayti");
    auto* next = Find<QAction>(f, "N_NaytiDalee");
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::Key_F3));
    ASSERT_TRUE(Find<QMenu>(f, "N1")->actions().contains(find));
    // A key two commands share would start neither.
    for (const QKeySequence& key : {find->shortcut(), next->shortcut()}) {
        int holders = 0;
        for (QAction* a : f.findChildren<QAction*>())
            holders += int(a->shortcuts().contains(key));
        EXPECT_EQ(holders, 1) << key.toString().toStdString();
    }
    EXPECT_FALSE(find->isEnabled()) << "no file, nothing to search";

    const QByteArray text = NumberedWords(900);
    Dialogs.FileAnswers.push_back(WriteFile("book.txt", text));
    f.N2Click();
    ASSERT_TRUE(find->isEnabled());
    ASSERT_TRUE(next->isEnabled());

    // F3 with nothing looked for asks, as "Найти…" does; the dialog offers the last phrase.
    QStringList offered;
    Dialogs.OnModal = [&](QDialog* d) {
        auto* edit = Find<QLineEdit>(*d, "EditPhrase");
        offered << edit->text();
        if (edit->text().isEmpty()) {
            EXPECT_FALSE(Find<QPushButton>(*d, "ButtonFind")->isEnabled()) << "nothing to find";
        }
        edit->setText(QStringLiteral("слово700"));
        Find<QPushButton>(*d, "ButtonFind")->click();
        return d->result();
    };
    next->trigger();
    ASSERT_EQ(Dialogs.ModalCount, 1);
    QDeadlineTimer guard(60000);
    while (Session().Searching() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Text().FilePozic, text.indexOf("слово700"));
    find->trigger();
    ASSERT_EQ(offered, QStringList({QString(), QStringLiteral("слово700")}));
    while (Session().Searching() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Text().FilePozic, text.indexOf("слово700")) << "the only one: around to itself";
    EXPECT_TRUE(Dialogs.Messages.empty());
}

} // namespace
