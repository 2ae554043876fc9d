// SPDX-License-Identifier: GPL-3.0-or-later
// Settings saves over files far larger than the program writes: many unknown sections, and
// one huge value. Both must grow linearly with the file.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "settings/ini_file.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// A settings file of other programs' sections, each with one key.
QByteArray ManySections(int64_t count) {
    QByteArray file;
    for (int64_t i = 0; i < count; ++i)
        file += "[U" + QByteArray::number(qlonglong(i)) + "]\nk=1\n\n";
    return file;
}

void BM_SaveManyUnknownSections(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ritmolek.ini";
    const QByteArray file = ManySections(state.range(0));
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(path, file);
        state.ResumeTiming();
        TIniFile ini(path); // read, change one value, save
        ini.WriteInt64("Files", "PreviousFilePozic", ++n);
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_SaveManyUnknownSections)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The same save through QSettings, for scale: it is not byte-exact (it rewrites the file in its
// own order and spelling, UTF-8 only), so the program cannot use it, but it is the yardstick.
void BM_QSettingsSaveManyUnknownSections(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ritmolek.ini";
    const QByteArray file = ManySections(state.range(0));
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(path, file);
        state.ResumeTiming();
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("Files/PreviousFilePozic", qlonglong(++n));
        ini.sync();
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_QSettingsSaveManyUnknownSections)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

void BM_SaveHugeValue(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ritmolek.ini";
    const QString name(qsizetype(state.range(0)), QLatin1Char('f'));
    int n = 0;
    for (auto _ : state) {
        TIniFile ini(path);
        ini.WriteString("Font", "Name", name + QString::number(++n));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveHugeValue)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
