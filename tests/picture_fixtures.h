// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tiny metafiles written record by record: a square filled with one colour, so a test can tell
// that the picture was really converted and drawn.
#include <QByteArray>

#include <cstdint>
#include <initializer_list>

namespace picture_fixtures {

class Bytes {
  public:
    void U16(uint32_t v) {
        data_.append(char(v & 0xFF));
        data_.append(char((v >> 8) & 0xFF));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void SetU32(int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_[at + i] = char((v >> (8 * i)) & 0xFF);
    }
    void SetU16(int at, uint32_t v) {
        for (int i = 0; i < 2; ++i)
            data_[at + i] = char((v >> (8 * i)) & 0xFF);
    }
    uint32_t GetU16(int at) const {
        return uint8_t(data_[at]) | uint32_t(uint8_t(data_[at + 1])) << 8;
    }
    int Size() const { return int(data_.size()); }
    const QByteArray& Data() const { return data_; }

  private:
    QByteArray data_;
};

// An enhanced metafile of 64 x 64 device units: a solid brush of colorref (0x00BBGGRR) selected
// and a rectangle over the whole frame.
inline QByteArray MakeEmf(uint32_t colorref) {
    Bytes b;
    // EMR_HEADER
    b.U32(1);
    b.U32(88);
    for (int v : {0, 0, 63, 63})
        b.U32(uint32_t(v)); // bounds, device units
    for (int v : {0, 0, 1693, 1693})
        b.U32(uint32_t(v)); // frame, 0.01 mm
    b.U32(0x464D4520u);     // " EMF"
    b.U32(0x10000);
    b.U32(0); // total bytes, patched below
    b.U32(0); // records, patched below
    b.U16(2); // handles
    b.U16(0);
    b.U32(0);
    b.U32(0);
    b.U32(0);
    b.U32(1024);
    b.U32(768);
    b.U32(271);
    b.U32(203);
    int records = 1;
    // EMR_CREATEBRUSHINDIRECT, solid
    b.U32(39);
    b.U32(24);
    b.U32(1);
    b.U32(0);
    b.U32(colorref);
    b.U32(0);
    ++records;
    // EMR_SELECTOBJECT
    b.U32(37);
    b.U32(12);
    b.U32(1);
    ++records;
    // EMR_RECTANGLE
    b.U32(43);
    b.U32(24);
    for (int v : {0, 0, 64, 64})
        b.U32(uint32_t(v));
    ++records;
    // EMR_EOF
    b.U32(14);
    b.U32(20);
    b.U32(0);
    b.U32(16);
    b.U32(20);
    ++records;
    b.SetU32(48, uint32_t(b.Size()));
    b.SetU32(52, uint32_t(records));
    return b.Data();
}

// A placeable Windows metafile of 64 x 64 units: the same filled square.
inline QByteArray MakeWmf(uint32_t colorref) {
    Bytes b;
    // Placeable header
    b.U32(0x9AC6CDD7u);
    b.U16(0);
    for (int v : {0, 0, 64, 64})
        b.U16(uint32_t(v));
    b.U16(96); // units per inch
    b.U32(0);
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= b.GetU16(i);
    b.U16(sum);
    const int start = b.Size();
    // META_HEADER
    b.U16(1);
    b.U16(9);
    b.U16(0x0300);
    b.U32(0); // size in words, patched below
    b.U16(1); // objects
    b.U32(7); // largest record, words
    b.U16(0);
    auto record = [&b](uint32_t words, uint32_t function, std::initializer_list<uint32_t> args) {
        b.U32(words);
        b.U16(function);
        for (uint32_t a : args)
            b.U16(a);
    };
    record(5, 0x020B, {0, 0});                                    // SETWINDOWORG y, x
    record(5, 0x020C, {64, 64});                                  // SETWINDOWEXT y, x
    record(7, 0x02FC, {0, colorref & 0xFFFF, colorref >> 16, 0}); // CREATEBRUSHINDIRECT
    record(4, 0x012D, {0});                                       // SELECTOBJECT
    record(7, 0x041B, {64, 64, 0, 0}); // RECTANGLE bottom, right, top, left
    record(3, 0x0000, {});             // EOF
    b.SetU32(start + 6, uint32_t((b.Size() - start) / 2));
    return b.Data();
}

} // namespace picture_fixtures
