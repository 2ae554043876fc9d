// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::CreateDialFrames() {}
void TForm1::ArmDialRedraw() {}
void TForm1::Timer4_Metranom_RisTimer() {}
void TForm1::Timer5_Corect_Ris_MetranomTimer() {}
void TForm1::DrawDialFrames(unsigned) {}
void TForm1::ShowDialFrame(int) {}
void TForm1::Image2_MetranomMouseDown(Qt::MouseButton, int, int) {}
void TForm1::Image2_MetranomMouseMove(int, int) {}
void TForm1::Image2_MetranomMouseUp(Qt::MouseButton, int, int) {}
