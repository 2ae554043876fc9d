// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the beat tests share over either fixture: the session alone or the whole window.
#include <QByteArray>

#include "reading/reading_session.h"

template <class Env> class BeatFixture : public Env {
  protected:
    void SetLimits(int linesT, int wordsT = 1000) {
        this->Cfg().LinesT = linesT;
        this->Cfg().WordsT = wordsT;
        this->ComputeGeometry();
    }
    int Interval() { return this->Beats().Timer1_metranom.Interval(); }
    void Beat() { this->Scheduler.Advance(Interval()); }
    QByteArray Book; // the text the test opened
};
