#include <QCheckBox>

#include "app/form1.h"
#include "app/unit.h"
#include "dialogs/form_start_info.h"

// Ticks once, about a second after start: the window opens by itself when its box says so.
void TForm1::Timer_StartProgramLongirTimer() {
    // A tick that comes while the windows are still being created waits for the next one.
    if (!FormStartInfo) return;
    Timer_StartProgramLongir.SetEnabled(false);
    // Opened from the menu before this tick, the box already holds the stored value or the
    // user's change to it.
    if (!FormStartInfo->ShowAtStartRead()) FormStartInfo->ReadShowAtStart();
    if (FormStartInfo->CheckBox_SaveViewStartInfForm->isChecked() && !FormStartInfo->Showing())
        FormStartInfo->ShowModal();
}
