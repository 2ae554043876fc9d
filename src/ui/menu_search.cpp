// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's search commands.
#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "ui/form1.h"
#include "ui/search_dialog.h"

void TForm1::AddSearchItems() {
    N1->addSeparator()->setObjectName(QStringLiteral("N_NaytiRazdel"));
    N_Nayti = N1->addAction(QStringLiteral("Найти…"));
    N_Nayti->setObjectName(QStringLiteral("N_Nayti"));
    N_Nayti->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    N_NaytiDalee = N1->addAction(QStringLiteral("Найти далее"));
    N_NaytiDalee->setObjectName(QStringLiteral("N_NaytiDalee"));
    N_NaytiDalee->setShortcut(QKeySequence(Qt::Key_F3));
    for (QAction* a : {N_Nayti, N_NaytiDalee}) {
        a->setAutoRepeat(false);
        a->setEnabled(false); // until a file is open
    }
    connect(N_Nayti, &QAction::triggered, this, [this] { N_NaytiClick(); });
    connect(N_NaytiDalee, &QAction::triggered, this, [this] { N_NaytiDaleeClick(); });
}

void TForm1::N_NaytiClick() {
    if (const auto phrase = ui::AskSearchPhrase(this, Session.SearchPhrase()))
        Session.Find(*phrase);
}

// With nothing looked for yet it asks, as "Найти…" does.
void TForm1::N_NaytiDaleeClick() {
    if (!Session.FindNext()) N_NaytiClick();
}
