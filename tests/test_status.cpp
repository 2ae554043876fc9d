// The status bar texts: size, progress, speed and the two clocks.
#include "progress/status_texts.h"
#include "support/test_env.h"
#include "ui/form1.h"

namespace {

TEST(TimeTexts, RunAndTotal) {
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
    EXPECT_EQ(RunSeconds(5000, 1000), 0);
}

class StatusTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    QString Panel(int i) { return Form().StatusBar1->PanelText(i); }
};

TEST_F(StatusTest, FiguresAsPanelTexts) {
    TForm1& f = Form();
    Text().FileSize = 250000;
    Session().ShowFileSize();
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
        Session().ShowProgress();
        EXPECT_EQ(Panel(1), QString::fromUtf8(p.text));
    }

    Beats().SpeedWords = 277;
    Beats().SpeedLetters = 1850;
    for (auto [account, text] :
         {std::pair{0, "277слов/мин"}, {1, "1850букв/мин"}, {5, "1850букв/мин"}}) {
        Cfg().SpidAccount = decltype(Cfg().SpidAccount)(account);
        Session().ShowSpeed();
        EXPECT_EQ(Panel(2), QString::fromUtf8(text));
    }
}

TEST_F(StatusTest, ClockShowsThisRunAndTheTotal) {
    TForm1& f = Form();
    EXPECT_EQ(Panel(3), QStringLiteral("0:00:00"));
    EXPECT_EQ(Panel(4), QStringLiteral("000:00:00"));
    Cfg().TimePrevedSeans = 3600000 - 3725;
    Scheduler.Advance(1000); // the timer's first tick
    EXPECT_EQ(Panel(3), QStringLiteral("0:00:01"));
    EXPECT_EQ(Panel(4), QStringLiteral("998:57:56"));

    Scheduler.Skip(3724 * 1000);
    Session().Timer3_vspiskaTimer();
    EXPECT_EQ(Panel(3), QStringLiteral("1:02:05"));
    EXPECT_EQ(Panel(4), QStringLiteral("1000:00:00"));
}

// Every panel is wide enough for its text in the bar's own font, at a slow and at the fastest
// rate, and the panels stay inside the bar side by side.
TEST_F(StatusTest, NoPanelCutsItsText) {
    QByteArray prose;
    for (int i = 0; i < 4000; ++i)
        prose += (i % 9 == 8) ? "чтение\r\n" : "чтение ";
    ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose)));
    ui::StatusBar* bar = Form().StatusBar1;
    auto checkPanels = [&] {
        int right = 0;
        for (int i = 0; i < bar->PanelCount(); ++i) {
            SCOPED_TRACE(i);
            const QRect r = bar->PanelRect(i);
            // Only the last panel may give way, and then it is not shown at all.
            if (r.width() > 0 || i + 1 < bar->PanelCount())
                EXPECT_GE(r.width(), bar->NeededWidth(Panel(i))) << Panel(i).toStdString();
            EXPECT_EQ(r.x(), right);
            right = r.right() + 1;
        }
        EXPECT_LE(right, bar->width());
    };
    for (int beatsPerMinute : {120, 500}) {
        SCOPED_TRACE(beatsPerMinute);
        for (auto unit : {settings::SpeedUnit::Words, settings::SpeedUnit::Letters}) {
            Cfg().SpidAccount = unit;
            Session().SetInterval(60000 / beatsPerMinute);
            Session().N5Click();
            Scheduler.Advance(18000);
            Session().N5Click();
            ASSERT_FALSE(Panel(2).isEmpty());
            EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("0:0"))) << Panel(3).toStdString();
            checkPanels();
        }
    }
    // The longest clock texts a long run reaches.
    Cfg().TimePrevedSeans = 3600000;
    Scheduler.Skip(36000 * 1000);
    Session().Timer3_vspiskaTimer();
    EXPECT_TRUE(Panel(3).startsWith(QStringLiteral("10:0"))) << Panel(3).toStdString();
    checkPanels();
}

} // namespace
