// SPDX-License-Identifier: GPL-3.0-or-later
// The helper every window test finds its widgets with: it must find exactly the window's own
// child, and say plainly which one is missing when it does not.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/find_child.h"

namespace {

QWidget* Named(QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// A main window with a nested label, a menu item, and a dialog of its own whose children bear
// the window's names too, as the program's windows do.
struct Windows {
    Windows() {
        auto* client = Named(new QWidget(&main), "Client");
        main.setCentralWidget(client);
        label = static_cast<QLabel*>(Named(new QLabel(client), "Image1"));
        QMenu* file = main.menuBar()->addMenu(QStringLiteral("File"));
        file->setObjectName(QStringLiteral("N1"));
        item = file->addAction(QStringLiteral("Open"));
        item->setObjectName(QStringLiteral("N2"));
        dialog = static_cast<QDialog*>(Named(new QDialog(&main), "Dialog"));
        dialogImage = static_cast<QPushButton*>(Named(new QPushButton(dialog), "Image1"));
        Named(new QPushButton(dialog), "BitBtn1");
        Named(new QLabel(client), "Twice");
        Named(new QLabel(client), "Twice");
    }
    QMainWindow main;
    QLabel* label = nullptr;
    QAction* item = nullptr;
    QDialog* dialog = nullptr;
    QPushButton* dialogImage = nullptr;
};

// What the helper reported, and whether it went on past the failure.
struct Outcome {
    std::string failure;
    bool thrown = false;
};
Outcome Finding(const std::function<void()>& find) {
    testing::TestPartResultArray results;
    Outcome outcome;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        try {
            find();
        } catch (const std::runtime_error&) {
            outcome.thrown = true;
        }
    }
    for (int i = 0; i < results.size(); ++i)
        if (results.GetTestPartResult(i).failed())
            outcome.failure += results.GetTestPartResult(i).message();
    return outcome;
}

} // namespace

TEST(FindChildTest, FindsTheWindowsOwnWidgetsAndMenuItems) {
    Windows w;
    EXPECT_EQ(Find<QLabel>(w.main, "Image1"), w.label); // not the dialog's Image1
    EXPECT_EQ(Find<QAction>(w.main, "N2"), w.item);     // inside the menu's popup
    EXPECT_EQ(Find<QPushButton>(*w.dialog, "Image1"), w.dialogImage);
}

TEST(FindChildTest, FailsNamingTheChildAndStops) {
    Windows w;
    const struct {
        const char* what;
        std::function<void()> find;
        const char* told;
    } cases[] = {
        {"missing", [&] { Find<QLabel>(w.main, "Label9"); },
         "no QLabel named \"Label9\" in QMainWindow \"\": nothing has that name"},
        // A dialog's widget is the dialog's, not the main window's.
        {"in another window", [&] { Find<QPushButton>(w.main, "BitBtn1"); },
         "nothing has that name"},
        {"of another type", [&] { Find<QPushButton>(w.main, "Image1"); },
         "no QPushButton named \"Image1\" in QMainWindow \"\": it is a QLabel"},
        {"ambiguous", [&] { Find<QLabel>(w.main, "Twice"); }, "2 objects have that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Finding(c.find);
        EXPECT_TRUE(o.thrown);
        EXPECT_NE(o.failure.find(c.told), std::string::npos) << o.failure;
    }
}
