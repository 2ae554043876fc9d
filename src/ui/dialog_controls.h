// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QString>
#include <QStyle>
#include <QWidget>

#include <algorithm>

// Small helpers the tab builders share: every control carries its name as objectName and sits
// at a fixed place on its tab.
namespace dialogs {

template <typename W> W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(left, top, width, height);
    return w;
}

inline QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                         int width, int height, bool bold = false) {
    auto* l = Place(new QLabel(text, parent), name, left, top, width, height);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left,
                               int top, int width, int height) {
    auto* b = Place(new QPushButton(text, parent), name, left, top, width, height);
    b->setAutoDefault(false);
    return b;
}

// A check box whose caption wraps onto as many lines as its width needs; a press anywhere on it
// toggles it, and the caption is disabled and hidden with the box.
class WrapCheckBox : public QCheckBox {
  public:
    WrapCheckBox(const QString& caption, QWidget* parent)
        : QCheckBox(parent), caption_(new QLabel(caption, this)) {
        caption_->setWordWrap(true);
        caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setAccessibleName(caption);
    }
    QString Caption() const { return caption_->text(); }
    // The height the caption needs at a width of the box.
    int CaptionHeightFor(int width) const {
        return caption_->heightForWidth(std::max(1, width - Indent()));
    }

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void resizeEvent(QResizeEvent* e) override {
        QCheckBox::resizeEvent(e);
        const int indent = Indent();
        caption_->setGeometry(indent, 0, std::max(0, width() - indent), height());
    }

  private:
    int Indent() const {
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
               style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this) + 2;
    }
    QLabel* caption_;
};

} // namespace dialogs
