// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

QString TForm1::SettingsPath() const { return StartDir + QStringLiteral("//Ritmolek.ini"); }
void TForm1::UpdateRecentFiles(bool) {}
void TForm1::File1Click(QAction*) {}
