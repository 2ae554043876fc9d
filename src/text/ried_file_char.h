// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

// Reads the open text file one byte at a time through a 4096-byte block buffer and jumps to any
// byte position. Bytes come back undecoded; the reader has no end-of-file state, so callers stop
// by comparing their own position with Size. One instance serves every file the program opens.
// Only regular files open, and the open never waits (see platform/safe_open.h). A file cut short
// while it is open is noticed at the next block read or at CheckSize: Size then shrinks to the
// file's new size, and the buffer keeps no byte beyond it. Splitting into words is left to the
// caller, which also bounds a word's length.
class TRiedFileChar {
  public:
    static constexpr int BlockSize = 4096;

    TRiedFileChar() = default;
    ~TRiedFileChar();
    TRiedFileChar(const TRiedFileChar&) = delete;
    TRiedFileChar& operator=(const TRiedFileChar&) = delete;

    // True when the file could be opened; it then stands at byte 0. On failure the file that
    // was open stays open where it was, and *why (when given) says what was wrong. The name is
    // taken as the system's bytes (platform::EncodeLocalName of a QString).
    bool Open(const QByteArray& localPath, QString* why = nullptr);
    bool Open(const std::string& name, QString* why = nullptr);
    bool Open(const char* name, QString* why = nullptr) { return Open(QByteArray(name), why); }
    uint8_t ReadChar();
    // Returns the byte at pos and leaves the reader at pos + 1; 182 and no move outside 0..Size.
    uint8_t SeekChar(int64_t pos);
    void Rewind();
    void Close();
    bool IsOpen() const { return Handle != -1; }
    // Looks at the file's size now (one fstat): true when it has shrunk below Size, which then
    // follows it. Cheap enough to call before every screen.
    bool CheckSize();

    uint8_t Buffer[BlockSize] = {};
    int64_t Size = 0;
    int64_t BlockCount = 0;
    int64_t BlockNo = 0;
    int Handle = -1;
    int LastBlockSize = 0;
    int BufPos = 0;

  private:
    void ReadBlock(int64_t blockNo);
    void SetSize(int64_t size);
    void FollowSize(int64_t fileSize);
};
