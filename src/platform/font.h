// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QString>

#include <thread>

namespace platform {

// A window font as the program stores it: face, size in points and height in pixels (negative:
// character height without internal leading), colour, styles, character set and pitch. Size and
// Height follow each other at the logical 96 dots per inch the stored settings assume.
struct Font {
    QString Name = QStringLiteral("MS Sans Serif");
    int Height = -24;
    int Color = 0x00FF00;
    int Charset = 1;
    int Pitch = 0; // 0 default, 1 variable, 2 fixed
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    int Size() const;         // points
    void SetSize(int points); // sets Height
    void SetHeight(int pixels) { Height = pixels; }

    QFont ToQFont() const;
    // Takes face, size and styles from a Qt font; colour, charset and pitch stay.
    void AssignFrom(const QFont& font);
    bool operator==(const Font&) const = default;
};

// The installed style of family nearest to weight (QFont's scale) and slant, the plainer name
// first among equals ("Book" before "Condensed"); empty when the family lists no styles.
QString NearestStyle(const QString& family, int weight, bool italic);

// Loads the desktop's font configuration (its files and caches: several ms) on a thread of its own
// from construction until Wait, so that the work overlaps the start of the application object
// instead of holding up the first font the windows use. Wait before any font is used: a font
// asked for earlier would load the configuration a second time.
class FontConfigAhead {
  public:
    FontConfigAhead();
    ~FontConfigAhead() { Wait(); }
    FontConfigAhead(const FontConfigAhead&) = delete;
    FontConfigAhead& operator=(const FontConfigAhead&) = delete;
    void Wait();

  private:
    std::thread loading_;
};

} // namespace platform
