// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

bool TForm1::OpenFileFromOutside(const QString&) { return false; }
void TForm1::keyPressEvent(QKeyEvent* e) { QMainWindow::keyPressEvent(e); }
void TForm1::dragEnterEvent(QDragEnterEvent* e) { QMainWindow::dragEnterEvent(e); }
void TForm1::dropEvent(QDropEvent* e) { QMainWindow::dropEvent(e); }
