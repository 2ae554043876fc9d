/*
 * Copies the main form's live state into the settings file, one key at a time, reading fields,
 * actions, the timer and the font at the moment of the call. SaveStat acts as the gate: it is
 * stored first, and when it is off the rest of the file is left as it was. The section and key
 * names have to match the table in settings.cpp letter for letter, because settings::Load finds
 * values by them. Values go out as they stand, and limits are applied by Load when they are read.
 */
#include <QAction>

#include "app/form1.h"
#include "platform/clock.h"
#include "settings/ini_file.h"

void TForm1::SaveSettings() {
    TIniFile ini(SettingsPath());
    // Stored before the test, so that switching the statistics off is itself remembered; written
    // after it, the file would keep saying they are on.
    ini.WriteBool("Global", "SaveStat", SaveStat);
    if (!SaveStat) return;

    ini.WriteString("Files", "PreviousFile", CurrentFileName());
    // Without a file open this run, the remembered file keeps its stored place.
    if (FileIsOpen) {
        // The place and the word count belong to one reading of one file, so they are written
        // together or not at all.
        ini.WriteInt64("Files", "PreviousFilePozic", FilePozic);
        ini.WriteInt64("Files", "PreviousFileWWord", FileWWord);
    }

    ini.WriteBool("Interfeis", "Saund", Saund);
    ini.WriteInteger("Interfeis", "Ravnen_Status", Ravnen_Status);
    ini.WriteInteger("Interfeis", "Regim_skrol", Regim_skrol);
    ini.WriteInteger("Interfeis", "WordsT", WordsT);
    ini.WriteInteger("Interfeis", "LinesT", LinesT);
    ini.WriteInteger("Interfeis", "SimvolT", SimvolT);
    ini.WriteInteger("Interfeis", "FonColor", Color);
    // The action's check mark is the state that is stored here, so whatever shows or hides a panel
    // must keep its action checked to match.
    ini.WriteBool("Interfeis", "PanelButton", V_Buton->isChecked());
    ini.WriteBool("Interfeis", "PanelMetranom", V_Metranom->isChecked());
    ini.WriteBool("Interfeis", "StatusBar", V_Status->isChecked());
    // Whole seconds of this run, truncated, on top of the earlier runs.
    ini.WriteInt64("Interfeis", "TimePrevedSeans",
                   TimePrevedSeans + int64_t(double(platform::NowMs() - StartClock) * 0.001));

    ini.WriteInteger("Regim", "Spid", Timer1_metranom.Interval());
    ini.WriteBool("Regim", "acceleration", acceleration);
    ini.WriteInteger("Regim", "accelerationInterval", accelerationInterval);
    ini.WriteInteger("Regim", "SpidAccount", SpidAccount);

    ini.WriteInteger("Interfeis", "Pole.interval", Pole.interval);
    ini.WriteInteger("Interfeis", "Pole.PoleBottom", Pole.PoleBottom);
    ini.WriteInteger("Interfeis", "Pole.PoleTop", Pole.PoleTop);
    ini.WriteInteger("Interfeis", "Pole.PoleLeft", Pole.PoleLeft);
    ini.WriteInteger("Interfeis", "Pole.PoleRait", Pole.PoleRait);

    ini.WriteInteger("Font", "Charset", Font.Charset);
    ini.WriteInteger("Font", "Color", Font.Color);
    ini.WriteInteger("Font", "Height", Font.Height);
    ini.WriteString("Font", "Name", Font.Name);
    ini.WriteInteger("Font", "Pitch", Font.Pitch);
    // The size is stored beside the height although it comes from the same font; on loading, Size
    // is applied after Height and has the last word.
    ini.WriteInteger("Font", "Size", Font.Size());
    ini.WriteBool("Font", "fsBold", Font.Bold);
    ini.WriteBool("Font", "fsItalic", Font.Italic);
    ini.WriteBool("Font", "fsUnderline", Font.Underline);
    ini.WriteBool("Font", "fsStrikeOut", Font.StrikeOut);

    ini.WriteBool("Global", "SaveSize", SaveSize);
    ini.WriteBool("Global", "OpenStartFile", OpenStartFile);
    ini.WriteBool("Global", "SaveReestr", SaveReestr);
    ini.WriteBool("Global", "SaveINI", SaveINI);
    ini.WriteInteger("Files", "FileString", FileString);

    // Taken once, so the stored state and the test below cannot disagree; 0 is the normal state.
    const int state = WindowStateCode();
    ini.WriteInteger("Interfeis", "WindowState", state);
    // Maximized or minimized, the file keeps the size of the last normal-state save.
    if (state == 0) {
        ini.WriteInteger("Interfeis", "Width", FormWidth());
        ini.WriteInteger("Interfeis", "Height", FormHeight());
    }
}
