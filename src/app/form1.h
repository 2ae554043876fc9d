#pragma once
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/font.h"
#include "platform/raster.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "platform/widgets.h"
#include "text/encoding.h"

class QAction;
class QLabel;
class QMenu;
struct text;
class TBukPozic;
class WordPainter;

// Margins of the text inside the output field and the extra space between lines, in pixels.
struct TPole {
    int PoleTop = 14;
    int PoleBottom = 14;
    int PoleLeft = 14;
    int PoleRait = 14;
    int interval = 0;
};

// What the composer recorded for one line. Chars + Skipped is the number of bytes the reading
// position moves once the line has been read; Letters counts characters (not bytes) of the same
// span, for the letters rate.
struct TLineRecord {
    int32_t WordCount = 0;
    int32_t Chars = 0;
    int32_t Skipped = 0;
    int32_t Letters = 0;
};

// The main window: its components, the whole reading state, and the handlers. Each group of
// member functions is defined in the folder of its subsystem (text/, pace/, progress/,
// settings/, app/); the declaration groups them the same way.
class TForm1 : public QMainWindow {
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    // ---- Components (client coordinates; the menu bar lies outside the client area) ----
    QWidget* Client = nullptr;
    QLabel* Label_Standart = nullptr;
    platform::ImageControl* Image1 = nullptr;      // the target
    platform::ImageControl* Image3_Pole = nullptr; // the output field, shows PageBitmap
    // Shows OverlayBitmap shifted up by ScrollOffset while the strip scrolls.
    platform::ImageControl* ScrollSurface = nullptr;
    platform::StatusBar* StatusBar1 = nullptr;
    platform::Panel* Panel1_Button = nullptr;
    platform::SpeedButton* SpeedButton1_Open = nullptr;
    platform::SpeedButton* SpeedButton2_Start = nullptr;
    QLabel* Label_Time = nullptr;
    QLabel* Label1 = nullptr;
    platform::Panel* Panel2_Metranom = nullptr;
    platform::ImageControl* Image2_Metranom = nullptr;
    platform::Panel* Panel1 = nullptr;
    platform::Panel* Panel2 = nullptr;
    std::unique_ptr<platform::ClickPlayer> MediaPlayer1;
    platform::OpenDialog OpenDialog1;
    platform::AnchorLayout Anchors;

    // Menu; every item carries its name as objectName.
    QMenu* N1 = nullptr; // &Файл
    QAction* N2 = nullptr;
    QAction* FileRazdel = nullptr;
    std::array<QAction*, 9> FileItems{}; // File1 .. File9
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;
    QAction* N5 = nullptr;
    QMenu* N6 = nullptr; // &Вид
    QMenu* V_Ravnen = nullptr;
    QAction* V_R_Shirina = nullptr;
    QAction* V_R_Centr = nullptr;
    QAction* V_R_Left = nullptr;
    QAction* V_R_Rait = nullptr;
    QAction* V_Zvuk = nullptr;
    QAction* V_raz1 = nullptr;
    QAction* V_Buton = nullptr;
    QAction* V_Metranom = nullptr;
    QAction* V_Status = nullptr;
    QMenu* N7 = nullptr; // &Режим
    QAction* R_Speed = nullptr;
    QMenu* R_Smena = nullptr;
    QAction* R_S_Ecran = nullptr;
    QAction* R_S_Skroling = nullptr;
    QAction* R_Text = nullptr;
    QAction* R_razd = nullptr;
    QAction* R_All = nullptr;
    QMenu* N8 = nullptr; // &Помощь
    QAction* HelpStartform = nullptr;
    QAction* N9 = nullptr;

    platform::Timer Timer1_metranom{"Timer1_metranom", 500, false};
    platform::Timer Timer3_vspiska{"Timer3_vspiska", 1000, false};
    platform::Timer Timer4_Metranom_Ris{"Timer4_Metranom_Ris", 5, false};
    platform::Timer Timer5_Corect_Ris_Metranom{"Timer5_Corect_Ris_Metranom", 25, false};
    platform::Timer Timer_StartProgramLongir{"Timer_StartProgramLongir", 1000, false};

    std::vector<platform::Raster> ImageList2_MetranomFon;      // 113 x 401: dial face
    std::vector<platform::Raster> ImageList3_Metranom_Podstav; // 113 x 46: base
    std::vector<platform::Raster> ImageList4_Button;           // 70 x 70: 0 running, 1 stopped

    // ---- Window and layout ----
    int LastWidth = 0;
    int LastHeight = 0;
    int MinHeight = 296;
    int MinWidth = 392;
    QString StartDir;
    int64_t StartClock = 0;
    text* UiText = nullptr;
    TBukPozic* BukPozic = nullptr;
    int Color = 0;         // window colour, 0x00BBGGRR
    platform::Font Font;   // window font; the text is drawn in it

    // ---- Display process ----
    bool Running = false;
    uint8_t CurLine = 0;
    bool BeatOdd = false;
    int64_t BeatClock = 0;
    int ScrollOffset = 0;
    uint8_t ScrollNextLine = 0;
    int ScrollInsertY = 0;
    int ScrollTargetTop = 0;
    uint32_t SpeedWords = 260;
    uint32_t SpeedLetters = 2000;

    // ---- Word ring and line table ----
    std::vector<std::string> Words;     // 65536 entries, indexed modulo 65536
    std::vector<uint16_t> WordWidths;   // same index as Words
    uint16_t LastWord = 0;
    std::array<TLineRecord, 256> LineTable{};
    TextEncoding FileEncoding = TextEncoding::Utf8; // decided once per opened file
    std::shared_ptr<WordPainter> Painter; // measures and draws the words; made on first use

    // ---- File and progress ----
    int64_t FileSize = 0;
    int64_t FilePozic = 0;
    int64_t ComposePozic = 0;
    int64_t FileWWord = 0;
    int64_t TimePrevedSeans = 0;
    bool FileIsOpen = false; // a file has been opened successfully in this run

    // ---- Metronome dial ----
    int DialFrame = 0;
    bool DialDragging = false;
    bool DialSavedEnabled = false;
    int DialGrip = 0;
    int DialGripOffset = 0;
    std::vector<platform::Raster> DialFrames; // 101 frames of 113 x 401

    // ---- Output field geometry ----
    int PoleWidth = 0;
    int PoleHeight = 0;
    int BorderLeft = 16;
    int BorderTop = 8;
    TPole Pole;
    int FieldImageWidth = 0;
    int FieldImageHeight = 0;
    int LineHeight = 0;
    int LinePitch = 0;
    int SpaceWidth = 0;
    int CharsPerLine = 0;
    int UsableWidth = 0;
    int LineLeft = 0;
    int FirstLineTop = 0;
    int LinesFit = 0;
    int LinesOnScreen = 0;
    int LineWordLimit = 0;
    int LineCharLimit = 0;

    // ---- Settings ----
    int Regim_skrol = 0;
    int Ravnen_Status = 0;
    bool Saund = true;
    int WordsT = 1000;
    int LinesT = 1000;
    int SimvolT = 1000;
    int SpidAccount = 0;
    bool SaveStat = true;
    bool SaveSize = true;
    bool OpenStartFile = true;
    bool SaveReestr = true;
    bool SaveINI = true;
    int FileString = 4;
    // Handed over by the settings dialog at its teardown, written by the save at exit.
    bool acceleration = false;
    int accelerationInterval = 20;

    // ---- Window helpers (app/form1.cpp) ----
    // Outer size as the settings store it: the client area plus a fixed frame of 8 x 46.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 46;
    int FormWidth() const { return Anchors.Width() + FrameWidth; }
    int FormHeight() const { return Anchors.Height() + FrameHeight; }
    int ClientWidth() const { return Anchors.Width(); }
    int ClientHeight() const { return Anchors.Height(); }
    void SetFormSize(int width, int height); // runs FormResize, as a resize does
    void SetFormWidth(int width) { SetFormSize(width, FormHeight()); }
    void SetFormHeight(int height) { SetFormSize(FormWidth(), height); }
    void SetClientWidth(int width) { SetFormSize(width + FrameWidth, FormHeight()); }
    void SetClientHeight(int height) { SetFormSize(FormWidth(), height + FrameHeight); }
    int WindowStateCode() const; // 0 normal, 1 minimized, 2 maximized
    void SetWindowStateCode(int state);
    void SetWindowColor(int bgr);
    void SetWindowFont(const platform::Font& font);
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    QString CurrentFileName() const { return OpenDialog1.FileName; }
    void CloseTextFile();
    void N4Click();
    void SetStartGlyph(int imageIndex); // draws ImageList4_Button[imageIndex] into the button
    // Decodes a word's bytes in the open file's encoding, for measuring and drawing.
    QString DecodeWord(const std::string& bytes) const;

    // ---- Menu commands (app/menu.cpp) ----
    void V_R_ShirinaClick();
    void V_R_CentrClick();
    void V_R_LeftClick();
    void V_R_RaitClick();
    void R_S_EcranClick();
    void R_S_SkrolingClick();
    void V_ZvukClick();
    void V_ButonClick();
    void V_MetranomClick();
    void V_StatusClick();
    void R_SpeedClick();
    void R_TextClick();
    void R_AllClick();
    void HelpStartformClick();
    void N9Click();
    void Timer_StartProgramLongirTimer();

    // ---- Desktop integration (app/desktop.cpp) ----
    // Opens a file as the open dialog's choice would, or resumes it when it is the remembered
    // one; false (and a message naming it) when it cannot be opened.
    bool OpenFileFromOutside(const QString& path);
    // The keyboard: shortcuts on the menu items and on the window; called once at construction.
    void SetUpShortcuts();
    // One beat per minute faster (+1) or slower (-1), within 1 to 500, as the dial sets a rate.
    void ChangeRateBy(int delta);
    // One screen back (-1) or forward (+1), as a press on a page of the book does.
    void StepScreen(int direction);
    void ToggleFullScreen();

    // ---- Page geometry (text/geometry.cpp) ----
    void InitGeometry();
    void ComputeGeometry(int wordsLimit, int linesLimit, int charsLimit);
    void SizeRasters();
    void ApplyFieldColours();
    void FormResize();

    // ---- Composer (text/composer.cpp) ----
    void ComposeLine(uint8_t slot, int64_t pos);

    // ---- Page flow (text/page_flow.cpp) ----
    void NextScreen();
    void PrimeCarriedWord();
    void SkipToWordBoundary();

    // ---- Opening a file (text/open_file.cpp) ----
    void N2Click();
    // The open command's steps after the choice: opens the file at its beginning and readies the
    // window; false, with nothing changed, when it cannot be opened.
    bool OpenChosenFile(const QString& path);
    // Steps shared by every way of opening a file (text/open_text_file.cpp): opens the file in
    // RiedFile at byte 0 and sets the caption, FileSize, FileEncoding and FileIsOpen. On failure
    // nothing changes. Leaves FilePozic, FileWWord, the current file name, the indicator, the
    // status bar and the start command to the caller.
    bool OpenTextFile(const QString& path);
    // The open file was cut short while being read: FileSize, the book and the size panel follow
    // the reader's new size, and the reading position stays inside the file.
    void FollowShrunkenFile();
    // A file has been opened at FilePozic: the book, the size and progress panels, the start
    // button and the start command follow it.
    void ShowOpenedFile();

    // ---- Beat engine (pace/beat.cpp) ----
    void N5Click();
    void Timer1_metranomTimer();
    void LineEndBeat(int halfTarget); // the line-end steps of a beat, in both modes

    // ---- Target overlay (pace/overlay.cpp) ----
    void MergeTarget();
    platform::Raster MergeTargetRaster; // the target picture at the control's size
    qint64 MergeTargetKey = 0;          // which picture MergeTargetRaster was made from

    // ---- Metronome dial (pace/dial.cpp) ----
    void CreateDialFrames();
    void DrawDialFrames(unsigned interval);
    void ShowDialFrame(int index);
    void ArmDialRedraw();
    void Timer4_Metranom_RisTimer();
    void Timer5_Corect_Ris_MetranomTimer();
    void Image2_MetranomMouseDown(Qt::MouseButton button, int x, int y);
    void Image2_MetranomMouseMove(int x, int y);
    void Image2_MetranomMouseUp(Qt::MouseButton button, int x, int y);

    // ---- Position indicator (progress/buk_pozic_click.cpp) ----
    void CreateBukPozic();
    void BukPozicClick();

    // ---- Status bar (progress/status_texts.cpp) ----
    void ShowFileSize();
    void ShowProgress();
    void ShowSpeed();
    void Timer3_vspiskaTimer();

    // ---- Settings (settings/load.cpp, save.cpp, recent.cpp) ----
    QString SettingsPath() const;
    void LoadSettings();
    void SaveSettings();
    void UpdateRecentFiles(bool putCurrentFirst);
    void File1Click(QAction* sender);
    // A resumed place outside the open file becomes its beginning (words read: 0).
    void KeepPlaceInsideFile();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildComponents();
    void BuildMenu();
    void ApplyClientSize(int width, int height);
    bool applyingSize_ = false;
};
