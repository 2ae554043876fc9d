// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include <QApplication>

#include <cstdio>
#include <optional>

#include "app/termination.h"
#include "platform/messages.h"
#include "reading/reading_session.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"
#include "ui/form_start_info.h"

static void InitAssets() {
    Q_INIT_RESOURCE(assets);
}

App::App(const std::function<void(TForm1&)>& mainWindowMade, const QString& settingsFile) {
    InitAssets();
    // Messages from below the windows are shown over the window in front.
    platform::InstallMessageHandler([](const QString& text) {
        // The program is ending on a signal: a box would be closed unread.
        if (app::TerminationRequested())
            std::fprintf(stderr, "ritmolek: %s\n", text.toLocal8Bit().constData());
        else
            ui::CurrentDialogs().ShowMessage(QApplication::activeWindow(), text);
    });
    session_ = std::make_unique<ReadingSession>(settingsFile);
    // No application display name: the window system would append it to every caption.
    form1_ = std::make_unique<TForm1>(*session_);
    // The window is whole: the session begins on it, with the field the layout leaves, and the
    // window then takes its part of the loaded settings.
    session_->SetView(form1_.get());
    session_->Begin(form1_->FieldWidth(), form1_->FieldHeight());
    form1_->ApplyWindowSettings();
    if (mainWindowMade) mainWindowMade(*form1_);
    // The dialogs and the click's sound output are not needed for the first screen: they are
    // readied once it is drawn, and the dialogs sooner when one is asked for.
    made_ = true;
    form1_->MakeDialogs = [this] { MakeDialogs(); };
    form1_->AfterFirstScreen = [this] {
        MakeDialogs();
        session_->OpenSoundOutput();
    };
}

void App::MakeDialogs() {
    // A message box shown while the session begins runs the loop before the windows are whole.
    if (!made_ || settings_) return;
    startInfo_ = new TFormStartInfo(*session_, form1_.get());
    form1_->SetFormStartInfo(startInfo_);
    settings_ = new TForm2_Nastroy(*session_, *form1_);
    form1_->SetForm2_Nastroy(settings_);
}

App::~App() {
    // Past this point no window is left to answer a message, and nobody may be there to: what
    // goes wrong is told on standard error and the exit goes on.
    platform::InstallMessageHandler({});
    TIniFile::ReportWriteFailuresOnStandardError(true);
    // The windows and the session write their keys in turn into one accessor, so the save is a
    // single write of the settings file. Locked, and read again under the lock, so another
    // program saving to the same file at the same moment does not interleave with this save.
    std::unique_ptr<TIniFile> batch = TIniFile::OpenLocked(session_->SettingsPath());

    form1_->MakeDialogs = nullptr;
    form1_->AfterFirstScreen = nullptr;
    // Dialogs never made leave their own keys as they were read.
    if (settings_) settings_->StoreAccelerationRest();
    settings::Save(*batch, session_->Cfg(), [](settings::Group g) {
        return g == settings::Group::Dialog || g == settings::Group::Target;
    });
    if (settings_) {
        form1_->SetForm2_Nastroy(nullptr);
        delete settings_;
        startInfo_->StoreShowAtStart(*batch);
        form1_->SetFormStartInfo(nullptr);
        delete startInfo_;
    }

    // A running display stops fully before anything is saved or closed.
    session_->Stop();
    session_->EditSettings([this](settings::Settings& s) { form1_->StoreWindowSettings(s); });
    session_->SaveSettings(*batch);
    form1_.reset();
    batch.reset();
    session_.reset();
    // A program (or test) that makes another App reports to its windows again.
    TIniFile::ReportWriteFailuresOnStandardError(false);
}
