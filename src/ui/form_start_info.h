// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

class QCheckBox;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class ReadingSession;
class TIniFile;

// The start-up information window: explains the reading method, opens by itself about a second
// after start unless its check box says otherwise, and stores that box at exit. The main window's
// one-shot timer decides when it opens by itself.
class TFormStartInfo : public QDialog {
  public:
    explicit TFormStartInfo(ReadingSession& session, QWidget* owner = nullptr);
    ~TFormStartInfo() override;

    // Shows the window modally unless it is already showing.
    int ShowModal();
    bool Showing() const { return showing_; }
    // Sets the check box from the settings file. Until this has run the box holds its design
    // state, which is no choice of the user's and is not stored at exit.
    void ReadShowAtStart();
    // The save at exit: the check box into the settings and the caller's accessor, once it holds
    // the user's choice.
    void StoreShowAtStart(TIniFile& batch);
    bool ShowAtStartRead() const { return boxRead_; }
    bool ShowAtStartChecked() const; // the check box as it stands
    // The settings file held a choice when the box was read: this is not the first start.
    bool ChoiceStored() const { return choiceStored_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override; // Escape does not close the window

  private:
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* CheckBox_SaveViewStartInfForm = nullptr;
    QPushButton* BitBtn1 = nullptr;
    ReadingSession& session_;
    bool showing_ = false;
    bool boxRead_ = false;
    bool choiceStored_ = false;
};
