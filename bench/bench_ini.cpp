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

void BM_SaveManyUnknownSections(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Ritmolek.ini";
    QByteArray file;
    for (int64_t i = 0; i < state.range(0); ++i)
        file += "[U" + QByteArray::number(qlonglong(i)) + "]\nk=1\n\n";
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
    QByteArray file;
    for (int64_t i = 0; i < state.range(0); ++i)
        file += "[U" + QByteArray::number(qlonglong(i)) + "]\nk=1\n\n";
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
