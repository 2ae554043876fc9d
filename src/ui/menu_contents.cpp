// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's contents command, and the chapter in the book's hint.
#include "ui/contents_window.h"
#include "ui/form1.h"

// The window stays beside the reading until a heading is chosen.
void TForm1::N_SoderzhanieClick() {
    if (!ContentsWindow1) ContentsWindow1 = new ui::ContentsWindow(Session, this);
    if (ContentsWindow1->isVisible()) ContentsWindow1->Reload();
    ContentsWindow1->show();
    ContentsWindow1->raise();
    ContentsWindow1->activateWindow();
}

void TForm1::ShowContents() {
    if (ContentsWindow1 && ContentsWindow1->isVisible()) ContentsWindow1->Reload();
    if (BukPozic) BukPozic->setToolTip(BookHint(Session.ProgressShareText()));
}

QString TForm1::BookHint(const QString& share) const {
    const int chapter = Session.CurrentChapter();
    if (chapter < 0) return share;
    return Session.Contents()[size_t(chapter)].title + QLatin1Char('\n') + share;
}
