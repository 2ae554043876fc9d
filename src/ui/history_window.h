// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace history {
class HistoryReader;
struct PeriodSummary;
} // namespace history

namespace ui {

class DayChart;

// The reading history: words per minute and minutes read per day over a chosen period, the
// totals, the books with their share read, and the CSV export. It only reads the history
// file, a period on a thread of the pool so a big history never stops the window; choosing the
// export path and showing messages are left to the caller's functions.
class HistoryWindow : public QWidget {
  public:
    // Returns the chosen path, or nothing when cancelled.
    using ChooseSavePath =
        std::function<std::optional<QString>(QWidget* parent, const QString& proposed)>;
    using ShowMessage = std::function<void(QWidget* parent, const QString& text)>;
    using Today = std::function<QDate()>;

    HistoryWindow(const QString& historyPath, ChooseSavePath chooseCsvPath, ShowMessage showMessage,
                  QWidget* parent = nullptr, Today today = {});
    ~HistoryWindow() override;

    // Reads the file again for the chosen period (the window also does so when shown).
    void Reload();
    // 30, 90 or 365; other values are ignored.
    void SetPeriodDays(int days);
    int PeriodDays() const;
    void ExportCsv();
    // True while the period asked for is being read (off the window's thread).
    bool Loading() const { return Loading_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Channel;
    void Loaded(uint64_t asked, const std::optional<history::PeriodSummary>& summary,
                const QString& error, QDate firstDay, QDate lastDay);
    void Fill(const history::PeriodSummary& summary, QDate firstDay, QDate lastDay);

    QString Path_;
    std::shared_ptr<Channel> Channel_;
    uint64_t Asked_ = 0; // the latest reading asked for
    bool Loading_ = false;
    std::unique_ptr<history::HistoryReader> Reader_;
    ChooseSavePath ChooseCsvPath_;
    ShowMessage ShowMessage_;
    Today Today_;
    QComboBox* ComboPeriod_;
    QPushButton* ButtonExportCsv_;
    QLabel* LabelTotals_;
    DayChart* ChartSpeed_;
    DayChart* ChartMinutes_;
    QTableWidget* TableBooks_;
};

// "5 слов", "1 книга", "3 сеанса": the Russian noun form for a count.
QString CountText(int64_t n, const char* one, const char* few, const char* many);
// "12 ч 05 мин", "7 мин" for a duration.
QString DurationText(int64_t ms);

} // namespace ui
