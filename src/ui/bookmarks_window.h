// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

#include <cstdint>
#include <vector>

#include "history/bookmark_store.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class ReadingSession;

namespace ui {

// The current book's bookmarks in the order of their places: going to one, renaming one (the
// list's item is edited in place) and deleting one. It keeps none of them: each act is the
// session's, and the list is read from it again when shown and after each change.
class BookmarksWindow : public QWidget {
  public:
    explicit BookmarksWindow(ReadingSession& session, QWidget* parent = nullptr);

    void Reload();
    // The selected bookmark's place becomes the reading's, and the window goes.
    void GoToSelected();
    // Opens the selected item's name for editing; the edit is kept when it ends.
    void RenameSelected();
    void DeleteSelected();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void NameEdited(QListWidgetItem* item);
    void FollowSelection();
    const history::Bookmark* Selected() const;

    ReadingSession& Session_;
    std::vector<history::Bookmark> Shown_; // the list's rows, in order
    bool Filling_ = false;
    QLabel* LabelBook_;
    QListWidget* ListBookmarks_;
    QPushButton* ButtonGoTo_;
    QPushButton* ButtonRename_;
    QPushButton* ButtonDelete_;
    QPushButton* ButtonClose_;
};

} // namespace ui
