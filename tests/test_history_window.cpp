// SPDX-License-Identifier: GPL-3.0-or-later
// The history window on a fixture history: totals, charts, books and the CSV export.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history_fixture.h"
#include "ui/day_chart.h"
#include "ui/history_window.h"

using ui::HistoryWindow;

namespace {

// Stands in for today in the windows under test and ends the fixture's runs, so the results do not
// depend on the date of the test.
const QDate LastDay(2024, 6, 30);

class HistoryWindowTest : public testing::Test {
  protected:
    QTemporaryDir Dir;
    std::deque<std::optional<QString>> Answers; // the export chooser's answers, in order
    // The file names the window offers and the messages it shows land in these lists instead of in
    // dialogs, which would block the test.
    std::vector<QString> Proposed;
    std::vector<QString> Messages;

    QString DbPath() const { return Dir.filePath(QString::fromLatin1(history::HistoryFileName)); }

    // The period is read off the window's thread: the window shows it once the result is in.
    static void WaitLoaded(HistoryWindow& w) {
        while (w.Loading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    std::unique_ptr<HistoryWindow> Open(const QString& path) {
        auto w = std::make_unique<HistoryWindow>(
            path,
            [this](QWidget*, const QString& proposed) -> std::optional<QString> {
                Proposed.push_back(proposed);
                std::optional<QString> answer;
                if (!Answers.empty()) {
                    answer = Answers.front();
                    Answers.pop_front();
                }
                return answer;
            },
            [this](QWidget*, const QString& text) { Messages.push_back(text); }, nullptr,
            [] { return LastDay; });
        WaitLoaded(*w);
        return w;
    }

    // Counts the dots of the speed chart, one for each run shown. Returns -1 when the chart has no
    // such series, so a missing series is not mistaken for an empty one.
    static int ScatterPoints(HistoryWindow& w) {
        auto* chart = w.findChild<ui::DayChart*>(QStringLiteral("ChartSpeed"));
        for (const ui::DayChart::Series& s : chart->AllSeries())
            if (s.Kind == ui::DayChart::Look::Dots && s.Name == QStringLiteral("сеанс"))
                return int(s.Points.size());
        return -1;
    }
    static QString Totals(HistoryWindow& w) {
        return w.findChild<QLabel*>(QStringLiteral("LabelTotals"))->text();
    }

    // The windows are locals of the test bodies and are gone by now; a top-level widget still
    // present would carry over into the next test.
    void TearDown() override {
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "a window was left open";
    }
};

TEST_F(HistoryWindowTest, PeriodsShowTheirRunsTotalsAndBooks) {
    const auto runs = history::fixture::RisingSpeedRuns(LastDay, 90, 900);
    ASSERT_TRUE(history::fixture::WriteHistory(DbPath(), runs));
    auto inPeriod = [&](int days) {
        const int64_t from = QDateTime(LastDay.addDays(1 - days), QTime(0, 0)).toMSecsSinceEpoch();
        return int(std::count_if(runs.begin(), runs.end(), [&](const history::RunRecord& r) {
            return r.StartedUtcMs >= from;
        }));
    };

    auto w = Open(DbPath());
    w->show();
    WaitLoaded(*w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("История чтения"));
    EXPECT_EQ(w->PeriodDays(), 30);
    EXPECT_EQ(ScatterPoints(*w), inPeriod(30));
    EXPECT_TRUE(Totals(*w).startsWith(QStringLiteral("За 30 дней: ")));
    EXPECT_TRUE(Totals(*w).contains(ui::CountText(inPeriod(30), "сеанс", "сеанса", "сеансов")));

    auto* combo = w->findChild<QComboBox*>(QStringLiteral("ComboPeriod"));
    combo->setCurrentIndex(combo->findData(90));
    WaitLoaded(*w);
    EXPECT_EQ(ScatterPoints(*w), 900);
    EXPECT_TRUE(Totals(*w).contains(QStringLiteral("4 книги")));
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("TableBooks"));
    ASSERT_EQ(table->rowCount(), 4);
    // The latest book first, with its title from the e-book and its share read.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Мёртвые души"));
    const auto& latest = runs.back();
    EXPECT_EQ(table->item(0, 2)->text(),
              QStringLiteral("%1 %").arg(latest.EndPozic * 100 / latest.FileSize));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("30.06.2024"));
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("Капитанская дочка"));
    EXPECT_EQ(table->item(3, 1)->text(), QStringLiteral("Капитанская дочка.txt (текст)"));

    w->SetPeriodDays(365);
    WaitLoaded(*w);
    EXPECT_EQ(w->PeriodDays(), 365);
    EXPECT_EQ(ScatterPoints(*w), 900);
}

// One book read as its EPUB, its FB2 and a zipped FB2: each its own row, told apart by the file.
TEST_F(HistoryWindowTest, RowsOfOneTitleShowTheirFilesAndFormats) {
    std::vector<history::RunRecord> runs;
    const QString title = QStringLiteral("Ubuntu Packaging Guide");
    const char* const paths[] = {"/home/reader/guide.epub", "/home/reader/guide.fb2",
                                 "/home/reader/Guide.FB2.zip"};
    for (int i = 0; i < 3; ++i) {
        history::RunRecord r;
        r.StartedUtcMs = QDateTime(LastDay, QTime(9 + i, 0)).toMSecsSinceEpoch();
        r.DurationMs = 600'000;
        r.BookPath = QString::fromLatin1(paths[i]);
        r.BookTitle = title;
        r.WordsPerMinute = 200;
        r.EndPozic = 10;
        r.FileSize = 100;
        runs.push_back(r);
    }
    ASSERT_TRUE(history::fixture::WriteHistory(DbPath(), runs));
    auto w = Open(DbPath());
    w->show();
    WaitLoaded(*w);
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("TableBooks"));
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Файл"));
    const QString expected[] = {QStringLiteral("Guide.FB2.zip (FB2 в ZIP)"),
                                QStringLiteral("guide.fb2 (FB2)"),
                                QStringLiteral("guide.epub (EPUB)")};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(table->item(row, 0)->text(), title);
        EXPECT_EQ(table->item(row, 1)->text(), expected[row]) << "the latest first";
    }
}

// The period is read off the window's thread: while another program's lock keeps the reader
// waiting, the window's event loop goes on; the result shows when the lock is gone, and of
// periods asked for in a row the last one is shown.
TEST_F(HistoryWindowTest, ALockedHistoryIsReadWhileTheWindowGoesOn) {
    const auto runs = history::fixture::RisingSpeedRuns(LastDay, 90, 300);
    ASSERT_TRUE(history::fixture::WriteHistory(DbPath(), runs));
    {
        // A rollback journal: there a writer's lock keeps readers out too.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "mode");
        db.setDatabaseName(DbPath());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        db.close();
    }
    QSqlDatabase::removeDatabase("mode");
    std::unique_ptr<HistoryWindow> w;
    {
        history::fixture::LockHolder other(DbPath());
        ASSERT_TRUE(other.Holds());
        w = std::make_unique<HistoryWindow>(DbPath(), nullptr, nullptr, nullptr,
                                            [] { return LastDay; });
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        while (!turned)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(w->Loading());
        EXPECT_EQ(Totals(*w), QStringLiteral("Чтение истории…"));
    }
    WaitLoaded(*w);
    EXPECT_TRUE(Totals(*w).startsWith(QStringLiteral("За 30 дней: "))) << Totals(*w).toStdString();

    w->SetPeriodDays(365);
    w->SetPeriodDays(90);
    WaitLoaded(*w);
    EXPECT_TRUE(Totals(*w).startsWith(QStringLiteral("За 90 дней: ")));
    EXPECT_EQ(ScatterPoints(*w), 300);
}

// Far more runs than the chart has room for are drawn as fewer dots; the totals count them all.
TEST_F(HistoryWindowTest, ManyRunsAreThinnedOnTheChartOnly) {
    ASSERT_TRUE(history::fixture::WriteHistory(
        DbPath(), history::fixture::RisingSpeedRuns(LastDay, 90, 30'000)));
    auto w = Open(DbPath());
    w->SetPeriodDays(90);
    WaitLoaded(*w);
    EXPECT_TRUE(Totals(*w).contains(ui::CountText(30'000, "сеанс", "сеанса", "сеансов")));
    const int dots = ScatterPoints(*w);
    EXPECT_LT(dots, 30'000);
    EXPECT_GT(dots, 2'048); // a dot for each column at least: the speed spreads over many rows
}

TEST_F(HistoryWindowTest, ExportWritesEveryRunAndReportsFaults) {
    const auto runs = history::fixture::RisingSpeedRuns(LastDay, 90, 120);
    ASSERT_TRUE(history::fixture::WriteHistory(DbPath(), runs));
    auto w = Open(DbPath());
    auto* button = w->findChild<QPushButton*>(QStringLiteral("ButtonExportCsv"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Экспорт в CSV…"));

    // Answers is still empty, so the chooser reports a cancel. The window has asked with a
    // proposed name all the same.
    button->click(); // cancelled
    ASSERT_EQ(Proposed.size(), 1u);
    EXPECT_TRUE(Proposed[0].endsWith(QStringLiteral(".csv")));

    const QString csv = Dir.filePath(QStringLiteral("история.csv"));
    // The next click takes the first path and the one after it the second, whose folder does not
    // exist.
    Answers = {csv, Dir.filePath(QStringLiteral("missing/folder/out.csv"))};
    button->click();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header and 120 runs; the empty piece after the last line end has been skipped.
    EXPECT_EQ(lines.size(), 1 + 120);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Начало (UTC),")));
    // Commas inside a file name stay inside one quoted field.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("\"/home/reader/Книги/Рассказы, том 1.txt\""));
    }));
    EXPECT_TRUE(Messages.empty());

    button->click(); // into a folder that does not exist
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("Не удаётся записать файл")));
}

// A missing file is an ordinary state with a text of its own, while a damaged one puts the read
// error where the totals would be. In both cases the charts and tables must be there but empty, so
// the count is 0 and not -1.
TEST_F(HistoryWindowTest, MissingAndCorruptHistoriesShowWithoutFault) {
    {
        auto w = Open(Dir.filePath(QStringLiteral("none.sqlite")));
        EXPECT_EQ(Totals(*w), QStringLiteral("За 30 дней: чтения не было."));
        EXPECT_EQ(ScatterPoints(*w), 0);
    }
    const QString bad = Dir.filePath(QStringLiteral("bad.sqlite"));
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x33'));
    }
    auto w = Open(bad);
    EXPECT_TRUE(Totals(*w).startsWith(QStringLiteral("Не удаётся прочитать историю чтения")));
    EXPECT_EQ(ScatterPoints(*w), 0);
    EXPECT_EQ(w->findChild<QTableWidget*>(QStringLiteral("TableBooks"))->rowCount(), 0);
}

// The pixels of a chart painted in about the given colour.
std::vector<QPoint> PixelsOf(QWidget* chart, QColor colour) {
    const QImage image = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                found.push_back({x, y});
        }
    return found;
}

TEST_F(HistoryWindowTest, ChartsPaintTheRisingSpeedAndTheDays) {
    // The legend's line sample is red too: out of the way, only the plot shows that colour.
    const QColor medianRed(200, 60, 40), barGreen(90, 160, 90);
    {
        auto w = Open(Dir.filePath(QStringLiteral("none.sqlite")));
        w->show();
        WaitLoaded(*w);
        auto* speed = w->findChild<ui::DayChart*>(QStringLiteral("ChartSpeed"));
        speed->SetLegendVisible(false);
        EXPECT_TRUE(PixelsOf(speed, medianRed).empty());
        EXPECT_TRUE(
            PixelsOf(w->findChild<QWidget*>(QStringLiteral("ChartMinutes")), barGreen).empty());
    }
    ASSERT_TRUE(history::fixture::WriteHistory(
        DbPath(), history::fixture::RisingSpeedRuns(LastDay, 90, 270)));
    auto w = Open(DbPath());
    w->SetPeriodDays(90);
    w->show();
    WaitLoaded(*w);
    auto* speed = w->findChild<ui::DayChart*>(QStringLiteral("ChartSpeed"));
    speed->SetLegendVisible(false);
    // Every run inside the value axis, which is round and not stretched down to zero.
    const ui::AxisTicks& ticks = speed->ValueTicks();
    EXPECT_GT(ticks.First, 0);
    for (const ui::DayChart::Series& s : speed->AllSeries())
        for (const QPointF& p : s.Points)
            EXPECT_TRUE(p.y() >= ticks.First && p.y() <= ticks.Last()) << p.y();

    // The median rises from left to right: higher on screen in the last third than the first.
    const auto red = PixelsOf(speed, medianRed);
    ASSERT_FALSE(red.empty());
    const auto [left, right] = std::minmax_element(
        red.begin(), red.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const int third = (right->x() - left->x()) / 3;
    double earlyY = 0, lateY = 0;
    int early = 0, late = 0;
    for (QPoint p : red) {
        if (p.x() < left->x() + third) earlyY += p.y(), ++early;
        if (p.x() > right->x() - third) lateY += p.y(), ++late;
    }
    ASSERT_TRUE(early > 0 && late > 0);
    EXPECT_LT(lateY / late + 20, earlyY / early);

    // A bar for each day read, the last day included: its bar ends near the right end.
    auto* minutes = w->findChild<ui::DayChart*>(QStringLiteral("ChartMinutes"));
    ASSERT_EQ(minutes->AllSeries().size(), 1);
    EXPECT_EQ(minutes->AllSeries()[0].Points.size(),
              history::HistoryReader(DbPath()).Summary(LastDay.addDays(-89), LastDay)->Days.size());
    const auto green = PixelsOf(minutes, barGreen);
    ASSERT_FALSE(green.empty());
    const int rightmost = std::max_element(green.begin(), green.end(), [](QPoint a, QPoint b) {
                              return a.x() < b.x();
                          })->x();
    EXPECT_GT(rightmost, minutes->width() * 9 / 10);
}

// The value axis steps by 1, 2, 2.5 or 5 times a power of ten and covers the range given.
TEST(DayChartAxis, TicksAreRoundAndCoverTheRange) {
    struct Case {
        double low, high;
        // The ends are multiples of the step: 162 to 367.5 at a step of 50 widens to 150 to 400,
        // and -3 to 7 at a step of 2 to -4 to 8. An empty range, 5 to 5, is given a width of 1 so
        // that the step does not become 0.
        double first, step, last;
    } cases[] = {
        {0, 100, 0, 20, 100},  {0, 11, 0, 2.5, 12.5},     {162, 367.5, 150, 50, 400},
        {90, 110, 90, 5, 110}, {0.5, 0.9, 0.5, 0.1, 0.9}, {-3, 7, -4, 2, 8},
        {5, 5, 5, 0.2, 6},     {0, 10, 0, 2, 10},         {1234, 98765, 0, 20000, 100000},
    };
    for (const Case& c : cases) {
        const ui::AxisTicks t = ui::NiceTicks(c.low, c.high);
        // Steps such as 0.1 are not exact in binary, so the values are compared with a tolerance.
        EXPECT_NEAR(t.First, c.first, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(t.Step, c.step, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(t.Last(), c.last, 1e-9) << c.low << ".." << c.high;
    }
}

// The word follows the last digit, but 11 and 12 are exceptions: 21 takes the form of 1, while 11
// and 111 take the form of 5.
TEST(HistoryTexts, RussianCountsAndDurations) {
    struct Case {
        int64_t n;
        const char* text;
    } cases[] = {{0, "0 книг"},    {1, "1 книга"},    {2, "2 книги"},       {4, "4 книги"},
                 {5, "5 книг"},    {11, "11 книг"},   {12, "12 книг"},      {21, "21 книга"},
                 {22, "22 книги"}, {111, "111 книг"}, {1001, "1 001 книга"}};
    for (const Case& c : cases) {
        QString text = ui::CountText(c.n, "книга", "книги", "книг");
        // Counts may contain non-breaking spaces, also between thousands; they become plain ones
        // here so that the table can be typed normally.
        text.replace(QChar(0xa0), QLatin1Char(' '));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(ui::DurationText(0), QStringLiteral("0 мин"));
    // Durations round to the nearest minute before they are split: 59 min 30 s becomes 60 minutes
    // and so 1 h 00. Hours are not turned into days, so 125 h stays as it is.
    EXPECT_EQ(ui::DurationText(59 * 60'000 + 29'000), QStringLiteral("59 мин"));
    EXPECT_EQ(ui::DurationText(59 * 60'000 + 30'000), QStringLiteral("1 ч 00 мин"));
    EXPECT_EQ(ui::DurationText(int64_t(125) * 3'600'000 + 7 * 60'000),
              QStringLiteral("125 ч 07 мин"));
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so the default has to be set before
    // that. A value already in the environment wins, which lets the windows be seen on a real
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
