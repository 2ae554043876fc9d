// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_set>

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
    return book.Title.isEmpty() ? QFileInfo(book.Path).completeBaseName() : book.Title;
}

// The format by the name the reader knows the file by: the EPUB and the FB2 of one book tell
// apart at a glance. A book found by its contents under another name is just a book.
QString FormatName(const history::BookSummary& book) {
    const QString name = QFileInfo(book.Path).fileName().toLower();
    if (name.endsWith(QLatin1String(".epub"))) return QStringLiteral("EPUB");
    if (name.endsWith(QLatin1String(".fb2"))) return QStringLiteral("FB2");
    if (name.endsWith(QLatin1String(".zip"))) return QStringLiteral("FB2 в ZIP");
    return book.Title.isEmpty() ? QStringLiteral("текст") : QStringLiteral("книга");
}

// More runs than the chart has room for are drawn one dot per cell of a grid finer than any
// window shows (2048 columns over the period, 1 word per minute high): the picture is the same,
// and a million runs paint as quickly as a few thousand.
constexpr size_t DotsBeforeThinning = 20'000;

void ThinRuns(std::vector<history::RunPoint>& runs, QDate firstDay, QDate lastDay) {
    if (runs.size() <= DotsBeforeThinning) return;
    const double from = DayStart(firstDay), span = DayStart(lastDay.addDays(1)) - from;
    std::unordered_set<int64_t> taken;
    taken.reserve(runs.size() / 4);
    std::vector<history::RunPoint> kept;
    for (const history::RunPoint& r : runs) {
        const auto column =
            int64_t(std::clamp((double(r.StartedUtcMs) - from) / span, 0.0, 1.0) * 2047.0);
        const auto row = int64_t(std::clamp(r.WordsPerMinute, 0.0, 1e9));
        if (taken.insert(row * 2048 + column).second) kept.push_back(r);
    }
    runs = std::move(kept);
}

} // namespace

// Carries a reading's result from the pool to the window while the window lives: the window's
// end clears the receiver under the lock, so a result is never posted to a window gone.
struct HistoryWindow::Channel {
    std::mutex Mutex;
    HistoryWindow* Receiver = nullptr;
    std::atomic<uint64_t> Latest{0}; // a reading superseded before it began is not done
};

HistoryWindow::HistoryWindow(const QString& historyPath, ChooseSavePath chooseCsvPath,
                             ShowMessage showMessage, QWidget* parent, Today today)
    : QWidget(parent, Qt::Window), Path_(historyPath), Channel_(std::make_shared<Channel>()),
      Reader_(std::make_unique<history::HistoryReader>(historyPath)),
      ChooseCsvPath_(std::move(chooseCsvPath)), ShowMessage_(std::move(showMessage)),
      Today_(today ? std::move(today) : Today([] { return QDate::currentDate(); })) {
    Channel_->Receiver = this;
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("История чтения"));
    resize(900, 800);

    ComboPeriod_ = new QComboBox(this);
    ComboPeriod_->setObjectName(QStringLiteral("ComboPeriod"));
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

    TableBooks_ = new QTableWidget(0, 4, this);
    TableBooks_->setObjectName(QStringLiteral("TableBooks"));
    TableBooks_->setHorizontalHeaderLabels({QStringLiteral("Книга"), QStringLiteral("Файл"),
                                            QStringLiteral("Прочитано"),
                                            QStringLiteral("Последнее чтение")});
    TableBooks_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        TableBooks_->horizontalHeader()->setSectionResizeMode(column,
                                                              QHeaderView::ResizeToContents);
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
    layout->addWidget(ChartSpeed_, 3);
    layout->addWidget(ChartMinutes_, 2);
    layout->addWidget(TableBooks_, 1);

    connect(ComboPeriod_, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(ButtonExportCsv_, &QPushButton::clicked, this, [this] { ExportCsv(); });
    Reload();
}

HistoryWindow::~HistoryWindow() {
    std::lock_guard lock(Channel_->Mutex);
    Channel_->Receiver = nullptr;
}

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
    const QDate firstDay = lastDay.addDays(1 - PeriodDays());
    const uint64_t asked = ++Asked_;
    Loading_ = true;
    LabelTotals_->setText(QStringLiteral("Чтение истории…"));
    Channel_->Latest = asked;
    QThreadPool::globalInstance()->start(
        [channel = Channel_, path = Path_, asked, firstDay, lastDay] {
            if (channel->Latest.load() != asked) return;
            // A connection of this thread's own, closed before the result leaves it.
            auto summary = std::make_shared<std::optional<history::PeriodSummary>>();
            QString error;
            {
                history::HistoryReader reader(path);
                *summary = reader.Summary(firstDay, lastDay);
                error = reader.Error();
            }
            if (*summary) ThinRuns((*summary)->Runs, firstDay, lastDay);
            std::lock_guard lock(channel->Mutex);
            if (!channel->Receiver) return;
            HistoryWindow* w = channel->Receiver;
            QMetaObject::invokeMethod(
                w,
                [w, asked, summary, error, firstDay, lastDay] {
                    w->Loaded(asked, *summary, error, firstDay, lastDay);
                },
                Qt::QueuedConnection);
        });
}

void HistoryWindow::Loaded(uint64_t asked, const std::optional<history::PeriodSummary>& summary,
                           const QString& error, QDate firstDay, QDate lastDay) {
    if (asked != Asked_) return; // a later reading is on its way
    Loading_ = false;
    if (!summary) {
        Fill(history::PeriodSummary{}, firstDay, lastDay);
        LabelTotals_->setText(error);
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
        minRate = runs.Points.size() == 1 ? r.WordsPerMinute : std::min(minRate, r.WordsPerMinute);
        maxRate = std::max(maxRate, r.WordsPerMinute);
    }
    for (const history::DaySummary& d : s.Days) {
        const double start = DayStart(d.Day);
        median.Points.append(QPointF(start + DayMs / 2.0, d.MedianWordsPerMinute));
        bars.Points.append(QPointF(start, d.Minutes));
        maxMinutes = std::max(maxMinutes, d.Minutes);
    }
    // The spread matters more than the distance from zero: a round range around the runs.
    const bool any = !runs.Points.isEmpty();
    ChartSpeed_->SetData(firstDay, lastDay, {std::move(runs), std::move(median)},
                         any ? minRate * 0.9 : 0, any ? maxRate * 1.05 : 100);
    ChartMinutes_->SetData(firstDay, lastDay, {std::move(bars)}, 0,
                           std::max(maxMinutes * 1.1, 10.0));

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
        auto* file = new QTableWidgetItem(
            QStringLiteral("%1 (%2)").arg(QFileInfo(b.Path).fileName(), FormatName(b)));
        file->setToolTip(QDir::toNativeSeparators(b.Path));
        TableBooks_->setItem(row, 0, name);
        TableBooks_->setItem(row, 1, file);
        TableBooks_->setItem(row, 2, share);
        TableBooks_->setItem(row, 3, last);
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
