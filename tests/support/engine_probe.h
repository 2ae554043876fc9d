// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <cstdint>

#include "reading/reading_session.h"
#include "text/page_flow.h"

// The tests' way into the engine's state, which the program reaches only through the session's
// operations: a test sets up a case directly and checks what an operation left.
struct EngineProbe {
    static settings::Settings& Cfg(ReadingSession& s) { return s.cfg_; }
    static PageFlow& Text(ReadingSession& s) { return s.text_; }
    static pace::BeatEngine& Beat(ReadingSession& s) { return s.beat_; }
    static pace::Dial& Dial(ReadingSession& s) { return s.dial_; }
    static TBukPozic& BukPozic(ReadingSession& s) { return s.book_; }
    static platform::Timer& StatusClock(ReadingSession& s) { return s.Timer3_vspiska; }
    static int64_t StartClock(const ReadingSession& s) { return s.startClock_; }
    static void ComputeGeometry(ReadingSession& s) { s.ComputeGeometry(); }
    static bool OpenTextFile(ReadingSession& s, const QString& path) {
        return s.OpenTextFile(path);
    }
    static const history::RunTracker& Runs(const ReadingSession& s) { return s.runs_; }
    // Made on the first run worth keeping; null before.
    static history::HistoryStore* History(ReadingSession& s) { return s.history_.get(); }
    static int64_t LettersRead(const ReadingSession& s) { return s.lettersRead_; }
    // The beat loop's steps, run by hand.
    static void NextScreen(ReadingSession& s) { s.NextScreen(); }
    static void BeatTick(ReadingSession& s) { s.Timer1_metranomTimer(); }
    static void StatusClockTick(ReadingSession& s) { s.Timer3_vspiskaTimer(); }
    static void ShowFileSize(ReadingSession& s) { s.ShowFileSize(); }
    static void ShowProgress(ReadingSession& s) { s.ShowProgress(); }
    static void ShowSpeed(ReadingSession& s) { s.ShowSpeed(); }
    static FieldGeometry& Geometry(PageFlow& f) { return f.g_; }
    static settings::Settings& Cfg(PageFlow& f) { return f.Cfg; }
    // Null before the first line is composed.
    static WordPainter* Painter(PageFlow& f) { return f.painter_.get(); }
};
