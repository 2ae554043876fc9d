#pragma once
#include <cstdint>
#include <string>

// Reads the open text file one byte at a time through a 4096-byte block buffer and jumps to any
// byte position. Bytes come back undecoded; the reader has no end-of-file state, so callers stop
// by comparing their own position with Size. One instance serves every file the program opens.
// A file cut short while it is open is noticed at the next block read: Size then shrinks to the
// file's new size.
class TRiedFileChar {
public:
    static constexpr int BlockSize = 4096;

    TRiedFileChar() = default;
    ~TRiedFileChar();
    TRiedFileChar(const TRiedFileChar&) = delete;
    TRiedFileChar& operator=(const TRiedFileChar&) = delete;

    // True when the file could be opened; it then stands at byte 0. On failure the file that
    // was open stays open where it was.
    bool Open(const std::string& name);
    uint8_t ReadChar();
    // Returns the byte at pos and leaves the reader at pos + 1; 182 and no move outside 0..Size.
    uint8_t SeekChar(int64_t pos);
    void Rewind();
    void Close();
    bool IsOpen() const { return Handle != -1; }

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
};
