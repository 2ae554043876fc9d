/*
 * Brings the main window to the state kept in the settings file: it reopens the last text at its
 * stored place, then applies sound, alignment, reading mode, colours, panels, metronome, margins,
 * font and window size. One accessor serves the whole load, and each read names the default for a
 * missing or unusable value. Numbers that are usable only within a range are clamped or replaced
 * before they reach the window. The text is reopened first, because its position is restored only
 * if opening succeeds.
 */
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app/form1.h"
#include "app/ui_text.h"
#include "app/unit.h"
#include "progress/buk_pozic.h"
#include "settings/ini_file.h"
#include "text/ried_file_char.h"

namespace {

// Hand-edited files can hold values the program cannot work with; these bring them back.
constexpr int MaxFontPoints = 200;
constexpr int DefaultFontPoints = 18;

// Accepts 0 to 0xFFFFFF and replaces anything else: 65280 stays, while -1 or 0x1000000 gives the
// fallback.
int ColourOr(int value, int fallback) {
    return value >= 0 && value <= 0xFFFFFF ? value : fallback;
}

// Without a primary screen the result is a default QSize, which is not valid; the caller tests
// isValid() and then applies no upper limit.
QSize ScreenSize() {
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry().size();
    return {};
}

} // namespace

void TForm1::LoadSettings() {
    TIniFile::ResetWriteFailureNotice();
    // Must be matched by the release at the end: a return added in between would leave the notice
    // held.
    TIniFile::HoldWriteFailureNotice(true);
    StartDir = QDir::currentPath();
    bool reopened = false;
    {
        // While this accessor lives, others opened on the same path share its contents and, unless
        // opened by OpenLocked, leave the saving to it.
        TIniFile ini(SettingsPath());

        OpenDialog1.FileName = ini.ReadString("Files", "PreviousFile", QString());
        OpenStartFile = ini.ReadBool("Global", "OpenStartFile", true);
        if (OpenStartFile && !OpenDialog1.FileName.isEmpty())
            reopened = OpenTextFile(OpenDialog1.FileName);
        // False when reopening is switched off, no name is stored or the open fails; the stored
        // position is then not read at all.
        if (reopened) {
            // OpenTextFile has set the caption and FileSize.
            FilePozic = ini.ReadInt64("Files", "PreviousFilePozic", 0);
            FileWWord = ini.ReadInt64("Files", "PreviousFileWWord", 0);
            KeepPlaceInsideFile();
            BukPozic->SetFileSize(FileSize);
            BukPozic->SetPozic(FilePozic);
            // Position 1 seeks to character 0; position 0 would seek to -1, so it rewinds instead.
            if (FilePozic == 0)
                RiedFile->Rewind();
            else
                RiedFile->SeekChar(FilePozic - 1);
            ShowFileSize();
            SetStartGlyph(1);
            SpeedButton2_Start->show();
            ShowProgress();
            N5->setEnabled(true);
        }

        Saund = ini.ReadBool("Interfeis", "Saund", true);
        // The caption names what a click will do, the opposite of the current state.
        V_Zvuk->setText(Saund ? UiText->SoundOff : UiText->SoundOn);

        Ravnen_Status = ini.ReadInteger("Interfeis", "Ravnen_Status", 0);
        // Any value outside 1 to 3, such as 0 or 7, checks this item, so exactly one of the four
        // is checked.
        V_R_Shirina->setChecked(Ravnen_Status < 1 || Ravnen_Status > 3);
        V_R_Centr->setChecked(Ravnen_Status == 1);
        V_R_Left->setChecked(Ravnen_Status == 2);
        V_R_Rait->setChecked(Ravnen_Status == 3);

        // A line shows one word fewer than its word count, so two is the least that shows any.
        WordsT = std::max(2, ini.ReadInteger("Interfeis", "WordsT", 1000));
        LinesT = std::max(1, ini.ReadInteger("Interfeis", "LinesT", 1000));
        SimvolT = std::max(1, ini.ReadInteger("Interfeis", "SimvolT", 1000));

        Regim_skrol = ini.ReadInteger("Interfeis", "Regim_skrol", 0);
        if (Regim_skrol == 1)
            R_S_SkrolingClick();
        else
            R_S_EcranClick();

        SetWindowColor(ColourOr(ini.ReadInteger("Interfeis", "FonColor", 0), 0));
        ApplyFieldColours();

        if (!ini.ReadBool("Interfeis", "PanelButton", V_Buton->isChecked())) V_ButonClick();
        if (!ini.ReadBool("Interfeis", "PanelMetranom", V_Metranom->isChecked())) V_MetranomClick();
        if (!ini.ReadBool("Interfeis", "StatusBar", V_Status->isChecked())) V_StatusClick();

        TimePrevedSeans = std::max<int64_t>(0, ini.ReadInt64("Interfeis", "TimePrevedSeans", 0));

        // 500 to 1 beats per minute; a longer period would read as 0 per minute.
        Timer1_metranom.SetInterval(std::clamp(ini.ReadInteger("Regim", "Spid", 500), 120, 60000));
        SpidAccount = ini.ReadInteger("Regim", "SpidAccount", 0);

        Pole.interval = ini.ReadInteger("Interfeis", "Pole.interval", 0);
        Pole.PoleBottom = ini.ReadInteger("Interfeis", "Pole.PoleBottom", 14);
        Pole.PoleTop = ini.ReadInteger("Interfeis", "Pole.PoleTop", 14);
        Pole.PoleLeft = ini.ReadInteger("Interfeis", "Pole.PoleLeft", 14);
        Pole.PoleRait = ini.ReadInteger("Interfeis", "Pole.PoleRait", 14);

        // Works on a copy, so the window gets all font changes in one call and the fields not read
        // here keep their current values.
        platform::Font font = Font;
        font.Charset = ini.ReadInteger("Font", "Charset", 1);
        font.Color = ColourOr(ini.ReadInteger("Font", "Color", 65280), 65280);
        font.Height = ini.ReadInteger("Font", "Height", -24);
        font.Name = ini.ReadString("Font", "Name", QStringLiteral("MS Sans Serif"));
        font.Pitch = ini.ReadInteger("Font", "Pitch", 0);
        int points = ini.ReadInteger("Font", "Size", DefaultFontPoints);
        // A size of 0 becomes 18, whereas 500 is cut to 200 below.
        if (points < 1) points = DefaultFontPoints;
        font.SetSize(std::min(points, MaxFontPoints)); // the size decides the height
        // Styles are only ever added here.
        font.Bold = font.Bold || ini.ReadBool("Font", "fsBold", false);
        font.Italic = font.Italic || ini.ReadBool("Font", "fsItalic", false);
        font.Underline = font.Underline || ini.ReadBool("Font", "fsUnderline", false);
        font.StrikeOut = font.StrikeOut || ini.ReadBool("Font", "fsStrikeOut", false);
        SetWindowFont(font);

        SaveSize = ini.ReadBool("Global", "SaveSize", true);
        SaveReestr = ini.ReadBool("Global", "SaveReestr", true);
        SaveINI = ini.ReadBool("Global", "SaveINI", true);
        FileString = std::clamp(ini.ReadInteger("Files", "FileString", 4), 0, 9);
        SaveStat = ini.ReadBool("Global", "SaveStat", true);

        int state = ini.ReadInteger("Interfeis", "WindowState", 0);
        if (state < 0 || state > 2) state = 0;
        SetWindowStateCode(state);
        if (state == 0) {
            int width = ini.ReadInteger("Interfeis", "Width", 640);
            int height = ini.ReadInteger("Interfeis", "Height", 480);
            const QSize screen = ScreenSize();
            if (screen.isValid()) {
                // The inner max keeps the cap from falling below the minimum: on a screen narrower
                // than MinWidth, the minimum wins.
                width = std::min(width, std::max(MinWidth, screen.width()));
                height = std::min(height, std::max(MinHeight, screen.height()));
            }
            // Applied even when no screen is known, so a stored width of 0 still gives MinWidth.
            SetFormSize(std::max(width, MinWidth), std::max(height, MinHeight));
        }
    }
    UpdateRecentFiles(reopened);
    // Comes last, so a write that fails while the accessor is released or during UpdateRecentFiles
    // is still held back until here.
    TIniFile::HoldWriteFailureNotice(false);
}
