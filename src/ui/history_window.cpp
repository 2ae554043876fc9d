/*
 * Shows reading statistics for a chosen number of days and exports the history as CSV. Reload
 * turns the period into a first and last day, asks the reader for a summary and hands it to Fill,
 * which rewrites the totals, both charts and the book table. It runs at the end of construction,
 * when the period changes and when the program shows the window. The file dialog, the messages and
 * the current date come in as functions, so the window does not depend on where they come from.
 */
#include "ui/history_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "history/history_reader.h"
#include "ui/day_chart.h"

namespace ui {

// The last two digits are tested first because 11 to 14 take the "many" form whatever their last
// digit: 21 gives one, 22 few, 11 and 112 many. Zero and negative counts fall through to many.
QString CountText(int64_t n, const char* one, const char* few, const char* many) {
    const int64_t last2 = n % 100, last = n % 10;
    const char* form = (last2 >= 11 && last2 <= 14) ? many
                       : last == 1                  ? one
                       : (last >= 2 && last <= 4)   ? few
                                                    : many;
    return QLocale(QLocale::Russian).toString(qint64(n)) + QLatin1Char(' ') +
           QString::fromUtf8(form);
}

QString DurationText(int64_t ms) {
    // Rounds to the nearest minute before splitting off hours, so "60 мин" cannot appear:
    // 3,569,999 ms gives 59 minutes, 3,570,000 ms gives 60 and prints as "1 ч 00 мин". Negative
    // durations count as zero.
    const int64_t minutes = (std::max<int64_t>(0, ms) + 30'000) / 60'000;
    if (minutes < 60) return QStringLiteral("%1 мин").arg(minutes);
    return QStringLiteral("%1 ч %2 мин")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr int64_t DayMs = 86'400'000;

// Local midnight as UTC milliseconds, the same scale as the start times of the runs, so days and
// runs share one horizontal axis.
double DayStart(QDate day) {
    return double(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

// Partly transparent, so runs that fall on the same spot show as a darker dot.
const QColor RunColor(70, 130, 200, 120);

QString BookName(const history::BookSummary& book) {
    return book.Title.isEmpty() ? QFileInfo(book.Path).fileName() : book.Title;
}

} // namespace

HistoryWindow::HistoryWindow(const QString& historyPath, ChooseSavePath chooseCsvPath,
                             ShowMessage showMessage, QWidget* parent, Today today)
    : QWidget(parent, Qt::Window), Reader_(std::make_unique<history::HistoryReader>(historyPath)),
      ChooseCsvPath_(std::move(chooseCsvPath)), ShowMessage_(std::move(showMessage)),
      Today_(today ? std::move(today) : Today([] { return QDate::currentDate(); })) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("История чтения"));
    resize(900, 800);

    ComboPeriod_ = new QComboBox(this);
    ComboPeriod_->setObjectName(QStringLiteral("ComboPeriod"));
    // The day count travels as item data, which PeriodDays and SetPeriodDays use instead of the
    // caption. The first item added, 30, becomes the current one.
    for (int days : {30, 90, 365})
        ComboPeriod_->addItem(CountText(days, "день", "дня", "дней"), days);
    ButtonExportCsv_ = new QPushButton(QStringLiteral("Экспорт в CSV…"), this);
    ButtonExportCsv_->setObjectName(QStringLiteral("ButtonExportCsv"));
    LabelTotals_ = new QLabel(this);
    LabelTotals_->setObjectName(QStringLiteral("LabelTotals"));
    LabelTotals_->setWordWrap(true);

    ChartSpeed_ = new DayChart(QStringLiteral("Скорость чтения, слов в минуту"),
                               QStringLiteral("слов/мин"), this);
    ChartSpeed_->setObjectName(QStringLiteral("ChartSpeed"));
    ChartSpeed_->setMinimumHeight(220);
    ChartMinutes_ =
        new DayChart(QStringLiteral("Минут чтения в день"), QStringLiteral("мин"), this);
    ChartMinutes_->setObjectName(QStringLiteral("ChartMinutes"));
    ChartMinutes_->setMinimumHeight(160);
    ChartMinutes_->SetLegendVisible(false);

    TableBooks_ = new QTableWidget(0, 3, this);
    TableBooks_->setObjectName(QStringLiteral("TableBooks"));
    TableBooks_->setHorizontalHeaderLabels(
        {QStringLiteral("Книга"), QStringLiteral("Прочитано"), QStringLiteral("Последнее чтение")});
    TableBooks_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    TableBooks_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    TableBooks_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    TableBooks_->verticalHeader()->hide();
    TableBooks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableBooks_->setSelectionBehavior(QAbstractItemView::SelectRows);
    TableBooks_->setMinimumHeight(150);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Период:"), this));
    top->addWidget(ComboPeriod_);
    top->addStretch(1);
    top->addWidget(ButtonExportCsv_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LabelTotals_);
    // Spare height is shared 3 : 2 : 1 among the speed chart, the minutes chart and the table.
    layout->addWidget(ChartSpeed_, 3);
    layout->addWidget(ChartMinutes_, 2);
    layout->addWidget(TableBooks_, 1);

    // Connected only now because filling the combo box already changes its index, and Reload needs
    // the charts and the table to exist.
    connect(ComboPeriod_, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(ButtonExportCsv_, &QPushButton::clicked, this, [this] { ExportCsv(); });
    Reload();
}

// Defined here, where HistoryReader is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on restoring a minimised
    // window, and do not cause another read of the file.
    if (!event->spontaneous()) Reload();
}

int HistoryWindow::PeriodDays() const {
    return ComboPeriod_->currentData().toInt();
}

void HistoryWindow::SetPeriodDays(int days) {
    // findData gives -1 for a period that is not offered. A real change of index reaches Reload
    // through the signal; choosing the current period again does nothing.
    const int index = ComboPeriod_->findData(days);
    if (index >= 0) ComboPeriod_->setCurrentIndex(index);
}

void HistoryWindow::Reload() {
    const QDate lastDay = Today_();
    // Both ends are included, hence the 1: for 30 days ending on 30 June this goes back 29 days,
    // to 1 June.
    const QDate firstDay = lastDay.addDays(1 - PeriodDays());
    const auto summary = Reader_->Summary(firstDay, lastDay);
    if (!summary) {
        // An empty summary clears the old charts and rows. The error must be set afterwards, since
        // Fill writes the same label.
        Fill(history::PeriodSummary{}, firstDay, lastDay);
        LabelTotals_->setText(Reader_->Error());
        return;
    }
    Fill(*summary, firstDay, lastDay);
}

void HistoryWindow::Fill(const history::PeriodSummary& s, QDate firstDay, QDate lastDay) {
    const QString period = QStringLiteral("За ") + ComboPeriod_->currentText();
    if (s.RunCount == 0) {
        LabelTotals_->setText(period + QStringLiteral(": чтения не было."));
    } else {
        LabelTotals_->setText(
            period + QStringLiteral(": ") + DurationText(s.DurationMs) +
            QStringLiteral(" чтения · ") + CountText(s.Words, "слово", "слова", "слов") +
            QStringLiteral(" · ") + CountText(int64_t(s.Books.size()), "книга", "книги", "книг") +
            QStringLiteral(" · ") + CountText(s.RunCount, "сеанс", "сеанса", "сеансов"));
    }

    // Speed: a point for each run at the moment it began, the day's median as a line.
    DayChart::Series runs{QStringLiteral("сеанс"), DayChart::Look::Dots, RunColor, {}};
    DayChart::Series median{
        QStringLiteral("медиана за день"), DayChart::Look::Line, QColor(200, 60, 40), {}};
    DayChart::Series bars{QString(), DayChart::Look::Bars, QColor(90, 160, 90), {}};
    runs.Points.reserve(qsizetype(s.Runs.size()));
    double maxRate = 0, minRate = 0, maxMinutes = 0;
    for (const history::RunPoint& r : s.Runs) {
        runs.Points.append(QPointF(double(r.StartedUtcMs), r.WordsPerMinute));
        // The first run sets the minimum; starting from the initial 0 would keep it at 0 for good.
        minRate = runs.Points.size() == 1 ? r.WordsPerMinute : std::min(minRate, r.WordsPerMinute);
        maxRate = std::max(maxRate, r.WordsPerMinute);
    }
    for (const history::DaySummary& d : s.Days) {
        const double start = DayStart(d.Day);
        // The median sits at midday, in the middle of its day's runs, while the bar is given the
        // start of the day.
        median.Points.append(QPointF(start + DayMs / 2.0, d.MedianWordsPerMinute));
        bars.Points.append(QPointF(start, d.Minutes));
        maxMinutes = std::max(maxMinutes, d.Minutes);
    }
    // The spread matters more than the distance from zero: a round range around the runs.
    const bool any = !runs.Points.isEmpty();
    // Runs between 200 and 300 words per minute give a range of 180 to 315; without runs it is 0
    // to 100.
    ChartSpeed_->SetData(firstDay, lastDay, {std::move(runs), std::move(median)},
                         any ? minRate * 0.9 : 0, any ? maxRate * 1.05 : 100);
    // Minutes start from zero with a tenth of headroom and a top of at least 10: a best day of 40
    // gives 44, one of 5 gives 10.
    ChartMinutes_->SetData(firstDay, lastDay, {std::move(bars)}, 0,
                           std::max(maxMinutes * 1.1, 10.0));

    // Shrinking drops surplus rows; in the rows that stay, setItem deletes the old items, as the
    // table owns them.
    TableBooks_->setRowCount(int(s.Books.size()));
    for (int row = 0; row < int(s.Books.size()); ++row) {
        const history::BookSummary& b = s.Books[size_t(row)];
        auto* name = new QTableWidgetItem(BookName(b));
        name->setToolTip(QDir::toNativeSeparators(b.Path));
        auto* share =
            new QTableWidgetItem(QStringLiteral("%1 %").arg(int(std::floor(b.ShareRead * 100))));
        share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* last = new QTableWidgetItem(
            QLocale(QLocale::Russian).toString(b.LastDay, QStringLiteral("dd.MM.yyyy")));
        TableBooks_->setItem(row, 0, name);
        TableBooks_->setItem(row, 1, share);
        TableBooks_->setItem(row, 2, last);
    }
}

// A cancelled choice or an empty path ends silently, and a failed export shows the reader's error.
// Only the path is passed on, so the period chosen in the window plays no part in the export.
void HistoryWindow::ExportCsv() {
    if (!ChooseCsvPath_) return;
    const auto path =
        ChooseCsvPath_(this, QDir::home().filePath(QStringLiteral("Ritmolek-history.csv")));
    if (!path || path->isEmpty()) return;
    if (!Reader_->ExportCsv(*path) && ShowMessage_) ShowMessage_(this, Reader_->Error());
}

} // namespace ui
