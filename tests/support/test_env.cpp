// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_env.h"

#include <QApplication>

#include "ui/form1.h"

void AppTest::SetUp() {
    SeamTest::SetUp();
    ui::InstallDialogs(&Dialogs);
}

void AppTest::TearDown() {
    StopApp();
    ui::InstallDialogs(nullptr);
    SeamTest::TearDown();
    // A test leaves no window behind it.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty())
        << QApplication::topLevelWidgets().size() << " windows left open";
}

void AppTest::StartApp() {
    StartAppBeforeFirstScreen();
    // What the window runs once its first paint is done (the window is not shown here).
    if (Form().AfterFirstScreen) Form().AfterFirstScreen();
}

void AppTest::StartAppBeforeFirstScreen() {
    app_ = std::make_unique<App>(std::function<void(TForm1&)>{}, Path("Ritmolek.ini"));
}

void AppTest::StopApp() {
    if (!app_) return;
    app_.reset();
    // The player belongs to the session that just ended, so the pointer must not outlive it.
    Click = nullptr;
}
