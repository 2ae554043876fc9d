// SPDX-License-Identifier: GPL-3.0-or-later
// Composing speed and the cost of opening a large file in its middle, on the offscreen platform.
//
//   BM_NextScreen/P/C/T/G a whole 1920 x 1080 field, justified, in a font of P points;
//                       C 0 draws every word afresh, 1 copies words drawn before;
//                       T 0 one paragraph over and over (every word is met again at once),
//                       1 a text with a book's vocabulary, so the cache also meets new words;
//                       G 0 Qt's painter draws every glyph, 1 the composer's own glyph masks
//                       are used where it chooses them
//   BM_FreshScreen/P/W  one screen of the book's vocabulary again and again, its words never
//                       drawn before (W 0) or copied from the word cache (W 1)
//   BM_ComposeLine      one line of that screen
//   BM_OpenAtMiddle/N   open a sparse file of N MiB and show its middle screen; the time should
//                       not depend on N
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench_app.h"
#include "platform/sound.h"
#include "reading/reading_session.h"
#include "support/counting_click_player.h"
#include "support/manual_scheduler.h"
#include "support/scripted_dialogs.h"
#include "text/ried_file_char.h"
#include "text/word_painter.h"
#include "ui/dialogs.h"
#include "ui/form1.h"

namespace {

const char* kParagraph =
    "Поздней осенью в нашем саду становится тихо. Листья уже лежат на дорожках, яблони стоят "
    "голые, и только рябина ещё держит свои тяжёлые красные кисти. По утрам на траве белеет "
    "иней, а к полудню солнце ненадолго выглядывает из-за облаков и согревает скамейку у "
    "забора. Дед выходит туда с газетой, садится, долго читает и потом говорит, что зима в этом "
    "году придёт рано: птицы улетели раньше обычного, а кошка спит у самой печки.\r\n";

// The started program in a working directory of its own, with no clock, sound or choosers of
// the desktop involved.
struct Program {
    QTemporaryDir dir;
    platform::ManualScheduler scheduler;
    ui::ScriptedDialogs dialogs;

    Program() {
        QDir::setCurrent(dir.path());
        scheduler.Install();
        ui::InstallDialogs(&dialogs);
        platform::InstallClickPlayerFactory(
            [] { return std::make_unique<platform::CountingClickPlayer>(); });
        AppHolder() = MakeApp(dir.path());
        gApp = AppHolder().get();
        Cfg().Saund = false;
        SizeField(Form(), 1920, 1080);
    }
    ~Program() {
        gApp = nullptr;
        AppHolder().reset();
        platform::InstallClickPlayerFactory({});
        ui::InstallDialogs(nullptr);
        scheduler.Uninstall();
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    void Open(const QString& path) {
        dialogs.FileAnswers.push_back(path);
        Form().N2Click();
    }

    // Reading from the file's start, as the start command begins.
    void Restart() {
        Text().FilePozic = 0;
        Text().RiedFile.Rewind();
        Text().PrimeCarriedWord();
    }
};

Program* program = nullptr;
int defaultPoints = 0; // the font size the program starts with

// About 8 MiB of sentences whose words follow Zipf's law (the r-th commonest form comes about
// 1/r as often as the first) over 40000 made-up forms, the common ones short: a novel has some
// tens of thousands of distinct forms, the paragraph above about seventy.
const QByteArray& VariedText() {
    static const QByteArray text = [] {
        static const char* syllables[] = {"по", "ра", "ло", "ве", "ни", "ста", "мо", "ку",
                                          "де", "за", "ты", "ша", "ре", "бо",  "ли", "на",
                                          "се", "то", "жи", "ми", "гу", "ро",  "ка", "че",
                                          "ду", "ви", "пе", "со", "ля", "хо"};
        const int count = int(std::size(syllables));
        std::mt19937 rng(17);
        std::vector<QString> forms;
        QSet<QString> seen;
        while (forms.size() < 40000) {
            const int length = 1 + int(std::log10(double(forms.size()) + 1)) + int(rng() % 2);
            QString w;
            for (int i = 0; i < length; ++i)
                w += QString::fromUtf8(syllables[rng() % unsigned(count)]);
            if (!seen.contains(w)) {
                seen.insert(w);
                forms.push_back(w);
            }
        }
        std::vector<double> upTo(forms.size());
        double sum = 0;
        for (size_t r = 0; r < forms.size(); ++r)
            upTo[r] = sum += 1.0 / double(r + 1);
        std::uniform_real_distribution<double> uniform(0, sum);
        QByteArray b;
        for (int sentence = 1; b.size() < 8 << 20; ++sentence) {
            const int words = 5 + int(rng() % 16);
            for (int i = 0; i < words; ++i) {
                const auto r =
                    size_t(std::upper_bound(upTo.begin(), upTo.end(), uniform(rng)) - upTo.begin());
                QString w = forms[std::min(r, forms.size() - 1)];
                if (i == 0) w[0] = w[0].toUpper();
                b += w.toUtf8();
                b += i + 1 == words ? "." : (rng() % 8 == 0 ? ", " : " ");
            }
            b += sentence % 6 == 0 ? "\r\n" : " ";
        }
        return b;
    }();
    return text;
}

void OpenBook(bool varied = false) {
    QByteArray text;
    if (varied)
        text = VariedText();
    else
        while (text.size() < 8 << 20)
            text += kParagraph;
    program->Open(program->Write("book.txt", text));
    program->Restart();
}

// The default font at the given size, and the geometry that follows from it.
void UseFontSize(int points) {
    Cfg().Font.SetSize(points);
    EngineProbe::ComputeGeometry(Session());
}

void BM_NextScreen(benchmark::State& state) {
    UseFontSize(int(state.range(0)));
    Text().SetWordCacheLimit(state.range(1) ? WordPainter::DefaultCacheBytes : 0);
    Text().SetOwnGlyphs(state.range(3) != 0);
    OpenBook(state.range(2) != 0);
    int64_t words = 0;
    for (auto _ : state) {
        if (Text().FilePozic > Text().FileSize - (1 << 20)) program->Restart();
        const uint16_t before = Text().LastWord;
        EngineProbe::NextScreen(Session());
        words += uint16_t(Text().LastWord - before);
        Text().FilePozic = Text().ComposePozic; // the screen has been read
    }
    state.counters["lines"] = Geometry().LinesOnScreen;
    state.counters["field width"] = Geometry().PoleWidth;
    state.counters["field height"] = Geometry().PoleHeight;
    state.counters["words/screen"] = double(words) / double(state.iterations());
    state.counters["cache KiB"] = double(Text().WordCacheBytes()) / 1024;
    UseFontSize(defaultPoints);
    Text().SetWordCacheLimit(WordPainter::DefaultCacheBytes);
    Text().SetOwnGlyphs(true);
}
BENCHMARK(BM_NextScreen)
    ->ArgNames({"pt", "cache", "text", "glyphs"})
    ->ArgsProduct({{12, 24, 72}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The same screen of the book's vocabulary over and over, at P points: W 0 its words never
// drawn before (the word cache forgotten before each, what lies below it kept), 1 its words
// copied from the word cache. The goal is W 0 within twice W 1.
void BM_FreshScreen(benchmark::State& state) {
    UseFontSize(int(state.range(0)));
    const bool fresh = state.range(1) == 0;
    OpenBook(true);
    // A few screens first, so that the glyphs a book uses are known, as they soon are.
    for (int i = 0; i < 8; ++i) {
        EngineProbe::NextScreen(Session());
        Text().FilePozic = Text().ComposePozic;
    }
    const int64_t at = Text().FilePozic;
    const auto again = [&] {
        Text().FilePozic = at;
        Text().RiedFile.SeekChar(at - 1);
        Text().PrimeCarriedWord();
    };
    WordPainter& painter = *EngineProbe::Painter(Text());
    for (int i = 0; i < 3; ++i) { // the second time its words are kept
        again();
        EngineProbe::NextScreen(Session());
    }
    for (auto _ : state) {
        state.PauseTiming();
        again();
        if (fresh) painter.ForgetWords();
        state.ResumeTiming();
        EngineProbe::NextScreen(Session());
    }
    state.counters["cached words"] = double(painter.CachedWords());
    state.counters["cache KiB"] = double(painter.CacheBytes()) / 1024;
    state.counters["glyph KiB"] = double(painter.CachedGlyphBytes()) / 1024;
    UseFontSize(defaultPoints);
}
BENCHMARK(BM_FreshScreen)
    ->ArgNames({"pt", "cached"})
    ->ArgsProduct({{12, 24, 72}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_ComposeLine(benchmark::State& state) {
    OpenBook();
    int64_t pos = 0;
    for (auto _ : state) {
        if (pos > Text().FileSize - (1 << 20)) {
            program->Restart();
            pos = 0;
        }
        Text().ComposeLine(0, pos);
        pos += Text().LineTable[0].Chars + Text().LineTable[0].Skipped;
    }
}
BENCHMARK(BM_ComposeLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// A sparse file of the given size with text at its start and around its middle.
QString SparseBook(int64_t size) {
    const QString path = program->dir.path() + QStringLiteral("/sparse_%1.txt").arg(size);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QByteArray text;
    while (text.size() < 64 * 1024)
        text += kParagraph;
    [[maybe_unused]] ssize_t n = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
    n = ::pwrite(fd, text.constData(), size_t(text.size()), off_t(size / 2 - 1024));
    [[maybe_unused]] int r = ::ftruncate(fd, off_t(size));
    ::close(fd);
    return path;
}

void BM_OpenAtMiddle(benchmark::State& state) {
    const int64_t size = int64_t(state.range(0)) << 20;
    const QString path = SparseBook(size);
    for (auto _ : state) {
        program->Open(path);
        // What a click in the middle of the book does.
        Text().FilePozic = size / 2;
        Text().RiedFile.SeekChar(Text().FilePozic - 1);
        Text().SkipToWordBoundary();
        Text().PrimeCarriedWord();
        EngineProbe::NextScreen(Session());
        Beats().Timer1_metranom.SetEnabled(false);
    }
    QFile::remove(path);
}
BENCHMARK(BM_OpenAtMiddle)
    ->Arg(1)
    ->Arg(64)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    program = new Program();
    defaultPoints = Cfg().Font.Size();
    benchmark::RunSpecifiedBenchmarks();
    delete program;
    benchmark::Shutdown();
    return 0;
}
