#include "text/ried_file_char.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads up to count bytes, retrying short reads; returns how many arrived.
int ReadFully(int fd, uint8_t* dst, int count) {
    int done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, dst + done, size_t(count - done));
        if (n > 0) done += int(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    return done;
}

} // namespace

TRiedFileChar::~TRiedFileChar() { Close(); }

void TRiedFileChar::Close() {
    if (Handle != -1) {
        ::close(Handle);
        Handle = -1;
    }
}

bool TRiedFileChar::Open(const std::string& name) {
    if (name.empty()) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    Close();
    Handle = fd;
    // A 64-bit seek: files of 2 GiB and more keep their true size.
    const off_t end = ::lseek(Handle, 0, SEEK_END);
    SetSize(end < 0 ? 0 : int64_t(end));
    ::lseek(Handle, 0, SEEK_SET);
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

void TRiedFileChar::ReadBlock(int64_t blockNo) {
    if (Handle == -1) return;
    int want = 0;
    if (blockNo < BlockCount) want = BlockSize;
    else if (blockNo == BlockCount) want = LastBlockSize;
    if (want == 0) return;
    const int got = ReadFully(Handle, Buffer, want);
    if (got == want) return;
    // The file was cut short while open: its size follows, and what the block no longer has
    // reads as zero instead of bytes left from an earlier block.
    std::memset(Buffer + got, 0, size_t(BlockSize - got));
    struct stat st {};
    if (::fstat(Handle, &st) == 0 && int64_t(st.st_size) < Size) SetSize(int64_t(st.st_size));
}

uint8_t TRiedFileChar::ReadChar() {
    const uint8_t b = Buffer[BufPos];
    BufPos += 1;
    if (BufPos < BlockSize) return b;
    BufPos = 0;
    BlockNo += 1;
    if (BlockNo <= BlockCount) ReadBlock(BlockNo);
    else SeekChar(0);
    return b;
}

uint8_t TRiedFileChar::SeekChar(int64_t pos) {
    if (pos > Size || pos < 0) return 182;
    const int64_t block = pos / BlockSize + 1;
    BufPos = int(pos % BlockSize);
    if (block != BlockNo) {
        BlockNo = block;
        if (Handle != -1) ::lseek(Handle, off_t((BlockNo - 1) * BlockSize), SEEK_SET);
        ReadBlock(BlockNo);
    }
    return ReadChar();
}

void TRiedFileChar::Rewind() {
    BlockNo = 1;
    BufPos = 0;
    if (Handle == -1) return;
    ::lseek(Handle, 0, SEEK_SET);
    ReadBlock(1);
}
