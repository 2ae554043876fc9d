// A whole start and exit of the program over an arbitrary settings file: whatever the file
// holds, the windows come up with values the program can run with, a few seconds of reading
// work, and the file written at exit reads back.
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "app/unit.h"
#include "settings/ini_file.h"
#include "support.h"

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

    InitUnit();
    CreateWindows();
    TForm1& f = *Form1;
    FUZZ_CHECK(f.Timer1_metranom.Interval() >= 120 && f.Timer1_metranom.Interval() <= 60000,
               "beat period %d", f.Timer1_metranom.Interval());
    FUZZ_CHECK(f.FilePozic >= 0 && f.FilePozic <= f.FileSize, "place %lld in a file of %lld",
               (long long)f.FilePozic, (long long)f.FileSize);
    FUZZ_CHECK(f.LinesOnScreen >= 0 && f.LinesOnScreen <= 256, "LinesOnScreen %d", f.LinesOnScreen);
    FUZZ_CHECK(f.FormWidth() >= f.MinWidth && f.FormHeight() >= f.MinHeight, "window %d x %d",
               f.FormWidth(), f.FormHeight());
    if (steps & 1) {
        if (!f.FileIsOpen) {
            f.OpenTextFile(book);
            f.FilePozic = 0;
        }
        f.N5Click();
        fuzz::Advance(1000 + 500 * (steps >> 4));
        FUZZ_CHECK(f.FilePozic >= 0, "place %lld", (long long)f.FilePozic);
    } else {
        fuzz::Advance(1500); // the start-up window's turn
    }
    DestroyWindows();
    FinalizeUnit();
    fuzz::TakeMessageCount();

    // The exit always writes SaveStat, whatever the file held before.
    TIniFile again(ini);
    const QString saveStat = again.ReadString("Global", QStringLiteral("SaveStat"), "?");
    FUZZ_CHECK(saveStat == "0" || saveStat == "1", "SaveStat after exit: '%s'",
               qPrintable(saveStat));
    return 0;
}
