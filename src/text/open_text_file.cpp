#include <QFile>

#include "text/encoding.h"
#include "text/page_flow.h"

// The steps every way of opening a file shares. The encoding is decided once, from the first
// 64 KiB, since files can be gigabytes.
bool PageFlow::OpenTextFile(const QString& path) {
    if (!RiedFile.Open(QFile::encodeName(path).toStdString())) return false;
    FileSize = RiedFile.Size;
    QFile sample(path);
    QByteArray head;
    if (sample.open(QIODevice::ReadOnly)) head = sample.read(64 * 1024);
    FileEncoding =
        DetectEncoding(reinterpret_cast<const uint8_t*>(head.constData()), size_t(head.size()));
    FileIsOpen = true;
    return true;
}

void PageFlow::CloseTextFile() {
    if (RiedFile.Handle != -1) RiedFile.Close();
}

void PageFlow::PositionReader(int64_t pos) {
    if (pos <= 0)
        RiedFile.Rewind();
    else
        RiedFile.SeekChar(pos - 1);
}

bool PageFlow::FollowShrunkenFile() {
    if (RiedFile.Size >= FileSize) return false;
    FileSize = RiedFile.Size;
    if (FilePozic > FileSize) FilePozic = FileSize;
    if (ComposePozic > FileSize) ComposePozic = FileSize;
    if (OnShrunk) OnShrunk();
    return true;
}

QString PageFlow::DecodeWord(const std::string& bytes) const {
    return DecodeBytes(bytes, FileEncoding);
}
