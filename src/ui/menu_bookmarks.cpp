// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's bookmark commands.
#include <QAction>

#include "ui/bookmarks_window.h"
#include "ui/form1.h"

void TForm1::N_ZakladkaClick() {
    Session.AddBookmark();
    if (BookmarksWindow1 && BookmarksWindow1->isVisible()) BookmarksWindow1->Reload();
}

// The list stays open beside the reading until a bookmark is gone to.
void TForm1::N_ZakladkiClick() {
    if (!BookmarksWindow1) BookmarksWindow1 = new ui::BookmarksWindow(Session, this);
    BookmarksWindow1->show();
    BookmarksWindow1->raise();
    BookmarksWindow1->activateWindow();
}
