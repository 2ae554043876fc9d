// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

#include <cstdint>

// A book converted again (a new converter, notes and descriptions added, navigation removed)
// has its words at other offsets: a place kept against the old text is carried to the same
// words in the new one.
namespace books {

class PlaceCarrier {
  public:
    PlaceCarrier(QByteArray oldText, QByteArray newText)
        : old_(std::move(oldText)), new_(std::move(newText)) {}
    // The offset in the new text of the word that stood at oldPlace: found by the words after
    // the place, else by the words before it; where neither is found, at the same share of the
    // text, on the start of a word.
    int64_t Carry(int64_t oldPlace) const;

  private:
    QByteArray old_;
    QByteArray new_;
};

} // namespace books
