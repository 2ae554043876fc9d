#pragma once
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

// The start-up information window: explains the reading method, opens by itself about a second
// after start unless its check box says otherwise, and stores that box at exit.
class TFormStartInfo : public QDialog {
public:
    explicit TFormStartInfo(QWidget* owner = nullptr);
    ~TFormStartInfo() override;

    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* CheckBox_SaveViewStartInfForm = nullptr;
    QPushButton* BitBtn1 = nullptr;

    // Shows the window modally unless it is already showing.
    int ShowModal();
    bool Showing() const { return showing_; }

private:
    bool showing_ = false;
};
