#pragma once
#include <QFont>
#include <QString>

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

} // namespace platform
