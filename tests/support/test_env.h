// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "app/app.h"
#include "support/engine_env.h"
#include "support/find_child.h"
#include "support/scripted_dialogs.h"

class TForm1;

// The whole program with its seams replaced (a manual clock, scripted choosers and messages, a
// counting click player, a fresh working directory). StartApp() runs the real start-up (the
// session and the three windows); TearDown runs the real shutdown.
class AppTest : public SeamTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the windows as the program does (settings are read from Dir/Ritmolek.ini), with
    // what the window readies after its first screen.
    void StartApp();
    // The same up to the first screen: the dialogs and the click's output still to come.
    void StartAppBeforeFirstScreen();
    // Runs the shutdown (everything is saved) and forgets the windows.
    void StopApp();
    App& TheApp() { return *app_; }
    TForm1& Form() { return app_->Form1(); }
    ReadingSession& Session() { return app_->Session(); }
    PageFlow& Text() { return EngineProbe::Text(Session()); }
    FieldGeometry& Geometry() { return EngineProbe::Geometry(Text()); }
    pace::BeatEngine& Beats() { return EngineProbe::Beat(Session()); }
    pace::Dial& Dial() { return EngineProbe::Dial(Session()); }
    TBukPozic& Book() { return EngineProbe::BukPozic(Session()); }
    settings::Settings& Cfg() { return EngineProbe::Cfg(Session()); }
    void ComputeGeometry() { EngineProbe::ComputeGeometry(Session()); }

    ui::ScriptedDialogs Dialogs;

  private:
    std::unique_ptr<App> app_;
};
