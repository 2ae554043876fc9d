// SPDX-License-Identifier: GPL-3.0-or-later
// The page flow: whole screens in page and scrolling mode, priming the carried word, and moving a
// position to a word start.
#include "text_fixture.h"

namespace {

// Word starts used below: alpha 0, beta 6, gamma 11, delta 17, epsilon 23.
const QByteArray kWords = "alpha beta gamma delta epsilon zeta eta theta";
// The first six words of kWords in the same order. The tests cut their expected lines from this
// list, so the two must be changed together.
const QStringList kWordList = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};

// Ordinary Russian prose, ours, with only letters and ASCII punctuation.
const QString kRussian = QStringLiteral(
    "Поздней осенью в нашем саду становится тихо. Листья уже лежат на дорожках, яблони стоят "
    "голые, и только рябина ещё держит свои тяжёлые красные кисти. По утрам на траве белеет "
    "иней, а к полудню солнце ненадолго выглядывает из-за облаков и согревает скамейку у "
    "забора. Дед выходит туда с газетой, садится, долго читает и потом говорит, что зима в этом "
    "году придёт рано: птицы улетели раньше обычного, а кошка спит у самой печки.");

// Takes only ASCII, the letters from А to я, and Ё and ё. The main letters are one unbroken run in
// both encodings, so an offset is enough: П is U+041F, 0x0F after А, and becomes 0xCF. Ё and ё lie
// outside that run and need their own branches.
QByteArray ToCp1251(const QString& s) {
    QByteArray out;
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80)
            out += char(u);
        else if (u == u'ё')
            out += char(0xB8);
        else if (u == u'Ё')
            out += char(0xA8);
        else
            out += char(0xC0 + (u - 0x0410));
    }
    return out;
}

class PageFlowTest : public TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        // The cast through decltype lets a plain number be assigned whether the setting is an enum
        // or an integer.
        Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(2);
    }

    // One word per line, three lines per screen.
    void OneWordLines(int regimSkrol) {
        Cfg().Regim_skrol = decltype(Cfg().Regim_skrol)(regimSkrol);
        Cfg().WordsT = 2;
        Cfg().LinesT = 3;
        Text().ComputeGeometry(2, 3, 1000);
        ASSERT_EQ(Geometry().LinesOnScreen, 3);
    }

    // A blank page with the given words one per band, from top on, a pitch apart.
    platform::Raster Page(const QStringList& words, int top) {
        platform::Raster page(Text().PageBitmap.Width(), Text().PageBitmap.Height());
        page.BrushColor = Cfg().FonColor;
        page.FillRect(0, 0, page.Width(), page.Height());
        for (int i = 0; i < words.size(); ++i)
            page.Draw(0, top + i * Geometry().LinePitch, LeftLine({words[i]}));
        return page;
    }
};

TEST_F(PageFlowTest, PageModeDrawsTheLinesAPitchApart) {
    OneWordLines(0);
    Open(kWords);
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(Session());

    EXPECT_TRUE(Same(Text().PageBitmap, Page(kWordList.mid(0, 3), Geometry().FirstLineTop)));
    EXPECT_EQ(View.Page, Text().PageBitmap.Image());
    EXPECT_EQ(Text().ComposePozic, kWords.indexOf("delta"));
    EXPECT_EQ(Beats().CurLine, 0);
    EXPECT_TRUE(Beats().Timer1_metranom.Enabled());
}

TEST_F(PageFlowTest, ScrollingStripStandsOnConsecutiveRowsFromTheReadingRow) {
    OneWordLines(1);
    Open(kWords);
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(
        Session()); // with its first beat, which brings in line 3 and moves the strip up

    EXPECT_EQ(Text().ScrollTargetTop, Geometry().FirstLineTop + Geometry().LinePitch);
    EXPECT_EQ(Text().ScrollInsertY, Geometry().FirstLineTop + 4 * Geometry().LinePitch);
    EXPECT_TRUE(Same(Text().PageBitmap, Page(kWordList.mid(0, 4), Text().ScrollTargetTop)));
    EXPECT_EQ(Text().ScrollNextLine, 4);
    EXPECT_EQ(Text().ComposePozic, kWords.indexOf("epsilon"));
}

TEST_F(PageFlowTest, ScreensFollowEachOtherWithoutLosingWords) {
    OneWordLines(0);
    Open(kWords);
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(Session());
    // What the beat engine does once the screen has been read; the new screen has fewer
    // lines, and nothing of the old one stays.
    Text().FilePozic = Text().ComposePozic;
    Text().ComputeGeometry(2, 2, 1000);
    EngineProbe::NextScreen(Session());
    EXPECT_TRUE(Same(Text().PageBitmap, Page(kWordList.mid(3, 2), Geometry().FirstLineTop)));
}

TEST_F(PageFlowTest, SameTextInUtf8AndCp1251ComposesTheSamePixels) {
    Cfg().Ravnen_Status = decltype(Cfg().Ravnen_Status)(0);
    Open(kRussian.toUtf8(), "text_utf8.txt");
    ASSERT_EQ(Text().FileEncoding, TextEncoding::Utf8);
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(Session());
    const QImage utf8 = Text().PageBitmap.Image().copy();
    const auto utf8Lines = Text().LineTable;

    Open(ToCp1251(kRussian), "text_cp1251.txt");
    ASSERT_EQ(Text().FileEncoding, TextEncoding::Cp1251);
    Text().PrimeCarriedWord();
    EngineProbe::NextScreen(Session());

    EXPECT_EQ(Text().PageBitmap.Image(), utf8);
    int lime = 0;
    for (int y = 0; y < utf8.height(); ++y)
        for (int x = 0; x < utf8.width(); ++x)
            lime += utf8.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(lime, 1000);
    for (int i = 0; i < Geometry().LinesOnScreen; ++i) {
        EXPECT_EQ(Text().LineTable[size_t(i)].Letters, utf8Lines[size_t(i)].Letters);
        EXPECT_EQ(Text().LineTable[size_t(i)].Letters, Text().LineTable[size_t(i)].Chars);
    }
    EXPECT_GT(utf8Lines[0].Chars, utf8Lines[0].Letters);
}

TEST_F(PageFlowTest, PrimeInsideSpacesCarriesTheNextWholeWord) {
    const QByteArray bytes = "alpha    beta gamma";
    Open(bytes);
    // Byte 6 is the second of the four spaces at 5 to 8, and "beta" starts at 9. Priming reads
    // ahead to find it but must leave FilePozic at 6.
    SeekTo(6);
    Text().PrimeCarriedWord();
    EXPECT_EQ(Carried(), "beta");
    EXPECT_EQ(Text().FilePozic, 6);
}

// The stop is one byte past the first separator found. For CR LF the search from 7 meets the CR at
// 10 and stops at 11, still on the LF. Without a separator it stops at the file's end, and place 0
// stays put because it is already a word start.
TEST_F(PageFlowTest, SkipToWordBoundaryStopsAfterTheNextSeparator) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int from;
        int expected;
    } cases[] = {
        {"CR LF", "alpha beta\r\ngamma", 7, 11},
        {"LF alone", "alpha\nbeta", 2, 6},
        {"space", "alpha beta", 1, 6},
        {"last word without separator", "alpha beta", 7, 10},
        {"file start", "alpha beta", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        SeekTo(c.from);
        Text().SkipToWordBoundary();
        EXPECT_EQ(Text().FilePozic, c.expected);
    }
    // After the CR the composer skips the LF and carries the next word.
    Open("alpha beta\r\ngamma delta");
    SeekTo(7);
    Text().SkipToWordBoundary();
    Text().PrimeCarriedWord();
    EXPECT_EQ(Carried(), "gamma");
}

TEST_F(PageFlowTest, EmptyFieldComposesNothing) {
    Open(kWords);
    Geometry().LinesOnScreen = 0;
    Text().PrimeCarriedWord();
    const uint16_t before = Text().LastWord;
    EngineProbe::NextScreen(Session());
    EXPECT_EQ(Text().LastWord, before);
    EXPECT_EQ(Text().ComposePozic, 0);
    EXPECT_TRUE(Same(Text().PageBitmap, Page({}, 0)));
}

} // namespace
