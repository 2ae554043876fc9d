// The whole program under measurement, for the benches that run it in their own process.
#pragma once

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

// The window sized so that its output field is width x height.
inline void SizeField(TForm1& form, int width, int height) {
    form.SetFormSize(width, height);
    form.SetFormSize(2 * width - Geometry().PoleWidth, 2 * height - Geometry().PoleHeight);
}
