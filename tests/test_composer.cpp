// The composer: splitting words, filling and aligning a line, the counters it records, and the
// end of the file.
#include <QFontMetrics>

#include "text/encoding.h"
#include "text/word_painter.h"
#include "text_fixture.h"

namespace {

class ComposerTest : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(2); // left
    }

    // Primes the carried word and composes line 0 from the reading position.
    const TLineRecord& FirstLine() {
        Text().PrimeCarriedWord();
        Text().ComposeLine(0, Text().FilePozic);
        return Record(0);
    }
};

struct SplitCase {
    const char* name;
    QByteArray bytes;
    int skipped;
};

// Each file holds the words one, two, three, four, five; a line of three words (word limit 4)
// must show "one two three" and carry "four".
TEST_F(ComposerTest, SeparatorsEndWordsAndLineBreaksOnlySkip) {
    const SplitCase cases[] = {
        {"CR LF", "one two\r\nthree four five", 1},
        {"blank line CR LF", "one\r\n\r\ntwo three four five", 3},
        {"LF alone", "one\ntwo three\nfour five", 0},
        {"blank line LF", "one\n\ntwo\nthree four\nfive", 1},
        {"leading spaces", "one   two three four five", 2},
    };
    Text().LineWordLimit = 4;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        const TLineRecord r = FirstLine();
        EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"one", "two", "three"})));
        EXPECT_EQ(r.WordCount, 4);
        EXPECT_EQ(r.Skipped, c.skipped);
        // one, two and three with a separator each; the carried word is not counted.
        EXPECT_EQ(r.Chars, 14);
        EXPECT_EQ(r.Letters, 14);
        EXPECT_EQ(Carried(), "four");
        EXPECT_TRUE(c.bytes.mid(r.Chars + r.Skipped).startsWith("four"));
    }
}

TEST_F(ComposerTest, WordLimitTwoShowsOneWordPerLineAcrossTheRingWrap) {
    // A file of whole blocks ending in a word without a separator: the reader would start over
    // at the file's beginning after its last byte.
    QByteArray bytes;
    QStringList words;
    std::vector<int> starts;
    for (int i = 0; bytes.size() < 4090; ++i) {
        starts.push_back(int(bytes.size()));
        words << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
        bytes += words.back().toLatin1() + (i % 7 == 6 ? "\n" : " ");
    }
    starts.push_back(int(bytes.size()));
    words << QString(4096 - int(bytes.size()), QLatin1Char('z'));
    bytes += words.back().toLatin1();
    ASSERT_EQ(bytes.size(), 4096);
    Open(bytes);
    Text().LineWordLimit = 2;
    Text().LastWord = 65500;

    Text().PrimeCarriedWord();
    int64_t pos = 0;
    for (int i = 0; i < words.size(); ++i) {
        Text().ComposeLine(uint8_t(i), pos);
        ASSERT_TRUE(Same(Text().LineBitmap, LeftLine({words[i]}))) << "line " << i;
        ASSERT_EQ(Record(uint8_t(i)).WordCount, 2);
        pos += Record(uint8_t(i)).Chars + Record(uint8_t(i)).Skipped;
        ASSERT_EQ(pos, i + 1 < int(starts.size()) ? starts[size_t(i) + 1] : 4096) << "line " << i;
    }
    EXPECT_EQ(pos, 4096);
    for (int extra = 0; extra < 2; ++extra) {
        Text().ComposeLine(0, pos);
        EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({})));
        EXPECT_EQ(Record(0).Chars + Record(0).Skipped, 0);
    }
}

TEST_F(ComposerTest, LastLineShowsTheRestAndNothingFromBeyondTheEnd) {
    // A longer file of words first, so the reader's buffer holds them past the short file's end.
    Open(QByteArray("XX ").repeated(1400), "text_long.txt");
    (void)Text().RiedFile.ReadChar();
    const QByteArray bytes = "alpha beta gamma\r";
    Open(bytes);

    const TLineRecord r = FirstLine();
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"alpha", "beta", "gamma"})));
    EXPECT_EQ(r.WordCount, 4);
    EXPECT_EQ(r.Chars + r.Skipped, bytes.size());

    Text().ComposeLine(1, bytes.size());
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({})));
    EXPECT_EQ(Record(1).Chars + Record(1).Skipped, 0);
}

TEST_F(ComposerTest, LastWordWithoutSeparatorIsShown) {
    const QByteArray bytes = "alpha beta";
    Open(bytes);
    const TLineRecord r = FirstLine();
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"alpha", "beta"})));
    EXPECT_EQ(r.Chars + r.Skipped, bytes.size());

    // Too wide to join the line: carried, and shown alone on the next one.
    Open(bytes);
    Text().PrimeCarriedWord();
    Text().UsableWidth = Width("alpha") + Text().SpaceWidth + 1;
    Text().ComposeLine(0, 0);
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"alpha"})));
    const int64_t next = Record(0).Chars + Record(0).Skipped;
    EXPECT_EQ(next, 6);
    Text().ComposeLine(1, next);
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"beta"})));
    EXPECT_EQ(next + Record(1).Chars + Record(1).Skipped, bytes.size());
}

TEST_F(ComposerTest, WordWiderThanTheLineIsCarriedAndDrawnAlone) {
    Open("ab verylongword cd ef");
    Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(0);
    Text().UsableWidth = Width("ab") + Text().SpaceWidth + Width("cd") + 1;
    ASSERT_GT(Width("verylongword"), Text().UsableWidth);
    Text().PrimeCarriedWord();
    Text().ComposeLine(0, 0);
    EXPECT_TRUE(Same(Text().LineBitmap, Line({{Text().LineLeft, "ab"}})));
    Text().ComposeLine(1, Record(0).Chars + Record(0).Skipped);
    EXPECT_TRUE(Same(Text().LineBitmap, Line({{Text().LineLeft, "verylongword"}})));
    EXPECT_EQ(Carried(), "cd");
}

TEST_F(ComposerTest, JustifiedGapsTakeTheRemainderAtTheEnd) {
    Open("aa bbb cc dddd eeeee ff");
    Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(0);
    Text().SpaceWidth = 5;
    const int width = Width("aa") + Width("bbb") + Width("cc") + Width("dddd") + 3 * 5;
    Text().UsableWidth = width + 10; // "eeeee" does not fit any more
    const TLineRecord r = FirstLine();
    EXPECT_EQ(r.WordCount, 5);
    // 10 / 3 + 5 = 8 with 1 left over, which widens the last gap.
    const int x0 = Text().LineLeft;
    const int x1 = x0 + Width("aa") + 8;
    const int x2 = x1 + Width("bbb") + 8;
    const int x3 = x2 + Width("cc") + 9;
    EXPECT_TRUE(Same(Text().LineBitmap, Line({{x0, "aa"}, {x1, "bbb"}, {x2, "cc"}, {x3, "dddd"}})));
    EXPECT_EQ(x3 + Width("dddd"), x0 + Text().UsableWidth);
}

TEST_F(ComposerTest, AlignmentPlacesTheLine) {
    struct Case {
        int code;
        int offset; // from LineLeft, in units of the free space: 0 none, 1 half, 2 all
    } cases[] = {{1, 1}, {2, 0}, {3, 2}, {7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Open("one two three four");
        Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(c.code);
        const int width = Width("one") + Text().SpaceWidth + Width("two");
        Text().UsableWidth = width + Text().SpaceWidth + Width("three") - 1;
        FirstLine();
        const int free = Text().UsableWidth - width;
        const int x = Text().LineLeft + (c.offset == 1 ? free / 2 : c.offset == 2 ? free : 0);
        EXPECT_TRUE(Same(Text().LineBitmap, Line(Spaced({"one", "two"}, x))));
    }
}

TEST_F(ComposerTest, CharacterLimitCountsCharactersAndKeepsWordsWhole) {
    struct Case {
        const char* name;
        QByteArray bytes;
        TextEncoding encoding;
        int limit;
        QStringList shown;
        const char* carried;
    } cases[] = {
        // The limit is reached inside "ghijkl": the word is finished and carried whole.
        {"cut word", "abcdef ghijkl mnop", TextEncoding::Utf8, 9, {"abcdef"}, "ghijkl"},
        // Two-byte letters: five characters fit "аб вг" and reach into "де" (ten bytes would
        // have stopped at "вг").
        {"UTF-8", "аб вг де жз", TextEncoding::Utf8, 6, {"аб", "вг"}, "де"},
        // A carried word longer than the limit still gets its line.
        {"long carried", "abcdefghij klm nop", TextEncoding::Utf8, 5, {"abcdefghij"}, "klm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        ASSERT_EQ(Text().FileEncoding, c.encoding);
        Text().LineCharLimit = c.limit;
        const TLineRecord r = FirstLine();
        EXPECT_TRUE(Same(Text().LineBitmap, LeftLine(c.shown)));
        EXPECT_EQ(QString::fromStdString(Carried()), QString::fromUtf8(c.carried));
        // The position moves onto the carried word, so none of its letters is skipped.
        EXPECT_TRUE(c.bytes.mid(r.Chars + r.Skipped).startsWith(c.carried));
    }
}

TEST_F(ComposerTest, Utf8WordsAreDecodedAndCountedInBothUnits) {
    const QString text = QStringLiteral("Съешь же ещё этих мягких французских булок");
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Cp1251}) {
        SCOPED_TRACE(int(e));
        const QByteArray bytes =
            e == TextEncoding::Utf8 ? text.toUtf8() : QByteArray::fromStdString([&] {
                std::string s;
                for (QChar ch : text) {
                    const char16_t u = ch.unicode();
                    s += u == u' ' ? ' ' : u == u'ё' ? char(0xB8) : char(0xC0 + (u - 0x0410));
                }
                return s;
            }());
        Open(bytes);
        Text().FileEncoding = e;
        Text().LineWordLimit = 5;
        const TLineRecord r = FirstLine();
        EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"Съешь", "же", "ещё", "этих"})));
        // "Съешь же ещё этих " is 18 characters, 32 bytes in UTF-8.
        EXPECT_EQ(r.Letters, 18);
        EXPECT_EQ(r.Chars, e == TextEncoding::Utf8 ? 32 : 18);
        EXPECT_EQ(r.Skipped, 0);
    }
}

TEST_F(ComposerTest, LineIsClearedInTheWindowColour) {
    Cfg().FonColor = platform::clNavy;
    Session().ApplyFieldColours();
    Open("one two three");
    FirstLine();
    EXPECT_EQ(Text().LineBitmap.Pixel(0, 0), platform::clNavy);
    EXPECT_EQ(
        Text().LineBitmap.Pixel(Text().LineBitmap.Width() - 1, Text().LineBitmap.Height() - 1),
        platform::clNavy);
}

// The composer's fast measuring and drawing must give what the canvas itself gives, also for
// characters the font lacks (which the full layout takes from a fallback font).
TEST(WordPainter, MatchesTheCanvas) {
    platform::Font font;
    for (bool bold : {false, true}) {
        font.Bold = bold;
        for (const QString& word :
             {QStringLiteral("Привет"), QStringLiteral("AVATAR"), QStringLiteral("ёлка,"),
              QStringLiteral("漢字"), QStringLiteral("a😀b"), QString()}) {
            SCOPED_TRACE(word.toStdString() + (bold ? " bold" : ""));
            platform::Raster canvas(200, 40), painted(200, 40);
            for (platform::Raster* r : {&canvas, &painted}) {
                r->CanvasFont = font;
                r->BrushColor = platform::clBlack;
                r->FillRect(0, 0, 200, 40);
            }
            canvas.TextOut(5, 0, word);
            WordPainter p;
            EXPECT_EQ(p.Width(font, word), canvas.TextWidth(word));
            p.Begin(painted, font);
            p.Draw(5, word);
            p.End();
            EXPECT_EQ(painted.Image(), canvas.Image());
        }
    }
}

} // namespace
