// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/day_chart.h"

#include <QDateTime>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ui {

// For 0..87 in 5 intervals raw is 17.4 and power 10, so the step becomes 20 and the ticks run from
// 0 to 100 with Count 5. Count may differ from intervals: 3..103 also gets step 20, but spans
// 0..120 with Count 6.
AxisTicks NiceTicks(double low, double high, int intervals) {
    if (!(high > low)) high = low + 1; // also catches NaN
    const double raw = (high - low) / std::max(1, intervals);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Stays in force when raw is more than five powers: a raw of 7 ends with step 10.
    double step = 10 * power;
    // The order must be ascending, as the first multiple that reaches raw wins. The small factor
    // lets a raw that rounding left just above a multiple still match it.
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= raw * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    // The slack keeps a bound that is already a tick from growing by a step through rounding.
    const double first = std::floor(low / step + 1e-9) * step;
    const double last = std::ceil(high / step - 1e-9) * step;
    // Rounded because the quotient may fall slightly short of a whole number. At least 1 keeps
    // Last() above First, which the y mapping divides by.
    return {first, step, std::max(1, int(std::lround((last - first) / step)))};
}

namespace {

// Local midnight. Days with a clock change last 23 or 25 hours, so the end of a day is taken as
// the start of the next instead of adding 24 hours.
double DayStart(QDate day) {
    return double(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

QString TickText(double value, double step) {
    // As many decimals as the step needs: 2.5 has one, 50 none.
    int decimals = 0;
    // Scales the step until it is whole: 0.25 becomes 2.5, then 25, and stops at two decimals.
    // Going by the step, not the value, gives the labels of one axis the same number of decimals.
    while (decimals < 3 && std::abs(step * std::pow(10.0, decimals) -
                                    std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return QString::number(value, 'f', decimals);
}

QImage DotMarker(int size, const QColor& color, qreal ratio) {
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the ellipse is given in logical units: at ratio 2 a
    // dot of size 8 fills 16 by 16 pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage starts with undefined pixels, so the corners around the dot need clearing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return image;
}

// Leaves its own pen and brush set on p; the caller has to choose its text colour again
// afterwards.
void DrawLegendMark(QPainter& p, const DayChart::Series& s, const QRectF& box) {
    switch (s.Kind) {
    case DayChart::Look::Dots:
        p.setPen(Qt::NoPen);
        p.setBrush(s.Color);
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        break;
    case DayChart::Look::Line:
        p.setPen(QPen(s.Color, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    case DayChart::Look::Bars:
        p.setPen(s.Color.darker(130));
        p.setBrush(s.Color);
        p.drawRect(box.adjusted(1.5, 1.5, -1.5, -1.5));
        break;
    }
}

} // namespace

DayChart::DayChart(const QString& title, const QString& valueTitle, QWidget* parent)
    : QFrame(parent), Title_(title), ValueTitle_(valueTitle) {
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    const QDate today = QDate::currentDate();
    // Gives the days and the ticks a valid range from the start, so a paint before the first real
    // data shows today with an empty axis from 0 to 1.
    SetData(today, today, {}, 0, 1);
}

// The points are not compared with the bounds: whatever lies beyond the rounded axis or the days
// is cut off by the clip when painting.
void DayChart::SetData(QDate firstDay, QDate lastDay, QList<Series> series, double low,
                       double high) {
    FirstDay_ = firstDay;
    // A last day before the first collapses to one day, so the time span and the day count stay
    // positive.
    LastDay_ = std::max(firstDay, lastDay);
    Series_ = std::move(series);
    Ticks_ = NiceTicks(low, high);
    update();
}

void DayChart::SetLegendVisible(bool visible) {
    Legend_ = visible;
    update();
}

void DayChart::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(28);
    QColor axis = text;
    axis.setAlpha(110);

    const QFontMetricsF fm(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF boldFm(bold);
    const qreal gap = fm.height() / 2;
    // Room on the right for half the last day's label, which stands under its centre.
    const qreal dayText = fm.horizontalAdvance(QStringLiteral("00.00"));
    const QRectF area = QRectF(contentsRect()).adjusted(gap, gap / 2, -dayText / 2, -gap / 2);

    QList<const Series*> named;
    for (const Series& s : Series_)
        if (!s.Name.isEmpty()) named.append(&s);
    const bool legend = Legend_ && !named.isEmpty();

    // Room for four digits at least, so that charts stacked in a window line up.
    qreal labelWidth = fm.horizontalAdvance(QStringLiteral("0000"));
    for (int i = 0; i <= Ticks_.Count; ++i)
        labelWidth =
            std::max(labelWidth,
                     fm.horizontalAdvance(TickText(Ticks_.First + i * Ticks_.Step, Ticks_.Step)));
    const qreal tick = 4;
    QRectF plot = area;
    plot.setTop(area.top() + boldFm.height() + gap);
    plot.setLeft(area.left() + boldFm.height() + gap + labelWidth + tick + 2);
    plot.setBottom(area.bottom() - (legend ? fm.height() + gap : 0) - fm.height() - tick - 2);
    if (plot.width() < 10 || plot.height() < 10) return;

    p.setPen(text);
    p.setFont(bold);
    p.drawText(QRectF(plot.left(), area.top(), plot.width(), boldFm.height()), Qt::AlignCenter,
               Title_);
    p.save();
    p.translate(area.left(), plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), boldFm.height()), Qt::AlignCenter,
               ValueTitle_);
    p.restore();
    p.setFont(font());

    const double x0 = DayStart(FirstDay_), x1 = DayStart(LastDay_.addDays(1));
    const double y0 = Ticks_.First, y1 = Ticks_.Last();
    auto X = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    auto Y = [&](double y) { return plot.bottom() - (y - y0) / (y1 - y0) * plot.height(); };

    // Values: a grid line and a label at each tick.
    for (int i = 0; i <= Ticks_.Count; ++i) {
        const double value = Ticks_.First + i * Ticks_.Step;
        const qreal y = Y(value);
        p.setPen(QPen(grid, 1));
        if (i > 0) p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(text);
        p.drawText(QRectF(area.left(), y - fm.height() / 2, plot.left() - tick - 2 - area.left(),
                          fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, TickText(value, Ticks_.Step));
    }

    // Days: as many labels as fit, counted back from the last day so that it always has one.
    const int days = int(FirstDay_.daysTo(LastDay_)) + 1;
    const qreal dayLabel = dayText + 2 * gap;
    int every = 365;
    for (int n : {1, 2, 3, 5, 7, 14, 30, 61, 91, 182}) {
        const int labels = (days + n - 1) / n;
        if (labels * dayLabel <= plot.width()) {
            every = n;
            break;
        }
    }
    for (int d = days - 1; d >= 0; d -= every) {
        const QDate day = FirstDay_.addDays(d);
        const qreal x = X((DayStart(day) + DayStart(day.addDays(1))) / 2);
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(QPen(axis, 1));
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tick));
        p.setPen(text);
        p.drawText(QRectF(x - dayLabel / 2, plot.bottom() + tick + 2, dayLabel, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, day.toString(QStringLiteral("dd.MM")));
    }

    p.save();
    p.setClipRect(plot);
    const qreal dayWidth = plot.width() / days;
    for (const Series& s : Series_) {
        switch (s.Kind) {
        case Look::Bars: {
            const qreal width = dayWidth * 0.76;
            // Narrow bars are filled only: an outline would cover them.
            p.setPen(width >= 4 ? QPen(s.Color.darker(130), 1) : QPen(Qt::NoPen));
            p.setBrush(s.Color);
            for (const QPointF& pt : s.Points) {
                const qreal left = X(pt.x()) + dayWidth * 0.12;
                p.drawRect(QRectF(QPointF(left, Y(pt.y())), QPointF(left + width, Y(y0))));
            }
            break;
        }
        case Look::Line: {
            QPainterPath path;
            for (const QPointF& pt : s.Points) {
                const QPointF at(X(pt.x()), Y(pt.y()));
                if (path.elementCount() == 0)
                    path.moveTo(at);
                else
                    path.lineTo(at);
            }
            p.setPen(QPen(s.Color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            break;
        }
        case Look::Dots: {
            // One small image stamped per point: a year of runs paints in a blink.
            const int size = s.Points.size() > 2000 ? 5 : 8;
            const QImage dot = DotMarker(size, s.Color, devicePixelRatioF());
            for (const QPointF& pt : s.Points)
                p.drawImage(QPointF(X(pt.x()) - size / 2.0, Y(pt.y()) - size / 2.0), dot);
            break;
        }
        }
    }
    p.restore();

    p.setPen(QPen(axis, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    if (legend) {
        const qreal mark = fm.height() * 0.7, spacing = 2 * gap;
        qreal width = -spacing;
        for (const Series* s : named)
            width += mark + gap / 2 + fm.horizontalAdvance(s->Name) + spacing;
        qreal x = plot.center().x() - width / 2;
        const qreal top = area.bottom() - fm.height();
        for (const Series* s : named) {
            DrawLegendMark(p, *s, QRectF(x, top + (fm.height() - mark) / 2, mark, mark));
            x += mark + gap / 2;
            p.setPen(text);
            p.drawText(QPointF(x, top + fm.ascent()), s->Name);
            x += fm.horizontalAdvance(s->Name) + spacing;
        }
    }
}

} // namespace ui
