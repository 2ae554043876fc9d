// The open command: stops a running display, lets the user choose a file and opens it at its
// beginning, ready for the start command. It composes nothing.
#include "app/form1.h"
#include "settings/ini_file.h"

void TForm1::N2Click() {
    if (Running) N5Click();
    const QString previousName = OpenDialog1.FileName;
    if (!OpenDialog1.Execute(this)) return;
    const QString chosen = OpenDialog1.FileName;
    OpenDialog1.FileName = previousName;
    OpenChosenFile(chosen);
}

bool TForm1::OpenChosenFile(const QString& path) {
    if (Running) N5Click();
    const bool hadFile = FileIsOpen;
    const int64_t previousPlace = FilePozic;
    const int64_t previousWords = FileWWord;
    // On failure the old file stays open, and the current name keeps naming it.
    if (!OpenTextFile(path)) return false;
    OpenDialog1.FileName = path;
    if (hadFile) {
        // The file left behind moves down the recent list with the place it was read to, not
        // with the place of the last save.
        TIniFile ini(SettingsPath());
        ini.WriteInt64("Files", "PreviousFilePozic", previousPlace);
        ini.WriteInt64("Files", "PreviousFileWWord", previousWords);
    }
    FilePozic = 0;
    FileWWord = 0;
    UpdateRecentFiles(true);
    ShowOpenedFile();
    return true;
}
