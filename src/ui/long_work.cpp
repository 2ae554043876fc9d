// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/long_work.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <memory>

namespace ui {

void RunOffWindowThread(QWidget* parent, const QString& label, const std::function<void()>& work) {
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    std::unique_ptr<QProgressDialog> box;
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, &loop, [&] {
        box = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
        box->setObjectName(QStringLiteral("longWorkProgress"));
        box->setWindowTitle(QStringLiteral("Ритмолек"));
        box->setCancelButton(nullptr); // the work cannot be stopped halfway
        box->setWindowModality(Qt::WindowModal);
        box->setMinimumDuration(0);
        box->show();
    });
    worker->start();
    late.start(kLongWorkMs);
    // Keys and clicks wait in the queue: an open or a start in the middle of this one would
    // find the session half changed.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the program is told to quit; the work still finishes first.
    worker->wait();
    late.stop();
}

} // namespace ui
