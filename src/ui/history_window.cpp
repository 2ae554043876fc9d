#include "ui/history_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

#include "history/history_reader.h"

namespace ui {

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
    const int64_t minutes = (std::max<int64_t>(0, ms) + 30'000) / 60'000;
    if (minutes < 60) return QStringLiteral("%1 мин").arg(minutes);
    return QStringLiteral("%1 ч %2 мин")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr int64_t DayMs = 86'400'000;

double DayStart(QDate day) {
    return double(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

// A round upper bound for an axis of five steps, at least minimum.
double NiceCeiling(double value, double minimum) {
    value = std::max(value, minimum);
    const double step = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (m * step >= value) return m * step;
    return 10 * step;
}

QChart* NewChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

QDateTimeAxis* DayAxis(QDate firstDay, QDate lastDay) {
    auto* axis = new QDateTimeAxis;
    axis->setFormat(QStringLiteral("dd.MM"));
    axis->setRange(QDateTime(firstDay, QTime(0, 0)), QDateTime(lastDay.addDays(1), QTime(0, 0)));
    axis->setTickCount(7);
    return axis;
}

QValueAxis* ValueAxis(const QString& title, double maximum) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(0, maximum);
    axis->setTickCount(6);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

const QColor RunColor(70, 130, 200, 120);

QImage RunMarker(int size) {
    const qreal ratio = 2; // sharp on high-density screens too
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RunColor);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return image;
}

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
    for (int days : {30, 90, 365})
        ComboPeriod_->addItem(CountText(days, "день", "дня", "дней"), days);
    ButtonExportCsv_ = new QPushButton(QStringLiteral("Экспорт в CSV…"), this);
    ButtonExportCsv_->setObjectName(QStringLiteral("ButtonExportCsv"));
    LabelTotals_ = new QLabel(this);
    LabelTotals_->setObjectName(QStringLiteral("LabelTotals"));
    LabelTotals_->setWordWrap(true);

    ChartSpeed_ = new QChartView(this);
    ChartSpeed_->setObjectName(QStringLiteral("ChartSpeed"));
    ChartSpeed_->setRenderHint(QPainter::Antialiasing);
    ChartSpeed_->setMinimumHeight(220);
    ChartMinutes_ = new QChartView(this);
    ChartMinutes_->setObjectName(QStringLiteral("ChartMinutes"));
    ChartMinutes_->setRenderHint(QPainter::Antialiasing);
    ChartMinutes_->setMinimumHeight(160);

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
    layout->addWidget(ChartSpeed_, 3);
    layout->addWidget(ChartMinutes_, 2);
    layout->addWidget(TableBooks_, 1);

    connect(ComboPeriod_, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(ButtonExportCsv_, &QPushButton::clicked, this, [this] { ExportCsv(); });
    Reload();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Reload();
}

int HistoryWindow::PeriodDays() const {
    return ComboPeriod_->currentData().toInt();
}

void HistoryWindow::SetPeriodDays(int days) {
    const int index = ComboPeriod_->findData(days);
    if (index >= 0) ComboPeriod_->setCurrentIndex(index);
}

void HistoryWindow::Reload() {
    const QDate lastDay = Today_();
    const QDate firstDay = lastDay.addDays(1 - PeriodDays());
    const auto summary = Reader_->Summary(firstDay, lastDay);
    if (!summary) {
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
    QList<QPointF> points, medians, bars;
    points.reserve(qsizetype(s.Runs.size()));
    double maxRate = 0, minRate = 0, maxMinutes = 0;
    for (const history::RunPoint& r : s.Runs) {
        points.append(QPointF(double(r.StartedUtcMs), r.WordsPerMinute));
        minRate = points.size() == 1 ? r.WordsPerMinute : std::min(minRate, r.WordsPerMinute);
        maxRate = std::max(maxRate, r.WordsPerMinute);
    }
    for (const history::DaySummary& d : s.Days) {
        const double start = DayStart(d.Day);
        medians.append(QPointF(start + DayMs / 2.0, d.MedianWordsPerMinute));
        // Each day a bar drawn as a step of the area's outline.
        const double left = start + DayMs * 0.12, right = start + DayMs * 0.88;
        bars << QPointF(left, 0) << QPointF(left, d.Minutes) << QPointF(right, d.Minutes)
             << QPointF(right, 0);
        maxMinutes = std::max(maxMinutes, d.Minutes);
    }

    QChart* speed = NewChart(QStringLiteral("Скорость чтения, слов в минуту"));
    // A line series without its line: its light markers are painted in one pass, where a
    // scatter series keeps an item per point and needs half a second for a year of runs.
    auto* runs = new QLineSeries;
    runs->setPen(QPen(Qt::NoPen));
    runs->setPointsVisible(true);
    runs->setName(QStringLiteral("сеанс"));
    const int marker = points.size() > 2000 ? 5 : 8;
    runs->setMarkerSize(marker);
    // Drawn by the series itself, not an item per point: a year of runs paints in a blink.
    runs->setLightMarker(RunMarker(marker));
    runs->replace(points);
    auto* median = new QLineSeries;
    median->setName(QStringLiteral("медиана за день"));
    median->setPen(QPen(QColor(200, 60, 40), 2.5));
    median->replace(medians);
    auto* speedX = DayAxis(firstDay, lastDay);
    auto* speedY = ValueAxis(QStringLiteral("слов/мин"), NiceCeiling(maxRate * 1.1, 100));
    if (!points.isEmpty()) {
        // The spread matters more than the distance from zero: a round range around the runs.
        speedY->setRange(minRate * 0.9, maxRate * 1.05);
        speedY->applyNiceNumbers();
    }
    speed->addAxis(speedX, Qt::AlignBottom);
    speed->addAxis(speedY, Qt::AlignLeft);
    Attach(speed, runs, speedX, speedY);
    Attach(speed, median, speedX, speedY);
    for (QLegendMarker* m : speed->legend()->markers(runs)) {
        m->setBrush(RunColor);
        m->setPen(Qt::NoPen);
    }
    QChart* oldSpeed = ChartSpeed_->chart();
    ChartSpeed_->setChart(speed);
    delete oldSpeed;

    QChart* minutes = NewChart(QStringLiteral("Минут чтения в день"));
    minutes->legend()->hide();
    auto* outline = new QLineSeries;
    outline->replace(bars);
    auto* area = new QAreaSeries(outline);
    outline->setParent(area); // the area does not own its outline
    area->setColor(QColor(90, 160, 90));
    area->setBorderColor(QColor(60, 120, 60));
    auto* minutesX = DayAxis(firstDay, lastDay);
    auto* minutesY = ValueAxis(QStringLiteral("мин"), NiceCeiling(maxMinutes * 1.1, 10));
    minutes->addAxis(minutesX, Qt::AlignBottom);
    minutes->addAxis(minutesY, Qt::AlignLeft);
    Attach(minutes, area, minutesX, minutesY);
    QChart* oldMinutes = ChartMinutes_->chart();
    ChartMinutes_->setChart(minutes);
    delete oldMinutes;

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

void HistoryWindow::ExportCsv() {
    if (!ChooseCsvPath_) return;
    const auto path =
        ChooseCsvPath_(this, QDir::home().filePath(QStringLiteral("Ritmolek-history.csv")));
    if (!path || path->isEmpty()) return;
    if (!Reader_->ExportCsv(*path) && ShowMessage_) ShowMessage_(this, Reader_->Error());
}

} // namespace ui
