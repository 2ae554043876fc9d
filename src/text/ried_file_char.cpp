// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/ried_file_char.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/safe_open.h"

namespace {

// Reads up to count bytes at offset, retrying short reads; returns how many arrived.
int ReadFully(int fd, uint8_t* dst, int count, int64_t offset) {
    int done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, dst + done, size_t(count - done), off_t(offset + done));
        if (n > 0)
            done += int(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

} // namespace

TRiedFileChar::~TRiedFileChar() {
    Close();
}

void TRiedFileChar::Close() {
    if (Handle != -1) {
        ::close(Handle);
        Handle = -1;
    }
}

bool TRiedFileChar::Open(const std::string& name, QString* why) {
    return Open(QByteArray(name.data(), qsizetype(name.size())), why);
}

bool TRiedFileChar::Open(const QByteArray& localPath, QString* why) {
    const int fd = platform::OpenRegularFileForReading(localPath, why);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    Close();
    Handle = fd;
    // st_size is 64-bit: files of 2 GiB and more keep their true size.
    SetSize(int64_t(st.st_size));
    BlockNo = 1;
    BufPos = 0;
    ReadBlock(BlockNo);
    return true;
}

void TRiedFileChar::SetSize(int64_t size) {
    Size = size;
    BlockCount = Size / BlockSize;
    const int r = int(Size % BlockSize);
    if (r == 0) {
        LastBlockSize = BlockSize;
    } else {
        LastBlockSize = r;
        BlockCount += 1;
    }
}

// Follows a file that has shrunk: Size drops, and the bytes of the buffered block beyond the
// new end read as zero, so nothing cut away is shown again.
void TRiedFileChar::FollowSize(int64_t fileSize) {
    if (fileSize >= Size) return;
    SetSize(fileSize < 0 ? 0 : fileSize);
    const int64_t blockStart = (BlockNo - 1) * BlockSize;
    const int64_t keep = Size - blockStart;
    if (keep < BlockSize) {
        const int from = keep < 0 ? 0 : int(keep);
        std::memset(Buffer + from, 0, size_t(BlockSize - from));
    }
}

bool TRiedFileChar::CheckSize() {
    if (Handle == -1) return false;
    struct stat st {};
    if (::fstat(Handle, &st) != 0) return false;
    const int64_t before = Size;
    FollowSize(int64_t(st.st_size));
    return Size < before;
}

void TRiedFileChar::ReadBlock(int64_t blockNo) {
    if (Handle == -1) return;
    // The size is looked at on every refill, so a file cut anywhere is followed within a block.
    CheckSize();
    int want = 0;
    if (blockNo < BlockCount)
        want = BlockSize;
    else if (blockNo == BlockCount)
        want = LastBlockSize;
    const int got = want == 0 ? 0 : ReadFully(Handle, Buffer, want, (blockNo - 1) * BlockSize);
    // What the block does not have reads as zero instead of bytes left from an earlier block.
    if (got < BlockSize) std::memset(Buffer + got, 0, size_t(BlockSize - got));
    if (got < want) CheckSize(); // cut short between the fstat and the read
}

uint8_t TRiedFileChar::ReadChar() {
    const uint8_t b = Buffer[BufPos];
    BufPos += 1;
    if (BufPos < BlockSize) return b;
    BufPos = 0;
    BlockNo += 1;
    if (BlockNo <= BlockCount)
        ReadBlock(BlockNo);
    else
        SeekChar(0);
    return b;
}

uint8_t TRiedFileChar::SeekChar(int64_t pos) {
    if (pos > Size || pos < 0) return 182;
    const int64_t block = pos / BlockSize + 1;
    BufPos = int(pos % BlockSize);
    if (block != BlockNo) {
        BlockNo = block;
        ReadBlock(BlockNo);
    }
    return ReadChar();
}

void TRiedFileChar::Rewind() {
    BlockNo = 1;
    BufPos = 0;
    if (Handle == -1) return;
    ReadBlock(1);
}
