// SPDX-License-Identifier: GPL-3.0-or-later
// What a window may do with the reading session: read it through its const views and call its
// operations. Each WRITE case is a write a window must not be able to make; the build of each
// must fail, and the READ case must build, so the check cannot pass on a broken harness.
#include "reading/reading_session.h"
#include "ui/form1.h"

void Window(TForm1& window) {
    ReadingSession& session = window.Session;
#if WRITE == 0
    int64_t sum = session.Cfg().Spid + session.Text().FilePozic + session.Beat().Interval() +
                  session.Text().Geometry().PoleWidth + session.BukPozic().Pozic +
                  session.Dial().DialFrame;
    (void)sum;
    session.SetInterval(300);
    session.SetFieldSize(100, 100);
#elif WRITE == 1
    session.Cfg().Spid = 300;
#elif WRITE == 2
    session.Text().FilePozic = 0;
#elif WRITE == 3
    session.Beat().Timer1_metranom.SetInterval(300);
#elif WRITE == 4
    session.Text().Geometry().PoleWidth += 16;
#elif WRITE == 5
    session.BukPozic().SetPozic(0);
#elif WRITE == 6
    session.Dial().ArmDialRedraw();
#elif WRITE == 7
    session.ComputeGeometry();
#elif WRITE == 8
    session.Text().Cfg.Font.Size();
#endif
}
