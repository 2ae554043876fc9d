// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

class QCoreApplication;

// What every fuzz target shares: one offscreen application for the whole process, the program's
// seams replaced (manual clock and timers, a silent click player, messages caught) and a
// scratch directory that is also the working directory.
namespace fuzz {

// Creates the application and the seams on the first call; later calls do nothing.
void EnsureApp();
// The scratch directory (created by EnsureApp).
const QString& ScratchDir();
// Writes bytes to a file in the scratch directory and returns its path.
QString WriteScratch(const QString& name, const QByteArray& bytes);
// Messages the program showed since the last call.
int TakeMessageCount();
// Moves the manual clock on, firing the program's timers that fall due.
void Advance(int64_t ms);

// Defined once for targets without windows (support_headless.cpp) and once for targets with
// them (support_windows.cpp, with scripted choosers and message boxes).
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);
void InstallMessageSeams();

// Takes numbers from the front of the input and leaves the rest as data.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return size_ ? (--size_, *data_++) : 0; }
    // Low byte first; the two reads are sequenced, so an input means the same to every compiler.
    uint16_t Word() {
        const uint16_t low = Byte();
        return uint16_t(low | (Byte() << 8));
    }
    uint32_t Dword() {
        const uint32_t low = Word();
        return low | (uint32_t(Word()) << 16);
    }
    size_t Left() const { return size_; }
    QByteArray Rest() {
        QByteArray r(reinterpret_cast<const char*>(data_), qsizetype(size_));
        data_ += size_;
        size_ = 0;
        return r;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace fuzz

// A failed invariant: prints the message and aborts, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond, ...)                                                                      \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "invariant failed: %s: ", #cond);                                      \
            fprintf(stderr, __VA_ARGS__);                                                          \
            fprintf(stderr, "\n");                                                                 \
            abort();                                                                               \
        }                                                                                          \
    } while (0)
