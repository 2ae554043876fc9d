// SPDX-License-Identifier: GPL-3.0-or-later
// The status texts without a window: the clock texts, size, progress and speed.
#include "progress/status_texts.h"
#include "support/engine_env.h"

namespace {

// Both functions split whole seconds into hours, minutes and seconds, and hours never turn into
// days. They differ only in padding: the total fills its hours up to three digits, so from 100
// hours on the two texts are equal.
TEST(TimeTexts, RunAndTotal) {
    // For example 45296 = 12 * 3600 + 34 * 60 + 56. The last case does not fit in 32 bits.
    struct Case {
        int64_t seconds;
        const char* run;
        const char* total;
    } cases[] = {
        {0, "0:00:00", "000:00:00"},           {59, "0:00:59", "000:00:59"},
        {3725, "1:02:05", "001:02:05"},        {36000, "10:00:00", "010:00:00"},
        {45296, "12:34:56", "012:34:56"},      {360000, "100:00:00", "100:00:00"},
        {3600000, "1000:00:00", "1000:00:00"}, {10000000000LL, "2777777:46:40", "2777777:46:40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(RunTimeText(c.seconds), QLatin1String(c.run));
        EXPECT_EQ(TotalTimeText(c.seconds), QLatin1String(c.total));
    }
}

TEST(TimeTexts, RunSecondsAreWholeAndDoNotWrap) {
    EXPECT_EQ(RunSeconds(1000, 1999), 0);
    EXPECT_EQ(RunSeconds(1000, 2000), 1);
    // 30 days of milliseconds are past 32 bits.
    EXPECT_EQ(RunSeconds(0, int64_t(30) * 86400 * 1000), 30 * 86400);
    // A clock that stands before the start gives 0, not -4.
    EXPECT_EQ(RunSeconds(5000, 1000), 0);
}

class StatusTest : public EngineTest {
  protected:
    // The engine leaves its panel texts in View.Status, so they can be read without a window.
    QString Panel(int i) { return View.Status[i]; }
};

TEST_F(StatusTest, FiguresAsPanelTexts) {
    Text().FileSize = 250000;
    EngineProbe::ShowFileSize(Session());
    EXPECT_EQ(Panel(0), QStringLiteral("Файл 250000 байт"));

    struct Progress {
        int64_t pozic, words;
        const char* text;
    } progress[] = {
        {123456, 20345, "Прочитано 123456 (20345слов=41страниц)"},
        {0, 0, "Прочитано 0 (0слов=0страниц)"},
        {2999, 1, "Прочитано 2999 (1слов=0страниц)"},
        {3000, 1, "Прочитано 3000 (1слов=1страниц)"},
        {6000000000LL, 7, "Прочитано 6000000000 (7слов=2000000страниц)"},
    };
    for (const Progress& p : progress) {
        Text().FilePozic = p.pozic;
        Text().FileWWord = p.words;
        EngineProbe::ShowProgress(Session());
        EXPECT_EQ(Panel(1), QString::fromUtf8(p.text));
    }

    Beats().SpeedWords = 277;
    Beats().SpeedLetters = 1850;
    for (auto [account, text] :
         {std::pair{0, "277слов/мин"}, {1, "1850букв/мин"}, {5, "1850букв/мин"}}) {
        Cfg().SpidAccount = decltype(Cfg().SpidAccount)(account);
        EngineProbe::ShowSpeed(Session());
        EXPECT_EQ(Panel(2), QString::fromUtf8(text));
    }
}

} // namespace
