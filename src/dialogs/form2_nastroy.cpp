// Placeholder until this dialog is written.
#include "dialogs/form2_nastroy.h"

TForm2_Nastroy::TForm2_Nastroy(QWidget* owner) : QDialog(owner) {}
TForm2_Nastroy::~TForm2_Nastroy() = default;
int TForm2_Nastroy::ShowModal() { return 0; }
void TForm2_Nastroy::SetTabsVisible(int) {}
void TForm2_Nastroy::RebuildTarget() {}
