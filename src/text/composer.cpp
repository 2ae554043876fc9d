// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::ComposeLine(uint8_t, int64_t) {}
