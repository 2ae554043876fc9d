// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text engine of a started reading session (no window) with a text file open, and the
// expected look of a line, drawn with the same canvas and font the program draws with.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "platform/color.h"
#include "platform/raster.h"
#include "support/engine_env.h"
#include "text/ried_file_char.h"

class TextTest : public EngineTest {
  protected:
    // Opens the bytes as a file at its beginning, as the open command leaves it.
    void Open(const QByteArray& bytes, const QString& name = QStringLiteral("text_case.txt")) {
        ASSERT_TRUE(EngineProbe::OpenTextFile(Session(), WriteFile(name, bytes)));
        Text().FilePozic = 0;
    }

    // Puts the reader where the next byte read is the one at pos, as the stop does.
    void SeekTo(int64_t pos) {
        Text().FilePozic = pos;
        if (pos > 0)
            Text().RiedFile.SeekChar(pos - 1);
        else
            Text().RiedFile.Rewind();
    }

    int Width(const QString& word) { return Text().LineBitmap.TextWidth(word); }

    // A page as a start shows it: the first screen of a display started at the saved place.
    QImage StartAndLook() {
        Session().Start();
        EXPECT_TRUE(Beats().Running);
        const QImage shown = View.Page;
        Session().Stop();
        return shown;
    }

    using Placed = std::vector<std::pair<int, QString>>;

    // Words at the given x positions on a blank line.
    platform::Raster Line(const Placed& words) {
        platform::Raster r(Text().LineBitmap.Width(), Text().LineBitmap.Height());
        r.CanvasFont = Text().LineBitmap.CanvasFont;
        r.BrushColor = Text().LineBitmap.BrushColor;
        r.FillRect(0, 0, r.Width(), r.Height());
        for (const auto& [x, w] : words)
            r.TextOut(x, 0, w);
        return r;
    }

    // Words one space apart from x.
    Placed Spaced(const QStringList& words, int x) {
        Placed p;
        for (const QString& w : words) {
            p.emplace_back(x, w);
            x += Width(w) + Geometry().SpaceWidth;
        }
        return p;
    }

    platform::Raster LeftLine(const QStringList& words) {
        return Line(Spaced(words, Geometry().LineLeft));
    }

    static bool Same(const platform::Raster& a, const platform::Raster& b) {
        return a.Image() == b.Image();
    }

    // The rows [top, top + height) of a raster.
    static QImage Band(const platform::Raster& r, int top, int height) {
        return r.Image().copy(0, top, r.Width(), height);
    }

    const TLineRecord& Record(int slot) { return Text().LineTable[size_t(slot)]; }
    std::string Carried() { return Text().Words[Text().LastWord]; }
};
