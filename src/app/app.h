// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ReadingSession;
class TForm1;
class TFormStartInfo;
class TForm2_Nastroy;

// The program's objects: the reading session and the three windows over it, made in this order
// (the session begins once the main window is whole; the two dialogs after the first screen, or
// when first asked for) and torn down in reverse. Destroying the App
// is the shutdown: everything is saved in one write of the settings file. Nothing reaches these
// objects through globals; the App hands them down.
class App {
  public:
    // mainWindowMade runs once the main window is made, before the two dialogs: the program
    // shows the window there.
    // settingsFile is the one --settings names; empty, the store finds the usual place.
    explicit App(const std::function<void(TForm1&)>& mainWindowMade = {},
                 const QString& settingsFile = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    ReadingSession& Session() { return *session_; }
    TForm1& Form1() { return *form1_; }
    TFormStartInfo& FormStartInfo() {
        MakeDialogs();
        return *startInfo_;
    }
    TForm2_Nastroy& Form2_Nastroy() {
        MakeDialogs();
        return *settings_;
    }

  private:
    void MakeDialogs();
    bool made_ = false; // the session has begun and the main window is up
    std::unique_ptr<ReadingSession> session_;
    std::unique_ptr<TForm1> form1_;
    TFormStartInfo* startInfo_ = nullptr; // owned by the main window
    TForm2_Nastroy* settings_ = nullptr;  // owned by the main window
};

// The whole program: the command line, start-up, message loop, shutdown. Returns the exit code.
int RunApplication(int argc, char** argv);
