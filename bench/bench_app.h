// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program under measurement, for the benches that run it in their own process.
#pragma once

#include <QFile>

#include <functional>
#include <memory>

#include "app/app.h"
#include "reading/reading_session.h"
#include "support/engine_env.h"
#include "ui/form1.h"

// Set while the program runs.
inline App* gApp = nullptr;
inline std::unique_ptr<App>& AppHolder() {
    static std::unique_ptr<App> app;
    return app;
}
inline TForm1& Form() {
    return gApp->Form1();
}
inline ReadingSession& Session() {
    return gApp->Session();
}
inline settings::Settings& Cfg() {
    return EngineProbe::Cfg(gApp->Session());
}
inline pace::BeatEngine& Beats() {
    return EngineProbe::Beat(gApp->Session());
}
inline PageFlow& Text() {
    return EngineProbe::Text(gApp->Session());
}
inline const FieldGeometry& Geometry() {
    return gApp->Session().Text().Geometry();
}

// The program started in `folder`: its settings, its history and the desktop's recent list it
// writes stay there, away from the user's.
inline std::unique_ptr<App> MakeApp(const QString& folder) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
    return std::make_unique<App>(std::function<void(TForm1&)>{}, folder + "/Ritmolek.ini");
}

// The window sized so that its output field is width x height.
inline void SizeField(TForm1& form, int width, int height) {
    form.SetFormSize(width, height);
    form.SetFormSize(2 * width - Geometry().PoleWidth, 2 * height - Geometry().PoleHeight);
}
