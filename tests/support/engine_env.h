// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "reading/reading_session.h"
#include "support/counting_click_player.h"
#include "support/engine_probe.h"
#include "support/manual_scheduler.h"

// A test with the program's seams replaced: a manual clock and timers, a counting click player,
// and a fresh working directory with its files. HOME and the XDG folders are inside it; the
// sessions and windows a test starts keep their settings in Dir/Ritmolek.ini, as --settings
// names a file.
class SeamTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    QString Path(const QString& name) const;
    QString WriteFile(const QString& name, const QByteArray& bytes);
    QByteArray ReadFile(const QString& name) const;
    void WriteSettings(const QString& iniText) { WriteFile("Ritmolek.ini", iniText.toUtf8()); }
    QString ReadSettings() const { return QString::fromUtf8(ReadFile("Ritmolek.ini")); }

    platform::ManualScheduler Scheduler;
    platform::CountingClickPlayer* Click = nullptr; // the session's player
    QString Dir;

  private:
    std::unique_ptr<QTemporaryDir> tempDir_;
    QString oldDir_;
    std::vector<std::pair<const char*, QByteArray>> oldEnv_;
};

// What a window would have shown of a session.
struct RecordingView : ReadingView {
    QImage Page;
    QPoint Target; // where the target was last put, in field coordinates
    QImage DialFrame;
    dial::Change DialChange;
    int DialFramesShown = 0;
    int StripUpdates = 0;
    bool Running = false;
    QString Caption;
    QString Status[StatusPanelCount];
    QString StatusBrief[StatusPanelCount];
    std::function<void()> OnShowPage; // a screen was composed and is shown
    void ShowPage(const platform::Raster& page) override {
        Page = page.Image();
        if (OnShowPage) OnShowPage();
    }
    void MoveTarget(int x, int y) override { Target = QPoint(x, y); }
    void ShowDialFrame(const dial::FrameSource& frame, const dial::Change& changed) override {
        DialFrame = frame().Image();
        DialChange = changed;
        ++DialFramesShown;
    }
    void UpdateStrip() override { ++StripUpdates; }
    void ShowRunning(bool running) override { Running = running; }
    void SetCaption(const QString& caption) override { Caption = caption; }
    void ShowStatusText(StatusPanel panel, const QString& text, const QString& brief) override {
        Status[int(panel)] = text;
        StatusBrief[int(panel)] = brief;
    }
};

// The reading engine alone, with no window: a reading session started as the program starts it,
// its field sized as the main window of the designed size gives it.
class EngineTest : public SeamTest {
  protected:
    static constexpr int DesignedFieldWidth = 472;
    static constexpr int DesignedFieldHeight = 304;

    void SetUp() override;
    void TearDown() override;

    // Starts the session (settings are read from Dir/Ritmolek.ini).
    void StartSession();
    // Saves and ends the session, as the program's shutdown does.
    void StopSession();

    ReadingSession& Session() { return *session_; }
    PageFlow& Text() { return EngineProbe::Text(*session_); }
    FieldGeometry& Geometry() { return EngineProbe::Geometry(Text()); }
    pace::BeatEngine& Beats() { return EngineProbe::Beat(*session_); }
    pace::Dial& Dial() { return EngineProbe::Dial(*session_); }
    TBukPozic& Book() { return EngineProbe::BukPozic(*session_); }
    settings::Settings& Cfg() { return EngineProbe::Cfg(*session_); }
    void ComputeGeometry() { EngineProbe::ComputeGeometry(*session_); }
    RecordingView View;

  private:
    std::unique_ptr<ReadingSession> session_;
};

// A directory with the test fixtures of the repository.
QString FixturePath(const QString& name);
