// The page flow: whole screens in page and scrolling mode, priming the carried word, and moving a
// position to a word start.
#include "text_fixture.h"

namespace {

const QByteArray kWords = "alpha beta gamma delta epsilon zeta eta theta";
const QStringList kWordList = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};

// Ordinary Russian prose, ours, with only letters and ASCII punctuation.
const QString kRussian = QStringLiteral(
    "Поздней осенью в нашем саду становится тихо. Листья уже лежат на дорожках, яблони стоят "
    "голые, и только рябина ещё держит свои тяжёлые красные кисти. По утрам на траве белеет "
    "иней, а к полудню солнце ненадолго выглядывает из-за облаков и согревает скамейку у "
    "забора. Дед выходит туда с газетой, садится, долго читает и потом говорит, что зима в этом "
    "году придёт рано: птицы улетели раньше обычного, а кошка спит у самой печки.");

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
        Form().Ravnen_Status = 2;
    }

    // One word per line, three lines per screen.
    void OneWordLines(int regimSkrol) {
        Form().Regim_skrol = regimSkrol;
        Form().WordsT = 2;
        Form().LinesT = 3;
        Form().ComputeGeometry(2, 3, 1000);
        ASSERT_EQ(Form().LinesOnScreen, 3);
    }

    // A blank page with the given words one per band, from top on, a pitch apart.
    platform::Raster Page(const QStringList& words, int top) {
        platform::Raster page(PageBitmap->Width(), PageBitmap->Height());
        page.BrushColor = Form().Color;
        page.FillRect(0, 0, page.Width(), page.Height());
        for (int i = 0; i < words.size(); ++i)
            page.Draw(0, top + i * Form().LinePitch, LeftLine({words[i]}));
        return page;
    }
};

TEST_F(PageFlowTest, PageModeDrawsTheLinesAPitchApart) {
    OneWordLines(0);
    Open(kWords);
    Form().PrimeCarriedWord();
    Form().NextScreen();

    EXPECT_TRUE(Same(*PageBitmap, Page(kWordList.mid(0, 3), Form().FirstLineTop)));
    EXPECT_EQ(Form().Image3_Pole->Picture(), PageBitmap->Image());
    EXPECT_EQ(Form().ComposePozic, kWords.indexOf("delta"));
    EXPECT_EQ(Form().CurLine, 0);
    EXPECT_TRUE(Form().Timer1_metranom.Enabled());
}

TEST_F(PageFlowTest, ScrollingStripStandsOnConsecutiveRowsFromTheReadingRow) {
    OneWordLines(1);
    Open(kWords);
    Form().PrimeCarriedWord();
    Form().NextScreen(); // with its first beat, which brings in line 3 and moves the strip up

    EXPECT_EQ(Form().ScrollTargetTop, Form().FirstLineTop + Form().LinePitch);
    EXPECT_EQ(Form().ScrollInsertY, Form().FirstLineTop + 4 * Form().LinePitch);
    EXPECT_TRUE(Same(*PageBitmap, Page(kWordList.mid(0, 4), Form().ScrollTargetTop)));
    EXPECT_EQ(Form().ScrollNextLine, 4);
    EXPECT_EQ(Form().ComposePozic, kWords.indexOf("epsilon"));
}

TEST_F(PageFlowTest, ScreensFollowEachOtherWithoutLosingWords) {
    OneWordLines(0);
    Open(kWords);
    Form().PrimeCarriedWord();
    Form().NextScreen();
    // What the beat engine does once the screen has been read; the new screen has fewer
    // lines, and nothing of the old one stays.
    Form().FilePozic = Form().ComposePozic;
    Form().ComputeGeometry(2, 2, 1000);
    Form().NextScreen();
    EXPECT_TRUE(Same(*PageBitmap, Page(kWordList.mid(3, 2), Form().FirstLineTop)));
}

TEST_F(PageFlowTest, SameTextInUtf8AndCp1251ComposesTheSamePixels) {
    Form().Ravnen_Status = 0;
    Open(kRussian.toUtf8(), "text_utf8.txt");
    ASSERT_EQ(Form().FileEncoding, TextEncoding::Utf8);
    Form().PrimeCarriedWord();
    Form().NextScreen();
    const QImage utf8 = PageBitmap->Image().copy();
    const auto utf8Lines = Form().LineTable;

    Open(ToCp1251(kRussian), "text_cp1251.txt");
    ASSERT_EQ(Form().FileEncoding, TextEncoding::Cp1251);
    Form().PrimeCarriedWord();
    Form().NextScreen();

    EXPECT_EQ(PageBitmap->Image(), utf8);
    int lime = 0;
    for (int y = 0; y < utf8.height(); ++y)
        for (int x = 0; x < utf8.width(); ++x)
            lime += utf8.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_GT(lime, 1000);
    for (int i = 0; i < Form().LinesOnScreen; ++i) {
        EXPECT_EQ(Form().LineTable[size_t(i)].Letters, utf8Lines[size_t(i)].Letters);
        EXPECT_EQ(Form().LineTable[size_t(i)].Letters, Form().LineTable[size_t(i)].Chars);
    }
    EXPECT_GT(utf8Lines[0].Chars, utf8Lines[0].Letters);
}

TEST_F(PageFlowTest, PrimeInsideSpacesCarriesTheNextWholeWord) {
    const QByteArray bytes = "alpha    beta gamma";
    Open(bytes);
    SeekTo(6);
    Form().PrimeCarriedWord();
    EXPECT_EQ(Carried(), "beta");
    EXPECT_EQ(Form().FilePozic, 6);
}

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
        Form().SkipToWordBoundary();
        EXPECT_EQ(Form().FilePozic, c.expected);
    }
    // After the CR the composer skips the LF and carries the next word.
    Open("alpha beta\r\ngamma delta");
    SeekTo(7);
    Form().SkipToWordBoundary();
    Form().PrimeCarriedWord();
    EXPECT_EQ(Carried(), "gamma");
}

TEST_F(PageFlowTest, EmptyFieldComposesNothing) {
    Open(kWords);
    Form().LinesOnScreen = 0;
    Form().PrimeCarriedWord();
    const uint16_t before = Form().LastWord;
    Form().NextScreen();
    EXPECT_EQ(Form().LastWord, before);
    EXPECT_EQ(Form().ComposePozic, 0);
    EXPECT_TRUE(Same(*PageBitmap, Page({}, 0)));
}

} // namespace
