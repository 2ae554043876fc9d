// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the settings dialog tests: show the dialog through the modal seam and run a script
// on it, as a user pressing its controls would.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

#include "support/test_env.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

class DialogTest : public AppTest {
  protected:
    TForm2_Nastroy& Dlg() { return TheApp().Form2_Nastroy(); }

    // Shows the dialog modally; the script presses its controls and ends with a button.
    int Show(const std::function<void(TForm2_Nastroy&)>& script, int onlyTab = -2) {
        Dialogs.OnModal = [script](QDialog* d) {
            auto* dlg = static_cast<TForm2_Nastroy*>(d);
            dlg->setResult(QDialog::Accepted);
            script(*dlg);
            return dlg->result();
        };
        if (onlyTab >= -1) Dlg().SetTabsVisible(onlyTab);
        const int result = Dlg().ShowModal();
        Dialogs.OnModal = nullptr;
        return result;
    }

    // Types into an editable box and moves the focus away, which takes the text.
    static void TypeAndLeave(QComboBox* box, const QString& text) {
        box->setEditText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
    }

    static void Select(TForm2_Nastroy& d, int tab) {
        Find<QTabWidget>(d, "PageControl1_All_Nastroik")->setCurrentIndex(tab);
    }

    bool RedrawArmed() { return Scheduler.IsArmed(&Dial().Timer5_Corect_Ris_Metranom); }
    void DisarmRedraw() { Dial().Timer5_Corect_Ris_Metranom.SetEnabled(false); }
};
