#include <QAction>
#include <QFile>

#include "app/form1.h"
#include "app/unit.h"
#include "progress/buk_pozic.h"
#include "text/encoding.h"
#include "text/ried_file_char.h"

// The steps every way of opening a file shares. The encoding is decided once, from the first
// 64 KiB, since files can be gigabytes.
bool TForm1::OpenTextFile(const QString& path) {
    if (!RiedFile->Open(QFile::encodeName(path).toStdString())) return false;
    SetCaption(QStringLiteral("Ритмолек ") + path + QStringLiteral(" // Ritmolek //"));
    FileSize = RiedFile->Size;
    QFile sample(path);
    QByteArray head;
    if (sample.open(QIODevice::ReadOnly)) head = sample.read(64 * 1024);
    FileEncoding =
        DetectEncoding(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
    FileIsOpen = true;
    return true;
}

void TForm1::FollowShrunkenFile() {
    if (RiedFile->Size >= FileSize) return;
    FileSize = RiedFile->Size;
    if (FilePozic > FileSize) FilePozic = FileSize;
    if (ComposePozic > FileSize) ComposePozic = FileSize;
    if (BukPozic) {
        BukPozic->SetFileSize(FileSize);
        BukPozic->SetPozic(FilePozic);
    }
    ShowFileSize();
}

void TForm1::ShowOpenedFile() {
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
