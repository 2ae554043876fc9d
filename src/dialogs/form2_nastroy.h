#pragma once
#include <QDialog>

// The settings dialog: five tabs whose controls act on the main window at once, a snapshot taken
// at each showing for Cancel, Apply per tab, Defaults per tab, and its own keys read at creation
// and written at destruction.
class TForm2_Nastroy : public QDialog {
public:
    explicit TForm2_Nastroy(QWidget* owner = nullptr);
    ~TForm2_Nastroy() override;

    // Runs FormShow and shows the dialog modally; the result is not used by the menu.
    int ShowModal();
    // Leaves only one tab in the tab row (0 speed, 1 text amount, 2 output field, 3 target,
    // 4 saving), or all five again for -1.
    void SetTabsVisible(int onlyTab);
    // Rebuilds the main window's target picture from the rim and centre colours or the file.
    void RebuildTarget();

    bool acceleration = false;
    int accelerationInterval = 20;
};
