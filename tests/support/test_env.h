#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "platform/dialogs.h"
#include "platform/manual_scheduler.h"
#include "platform/sound.h"

class TForm1;

// A test with the program's seams replaced: a manual clock and timers, scripted choosers and
// messages, a counting click player, and a fresh working directory. StartApp() runs the real
// start-up (process objects, the three windows); TearDown runs the real shutdown.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the windows as the program does (settings are read from the working directory).
    void StartApp();
    // Runs the shutdown (the windows write their settings) and forgets the windows.
    void StopApp();
    TForm1& Form();

    // Files in the working directory.
    QString Path(const QString& name) const;
    QString WriteFile(const QString& name, const QByteArray& bytes);
    QByteArray ReadFile(const QString& name) const;
    void WriteSettings(const QString& iniText) { WriteFile("Ritmolek.ini", iniText.toUtf8()); }
    QString ReadSettings() const { return QString::fromUtf8(ReadFile("Ritmolek.ini")); }

    platform::ManualScheduler Scheduler;
    platform::ScriptedDialogs Dialogs;
    platform::CountingClickPlayer* Click = nullptr; // the main window's player
    QString Dir;

private:
    std::unique_ptr<QTemporaryDir> tempDir_;
    QString oldDir_;
    bool started_ = false;
};

// A directory with the test fixtures of the repository.
QString FixturePath(const QString& name);
