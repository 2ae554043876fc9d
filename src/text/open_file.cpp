// The open command: stops a running display, lets the user choose a file and opens it at its
// beginning, ready for the start command. It composes nothing.
#include "app/form1.h"
#include "progress/buk_pozic.h"

void TForm1::N2Click() {
    if (Running) N5Click();
    const QString previousName = OpenDialog1.FileName;
    if (!OpenDialog1.Execute(this)) return;
    if (!OpenTextFile(OpenDialog1.FileName)) {
        // The old file stays open, so the current name must keep naming it.
        OpenDialog1.FileName = previousName;
        return;
    }
    FilePozic = 0;
    FileWWord = 0;
    UpdateRecentFiles(true);
    if (BukPozic) {
        BukPozic->SetFileSize(FileSize);
        BukPozic->SetPozic(FilePozic);
    }
    ShowFileSize();
    SetStartGlyph(1);
    SpeedButton2_Start->show();
    ShowProgress();
    N5->setEnabled(true);
}
