// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QDate>
#include <QFrame>
#include <QList>
#include <QPointF>
#include <QString>

namespace ui {

// Round steps for an axis over low..high in about `intervals` steps of 1, 2, 2.5 or 5 times a
// power of ten: the ticks First, First + Step, ... up to First + Count * Step cover both ends.
struct AxisTicks {
    double First = 0;
    double Step = 1;
    int Count = 1;
    double Last() const { return First + Count * Step; }
};
AxisTicks NiceTicks(double low, double high, int intervals = 5);

// A chart over whole local days, painted by itself: x runs from the start of the first day to
// the end of the last, in milliseconds since the epoch; y over round steps. A title on top, the
// value axis titled at the left, days under the plot, the named series in a legend below.
class DayChart : public QFrame {
  public:
    enum class Look {
        Dots, // a light round marker per point
        Line, // the points joined in order
        Bars, // a bar over most of the day that starts at the point's x
    };
    struct Series {
        QString Name; // in the legend; an unnamed series stays out of it
        Look Kind = Look::Line;
        QColor Color;
        QList<QPointF> Points;
    };

    DayChart(const QString& title, const QString& valueTitle, QWidget* parent = nullptr);

    // Replaces what is shown; the value axis covers low..high rounded out to its ticks.
    void SetData(QDate firstDay, QDate lastDay, QList<Series> series, double low, double high);
    void SetLegendVisible(bool visible);

    const QList<Series>& AllSeries() const { return Series_; }
    const AxisTicks& ValueTicks() const { return Ticks_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString Title_, ValueTitle_;
    QDate FirstDay_, LastDay_;
    QList<Series> Series_;
    AxisTicks Ticks_;
    bool Legend_ = true;
};

} // namespace ui
