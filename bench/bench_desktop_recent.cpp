// SPDX-License-Identifier: GPL-3.0-or-later
// What opening a book costs for the desktop's recent files list: the list read, the entry
// added and the whole list written again, for lists as long as desktops keep them.
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "platform/desktop_recent.h"

namespace {

// A list of `count` other files, each opened by another program.
QByteArray OthersList(int64_t count) {
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                      "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (int64_t i = 0; i < count; ++i)
        list += "<bookmark href=\"file:///home/u/Documents/file%20" + QByteArray::number(i) +
                ".odt\" added=\"2026-05-01T10:00:00.000000Z\" "
                "modified=\"2026-05-01T10:00:00.000000Z\" "
                "visited=\"2026-05-01T10:00:00.000000Z\"><info><metadata "
                "owner=\"http://freedesktop.org\"><mime:mime-type "
                "type=\"application/vnd.oasis.opendocument.text\"/><bookmark:applications>"
                "<bookmark:application name=\"Writer\" exec=\"&apos;writer %u&apos;\" "
                "modified=\"2026-05-01T10:00:00.000000Z\" count=\"2\"/>"
                "</bookmark:applications></metadata></info></bookmark>\n";
    return list + "</xbel>\n";
}

void BM_AddToDesktopRecentFiles(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    const QByteArray list = OthersList(state.range(0));
    {
        QFile f(platform::DesktopRecentFilesPath());
        if (!f.open(QIODevice::WriteOnly)) state.SkipWithError("no list");
        f.write(list);
    }
    const QString book = dir.path() + "/book.txt";
    QFile(book).open(QIODevice::WriteOnly);
    for (auto _ : state)
        if (!platform::AddToDesktopRecentFiles(book)) state.SkipWithError("not written");
    state.counters["list_kB"] = double(list.size()) / 1024;
}
BENCHMARK(BM_AddToDesktopRecentFiles)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
