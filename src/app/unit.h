#pragma once
#include <string>
#include <vector>

struct text;
class TRiedFileChar;
class TForm1;
class TFormStartInfo;
class TForm2_Nastroy;
namespace platform {
class Raster;
}

// The process-wide objects of the main window's unit: created before the windows, in this
// order, and living until the process ends.
extern text* UiText;
extern TRiedFileChar* RiedFile;
extern platform::Raster* PageBitmap;
extern platform::Raster* OverlayBitmap;
extern platform::Raster* LineBitmap;

// The three windows, each reached through one global pointer.
extern TForm1* Form1;
extern TFormStartInfo* FormStartInfo;
extern TForm2_Nastroy* Form2_Nastroy;

// Unit initialisation and finalisation (the reader's handle is closed at the end).
void InitUnit();
void FinalizeUnit();

// Start-up steps 3 to 6 and the teardown in reverse; the message loop runs between them.
void CreateWindows();
void DestroyWindows();

// Every start-up and teardown step appends its name here, so the order can be checked.
std::vector<std::string>& StartupLog();

// The whole program: start-up, message loop, shutdown. Returns the exit code.
int RunApplication(int argc, char** argv);
