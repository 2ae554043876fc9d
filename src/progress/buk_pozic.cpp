// Placeholder until this subsystem is written.
#include "progress/buk_pozic.h"

TBukPozic::TBukPozic(QWidget* owner) : platform::ImageControl(owner) {}
TBukPozic::~TBukPozic() = default;
void TBukPozic::SetFaceColor(int) {}
void TBukPozic::SetBookHeight(int) {}
void TBukPozic::SetBookWidth(int) {}
void TBukPozic::SetFileSize(int64_t) {}
void TBukPozic::SetPozic(int64_t) {}
void TBukPozic::SetStep(int) {}
void TBukPozic::LayoutBook() {}
void TBukPozic::DrawBook() {}
void TBukPozic::BukClick(int, int) {}
