// SPDX-License-Identifier: GPL-3.0-or-later
// The composer: splitting words, filling and aligning a line, the counters it records, and the
// end of the file.
#include <QFontMetrics>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
    Geometry().LineWordLimit = 4;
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
        // The ring, made with the first line, is indexed by a 16-bit counter.
        EXPECT_EQ(Text().Words.size(), 65536u);
        EXPECT_EQ(Text().WordWidths.size(), 65536u);
        EXPECT_EQ(Text().WordSeparated.size(), 65536u);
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
    Geometry().LineWordLimit = 2;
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
    Geometry().UsableWidth = Width("alpha") + Geometry().SpaceWidth + 1;
    Text().ComposeLine(0, 0);
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"alpha"})));
    const int64_t next = Record(0).Chars + Record(0).Skipped;
    EXPECT_EQ(next, 6);
    Text().ComposeLine(1, next);
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"beta"})));
    EXPECT_EQ(next + Record(1).Chars + Record(1).Skipped, bytes.size());
}

TEST_F(ComposerTest, WordWiderThanTheLineIsCarriedAndBrokenAtTheLinesWidth) {
    Open("ab verylongword cd ef");
    Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(0);
    Geometry().UsableWidth = Width("ab") + Geometry().SpaceWidth + Width("cd") + 1;
    ASSERT_GT(Width("verylongword"), Geometry().UsableWidth);
    Text().PrimeCarriedWord();
    Text().ComposeLine(0, 0);
    EXPECT_TRUE(Same(Text().LineBitmap, Line({{Geometry().LineLeft, "ab"}})));
    Text().ComposeLine(1, Record(0).Chars + Record(0).Skipped);
    // The longest start of the word that fits the empty line; the rest goes on.
    QString head = QStringLiteral("verylongword");
    while (Width(head) > Geometry().UsableWidth)
        head.chop(1);
    ASSERT_FALSE(head.isEmpty());
    EXPECT_TRUE(Same(Text().LineBitmap, Line({{Geometry().LineLeft, head}})));
    EXPECT_EQ(Record(1).Chars, head.size());
    EXPECT_EQ(Record(1).Skipped, 0);
    // The rest starts the next line, itself cut again where it is still too wide.
    const QString rest = QStringLiteral("verylongword").mid(head.size());
    EXPECT_FALSE(Carried().empty());
    EXPECT_TRUE(rest.startsWith(QString::fromStdString(Carried())));
}

// A word with no end in sight (no separator for longer than a line) shows all its letters, a
// line's width at a time, inside the field in every alignment.
TEST_F(ComposerTest, WordWiderThanAnEmptyLineShowsEveryLetterInsideTheField) {
    struct Case {
        const char* name;
        QString word;
    } words[] = {
        {"ASCII", QString(200, QLatin1Char('x'))},
        // 300 bytes of two-byte letters: longer than a piece, so it is also cut as it is read.
        {"UTF-8", QString(150, QChar(0x0434))},
    };
    for (const Case& w : words) {
        for (int code : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(w.name) + " alignment " + std::to_string(code));
            const QByteArray bytes = w.word.toUtf8();
            Open(bytes);
            Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(code);
            Text().PrimeCarriedWord();
            QString rest = w.word;
            int64_t pos = 0;
            int letters = 0;
            for (int line = 0; !rest.isEmpty(); ++line) {
                ASSERT_LT(line, 100);
                QString head = rest;
                while (Width(head) > Geometry().UsableWidth)
                    head.chop(1);
                ASSERT_FALSE(head.isEmpty());
                rest = rest.mid(head.size());
                Text().ComposeLine(uint8_t(line), pos);
                const int free = Geometry().UsableWidth - Width(head);
                const int x = Geometry().LineLeft + (code == 1 ? free / 2 : code == 3 ? free : 0);
                ASSERT_TRUE(Same(Text().LineBitmap, Line({{x, head}}))) << "line " << line;
                pos += Record(uint8_t(line)).Chars + Record(uint8_t(line)).Skipped;
                letters += Record(uint8_t(line)).Letters;
            }
            EXPECT_EQ(pos, bytes.size());
            EXPECT_GE(letters, w.word.size());
        }
    }
}

// Pieces of one word that share a line are drawn as the word, without a gap between them.
TEST_F(ComposerTest, WordWithNoEndIsReadInPiecesAtCharacterBoundaries) {
    const QByteArray word = QString(5000, QChar(0x0434)).toUtf8();
    Open("ab " + word);
    size_t longest = 0;
    // Room and limits for the whole word: only the reading cuts it.
    Geometry().UsableWidth = 1 << 30;
    Geometry().LineCharLimit = Geometry().LineWordLimit = 1 << 30;
    Text().PrimeCarriedWord();
    Text().ComposeLine(0, 0);
    EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"ab", QString::fromUtf8(word)})));
    EXPECT_EQ(Record(0).Chars + Record(0).Skipped, 3 + word.size());

    // In a line of ordinary width each line holds a piece or less, each cut between letters.
    Open(word);
    Text().ComputeGeometry();
    Text().PrimeCarriedWord();
    int64_t pos = 0;
    for (int line = 0; pos < word.size(); ++line) {
        ASSERT_LT(line, 1000);
        const std::string carried = Carried();
        longest = std::max(longest, carried.size());
        ASSERT_FALSE(carried.empty());
        ASSERT_NE(uint8_t(carried[0]) & 0xC0, 0x80) << "cut inside a letter at line " << line;
        Text().ComposeLine(uint8_t(line), pos);
        pos += Record(uint8_t(line)).Chars + Record(uint8_t(line)).Skipped;
    }
    EXPECT_EQ(pos, word.size());
    EXPECT_LE(longest, size_t(PageFlow::MaxPieceBytes));
}

TEST_F(ComposerTest, TabsFormFeedsAndVerticalTabsSeparateWordsAsASpaceDoes) {
    Geometry().LineWordLimit = 4;
    for (const char* sep : {" ", "\t", "\f", "\v", "\t\t"}) {
        SCOPED_TRACE(int(sep[0]));
        const QByteArray bytes = QByteArray("one") + sep + "two three four";
        Open(bytes);
        const TLineRecord r = FirstLine();
        EXPECT_TRUE(Same(Text().LineBitmap, LeftLine({"one", "two", "three"})));
        EXPECT_EQ(r.Chars + r.Skipped, bytes.indexOf("four"));
        EXPECT_EQ(Carried(), "four");
    }
    // A place chosen on the book moves on past a tab as past a space.
    Open("abc\tdef");
    SeekTo(1);
    EXPECT_EQ(Text().SkipToWordBoundary(), 3);
    EXPECT_EQ(Text().FilePozic, 4);
}

TEST_F(ComposerTest, LinePastTheEndHoldsNoWord) {
    const QByteArray bytes = "alpha beta";
    Open(bytes);
    const TLineRecord first = FirstLine();
    EXPECT_EQ(first.WordCount - 1, 2);
    for (int again = 0; again < 3; ++again) {
        Text().ComposeLine(1, bytes.size());
        EXPECT_EQ(Record(1).WordCount - 1, 0) << "a line with no characters counts no word";
        EXPECT_EQ(Record(1).Chars + Record(1).Skipped, 0);
    }
}

// Paragraphs: an empty line ends the line when asked to; off, nothing changes.
class ParagraphTest : public ComposerTest {
  protected:
    // Composes the file from its start into lines and returns what each consumed.
    std::vector<QImage> Lines(const QByteArray& bytes, int count) {
        Open(bytes);
        Text().PrimeCarriedWord();
        std::vector<QImage> shown;
        int64_t pos = 0;
        for (int i = 0; i < count; ++i) {
            Text().ComposeLine(uint8_t(i), pos);
            shown.push_back(Text().LineBitmap.Image());
            pos += Record(uint8_t(i)).Chars + Record(uint8_t(i)).Skipped;
        }
        return shown;
    }
};

TEST_F(ParagraphTest, TitleAndItsFirstParagraphNeverShareALine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool own; // the title stands alone when paragraphs are on
    } cases[] = {
        {"LF LF", "Title\n\nOne two", true},
        {"CR LF CR LF", "Title\r\n\r\nOne two", true},
        {"blanks between", "Title\n \t \nOne two", true},
        {"CR LF blanks CR LF", "Title  \r\n\t\r\nOne two", true},
        {"one line end", "Title\nOne two", false},
        {"CR LF once", "Title\r\nOne two", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg().NewLineParagraph = false;
        std::vector<QImage> off = Lines(c.bytes, 2);
        EXPECT_EQ(off[0], LeftLine({"Title", "One", "two"}).Image()) << "off: one line as before";
        Cfg().NewLineParagraph = true;
        std::vector<QImage> on = Lines(c.bytes, 3);
        if (c.own) {
            EXPECT_EQ(on[0], LeftLine({"Title"}).Image());
            EXPECT_EQ(on[1], LeftLine({"One", "two"}).Image());
            EXPECT_EQ(Record(0).Chars + Record(0).Skipped, c.bytes.indexOf("One"));
        } else {
            EXPECT_EQ(on[0], LeftLine({"Title", "One", "two"}).Image());
        }
    }
    // A paragraph whose last word had to go to the next line still ends that line.
    Cfg().NewLineParagraph = true;
    Geometry().UsableWidth =
        std::max(Width("aa") + Width("bb"), Width("dd") + Width("ee")) + Geometry().SpaceWidth + 1;
    std::vector<QImage> on = Lines("aa bb cc\n\ndd ee", 3);
    EXPECT_EQ(on[0], LeftLine({"aa", "bb"}).Image());
    EXPECT_EQ(on[1], LeftLine({"cc"}).Image());
    EXPECT_EQ(on[2], LeftLine({"dd", "ee"}).Image());
}

TEST_F(ParagraphTest, JustifiedLinesNeverStretchAParagraphsLastLine) {
    Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(0);
    // Nine words of one width: three fill a line, a fourth does not fit.
    const QByteArray bytes = "aa aa aa aa\n\naa aa aa aa aa";
    const int w = Width("aa");
    const int room = 3 * w + 2 * Geometry().SpaceWidth + 11;
    // Three words over the room: the two gaps share the free space, the last gap the rest.
    const int gap = 11 / 2 + Geometry().SpaceWidth;
    const QImage stretched = Line({{Geometry().LineLeft, "aa"},
                                   {Geometry().LineLeft + w + gap, "aa"},
                                   {Geometry().LineLeft + 2 * (w + gap) + 1, "aa"}})
                                 .Image();
    for (bool paragraphs : {false, true}) {
        SCOPED_TRACE(paragraphs ? "on" : "off");
        Cfg().NewLineParagraph = paragraphs;
        Geometry().UsableWidth = room;
        std::vector<QImage> lines = Lines(bytes, 4);
        EXPECT_EQ(lines[0], stretched);
        if (paragraphs) {
            EXPECT_EQ(lines[1], LeftLine({"aa"}).Image()) << "a paragraph's last line";
            EXPECT_EQ(lines[2], stretched);
            EXPECT_EQ(lines[3], LeftLine({"aa", "aa"}).Image()) << "the file's last line";
        } else {
            // As before: lines run on over the empty line, and the last one is stretched too.
            EXPECT_EQ(lines[1], stretched);
            EXPECT_EQ(lines[2], stretched);
        }
    }
}

// Words drawn before are copied from the composer's cache: every screen must have the very pixels
// of drawing each word afresh, in any size, style and colours, also where italic or kerned words
// meet their neighbours, for words from fallback fonts, and while the cache is evicting.
class WordCacheTest : public ComposerTest {
  protected:
    static QByteArray Book() {
        const QByteArray prose =
            "Поздней осенью в нашем саду становится тихо. Листья уже лежат на дорожках, яблони "
            "стоят голые, и только рябина ещё держит свои тяжёлые красные кисти. AVATAR Wolf "
            "ffj jjf fff Ту-154, 漢字 a😀b «ёлка» — Типографский-сверхдлинныйпереносимыйнаследую"
            "щуюстрокуоченьдлинныйкусоксловабезпробелов конец.\n\n";
        // Read in pieces drawn with no gap between them, so that their ink meets.
        // Italic f and j lean into each other across the cuts.
        const QByteArray joined =
            QByteArray(255, 'i') + "fj" + QByteArray(254, 'l') + "fjf" + QByteArray(20, 'l') + " ";
        QByteArray b;
        for (int i = 0; i < 4; ++i)
            b += joined + prose;
        return b;
    }

    // The first screens of the book, composed with the given cache limit.
    std::vector<QImage> Screens(size_t cacheLimit, int count = 3) {
        Text().SetWordCacheLimit(cacheLimit);
        Open(Book());
        Text().PrimeCarriedWord();
        std::vector<QImage> out;
        for (int i = 0; i < count; ++i) {
            Text().ComposeScreen();
            out.push_back(Text().PageBitmap.Image().copy());
            Text().FilePozic = Text().ComposePozic;
        }
        return out;
    }

    void Style(int points, bool bold, bool italic, bool lines, int colour, int ground,
               settings::Alignment align) {
        platform::Font& f = Cfg().Font;
        f.SetSize(points);
        f.Bold = bold;
        f.Italic = italic;
        f.Underline = lines;
        f.StrikeOut = lines && points < 30;
        f.Color = colour;
        Cfg().FonColor = ground;
        Cfg().Ravnen_Status = align;
        Geometry().PoleWidth = 1900;
        Geometry().PoleHeight = 500;
        Text().ApplyFieldColours();
        Text().ComputeGeometry();
    }
};

TEST_F(WordCacheTest, CopiedWordsHaveThePixelsOfDrawingAfresh) {
    using settings::Alignment;
    struct Case {
        const char* name;
        int points;
        bool bold, italic, lines;
        int colour, ground;
        Alignment align;
    } cases[] = {
        {"12 pt", 12, false, false, false, platform::clLime, platform::clBlack, Alignment::Justify},
        {"12 pt italic", 12, false, true, false, platform::clBlack, platform::clWhite,
         Alignment::Left},
        {"24 pt bold italic", 24, true, true, false, platform::clWhite, platform::clNavy,
         Alignment::Left},
        {"72 pt", 72, false, false, false, platform::clYellow, platform::clMaroon,
         Alignment::Justify},
        {"72 pt italic", 72, false, true, false, platform::clBlack, platform::clWhite,
         Alignment::Left},
        {"16 pt underlined, struck out", 16, false, false, true, platform::clBlack,
         platform::clSilver, Alignment::Centre},
        {"48 pt underlined, close colours", 48, true, false, true, 0x404040, 0x383838,
         Alignment::Right},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Style(c.points, c.bold, c.italic, c.lines, c.colour, c.ground, c.align);
        ASSERT_GT(Geometry().LinesOnScreen, 1);
        const std::vector<QImage> afresh = Screens(0);
        EXPECT_EQ(Text().WordCacheBytes(), 0u);
        const std::vector<QImage> filling = Screens(WordPainter::DefaultCacheBytes);
        const std::vector<QImage> copied = Screens(WordPainter::DefaultCacheBytes);
        EXPECT_GT(Text().WordCacheBytes(), 16u << 10) << "the words' pixels are kept";
        const std::vector<QImage> evicting = Screens(24 << 10);
        for (size_t i = 0; i < afresh.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(filling[i], afresh[i]);
            EXPECT_EQ(copied[i], afresh[i]);
            EXPECT_EQ(evicting[i], afresh[i]);
        }
    }
}

TEST_F(WordCacheTest, StaysWithinItsLimit) {
    Style(72, false, false, false, platform::clLime, platform::clBlack, settings::Alignment::Left);
    // Words never seen before, screen after screen, each twice (pixels are kept the second time).
    QByteArray many;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray word = "слово" + QByteArray::number(i * 7919);
        many += word + " " + word + (i % 9 == 8 ? "\n" : " ");
    }
    const size_t limit = 1 << 20;
    Text().SetWordCacheLimit(limit);
    Open(many);
    Text().PrimeCarriedWord();
    size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        Text().ComposeScreen();
        Text().FilePozic = Text().ComposePozic;
        most = std::max(most, Text().WordCacheBytes());
        ASSERT_LE(Text().WordCacheBytes(), limit) << "screen " << i;
    }
    EXPECT_GT(most, limit / 2) << "it fills up to the limit";
    Text().SetWordCacheLimit(limit / 4);
    EXPECT_LE(Text().WordCacheBytes(), limit / 4) << "a lower limit drops what is over it";
    Text().SetWordCacheLimit(0);
    EXPECT_EQ(Text().WordCacheBytes(), 0u);
}

// A screen is composed into the page shown before the last one once nobody shows that: nothing
// the screen there before drew may show through, whatever changed between the two. Holding every
// page, as a window holding them all would, makes each screen start from fresh pixels.
TEST_F(WordCacheTest, ScreensOnAPageTakenAgainAreScreensOnFreshPixels) {
    using settings::Alignment;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const auto style = [this](int points, bool italic, int colour, int ground, Alignment align) {
        return [=, this] { Style(points, false, italic, false, colour, ground, align); };
    };
    const std::vector<Step> steps = {
        {"justified", style(12, false, platform::clLime, platform::clBlack, Alignment::Justify)},
        {"the next screen", [] {}},
        {"on the first page again", [] {}},
        {"centred", style(12, false, platform::clLime, platform::clBlack, Alignment::Centre)},
        {"another colour, italic, to the right",
         style(12, true, platform::clYellow, platform::clBlack, Alignment::Right)},
        {"a larger font", style(20, false, platform::clLime, platform::clBlack, Alignment::Left)},
        {"back to the smaller one",
         style(12, false, platform::clLime, platform::clBlack, Alignment::Justify)},
        {"paragraphs on", [this] { Cfg().NewLineParagraph = true; }},
        {"fewer lines, lower down",
         [this] {
             Cfg().LinesT = 6;
             Text().ComputeGeometry();
         }},
        {"all lines, from further down",
         [this] {
             Cfg().LinesT = 1000;
             Cfg().Pole.PoleTop = 40;
             Text().ComputeGeometry();
         }},
        {"the end: a short last line and empty lines under it",
         [this] {
             SeekTo(Text().FileSize - 300);
             Text().SkipToWordBoundary();
             Text().PrimeCarriedWord();
         }},
        {"the start again",
         [this] {
             SeekTo(0);
             Text().PrimeCarriedWord();
         }},
        {"scrolling", [this] { Cfg().Regim_skrol = settings::DisplayMode::Scroll; }},
        {"pages again", [this] { Cfg().Regim_skrol = settings::DisplayMode::Page; }},
        {"the next screen", [] {}},
        {"another ground", style(12, false, platform::clLime, platform::clNavy, Alignment::Left)},
        {"the next screen", [] {}},
        {"on a page of that ground again", [] {}},
    };
    // Screens enough for every step: the book, then its words in paragraphs of many lengths.
    QByteArray text = Book();
    const QList<QByteArray> words = Book().simplified().split(' ');
    for (unsigned i = 0, k = 1; text.size() < 200000; ++i) {
        k = k * 1103515245u + 12345u;
        text += words[qsizetype((k >> 8) % unsigned(words.size()))];
        text += (k >> 20) % 23 == 0 ? "\n\n" : " ";
    }
    const auto run = [&](bool holdPages, int* takenAgain) {
        Cfg().NewLineParagraph = false;
        Cfg().Regim_skrol = settings::DisplayMode::Page;
        Cfg().LinesT = 1000;
        Cfg().Pole.PoleTop = 14;
        steps[0].change();
        Text().SetWordCacheLimit(WordPainter::DefaultCacheBytes);
        Open(text);
        Text().PrimeCarriedWord();
        std::vector<QImage> held, screens;
        std::vector<const uchar*> memory;
        for (const Step& step : steps) {
            step.change();
            Text().ComposeScreen();
            const QImage& page = Text().PageBitmap.Image();
            if (holdPages) held.push_back(page);
            memory.push_back(page.constBits());
            if (memory.size() > 2 && memory.back() == memory[memory.size() - 3]) *takenAgain += 1;
            screens.push_back(page.copy());
            Text().FilePozic = Text().ComposePozic;
        }
        return screens;
    };
    int unused = 0, takenAgain = 0;
    const std::vector<QImage> fresh = run(true, &unused);
    const std::vector<QImage> again = run(false, &takenAgain);
    EXPECT_GT(takenAgain, 3) << "pages are taken again";
    ASSERT_EQ(fresh.size(), again.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(again[i], fresh[i]) << "screen " << i << ": " << steps[i].name;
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

// Words placed over each other and across the line's ends: a copy, or a word composited as if
// on the ground, must never wipe ink another word put there, nor leave out what the line cuts.
// Glyphs below Qt's outline size and above it.
TEST(WordPainter, CopiesGiveThePixelsOfDrawingAfreshWhereWordsMeet) {
    for (const int points : {40, 72}) {
        SCOPED_TRACE(points);
        platform::Font font;
        font.SetSize(points);
        font.Italic = true;
        font.Color = platform::clYellow;
        const std::vector<std::pair<int, QString>> words = {
            {-25, QStringLiteral("jump")}, {50, QStringLiteral("fjord")},
            {95, QStringLiteral("Wolf")},  {150, QStringLiteral("fj")},
            {170, QStringLiteral("漢字")}, {230, QStringLiteral("fj")},
            {380, QStringLiteral("tail")}, {460, QStringLiteral("Вьюга")}};
        const auto line = [&](WordPainter& p) {
            platform::Raster r(480 * points / 40, 60 * points / 40);
            p.BeginOnFill(r, font, platform::clNavy);
            for (const auto& [x, w] : words)
                p.Draw(x * points / 40, w);
            p.End();
            return r.Image();
        };
        WordPainter afresh;
        afresh.SetCacheLimit(0);
        const QImage expected = line(afresh);
        WordPainter cached;
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            EXPECT_EQ(line(cached), expected);
        }
        EXPECT_GT(cached.CachedWords(), 0u);
    }
}

// Large glyphs are composited from masks of the composer's own: they must look as Qt draws them.
// A glyph lands within an eighth of a pixel of Qt's place, which moves a pixel's coverage by an
// eighth at most (32 of 255), so each channel may differ by that share of the distance between
// ink and ground; 2 more for coverage rounded glyph by glyph before it is summed, and for the
// blend's own rounding.
// A font to draw glyph tests in, and the ground under it.
struct GlyphCase {
    const char* name;
    int points;
    bool bold, italic;
    int colour, ground;
    platform::Font MakeFont() const {
        platform::Font font;
        font.SetSize(points);
        font.Bold = bold;
        font.Italic = italic;
        font.Color = colour;
        return font;
    }
};

// A line drawn by Qt's painter and by the composer's own glyphs, each checked for what it drew
// with. Choosing how to draw a font may take a few masks already; the words take more.
std::pair<QImage, QImage> DrawnBothWays(const platform::Font& font,
                                        const std::function<QImage(WordPainter&)>& line) {
    WordPainter qt, own, chosen;
    qt.SetOwnGlyphs(false);
    chosen.Width(font, QStringLiteral("a"));
    std::pair<QImage, QImage> drawn{line(qt), line(own)};
    EXPECT_EQ(qt.CachedGlyphs(), 0u);
    EXPECT_GT(own.CachedGlyphs(), chosen.CachedGlyphs() + 10) << "the glyphs came from masks";
    return drawn;
}

TEST(WordPainter, OwnGlyphsLookAsQtDrawsThem) {
    const GlyphCase cases[] = {
        {"50 pt", 50, false, false, platform::clYellow, platform::clMaroon},
        {"72 pt", 72, false, false, platform::clBlack, platform::clWhite},
        {"72 pt bold italic", 72, true, true, 0x20C0FF, platform::clNavy},
        {"120 pt", 120, false, false, platform::clLime, 0x404040},
    };
    const QString words[] = {QStringLiteral("Вьюга,"), QStringLiteral("ущелье"),
                             QStringLiteral("AVATAR"), QStringLiteral("fjord"),
                             QStringLiteral("ёлка")};
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Font font = c.MakeFont();
        const auto line = [&](WordPainter& p) {
            platform::Raster r(1400, QFontMetrics(font.ToQFont()).height() + 8);
            p.BeginOnFill(r, font, c.ground);
            int x = -30; // the first word is cut by the line's start
            for (const QString& w : words) {
                p.Draw(x, w);
                x += p.Width(font, w) + c.points / 4;
            }
            p.End();
            return r.Image();
        };
        const auto [expected, got] = DrawnBothWays(font, line);
        const QRgb ink = platform::ToQRgb(c.colour), ground = platform::ToQRgb(c.ground);
        int worst = 0, inked = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb e = expected.pixel(x, y), g = got.pixel(x, y);
                inked += e != ground;
                for (int shift : {0, 8, 16}) {
                    const int span =
                        std::abs(int((ink >> shift) & 255) - int((ground >> shift) & 255));
                    const int off = std::abs(int((e >> shift) & 255) - int((g >> shift) & 255));
                    worst = std::max(worst, off - ((span * 32 + 254) / 255 + 2));
                }
            }
        EXPECT_LE(worst, 0) << "beyond the tolerance by so much";
        EXPECT_GT(inked, c.points * c.points) << "the words were drawn";
    }
}

// Small glyphs are blended from masks of Qt's own drawing: pixel for pixel what Qt draws, on
// any ground, over a neighbour's ink and where the line cuts a word.
TEST(WordPainter, SmallOwnGlyphsAreQtsPixels) {
    const GlyphCase cases[] = {
        {"8 pt", 8, false, false, platform::clBlack, platform::clWhite},
        {"12 pt", 12, false, false, platform::clLime, platform::clBlack},
        {"12 pt bold italic", 12, true, true, 0x20C0FF, platform::clNavy},
        {"24 pt italic", 24, false, true, 0x404040, 0x383838},
        {"48 pt bold", 48, true, false, platform::clYellow, platform::clMaroon},
    };
    const QString words[] = {QStringLiteral("Вьюга,"), QStringLiteral("ущелье"),
                             QStringLiteral("AVATAR"), QStringLiteral("fjord"),
                             QStringLiteral("ёлка"),   QStringLiteral("Wolf")};
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Font font = c.MakeFont();
        const int width = 40 * c.points;
        const auto line = [&](WordPainter& p) {
            platform::Raster r(width, QFontMetrics(font.ToQFont()).height() + 4);
            p.BeginOnFill(r, font, c.ground);
            int x = -c.points; // the first word is cut by the line's start, the last by its end
            for (int pass = 0; pass < 3; ++pass)
                for (const QString& w : words) {
                    p.Draw(x, w);
                    x += p.Width(font, w) + (pass == 1 ? -c.points / 6 : c.points / 3);
                }
            p.End();
            return r.Image();
        };
        const auto [expected, got] = DrawnBothWays(font, line);
        EXPECT_EQ(got, expected);
    }
}

// A screen composed on the pixels of an older one clears only what that one's words changed:
// whatever way a word was drawn (blended, composited, copied, by Qt's painter or from a fallback
// font), the boxes the painter tells hold every pixel it changed. And a line that only clears
// what is not its ground yet is the line filled whole.
// Both builds of the small-glyph blend give, pixel for pixel, the colour times the coverage plus
// the ground times the rest, each channel rounded as Qt rounds: every coverage, several widths
// (the wide build's tail of four and of one), inks and grounds of every channel's extremes.
TEST(WordPainter, BothGlyphBlendsAreQtsArithmetic) {
    const auto mul = [](uint x, uint a) {
        const uint t = x * a;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    const auto expected = [&](QRgb ground, QRgb ink, uint a) {
        QRgb out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= (mul((ink >> shift) & 0xFF, a) + mul((ground >> shift) & 0xFF, 255 - a))
                   << shift;
        return out;
    };
    const QRgb inks[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0x80C08040u};
    const QRgb grounds[] = {0xFFFFFFFFu, 0xFF000000u, 0xFF3A7FD1u, 0x00FF00FFu};
    constexpr int kRows = 3;
    bool wideRan = false;
    for (const int n : {1, 3, 4, 5, 8, 12, 13, 19, 37}) {
        for (const QRgb ink : inks) {
            std::vector<uchar> cover(size_t(n) * kRows);
            std::vector<QRgb> ground(size_t(n + 2) * kRows);
            for (int offset = 0; offset < 256; offset += n * kRows) {
                for (size_t i = 0; i < cover.size(); ++i)
                    cover[i] = uchar((offset + int(i)) % 256);
                if (n >= 8) std::fill(cover.begin(), cover.begin() + 8, uchar(0)); // skipped
                for (size_t i = 0; i < ground.size(); ++i)
                    ground[i] = grounds[i % 4];
                std::vector<QRgb> narrow = ground, wide = ground;
                BlendGlyphRowsNarrow(narrow.data(), n + 2, cover.data(), n, n, kRows, ink);
                const bool ran =
                    BlendGlyphRowsWide(wide.data(), n + 2, cover.data(), n, n, kRows, ink);
                wideRan = wideRan || ran;
                for (int y = 0; y < kRows; ++y)
                    for (int x = 0; x < n + 2; ++x) {
                        const size_t at = size_t(y * (n + 2) + x);
                        const QRgb want = x < n
                                              ? expected(ground[at], ink, cover[size_t(y * n + x)])
                                              : ground[at]; // past the row: untouched
                        ASSERT_EQ(narrow[at], want)
                            << "narrow, n " << n << " x " << x << " y " << y;
                        if (ran) {
                            ASSERT_EQ(wide[at], want)
                                << "wide, n " << n << " x " << x << " y " << y;
                        }
                    }
            }
        }
    }
    if (!wideRan) GTEST_LOG_(INFO) << "this processor has no wide blend; only the narrow one ran";
}

TEST(WordPainter, TellsWhereTheWordsChangedPixels) {
    struct Case {
        const char* name;
        int points;
        bool italic, underline;
        size_t cacheLimit;
    } cases[] = {
        {"12 pt", 12, false, false, WordPainter::DefaultCacheBytes},
        {"12 pt italic", 12, true, false, WordPainter::DefaultCacheBytes},
        {"12 pt, nothing kept", 12, false, false, 0},
        {"16 pt underlined", 16, false, true, WordPainter::DefaultCacheBytes},
        {"72 pt", 72, false, false, WordPainter::DefaultCacheBytes},
    };
    const QString words[] = {QStringLiteral("ёлка"), QStringLiteral("Wolf,"), QStringLiteral("fj"),
                             QStringLiteral("漢字"), QStringLiteral("a😀b")};
    const int ground = platform::clBlack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Font font;
        font.SetSize(c.points);
        font.Italic = c.italic;
        font.Underline = c.underline;
        font.Color = platform::clLime;
        WordPainter p;
        p.SetCacheLimit(c.cacheLimit);
        const int height = QFontMetrics(font.ToQFont()).height() + 4;
        const std::vector<QRect> stale = {QRect(7, 2, 60, height - 3),
                                          QRect(c.points * 2, 0, c.points * 3, height / 2)};
        for (const QString& w : words)
            for (int pass = 0; pass < 3; ++pass) { // drawn, kept, copied
                SCOPED_TRACE(w.toStdString() + " pass " + std::to_string(pass));
                platform::Raster filled(12 * c.points, height);
                p.BeginOnFill(filled, font, ground);
                p.Draw(c.points, w);
                p.End();
                const std::vector<QRect> touched = p.Touched();
                int changed = 0, outside = 0;
                for (int y = 0; y < filled.Height(); ++y)
                    for (int x = 0; x < filled.Width(); ++x)
                        if (filled.Pixel(x, y) != ground) {
                            changed += 1;
                            outside +=
                                std::none_of(touched.begin(), touched.end(),
                                             [&](const QRect& r) { return r.contains(x, y); });
                        }
                EXPECT_GT(changed, 0) << "the word was drawn";
                EXPECT_EQ(outside, 0) << "pixels changed outside the box told";
                platform::Raster cleared(filled.Width(), filled.Height());
                cleared.BrushColor = ground;
                cleared.FillRect(0, 0, cleared.Width(), cleared.Height());
                cleared.BrushColor = platform::clYellow;
                for (const QRect& r : stale)
                    cleared.FillRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
                p.BeginOnFill(cleared, font, ground, stale);
                p.Draw(c.points, w);
                p.End();
                EXPECT_EQ(cleared.Image(), filled.Image());
            }
    }
}

// A line is measured whole before it is drawn: a word that comes again on it gets its entry while
// the line is drawn, and must find that entry the next time, not make a second one.
TEST(WordPainter, AWordMetAgainOnItsLineHasOneEntry) {
    platform::Font font;
    font.SetSize(12);
    const QStringList line = {QStringLiteral("мама"), QStringLiteral("мыла"),
                              QStringLiteral("мама"), QStringLiteral("раму"),
                              QStringLiteral("мама"), QStringLiteral("мыла"),
                              QStringLiteral("мама")};
    WordPainter p;
    platform::Raster r(900, 30);
    // The second time раму is met again too.
    for (const size_t entries : {2u, 3u}) {
        SCOPED_TRACE(entries);
        // Each word a string of its own, measured and drawn, as the composer has them.
        std::vector<QString> texts;
        std::vector<int> x;
        int at = 0;
        for (const QString& w : line) {
            texts.emplace_back(w.data(), w.size());
            x.push_back(at);
            at += p.Width(font, texts.back()) + 5;
        }
        p.BeginOnFill(r, font, platform::clWhite);
        for (size_t i = 0; i < texts.size(); ++i)
            p.Draw(x[i], texts[i]);
        p.End();
        EXPECT_EQ(p.CachedWords(), entries);
    }
}

// The glyph masks count towards the cache limit and take half of it at most.
TEST(WordPainter, GlyphMasksStayWithinTheirShare) {
    platform::Font font;
    font.SetSize(72);
    const QString text = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧ"
                                        "ШЩЪЫЬЭЮЯabcdefghijklmnopqrstuvwxyz");
    WordPainter p;
    const size_t limit = 96 << 10;
    p.SetCacheLimit(limit);
    platform::Raster r(1900, 120);
    size_t most = 0;
    for (int i = 0; i + 3 <= text.size(); ++i) {
        p.BeginOnFill(r, font, platform::clBlack);
        p.Draw(i % 7, text.mid(i, 3)); // at several phases
        p.End();
        most = std::max(most, p.CachedGlyphBytes());
        ASSERT_LE(p.CachedGlyphBytes(), limit / 2) << i;
        ASSERT_LE(p.CacheBytes(), limit) << i;
    }
    EXPECT_GT(most, limit / 3) << "the masks fill their share";
    p.SetCacheLimit(limit / 8);
    EXPECT_LE(p.CachedGlyphBytes(), limit / 16) << "a lower limit drops masks over it";
    p.SetCacheLimit(0);
    EXPECT_EQ(p.CachedGlyphs(), 0u);
    EXPECT_EQ(p.CacheBytes(), 0u);
}

} // namespace
