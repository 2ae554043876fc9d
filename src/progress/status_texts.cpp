// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::ShowFileSize() {}
void TForm1::ShowProgress() {}
void TForm1::ShowSpeed() {}
void TForm1::Timer3_vspiskaTimer() {}
