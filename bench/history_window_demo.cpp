// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the history window on a fixture: 90 days of runs with a rising speed, or a given file.
// history_window_demo [--db FILE] [--runs N] [--period 30|90|365] [--grab OUT.png]
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "history/history_store.h"
#include "history_fixture.h"
#include "ui/history_window.h"

// Fills a temporary database when none is named, shows the window on it and runs the event loop;
// with a grab path the program saves a picture and quits by itself.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString db, grab;
    int runs = 270, period = 90;
    const QStringList args = app.arguments();
    // Options go in pairs: a last one without a value is ignored, and an unknown name is skipped
    // with its value.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--db"))
            db = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--period"))
            period = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--grab"))
            grab = args[i + 1];
    }
    // Declared before the window, so the fixture's directory is removed only after the window is
    // destroyed.
    QTemporaryDir dir;
    if (db.isEmpty()) {
        db = dir.filePath(QString::fromLatin1(history::HistoryFileName));
        if (!history::fixture::WriteHistory(
                db, history::fixture::RisingSpeedRuns(QDate::currentDate(), 90, runs))) {
            std::fprintf(stderr, "could not write the fixture\n");
            return 1;
        }
    }
    // The callbacks accept the proposed name and print messages, so no dialog waits for an answer.
    ui::HistoryWindow window(
        db, [](QWidget*, const QString& proposed) { return std::optional<QString>(proposed); },
        [](QWidget*, const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    window.SetPeriodDays(period);
    window.move(0, 0);
    window.show();
    if (!grab.isEmpty()) {
        // Fires inside exec() below, so the captured locals are still alive.
        QTimer::singleShot(500, [&] {
            window.grab().save(grab);
            QCoreApplication::quit();
        });
    }
    return QApplication::exec();
}
