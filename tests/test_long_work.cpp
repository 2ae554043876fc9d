// SPDX-License-Identifier: GPL-3.0-or-later
// Long work (an e-book's conversion) runs off the window's thread: the window's own events go on
// meanwhile, and past half a second a box says what is being done.
#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/long_work.h"

namespace {

TEST(LongWork, RunsOffTheWindowsThreadWithABoxOnceLong) {
    QWidget window;
    window.show();
    std::atomic<bool> released{false};
    QString shownLabel;
    // On the window's thread: sees the box, then lets the work end. Work run on this thread
    // would never see the release.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (auto* box : window.findChildren<QProgressDialog*>(QStringLiteral("longWorkProgress")))
            if (box->isVisible()) {
                shownLabel = box->labelText();
                released = true;
            }
    });
    watch.start(10);
    QThread* workThread = nullptr;
    bool endedByRelease = false;
    ui::RunOffWindowThread(&window, QStringLiteral("Открывается книга «x.fb2»…"), [&] {
        workThread = QThread::currentThread();
        // A cap, not a wait: a failing run ends here rather than hanging.
        const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!released && std::chrono::steady_clock::now() < cap)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endedByRelease = released;
    });
    watch.stop();
    EXPECT_NE(workThread, window.thread());
    EXPECT_TRUE(endedByRelease);
    EXPECT_EQ(shownLabel, QStringLiteral("Открывается книга «x.fb2»…"));
    // The box is gone with the work.
    for (auto* box : window.findChildren<QProgressDialog*>(QStringLiteral("longWorkProgress")))
        EXPECT_FALSE(box->isVisible());
}

} // namespace
