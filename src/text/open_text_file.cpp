// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "platform/local_names.h"
#include "text/encoding.h"
#include "text/page_flow.h"

// The steps every way of opening a file shares. The encoding is decided once, from samples
// spread over the file, since files can be gigabytes.
bool PageFlow::OpenTextFile(const QString& path) {
    if (!RiedFile.Open(platform::EncodeLocalName(path))) return false;
    FileSize = RiedFile.Size;
    FileEncoding = DetectFileEncoding(RiedFile.Handle);
    FileIsOpen = true;
    ClearMark(); // its places were another file's
    return true;
}

bool PageFlow::OpenTextFile(const QString& path, TextEncoding encoding) {
    if (!RiedFile.Open(platform::EncodeLocalName(path))) return false;
    FileSize = RiedFile.Size;
    FileEncoding = encoding;
    FileIsOpen = true;
    ClearMark(); // its places were another file's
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
    // Called after the size and both places are lowered, so the handler sees values within the
    // file.
    if (OnShrunk) OnShrunk();
    return true;
}

bool PageFlow::FollowCut(int64_t& lineStart) {
    RiedFile.CheckSize();
    if (!FollowShrunkenFile()) return false;
    // A line begun at 5000 in a file cut to 3000 restarts at 3000; the partial word and line-end
    // state are dropped before the reader moves there.
    lineStart = std::min(lineStart, FileSize);
    MakeWordRing();
    Words[LastWord].clear();
    WordWidths[LastWord] = 0;
    WordSeparated[LastWord] = 0;
    lineEnds_ = 0;
    afterCr_ = false;
    PositionReader(lineStart);
    return true;
}

QString PageFlow::DecodeWord(const std::string& bytes) const {
    return DecodeBytes(bytes, FileEncoding);
}
