// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/raster.h"
#include "platform/timer.h"
#include "reading/reading_session.h"
#include "reading/reading_view.h"
#include "ui/dialogs.h"
#include "ui/widgets.h"

class QAction;
class QLabel;
class QMenu;
class TFormStartInfo;
class TForm2_Nastroy;
namespace ui {
class BookmarksWindow;
class ContentsWindow;
class HistoryWindow;
} // namespace ui

// The main window: the field, the target, the button panel with the book, the dial, the status
// bar and the menu. It owns no reading state: events go to the reading session, and what the
// session reports is drawn here.
class TForm1 : public QMainWindow, public ReadingView {
  public:
    explicit TForm1(ReadingSession& session, QWidget* owner = nullptr);
    ~TForm1() override;

    ReadingSession& Session;
    // The App hands over the other two windows once made, and takes them back before they go.
    void SetFormStartInfo(TFormStartInfo* window) { FormStartInfo = window; }
    // Set by the program. MakeDialogs builds the dialogs if they are still to come: they are made
    // after the first screen, or at once when one is asked for before. AfterFirstScreen runs
    // once, after the window's first paint.
    std::function<void()> MakeDialogs;
    std::function<void()> AfterFirstScreen;
    void SetForm2_Nastroy(TForm2_Nastroy* dialog) { Form2_Nastroy = dialog; }

    // Outer size as the settings store it: the client area plus a fixed frame of 8 x 46.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 46;
    // The smallest outer size FormResize lets the window take.
    int MinFormWidth() const { return MinWidth; }
    int MinFormHeight() const { return MinHeight; }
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
    // The client area's colour (the field's background lies on it).
    void SetWindowColor(int bgr);
    QString CurrentFileName() const { return Session.FileName(); }
    // The output field's size as the layout leaves it: left of the dial, above the buttons.
    int FieldWidth() const;
    int FieldHeight() const;
    void SetStartGlyph(int imageIndex); // draws ImageList4_Button[imageIndex] into the button
    const std::vector<platform::Raster>& StartGlyphs() const { return ImageList4_Button; }
    void FormResize();
    // Applies the window's part of the loaded settings: colour, panels, state and size. Called
    // once the session has begun.
    void ApplyWindowSettings();
    // Puts the window's state into the settings before they are saved.
    void StoreWindowSettings(settings::Settings& s) const;

    // ---- Commands ----
    void N2Click();
    void N4Click();
    void N_ZakladkaClick(); // keeps the current place as a bookmark
    void N_ZakladkiClick(); // the current book's bookmarks

    void N_NaytiClick();      // asks for a phrase and finds it
    void N_NaytiDaleeClick(); // finds the last phrase again
    void AddSearchItems();    // to the file menu
    // The open file's contents.
    void N_SoderzhanieClick();
    void N5Click() { Session.N5Click(); }
    void File1Click(QAction* sender);
    bool OpenFileFromOutside(const QString& path); // with a message when it cannot be opened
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
    void V_HistoryClick();
    void R_SpeedClick();
    void R_TextClick();
    void R_AllClick();
    void HelpStartformClick();
    void HelpKeysClick();
    void N9Click();
    // Opens a letter to `address` in the mail program, or tells where to write when there is no
    // address or nothing opens the link.
    void SendFeedback(const QString& address);
    // Opens a link on the desktop; tests put their own in.
    void SetOpenUrl(std::function<bool(const QUrl&)> openUrl) { OpenUrl = std::move(openUrl); }
    void Timer_StartProgramLongirTimer();
    // The one-shot timer that opens the start-up window about a second after start.
    const platform::Timer& StartInfoTimer() const { return Timer_StartProgramLongir; }
    void SetUpShortcuts();
    void ToggleFullScreen();

    // ---- ReadingView ----
    void ShowPage(const platform::Raster& page) override;
    void PlaceField(int width, int height) override;
    void MoveTarget(int x, int y) override;
    void ShowTarget(bool shown) override;
    void ShowStrip(bool on, int width, int height) override;
    void UpdateStrip() override;
    void Starting() override;
    void ShowRunning(bool running) override;
    void ShowFileReady() override;
    void ShowStatusText(StatusPanel panel, const QString& text, const QString& brief) override;
    void ShowDialFrame(const dial::FrameSource& frame, const dial::Change& changed) override;
    void ShowBook(const platform::Raster& book) override;
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    void ShowSound(bool on) override;
    void ShowAlignment(settings::Alignment alignment) override;
    void ShowDisplayMode(settings::DisplayMode mode) override;
    void ShowBackground(int bgr) override { SetWindowColor(bgr); }
    void ShowTargetPicture(const QImage& picture) override;
    void ShowRecentFiles(const settings::RecentList& list, int first, int count) override;
    void RunLongWork(const QString& label, const std::function<void()>& work) override;
    void ShowContents() override;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Tells the session whether the dial can be seen: its panel open and the window not
    // minimised.
    void ShowDialInSight();
    // The other two windows, made after this one; the menu shows them.
    TFormStartInfo* FormStartInfo = nullptr;
    TForm2_Nastroy* Form2_Nastroy = nullptr;
    bool iconDrawn_ = false; // the program's icon, drawn at the first show
    bool firstScreenDrawn_ = false;

    // ---- Components (client coordinates; the menu bar lies outside the client area) ----
    QWidget* Client = nullptr;
    QLabel* Label_Standart = nullptr;
    ui::ImageControl* Image1 = nullptr;      // the target
    ui::ImageControl* Image3_Pole = nullptr; // the output field, shows PageBitmap
    // Shows OverlayBitmap shifted up by ScrollOffset while the strip scrolls.
    ui::ImageControl* ScrollSurface = nullptr;
    ui::StatusBar* StatusBar1 = nullptr;
    ui::Panel* Panel1_Button = nullptr;
    ui::SpeedButton* SpeedButton1_Open = nullptr;
    ui::SpeedButton* SpeedButton2_Start = nullptr;
    QLabel* Label_Time = nullptr;
    QLabel* Label1 = nullptr;
    ui::Panel* Panel2_Metranom = nullptr;
    ui::ImageControl* Image2_Metranom = nullptr;
    ui::ImageControl* BukPozic = nullptr; // shows the session's book
    ui::Panel* Panel1 = nullptr;
    ui::Panel* Panel2 = nullptr;
    ui::OpenDialog OpenDialog1;
    ui::AnchorLayout Anchors;

    // Menu; every item carries its name as objectName.
    QMenu* N1 = nullptr; // &Файл
    QAction* N2 = nullptr;
    QAction* N_Zakladka = nullptr; // "Закладка"
    QAction* N_Zakladki = nullptr; // "Закладки…"

    QAction* N_Nayti = nullptr;      // "Найти…"
    QAction* N_NaytiDalee = nullptr; // "Найти далее"
    // "Содержание…"
    QAction* N_Soderzhanie = nullptr;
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
    QAction* V_History = nullptr; // the reading history window
    QMenu* N7 = nullptr;          // &Режим
    QAction* R_Speed = nullptr;
    QMenu* R_Smena = nullptr;
    QAction* R_S_Ecran = nullptr;
    QAction* R_S_Skroling = nullptr;
    QAction* R_Text = nullptr;
    QAction* R_razd = nullptr;
    QAction* R_All = nullptr;
    QMenu* N8 = nullptr; // &Помощь
    QAction* HelpStartform = nullptr;
    QAction* HelpKeys = nullptr; // lists every key and the wheel
    QAction* N9 = nullptr;

    platform::Timer Timer_StartProgramLongir{"Timer_StartProgramLongir", 1000, false};
    // A file came from the command line (or a drop) before that timer's tick.
    bool FileOpenedBeforeStartInfo = false;
    std::vector<platform::Raster> ImageList4_Button; // 70 x 70: 0 running, 1 stopped

    // ---- Window and layout ----
    int LastWidth = 0;
    int LastHeight = 0;
    int MinHeight = 296;
    int MinWidth = 392;
    ui::HistoryWindow* HistoryWindow1 = nullptr;     // made on first use, owned by this window
    ui::BookmarksWindow* BookmarksWindow1 = nullptr; // the same
    ui::ContentsWindow* ContentsWindow1 = nullptr;   // the same
    std::function<bool(const QUrl&)> OpenUrl;        // empty: the desktop opens the link

    void BuildComponents();
    void BuildMenu();
    // The book's hint: the chapter being read above the share read and the time left.
    QString BookHint(const QString& share) const;

    // ---- Pictures at the screen's device pixel ratio (form1_ratio.cpp) ----
    void DrawPicturesAtScreenRatio();
    static QImage StartGlyphAtRatio(int imageIndex, qreal ratio);
    QImage TargetAtRatio(qreal ratio) const;
    pace::SharpDialFrames SharpDial;

    // ---- Screen readers (form1_accessible.cpp) ----
    void DescribeForScreenReaders();
    void NameStartButton(bool running);
    QString RateDescription() const; // "Метроном, 120 ударов в минуту"
    void TellRateToScreenReaders();  // when the rate has changed since last told
    int toldRate_ = -1;
    void ApplyClientSize(int width, int height);
    bool applyingSize_ = false;
};
