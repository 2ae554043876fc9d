// SPDX-License-Identifier: GPL-3.0-or-later
// The block-buffered byte reader: block boundaries, seeks, rewinds, files cut short while open,
// names that are not UTF-8 and files past 2 GiB.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "text/ried_file_char.h"

namespace {

class ReaderTest : public ::testing::Test {
  protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned. A name used again replaces the old content.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Bytes that differ from their neighbours, so a misplaced read shows.
    static std::string Pattern(size_t n) {
        std::string s(n, '\0');
        // 4096 * 7 is a multiple of 256, so without the i / 4096 term every block would hold the
        // same bytes and a read from the wrong block would pass. With it, byte 0 is 0 and byte
        // 4096 is 1.
        for (size_t i = 0; i < n; ++i)
            s[i] = char((i * 7 + i / 4096) & 0xFF);
        return s;
    }
    // Declared before the reader, so the reader is destroyed first and the folder is removed after
    // it.
    QTemporaryDir dir;
    TRiedFileChar reader;
};

} // namespace

// An exact multiple of 4096 has a full last block, not one of size 0, and the empty file reports
// 4096 with no blocks at all. 10000 is two blocks and 1808 bytes. The same reader is opened again
// each time without Close, so nothing of the previous file may remain in these fields.
TEST_F(ReaderTest, BlockCountsFollowTheSize) {
    struct Case {
        size_t size;
        int64_t blocks;
        int last;
    } cases[] = {{0, 0, 4096}, {1, 1, 1},       {4095, 1, 4095}, {4096, 1, 4096},
                 {4097, 2, 1}, {8192, 2, 4096}, {10000, 3, 1808}};
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.Open(Write("f" + std::to_string(c.size), Pattern(c.size))));
        EXPECT_EQ(reader.Size, int64_t(c.size));
        EXPECT_EQ(reader.BlockCount, c.blocks) << c.size;
        EXPECT_EQ(reader.LastBlockSize, c.last) << c.size;
        EXPECT_EQ(reader.BlockNo, 1);
        EXPECT_EQ(reader.BufPos, 0);
    }
}

TEST_F(ReaderTest, SequentialReadsCrossBlockBoundariesInOrder) {
    for (size_t size : {size_t(4096), size_t(4097), size_t(12289)}) {
        const std::string data = Pattern(size);
        ASSERT_TRUE(reader.Open(Write("seq", data)));
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(reader.ReadChar(), uint8_t(data[i])) << "size " << size << " byte " << i;
    }
}

// Reading past a full last block wraps to the beginning instead of giving 0, so a caller must
// count against Size to know where the text ends.
TEST_F(ReaderTest, AfterTheLastByteOfAFullBlockTheReaderStartsAgain) {
    const std::string data = Pattern(4096);
    ASSERT_TRUE(reader.Open(Write("full", data)));
    for (int i = 0; i < 4096; ++i)
        reader.ReadChar();
    // The first byte was taken by the internal seek to 0; the second comes next.
    EXPECT_EQ(reader.ReadChar(), uint8_t(data[1]));
}

TEST_F(ReaderTest, SeekAcceptsZeroToSizeAndRejectsTheRest) {
    const std::string data = Pattern(10000);
    ASSERT_TRUE(reader.Open(Write("seek", data)));
    // A seek returns the byte at the position and leaves the reader just after it.
    EXPECT_EQ(reader.SeekChar(5000), uint8_t(data[5000]));
    EXPECT_EQ(reader.ReadChar(), uint8_t(data[5001]));
    int next = 5002;
    for (int64_t bad : {int64_t(-1), int64_t(10001), int64_t(1) << 40}) {
        // 182 marks a refused seek, but it is also an ordinary byte value, so the result alone
        // does not prove a refusal. The read that follows shows that the position did not move.
        EXPECT_EQ(reader.SeekChar(bad), 182);
        EXPECT_EQ(reader.ReadChar(), uint8_t(data[next++])) << "position moved by " << bad;
    }
    EXPECT_EQ(reader.SeekChar(10000), 0); // accepted: nothing is there
    EXPECT_EQ(reader.BlockNo, 3);
    // The end lies 1808 bytes into block 3 (10000 - 8192). The seek steps past that place as past
    // any other, which gives 1809.
    EXPECT_EQ(reader.BufPos, 10000 % 4096 + 1);
}

// Going from block 4 back to block 1 must also reset which block is loaded next. The reads up to
// 8199 cross the boundaries at 4096 and 8192 to show it.
TEST_F(ReaderTest, SeekIntoAnEarlierBlockThenReadAcrossTheNextBoundary) {
    const std::string data = Pattern(20000);
    ASSERT_TRUE(reader.Open(Write("cross", data)));
    reader.SeekChar(15000);
    ASSERT_EQ(reader.SeekChar(4090), uint8_t(data[4090]));
    for (int i = 4091; i < 8200; ++i)
        ASSERT_EQ(reader.ReadChar(), uint8_t(data[i])) << i;
}

TEST_F(ReaderTest, RewindAfterTheThirdBlockReturnsByteZero) {
    const std::string data = Pattern(13000);
    ASSERT_TRUE(reader.Open(Write("rewind", data)));
    for (int i = 0; i < 9000; ++i)
        reader.ReadChar();
    // 9000 reads end in the third block. Unlike a seek to 0, which hands out byte 0 itself, a
    // rewind leaves it for the next read.
    reader.Rewind();
    EXPECT_EQ(reader.ReadChar(), uint8_t(data[0]));
    EXPECT_EQ(reader.ReadChar(), uint8_t(data[1]));
}

TEST_F(ReaderTest, EmptyFileOpensAndReadsNothing) {
    ASSERT_TRUE(reader.Open(Write("empty", "")));
    EXPECT_EQ(reader.Size, 0);
    EXPECT_EQ(reader.ReadChar(), 0); // zeroed buffer, nothing was read
}

// The new file has to prove usable before the old one is given up. The three failures are a
// missing name, a directory and an empty name, and after all of them the next read is still byte
// 5000.
TEST_F(ReaderTest, FailedOpenKeepsTheOpenFileWhereItWas) {
    const std::string data = Pattern(6000);
    ASSERT_TRUE(reader.Open(Write("kept", data)));
    reader.SeekChar(4999);
    EXPECT_FALSE(reader.Open(dir.path().toStdString() + "/missing"));
    EXPECT_FALSE(reader.Open(dir.path().toStdString())); // a directory is no text file
    EXPECT_FALSE(reader.Open(""));
    EXPECT_EQ(reader.Size, 6000);
    EXPECT_EQ(reader.ReadChar(), uint8_t(data[5000]));
}

TEST_F(ReaderTest, OpeningAnotherFileClosesTheOldHandle) {
    ASSERT_TRUE(reader.Open(Write("a", "first")));
    // The system may give the freed descriptor number to the next file opened, so an equal number
    // afterwards does not mean that the old file stayed open.
    const int oldHandle = reader.Handle;
    ASSERT_TRUE(reader.Open(Write("b", "second")));
    // The old descriptor is closed (or reused by the new file).
    EXPECT_TRUE(::fcntl(oldHandle, F_GETFD) == -1 || oldHandle == reader.Handle);
    EXPECT_EQ(reader.ReadChar(), 's');
    reader.Close();
    EXPECT_EQ(reader.Handle, -1);
}

TEST_F(ReaderTest, AFileCutShortWhileOpenShrinksAtTheNextBlock) {
    const std::string data = Pattern(20000);
    const std::string path = Write("cut", data);
    ASSERT_TRUE(reader.Open(path));
    for (int i = 0; i < 100; ++i)
        reader.ReadChar();
    ASSERT_EQ(::truncate(path.c_str(), 5000), 0);
    for (int i = 100; i < 4096; ++i)
        reader.ReadChar(); // the first block was already in memory
    // The new size is known as soon as byte 4095 has been handed out, before anyone asks for byte
    // 4096.
    EXPECT_EQ(reader.Size, 5000);
    for (int i = 4096; i < 5000; ++i)
        ASSERT_EQ(reader.ReadChar(), uint8_t(data[i])) << i;
    EXPECT_EQ(reader.ReadChar(), 0); // not a byte of an earlier block
    // 6000 was a valid position before the cut. Seeks are checked against the reduced size.
    EXPECT_EQ(reader.SeekChar(6000), 182);
}

TEST_F(ReaderTest, SparseFileBeyondTwoGibibytesHasItsTrueSizeAndEnd) {
    // Past the range of a signed 32-bit number, so a size or offset kept in 32 bits would fail
    // here.
    const int64_t size = (int64_t(1) << 31) + 12345;
    const std::string path = dir.path().toStdString() + "/sparse";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string tail = "end of the book";
    // Writing only the last 15 bytes leaves a hole before them, so the file has its full length
    // without filling the disk.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - int64_t(tail.size())),
              ssize_t(tail.size()));
    ::close(fd);

    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.Size, size);
    const int64_t start = size - int64_t(tail.size());
    EXPECT_EQ(reader.SeekChar(start), 'e');
    std::string got = "e";
    for (size_t i = 1; i < tail.size(); ++i)
        got += char(reader.ReadChar());
    EXPECT_EQ(got, tail);
    EXPECT_EQ(reader.SeekChar(int64_t(1) << 31), 0); // a hole reads as zero
}

// The cuts fall at different places around the reader: to nothing, behind it in the same block,
// ahead of it, behind it in the second block, and exactly on a block boundary, so that its own
// block is gone.
TEST_F(ReaderTest, CheckSizeFollowsAFileCutShortWithoutWaitingForTheNextBlock) {
    const std::string data = Pattern(20000);
    struct Case {
        int64_t readTo; // where the reader stands when the file is cut
        int64_t cutTo;
    } cases[] = {{100, 0}, {100, 50}, {4500, 5000}, {4500, 4200}, {9000, 8192}};
    for (const Case& c : cases) {
        const std::string path = Write("check", data);
        ASSERT_TRUE(reader.Open(path));
        // Seeking to the byte before leaves readTo as the next byte to be read.
        reader.SeekChar(c.readTo - 1);
        EXPECT_FALSE(reader.CheckSize()) << "nothing changed yet";
        ASSERT_EQ(::truncate(path.c_str(), c.cutTo), 0);
        EXPECT_TRUE(reader.CheckSize()) << c.cutTo;
        EXPECT_EQ(reader.Size, c.cutTo);
        EXPECT_FALSE(reader.CheckSize()) << "a second look sees no new cut";
        // What is still in the file reads as before; what was cut away, not at all.
        for (int64_t i = c.readTo; i < c.readTo + 300; ++i) {
            // Only the cut from 4500 to 5000 still has data in these 300 bytes. In the other cases
            // each read must give 0, even where the old bytes had already been buffered.
            const uint8_t want = i < c.cutTo ? uint8_t(data[size_t(i)]) : 0;
            ASSERT_EQ(reader.ReadChar(), want) << "cut to " << c.cutTo << ", byte " << i;
        }
        EXPECT_EQ(reader.SeekChar(c.cutTo + 1), 182);
    }
}

// Only shrinking is reported. Bytes appended after the open stay outside Size until the file is
// opened again.
TEST_F(ReaderTest, AGrownFileKeepsItsSizeAndCheckSizeSaysNothing) {
    const std::string path = Write("grow", Pattern(5000));
    ASSERT_TRUE(reader.Open(path));
    std::ofstream(path, std::ios::binary | std::ios::app) << Pattern(3000);
    EXPECT_FALSE(reader.CheckSize());
    EXPECT_EQ(reader.Size, 5000);
    EXPECT_FALSE(TRiedFileChar().CheckSize()); // no file open
}

// The second block is still complete after the cut, so a short read cannot reveal it. The refill
// has to look at the file's length as well.
TEST_F(ReaderTest, ARefillNoticesACutFarAheadOfTheReader) {
    const std::string data = Pattern(100000);
    const std::string path = Write("far", data);
    ASSERT_TRUE(reader.Open(path));
    ASSERT_EQ(::truncate(path.c_str(), 20000), 0);
    for (int i = 0; i < 4097; ++i)
        reader.ReadChar(); // the second block is read whole
    EXPECT_EQ(reader.Size, 20000);
}

TEST_F(ReaderTest, BytesBeyondTheEndOfTheLastBlockAreNotThoseOfAnEarlierBlock) {
    const std::string data = Pattern(5000);
    ASSERT_TRUE(reader.Open(Write("tail", data)));
    // The last block fills only 904 bytes of the buffer. If the rest kept the first block's bytes,
    // the seek to 5000 would return data[904], which is 184, instead of 0.
    reader.SeekChar(100); // the full first block is in the buffer
    EXPECT_EQ(reader.SeekChar(5000), 0);
    EXPECT_EQ(reader.ReadChar(), 0);
}

TEST_F(ReaderTest, ANameThatIsNotUtf8OpensByItsBytes) {
    const QByteArray name = QFile::encodeName(dir.path()) + "/\xff\xfe-\xe3\xeb\xe0\xe2\xe0.txt";
    {
        // The inner scope closes the stream, so the bytes are written out before the reader opens
        // the file.
        std::ofstream out(name.toStdString(), std::ios::binary);
        out << "bytes";
    }
    // Through a QString the name cannot survive: that is why the reader takes bytes.
    EXPECT_NE(QFile::encodeName(QFile::decodeName(name)), name);
    // The same raw name is passed once as a QByteArray and once as a std::string, and both must
    // reach the file.
    ASSERT_TRUE(reader.Open(name));
    EXPECT_EQ(reader.ReadChar(), 'b');
    ASSERT_TRUE(reader.Open(name.toStdString()));
    EXPECT_EQ(reader.Size, 5);
}
