// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/bookmarks_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "reading/reading_session.h"
#include "ui/dialogs.h"

namespace ui {

BookmarksWindow::BookmarksWindow(ReadingSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), Session_(session) {
    setObjectName(QStringLiteral("BookmarksWindow1"));
    setWindowTitle(QStringLiteral("Закладки"));
    LabelBook_ = new QLabel(this);
    LabelBook_->setObjectName(QStringLiteral("LabelBook"));
    LabelBook_->setWordWrap(true);
    ListBookmarks_ = new QListWidget(this);
    ListBookmarks_->setObjectName(QStringLiteral("ListBookmarks"));
    ListBookmarks_->setAccessibleName(QStringLiteral("Закладки книги"));
    ListBookmarks_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    ButtonGoTo_ = button("ButtonGoTo", QStringLiteral("Перейти"));
    ButtonRename_ = button("ButtonRename", QStringLiteral("Переименовать"));
    ButtonDelete_ = button("ButtonDelete", QStringLiteral("Удалить"));
    ButtonClose_ = button("ButtonClose", QStringLiteral("Закрыть"));
    ButtonGoTo_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ButtonGoTo_, ButtonRename_, ButtonDelete_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelBook_);
    layout->addWidget(ListBookmarks_, 1);
    layout->addLayout(buttons);
    resize(460, 320);

    connect(ButtonGoTo_, &QPushButton::clicked, this, [this] { GoToSelected(); });
    connect(ButtonRename_, &QPushButton::clicked, this, [this] { RenameSelected(); });
    connect(ButtonDelete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(ButtonClose_, &QPushButton::clicked, this, &QWidget::close);
    connect(ListBookmarks_, &QListWidget::itemActivated, this, [this] { GoToSelected(); });
    connect(ListBookmarks_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { NameEdited(item); });
    connect(ListBookmarks_, &QListWidget::currentRowChanged, this, [this] { FollowSelection(); });
    FollowSelection();
}

void BookmarksWindow::showEvent(QShowEvent* event) {
    Reload();
    QWidget::showEvent(event);
}

void BookmarksWindow::Reload() {
    const int64_t selectedId = Selected() ? Selected()->Id : 0;
    Shown_ = Session_.Bookmarks();
    const QString book = Session_.BookTitle().isEmpty() ? QFileInfo(Session_.FileName()).fileName()
                                                        : Session_.BookTitle();
    LabelBook_->setText(
        Session_.FileName().isEmpty() ? QStringLiteral("Файл не открыт.")
        : Shown_.empty() ? QStringLiteral("В книге «%1» закладок нет (Ctrl+D — новая).").arg(book)
                         : QStringLiteral("Закладки книги «%1»:").arg(book));
    Filling_ = true;
    ListBookmarks_->clear();
    int select = Shown_.empty() ? -1 : 0;
    for (size_t i = 0; i < Shown_.size(); ++i) {
        auto* item = new QListWidgetItem(Shown_[i].Name, ListBookmarks_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setToolTip(
            Session_.Text().FileSize > 0
                ? QStringLiteral("%1 % книги").arg(Shown_[i].Pozic * 100 / Session_.Text().FileSize)
                : QString());
        if (Shown_[i].Id == selectedId) select = int(i);
    }
    Filling_ = false;
    ListBookmarks_->setCurrentRow(select);
    FollowSelection();
}

const history::Bookmark* BookmarksWindow::Selected() const {
    const int row = ListBookmarks_->currentRow();
    if (row < 0 || size_t(row) >= Shown_.size()) return nullptr;
    return &Shown_[size_t(row)];
}

void BookmarksWindow::FollowSelection() {
    const bool any = Selected() != nullptr;
    for (QPushButton* b : {ButtonGoTo_, ButtonRename_, ButtonDelete_})
        b->setEnabled(any);
}

void BookmarksWindow::GoToSelected() {
    const history::Bookmark* b = Selected();
    if (!b) return;
    if (Session_.GoToBookmark(*b)) {
        close();
        return;
    }
    CurrentDialogs().ShowMessage(
        this,
        QStringLiteral("Файл стал короче: место закладки «%1» лежит за его концом.").arg(b->Name));
}

void BookmarksWindow::RenameSelected() {
    if (QListWidgetItem* item = ListBookmarks_->currentItem()) ListBookmarks_->editItem(item);
}

void BookmarksWindow::NameEdited(QListWidgetItem* item) {
    if (Filling_) return;
    const int row = ListBookmarks_->row(item);
    if (row < 0 || size_t(row) >= Shown_.size()) return;
    history::Bookmark& shown = Shown_[size_t(row)];
    const QString name = item->text().simplified();
    // An emptied name keeps the one it had. The item is only retitled: the list is not made
    // again while its editor is still closing.
    if (!name.isEmpty() && name != shown.Name && Session_.RenameBookmark(shown.Id, name))
        shown.Name = name;
    Filling_ = true;
    item->setText(shown.Name);
    Filling_ = false;
}

void BookmarksWindow::DeleteSelected() {
    const history::Bookmark* b = Selected();
    if (!b) return;
    const int row = ListBookmarks_->currentRow();
    Session_.RemoveBookmark(b->Id);
    Reload();
    ListBookmarks_->setCurrentRow(std::min(row, ListBookmarks_->count() - 1));
}

} // namespace ui
