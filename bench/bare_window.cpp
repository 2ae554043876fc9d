// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up time and memory (bench/startup.sh): a bare Qt main window with a
// menu bar, shown, and nothing else.
//   bare_window [WIDTH HEIGHT]   the window's size, 800 x 600 unless given
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    const int width = argc > 2 ? std::atoi(argv[1]) : 800;
    const int height = argc > 2 ? std::atoi(argv[2]) : 600;
    window.resize(width, height);
    window.show();
    return app.exec();
}
