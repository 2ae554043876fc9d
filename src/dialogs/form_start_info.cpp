// Placeholder until this window is written.
#include "dialogs/form_start_info.h"

TFormStartInfo::TFormStartInfo(QWidget* owner) : QDialog(owner) {}
TFormStartInfo::~TFormStartInfo() = default;
int TFormStartInfo::ShowModal() { return 0; }
