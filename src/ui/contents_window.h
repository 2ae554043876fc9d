// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ReadingSession;

namespace ui {

// The open file's contents as a tree, headings nested by their levels, with the chapter being
// read selected. Choosing a heading (a double click, Enter, or the button) moves the reading
// there and closes the window. It keeps nothing: the tree is read from the session when shown
// and when the session reports new contents.
class ContentsWindow : public QWidget {
  public:
    explicit ContentsWindow(ReadingSession& session, QWidget* parent = nullptr);

    void Reload();
    void GoToSelected();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FollowSelection();

    ReadingSession& Session_;
    QLabel* LabelContents_;
    QTreeWidget* TreeContents_;
    QPushButton* ButtonGoTo_;
    QPushButton* ButtonClose_;
};

} // namespace ui
