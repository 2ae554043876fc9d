#pragma once
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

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

} // namespace dialogs
