#include <QCheckBox>

#include "app/form1.h"
#include "app/unit.h"
#include "dialogs/form_start_info.h"

// Ticks once, about a second after start: the window opens by itself when its box says so.
void TForm1::Timer_StartProgramLongirTimer() {
    Timer_StartProgramLongir.SetEnabled(false);
    if (!FormStartInfo) return;
    // Opened from the menu before this tick, the box already holds the stored value or the
    // user's change to it.
    if (!FormStartInfo->ShowAtStartRead()) FormStartInfo->ReadShowAtStart();
    if (FormStartInfo->CheckBox_SaveViewStartInfForm->isChecked() && !FormStartInfo->Showing())
        FormStartInfo->ShowModal();
}
