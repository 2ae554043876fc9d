// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/font.h"
#include "platform/raster.h"
#include "platform/timer.h"
#include "settings/settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class ReadingSession;
class TForm1;
namespace ui {
class ImageControl;
}

// A number box with arrows. An arrow step (click, arrow key, wheel) runs OnClick, and so does a
// typed number once Enter is pressed or the focus leaves the box; a number out of range is
// brought into it and shown so. Setting the value or the range from the program runs nothing.
class UpDownBox : public QSpinBox {
  public:
    explicit UpDownBox(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    int Position() const { return value(); }
    void SetPosition(int position);
    void SetMax(int maximum);
    std::function<void()> OnClick;

  protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void focusOutEvent(QFocusEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    bool quiet_ = false; // the program is setting the value
};

// A filled rectangle with an outline of the same colour.
class ShapeBox : public QWidget {
  public:
    explicit ShapeBox(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetColor(int bgr);
    int Color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int color_ = 0xFFFFFF;
};

// The tab row of a page control, wrapped onto as many rows as the captions need, in the tabs'
// order whichever is current. Follows the tab widget's captions, visibility and current tab, and
// makes a pressed tab current.
class TabRows : public QWidget {
  public:
    explicit TabRows(QTabWidget* pages, QWidget* parent = nullptr);
    void Relayout();
    int TabAt(const QPoint& pos) const;
    QRect TabRect(int index) const; // empty for a hidden tab
    int RowCount() const { return rowCount_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

  private:
    int TabWidth(int index) const;
    int RowHeight() const;
    std::vector<std::vector<int>> RowsFor(int available) const; // visible tabs, row by row
    int LaidOutWidth() const;
    QTabWidget* pages_;
    std::vector<QRect> rects_;
    int rowCount_ = 1;
};

// Where the raised frame inside the margins preview lies, for a field of poleWidth x poleHeight
// pixels shown in a preview of width x height at (left, top).
struct PreviewFrame {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};
PreviewFrame PlacePreviewFrame(int poleWidth, int poleHeight, const TPole& pole, int left = 120,
                               int top = 48, int width = 97, int height = 57);

// One step of automatic acceleration: the rate in hundredths of a beat per minute rises by one
// beat, and the interval is derived from it again, never below 1 ms.
int AcceleratedInterval(int intervalMs);

// The settings dialog: five tabs whose controls act on the session's settings at once, a copy of
// them taken at each showing for Cancel, Apply per tab, Defaults per tab. It owns the
// acceleration timer; the settings it edits are the session's.
class TForm2_Nastroy : public QDialog {
  public:
    TForm2_Nastroy(ReadingSession& session, TForm1& form);
    ~TForm2_Nastroy() override;

    enum Tab { SpeedTab = 0, TextAmountTab = 1, FieldTab = 2, TargetTab = 3, SavingTab = 4 };

    // The acceleration period already spent goes into the settings before they are saved.
    void StoreAccelerationRest();
    // Runs FormShow and shows the dialog modally; the result is not used by the menu.
    int ShowModal();
    // Leaves only one tab in the tab row (0 speed, 1 text amount, 2 output field, 3 target,
    // 4 saving), or all five again for -1.
    void SetTabsVisible(int onlyTab);
    // Rebuilds the main window's target picture from the rim and centre colours or the file.
    void RebuildTarget();
    int CurrentTab() const;

    // ---- Speed tab (tab_speed.cpp) ----
    void FillSpeedTab();
    void ShowDigits();
    void TrackBar1_GruboChange();
    void TrackBar2_tothnoChange();
    void RadioGroup1_otobrajClick();
    void CheckBox_uscorClick();
    void UpDown_uscorenClick();
    void Timer_accelerationTimer();
    // Steps the rate up every few minutes while the acceleration is on.
    const platform::Timer& AccelerationTimer() const { return Timer_acceleration; }

    // ---- Text amount tab (tab_text_amount.cpp) ----
    void FillTextAmountTab();
    void ComboBox_LinesExit();
    void ComboBox_wordExit();
    void ComboBox_simvolExit();
    void Button_MaxTextClick();
    void TakeFocusedLimit(); // the exit handling of the limit box holding the focus, if any

    // ---- Output field format tab (tab_field.cpp) ----
    void FillFieldTab();
    void PlaceBevel(const TPole& pole);  // the preview of the margins as chosen
    void ShowMargins(const TPole& pole); // sets the margins and shows those in effect
    void UpDownTopPoleClick();
    void UpDownButtonPoleClick();
    void UpDownLeftPoleClick();
    void UpDownReitPoleClick();
    void UpDown_IntervalClick();
    void BitBtn_FonClick();
    void BitBtn_FontClick();
    void BitBtn_FontColorClick();
    // Tells the user when the text would not be seen on the background.
    void WarnOfTextColour(bool backgroundChosen);
    void BitBtn_MiisenClick();

    // ---- Target tab (tab_target.cpp) ----
    void TabSheet_MishenShow(); // fills the target tab
    void Button_ColorMishenClick(QPushButton* sender);
    void Button_FileOfMisenClick();
    static const QString& PictureFilter();

    // ---- Saving tab (tab_saving.cpp) ----
    void FillSavingTab();
    void CheckBox_SaveYesClick();
    void UpDown_FileMenuClick();
    void CheckBox_SaveParamEcranClick();
    void CheckBox_OpenClick();
    void Button_DeleteInfClick();

    // ---- Lifecycle ----
    void FormShow();
    void BitBtn2Click(); // Cancel
    void BitBtn3Click(); // Apply
    // Copies one tab's settings from the current state into the snapshot.
    void TakeSnapshot(int tab);
    void BitBtn4Click(); // Defaults

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // ---- Frame ----
    QTabWidget* PageControl1_All_Nastroik = nullptr;
    TabRows* PageControl1_Tabs = nullptr;
    QWidget* TabSheet1_Spid = nullptr;
    QWidget* TabSheet2_Texst_Format = nullptr;
    QWidget* TabSheet3_PoleFormat = nullptr;
    QWidget* TabSheet_Mishen = nullptr;
    QWidget* TabSheet4_Save = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn3 = nullptr; // Apply
    QPushButton* BitBtn4 = nullptr; // Defaults
    QPushButton* BitBtn2 = nullptr; // Cancel
    platform::Timer Timer_acceleration{"Timer_acceleration", 20 * 60000, false};

    // ---- Speed tab (tab_speed.cpp) ----
    QLabel* Label2 = nullptr;
    QLineEdit* Edit_100 = nullptr;
    QLineEdit* Edit_10 = nullptr;
    QLineEdit* Edit_1 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit_01 = nullptr;
    QLineEdit* Edit_001 = nullptr;
    QLabel* Label3 = nullptr;
    QSlider* TrackBar1_Grubo = nullptr;
    QLabel* Label_min1 = nullptr;
    QLabel* Label_max500 = nullptr;
    QLabel* Label_grubo = nullptr;
    QSlider* TrackBar2_tothno = nullptr;
    QLabel* Label_toth_Min = nullptr;
    QLabel* Label_toth_mach = nullptr;
    QLabel* Label_tothno = nullptr;
    QCheckBox* CheckBox_uscor = nullptr;
    QLabel* Label5 = nullptr;
    UpDownBox* UpDown_uscoren = nullptr; // the minutes box and its arrows
    QLabel* Label_min = nullptr;
    // The click moved against the target, for a headset that sounds late.
    QLabel* Label_zvuk_sdvig = nullptr;
    UpDownBox* SpinEdit_zvuk_sdvig = nullptr;
    QGroupBox* RadioGroup1_otobraj = nullptr;
    QButtonGroup* RadioGroup1_buttons = nullptr;
    QRadioButton* RadioGroup1_items[2] = {nullptr, nullptr};

    // ---- Text amount tab (tab_text_amount.cpp) ----
    QLabel* Label_Lines = nullptr;
    QComboBox* ComboBox_Lines = nullptr;
    QCheckBox* CheckBox_Paragraph = nullptr; // an empty line of the text starts a new line
    QLabel* Label_word = nullptr;
    QComboBox* ComboBox_word = nullptr;
    QLabel* Label_word_next = nullptr;
    QLabel* Label_simvol = nullptr;
    QComboBox* ComboBox_simvol = nullptr;
    QLabel* Label_simvol_next = nullptr;
    QPushButton* Button_MaxText = nullptr;

    // ---- Output field format tab (tab_field.cpp) ----
    QLabel* LabelTopPole = nullptr;
    UpDownBox* UpDownTopPole = nullptr;
    QLabel* LabelLeftPole = nullptr;
    UpDownBox* UpDownLeftPole = nullptr;
    QLabel* LabelReitPole = nullptr;
    UpDownBox* UpDownReitPole = nullptr;
    QLabel* LabelButtonPole = nullptr;
    UpDownBox* UpDownButtonPole = nullptr;
    ShapeBox* Shape1 = nullptr;
    QFrame* Bevel_pole = nullptr;
    QLabel* Label_interval = nullptr;
    UpDownBox* UpDown_Interval = nullptr;
    QPushButton* BitBtn_Fon = nullptr;
    QPushButton* BitBtn_Font = nullptr;
    QPushButton* BitBtn_FontColor = nullptr; // the text colour, stored as the font's colour
    QPushButton* BitBtn_Miisen = nullptr;

    // ---- Target tab (tab_target.cpp) ----
    ShapeBox* Shape2 = nullptr;
    ui::ImageControl* Image1 = nullptr;
    QPushButton* Button_ColorMishen = nullptr;
    QPushButton* Button_ColorCant = nullptr;
    QPushButton* Button_MishenDefalt = nullptr;
    QPushButton* Button_FileOfMisen = nullptr;

    // ---- Saving tab (tab_saving.cpp) ----
    QCheckBox* CheckBox_SaveYes = nullptr;
    QCheckBox* CheckBoxINI = nullptr;
    QCheckBox* CheckBoxReestr = nullptr;
    QLabel* Label_File = nullptr;
    UpDownBox* UpDown_FileMenu = nullptr;
    QLabel* Label_File_next = nullptr;
    QCheckBox* CheckBox_SaveParamEcran = nullptr;
    QCheckBox* CheckBox_Open = nullptr;
    QPushButton* Button_DeleteInf = nullptr;

    // ---- Own state ----
    int TothnoCentr = 120;
    bool TothnoSkip = false;
    int64_t accelerationStart = 0; // process clock, ms
    platform::Raster ImageMishenDefalt;
    settings::Settings PreviousParametr; // what Cancel puts back
    // The save box's handling has run once; the dialog lives as long as the process.
    bool SaveBoxHandled = false;

    ReadingSession& session_;
    TForm1& form_;
    void BuildFrame();
    void BuildSpeedTab();
    void BuildTextAmountTab();
    void BuildFieldTab();
    void BuildTargetTab();
    void BuildSavingTab();
    void NameControlsForScreenReaders(); // form2_accessible.cpp
    void SetDependentSavingControls(bool enabled);
    void SetAccelerationControls(bool enabled);
    void LoadOwnSettings();
    void FitPlacesToFont();
};
