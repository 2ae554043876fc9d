// SPDX-License-Identifier: GPL-3.0-or-later
// A whole start and exit of the program over an arbitrary settings file: whatever the file
// holds, the windows come up with values the program can run with, a few seconds of reading
// work, and the file written at exit reads back.
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app.h"
#include "reading/reading_session.h"
#include "settings/ini_file.h"
#include "support.h"
#include "support/engine_probe.h"
#include "ui/form1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    static const QString book = [] {
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "one two three four five six seven eight\r\n";
        return fuzz::WriteScratch(QStringLiteral("book.txt"), text);
    }();
    fuzz::Input in(data, size);
    const uint8_t steps = in.Byte();
    const QString ini = fuzz::WriteScratch(QStringLiteral("Ritmolek.ini"), in.Rest());

    auto app = std::make_unique<App>();
    TForm1& f = app->Form1();
    ReadingSession& s = app->Session();
    PageFlow& t = EngineProbe::Text(s);
    FUZZ_CHECK(s.Beat().Interval() >= 120 && s.Beat().Interval() <= 60000, "beat period %d",
               s.Beat().Interval());
    FUZZ_CHECK(t.FilePozic >= 0 && t.FilePozic <= t.FileSize, "place %lld in a file of %lld",
               (long long)t.FilePozic, (long long)t.FileSize);
    FUZZ_CHECK(t.Geometry().LinesOnScreen >= 0 && t.Geometry().LinesOnScreen <= 256,
               "LinesOnScreen %d", t.Geometry().LinesOnScreen);
    FUZZ_CHECK(f.FormWidth() >= f.MinFormWidth() && f.FormHeight() >= f.MinFormHeight(),
               "window %d x %d", f.FormWidth(), f.FormHeight());
    if (steps & 1) {
        if (!t.FileIsOpen) {
            EngineProbe::OpenTextFile(s, book);
            t.FilePozic = 0;
        }
        f.N5Click();
        fuzz::Advance(1000 + 500 * (steps >> 4));
        FUZZ_CHECK(t.FilePozic >= 0, "place %lld", (long long)t.FilePozic);
    } else {
        fuzz::Advance(1500); // the start-up window's turn
    }
    app.reset(); // the exit: everything is saved
    fuzz::TakeMessageCount();

    // The exit always writes SaveStat, whatever the file held before.
    TIniFile again(ini);
    const QString saveStat = again.ReadString("Global", QStringLiteral("SaveStat"), "?");
    FUZZ_CHECK(saveStat == "0" || saveStat == "1", "SaveStat after exit: '%s'",
               qPrintable(saveStat));
    return 0;
}
