// SPDX-License-Identifier: GPL-3.0-or-later
// The file reader over arbitrary bytes and an arbitrary walk of reads, seeks and rewinds: every
// byte inside the file comes back as it is on the disk, a seek outside the file answers 182 and
// does not move, a file cut short while open is followed at once by CheckSize and shows nothing
// of what was cut, and nothing reads outside the buffer (the sanitizers watch that).
#include <QByteArray>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support.h"
#include "text/ried_file_char.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    fuzz::Input in(data, size);
    // The first bytes choose the file's length, so files of several blocks are reached from
    // small inputs: the content repeats the tail of the input.
    const uint32_t wanted = in.Word() % (3 * TRiedFileChar::BlockSize + 7);
    const int opCount = in.Byte();
    QByteArray ops;
    for (int i = 0; i < opCount && in.Left(); ++i)
        ops.append(char(in.Byte()));
    QByteArray body = in.Rest();
    QByteArray file;
    if (!body.isEmpty())
        while (file.size() < qsizetype(wanted))
            file.append(body);
    file.truncate(wanted);
    const std::string path = fuzz::WriteScratch(QStringLiteral("reader.txt"), file).toStdString();

    static TRiedFileChar reader; // one reader serves every file, as in the program
    FUZZ_CHECK(reader.Open(path), "cannot open %s", path.c_str());
    int64_t fileSize = file.size();
    FUZZ_CHECK(reader.Size == fileSize, "Size %lld for a file of %lld", (long long)reader.Size,
               (long long)fileSize);

    // Where the next ReadChar reads; unknown once the reader has gone past the end.
    int64_t at = 0;
    bool known = true;
    for (int i = 0; i + 2 < ops.size(); i += 3) {
        const uint8_t op = uint8_t(ops[i]);
        const int64_t arg = int64_t(uint8_t(ops[i + 1]) | (uint8_t(ops[i + 2]) << 8)) - 300;
        switch (op % 5) {
        case 0: { // a run of reads
            const int count = int(arg + 300) % 5000;
            for (int k = 0; k < count; ++k) {
                const uint8_t b = reader.ReadChar();
                if (known && at < fileSize)
                    FUZZ_CHECK(b == uint8_t(file[qsizetype(at)]), "byte %lld read %d, file has %d",
                               (long long)at, b, uint8_t(file[qsizetype(at)]));
                at += 1;
                FUZZ_CHECK(reader.BufPos >= 0 && reader.BufPos < TRiedFileChar::BlockSize,
                           "BufPos %d", reader.BufPos);
            }
            // Past the end the reader wanders (its own wrap to the start); stop following it.
            if (at > fileSize) known = false;
            break;
        }
        case 1: { // a seek to a position near the file's size, or far outside
            const int64_t pos = (op & 4) ? fileSize + arg / 100 : arg * 13;
            const uint8_t b = reader.SeekChar(pos);
            if (pos >= 0 && pos < fileSize) {
                FUZZ_CHECK(b == uint8_t(file[qsizetype(pos)]),
                           "SeekChar(%lld) gave %d, file has %d", (long long)pos, b,
                           uint8_t(file[qsizetype(pos)]));
                at = pos + 1;
                known = true;
            } else if (pos < 0 || pos > fileSize) {
                FUZZ_CHECK(b == 182, "SeekChar(%lld) outside a file of %lld gave %d",
                           (long long)pos, (long long)fileSize, b);
            } else {
                known = false; // the byte at the very end is whatever the buffer holds
            }
            break;
        }
        case 2:
            reader.Rewind();
            at = 0;
            known = true;
            break;
        case 3: { // the file is cut short while open
            if (fileSize == 0) break;
            const int64_t cut = int64_t(arg + 300) % fileSize;
            FUZZ_CHECK(::truncate(path.c_str(), off_t(cut)) == 0, "cannot cut %s", path.c_str());
            file.truncate(qsizetype(cut));
            fileSize = cut;
            FUZZ_CHECK(reader.CheckSize(), "a cut to %lld went unnoticed", (long long)cut);
            FUZZ_CHECK(reader.Size == fileSize, "Size %lld after a cut to %lld",
                       (long long)reader.Size, (long long)fileSize);
            // Within the buffered block, what was cut reads as zero.
            if (known && at >= fileSize &&
                at / TRiedFileChar::BlockSize == fileSize / TRiedFileChar::BlockSize) {
                const uint8_t b = reader.ReadChar();
                FUZZ_CHECK(b == 0, "byte %lld read %d after a cut to %lld", (long long)at, b,
                           (long long)fileSize);
                at += 1;
            }
            if (at > fileSize) known = false;
            break;
        }
        default: { // another open of the same file starts at byte 0 again
            FUZZ_CHECK(reader.Open(path), "reopen failed");
            at = 0;
            known = true;
            break;
        }
        }
    }
    return 0;
}
