// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::NextScreen() {}
void TForm1::PrimeCarriedWord() {}
void TForm1::SkipToWordBoundary() {}
