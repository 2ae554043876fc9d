// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/contents_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "reading/reading_session.h"
#include "ui/dialogs.h"

namespace ui {

ContentsWindow::ContentsWindow(ReadingSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), Session_(session) {
    setObjectName(QStringLiteral("ContentsWindow1"));
    setWindowTitle(QStringLiteral("Содержание"));
    LabelContents_ = new QLabel(this);
    LabelContents_->setObjectName(QStringLiteral("LabelContents"));
    LabelContents_->setWordWrap(true);
    TreeContents_ = new QTreeWidget(this);
    TreeContents_->setObjectName(QStringLiteral("TreeContents"));
    TreeContents_->setAccessibleName(QStringLiteral("Содержание книги"));
    TreeContents_->setHeaderHidden(true);
    TreeContents_->setColumnCount(1);
    TreeContents_->setUniformRowHeights(true);
    ButtonGoTo_ = new QPushButton(QStringLiteral("Перейти"), this);
    ButtonGoTo_->setObjectName(QStringLiteral("ButtonGoTo"));
    ButtonGoTo_->setDefault(true);
    ButtonClose_ = new QPushButton(QStringLiteral("Закрыть"), this);
    ButtonClose_->setObjectName(QStringLiteral("ButtonClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonGoTo_);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelContents_);
    layout->addWidget(TreeContents_, 1);
    layout->addLayout(buttons);
    resize(420, 460);

    connect(ButtonGoTo_, &QPushButton::clicked, this, [this] { GoToSelected(); });
    connect(ButtonClose_, &QPushButton::clicked, this, &QWidget::close);
    connect(TreeContents_, &QTreeWidget::itemActivated, this, [this] { GoToSelected(); });
    connect(TreeContents_, &QTreeWidget::currentItemChanged, this, [this] { FollowSelection(); });
    FollowSelection();
}

void ContentsWindow::showEvent(QShowEvent* event) {
    Reload();
    QWidget::showEvent(event);
}

void ContentsWindow::Reload() {
    TreeContents_->clear();
    const books::Contents& contents = Session_.Contents();
    const QString book = Session_.BookTitle().isEmpty() ? QFileInfo(Session_.FileName()).fileName()
                                                        : Session_.BookTitle();
    if (Session_.FileName().isEmpty() || !Session_.Text().RiedFile.IsOpen())
        LabelContents_->setText(QStringLiteral("Файл не открыт."));
    else if (Session_.ContentsPending())
        LabelContents_->setText(QStringLiteral("Заголовки книги «%1» ещё ищутся…").arg(book));
    else if (contents.empty())
        LabelContents_->setText(
            QStringLiteral("В книге «%1» нет содержания: заголовков глав в ней не найдено.")
                .arg(book));
    else
        LabelContents_->setText(QStringLiteral("Содержание книги «%1»:").arg(book));

    // Each heading goes under the last one of a higher level; a deeper one with none above it
    // stands at the top.
    std::vector<std::pair<int, QTreeWidgetItem*>> open; // level and item, from the top down
    const int current = Session_.CurrentChapter();
    QTreeWidgetItem* selected = nullptr;
    for (size_t i = 0; i < contents.size(); ++i) {
        const books::ContentsEntry& e = contents[i];
        while (!open.empty() && open.back().first >= e.level)
            open.pop_back();
        auto* item = open.empty() ? new QTreeWidgetItem(TreeContents_)
                                  : new QTreeWidgetItem(open.back().second);
        item->setText(0, e.title);
        item->setData(0, Qt::UserRole, qulonglong(i));
        if (Session_.Text().FileSize > 0)
            item->setToolTip(
                0, QStringLiteral("%1 % книги").arg(e.offset * 100 / Session_.Text().FileSize));
        open.emplace_back(e.level, item);
        if (int(i) == current) selected = item;
    }
    TreeContents_->expandAll();
    if (!selected && TreeContents_->topLevelItemCount() > 0)
        selected = TreeContents_->topLevelItem(0);
    TreeContents_->setCurrentItem(selected);
    if (selected) TreeContents_->scrollToItem(selected, QAbstractItemView::PositionAtCenter);
    FollowSelection();
}

void ContentsWindow::FollowSelection() {
    ButtonGoTo_->setEnabled(TreeContents_->currentItem() != nullptr);
}

void ContentsWindow::GoToSelected() {
    const QTreeWidgetItem* item = TreeContents_->currentItem();
    if (!item) return;
    if (Session_.GoToContentsEntry(size_t(item->data(0, Qt::UserRole).toULongLong()))) {
        close();
        return;
    }
    CurrentDialogs().ShowMessage(
        this,
        QStringLiteral("Файл стал короче: заголовок «%1» лежит за его концом.").arg(item->text(0)));
}

} // namespace ui
