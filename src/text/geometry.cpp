// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::InitGeometry() {}
void TForm1::SizeRasters() {}
void TForm1::ApplyFieldColours() {}
void TForm1::FormResize() {}
void TForm1::ComputeGeometry(int, int, int) {}
