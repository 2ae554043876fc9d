#include <QAction>

#include <array>

#include "app/form1.h"
#include "app/unit.h"
#include "settings/ini_file.h"
#include "text/ried_file_char.h"

namespace {

struct RecentEntry {
    QString Name;
    int64_t Place = 0;
    int64_t Words = 0;
};

QString Numbered(const char* base, int n) {
    return QLatin1String(base) + (n == 0 ? QString() : QString::number(n));
}

// Puts the reader where its next ReadChar returns the byte at pos.
void PositionReader(int64_t pos) {
    if (pos == 0)
        RiedFile->Rewind();
    else
        RiedFile->SeekChar(pos - 1);
}

} // namespace

// A place outside the file (it was shortened or replaced since, or the settings were edited by
// hand) would show one place while the reader stands at another: start from the beginning.
void TForm1::KeepPlaceInsideFile() {
    if (FilePozic < 0 || FilePozic > FileSize) {
        FilePozic = 0;
        FileWWord = 0;
    }
    if (FileWWord < 0) FileWWord = 0;
}

// Fixed for the run: taken from the working directory once, at the start of loading.
QString TForm1::SettingsPath() const {
    return StartDir + QStringLiteral("//Ritmolek.ini");
}

void TForm1::UpdateRecentFiles(bool putCurrentFirst) {
    TIniFile ini(SettingsPath());

    constexpr int Slots = 11; // 0 current, 1..9 earlier, 10 the one that falls off
    std::array<RecentEntry, Slots> list;
    for (int n = 0; n < Slots; ++n) {
        list[n].Name = ini.ReadString("Files", Numbered("PreviousFile", n), QString());
        list[n].Place = ini.ReadInt64("Files", Numbered("PreviousFilePozic", n), 0);
        list[n].Words = ini.ReadInt64("Files", Numbered("PreviousFileWWord", n), 0);
    }

    const QString current = CurrentFileName();
    if (putCurrentFirst && current != list[0].Name) {
        for (int n = Slots - 1; n > 0; --n)
            list[n] = list[n - 1];
        list[0] = {current, FilePozic, FileWWord};
    }

    // Each name once, at its first place; an empty name counts as a name too.
    std::array<RecentEntry, Slots> kept;
    int count = 0;
    for (const RecentEntry& e : list) {
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i)
            seen = kept[i].Name == e.Name;
        if (!seen) kept[count++] = e;
    }
    for (int i = count; i < Slots; ++i)
        kept[i] = RecentEntry{};

    FileRazdel->setVisible(false);
    for (QAction* item : FileItems)
        item->setVisible(false);
    const int first = putCurrentFirst ? 1 : 0;
    for (int k = 1; k <= 9; ++k) {
        const RecentEntry& e = kept[first + k - 1];
        if (FileString < k || e.Name.isEmpty()) break;
        QAction* item = FileItems[k - 1];
        // The path is the item's identity; its text doubles "&" so none becomes a mnemonic.
        item->setData(e.Name);
        item->setText(QString(e.Name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setVisible(true);
        if (k == 1) FileRazdel->setVisible(true);
    }

    for (int n = 0; n <= 9; ++n) {
        ini.WriteString("Files", Numbered("PreviousFile", n), kept[n].Name);
        ini.WriteInt64("Files", Numbered("PreviousFilePozic", n), kept[n].Place);
        ini.WriteInt64("Files", Numbered("PreviousFileWWord", n), kept[n].Words);
    }
}

void TForm1::File1Click(QAction* sender) {
    if (Running) N5Click(); // stops the display

    const QString name = sender ? sender->data().toString() : QString();
    // Held to the end: the list update below shares it, so the whole choice is one write.
    TIniFile ini(SettingsPath());
    if (FileIsOpen) {
        ini.WriteInt64("Files", "PreviousFilePozic", FilePozic);
        ini.WriteInt64("Files", "PreviousFileWWord", FileWWord);
    }
    if (name.isEmpty()) return;

    int m = 0;
    for (int n = 1; n <= 9; ++n)
        if (ini.ReadString("Files", Numbered("PreviousFile", n), QString()) == name) m = n;

    // On failure the open file stays open and stays the current file.
    if (!OpenTextFile(name)) return;
    OpenDialog1.FileName = name;

    FilePozic = ini.ReadInt64("Files", Numbered("PreviousFilePozic", m), 0);
    FileWWord = ini.ReadInt64("Files", Numbered("PreviousFileWWord", m), 0);
    KeepPlaceInsideFile();
    PositionReader(FilePozic);

    UpdateRecentFiles(true);
    ShowOpenedFile();
}
