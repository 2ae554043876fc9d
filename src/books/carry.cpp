// SPDX-License-Identifier: GPL-3.0-or-later
#include "carry.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace books {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

// The start of the word at or after pos.
qsizetype WordStartFrom(QByteArrayView t, qsizetype pos) {
    while (pos < t.size() && IsSpace(t[pos]))
        ++pos;
    return pos;
}

// Up to count words from pos on.
QList<QByteArrayView> WordsAfter(QByteArrayView t, qsizetype pos, int count) {
    QList<QByteArrayView> words;
    pos = WordStartFrom(t, pos);
    while (pos < t.size() && words.size() < count) {
        qsizetype end = pos;
        while (end < t.size() && !IsSpace(t[end]))
            ++end;
        words.append(t.sliced(pos, end - pos));
        pos = WordStartFrom(t, end);
    }
    return words;
}

// Up to count words ending before pos, in their order.
QList<QByteArrayView> WordsBefore(QByteArrayView t, qsizetype pos, int count) {
    QList<QByteArrayView> words;
    while (pos > 0 && words.size() < count) {
        while (pos > 0 && IsSpace(t[pos - 1]))
            --pos;
        qsizetype start = pos;
        while (start > 0 && !IsSpace(t[start - 1]))
            --start;
        if (start == pos) break;
        words.prepend(t.sliced(start, pos - start));
        pos = start;
    }
    return words;
}

// Whether the words follow one another from at (a word's start); *end is where the last of
// them ends. A word of the new text may carry more at its end than the old one did (a note's
// mark glued to it), so each old word need only begin the new one.
bool FollowAt(QByteArrayView t, qsizetype at, const QList<QByteArrayView>& words, qsizetype* end) {
    qsizetype pos = at;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) {
            const qsizetype next = WordStartFrom(t, pos);
            if (next == pos) return false;
            pos = next;
        }
        if (!t.sliced(pos).startsWith(words[i])) return false;
        pos += words[i].size();
        while (pos < t.size() && !IsSpace(t[pos]))
            ++pos;
    }
    *end = pos;
    return true;
}

// Where the words follow one another in t, closest to near: the start of the first word (or,
// with after set, the start of the word after the last). Empty when they are nowhere.
std::optional<qsizetype> Find(QByteArrayView t, const QList<QByteArrayView>& words, qsizetype near,
                              bool after) {
    if (words.isEmpty()) return std::nullopt;
    std::optional<qsizetype> best;
    for (qsizetype at = t.indexOf(words.front()); at >= 0; at = t.indexOf(words.front(), at + 1)) {
        if (at > 0 && !IsSpace(t[at - 1])) continue;
        qsizetype end = 0;
        if (!FollowAt(t, at, words, &end)) continue;
        const qsizetype place = after ? WordStartFrom(t, end) : at;
        if (!best || std::llabs(place - near) < std::llabs(*best - near)) best = place;
        if (place >= near) break; // later ones are only farther
    }
    return best;
}

} // namespace

int64_t PlaceCarrier::Carry(int64_t oldPlace) const {
    if (oldPlace <= 0 || new_.isEmpty()) return 0;
    if (oldPlace >= old_.size()) return new_.size();
    const QByteArrayView oldText(old_), newText(new_);
    const qsizetype place = WordStartFrom(oldText, qsizetype(oldPlace));
    const qsizetype share = qsizetype(double(place) / double(old_.size()) * double(new_.size()));
    // Long runs first, so a phrase that recurs in the book is told apart; shorter ones where
    // something was added among the words (a mark, a picture's description). The words after
    // the place first: it is their first word the reader is to land on.
    for (const int count : {8, 4})
        if (const auto at = Find(newText, WordsAfter(oldText, place, count), share, false))
            return *at;
    for (const int count : {8, 4})
        if (const auto at = Find(newText, WordsBefore(oldText, place, count), share, true))
            return *at;
    // The words at the place are gone (a navigation line): the first of the next ones that are
    // still there.
    qsizetype from = place;
    for (int skipped = 1; skipped <= 16 && from < oldText.size(); ++skipped) {
        while (from < oldText.size() && !IsSpace(oldText[from]))
            ++from;
        from = WordStartFrom(oldText, from);
        if (const auto at = Find(newText, WordsAfter(oldText, from, 4), share, false)) return *at;
    }
    return std::min<int64_t>(WordStartFrom(newText, share), new_.size());
}

} // namespace books
