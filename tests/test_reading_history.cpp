// SPDX-License-Identifier: GPL-3.0-or-later
// Reading runs of the session go into the history: one record a run worth keeping, with the
// figures the beat measured, none while statistics are off, and a broken history file never
// stops the reading. The percent and time-left panel follows the place.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "history/history_reader.h"
#include "history/history_store.h"
#include "history_fixture.h"
#include "platform/messages.h"
#include "support/engine_env.h"

namespace {

// Numbered words, seven a line, CR LF between lines.
QByteArray NumberedText(int words) {
    QByteArray b;
    for (int i = 0; i < words; ++i) {
        b += "w" + QByteArray::number(i);
        b += (i + 1) % 7 == 0 || i + 1 == words ? "\r\n" : " ";
    }
    return b;
}

class ReadingHistoryTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::InstallMessageHandler([this](const QString& t) { Messages.push_back(t); });
        ASSERT_TRUE(Session().OpenChosenFile(WriteFile("book.txt", NumberedText(20000))));
    }
    void TearDown() override {
        EngineTest::TearDown();
        platform::InstallMessageHandler({});
    }

    // Reads for ms on the manual clock, then stops.
    void ReadFor(int64_t ms) {
        Session().Start();
        Scheduler.Advance(ms);
        Session().Stop();
        if (EngineProbe::History(Session())) EngineProbe::History(Session())->Flush();
    }

    std::vector<history::RunRecord> Runs() {
        history::HistoryReader reader(Session().HistoryPath());
        return reader.AllRuns().value_or(std::vector<history::RunRecord>{});
    }

    std::vector<QString> Messages;
};

TEST_F(ReadingHistoryTest, ATenMinuteRunIsOneRecordWithTheMeasuredFigures) {
    Session().SetInterval(500); // 120 beats, 60 lines a minute
    const int64_t wordsBefore = Text().FileWWord;
    ReadFor(10 * 60000);
    const std::vector<history::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    const history::RunRecord& r = runs[0];
    EXPECT_EQ(r.DurationMs, 10 * 60000);
    EXPECT_EQ(r.BookPath, Session().FileName());
    EXPECT_EQ(r.BytesRead, Text().FilePozic);
    EXPECT_EQ(r.WordsRead, Text().FileWWord - wordsBefore);
    EXPECT_EQ(r.EndPozic, Text().FilePozic);
    EXPECT_EQ(r.FileSize, Text().FileSize);
    EXPECT_EQ(r.BpmStart, 120);
    EXPECT_EQ(r.BpmEnd, 120);
    EXPECT_EQ(r.Mode, history::DisplayMode::Page);
    // 600 lines in ten minutes: the words they held, a tenth a minute.
    EXPECT_GT(r.WordsRead, 600);
    EXPECT_DOUBLE_EQ(r.WordsPerMinute, double(r.WordsRead) / 10.0);
    EXPECT_DOUBLE_EQ(r.LettersPerMinute, double(EngineProbe::LettersRead(Session())) / 10.0);
    EXPECT_GT(r.LettersPerMinute, 3 * r.WordsPerMinute); // "w1234" words
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ReadingHistoryTest, ShortRunsAndRunsWithoutStatisticsAreNotKept) {
    ReadFor(5000);
    EXPECT_TRUE(Runs().empty());
    EXPECT_FALSE(QFile::exists(Session().HistoryPath())) << "nothing worth a file yet";

    Cfg().SaveStat = false;
    ReadFor(60000);
    EXPECT_FALSE(QFile::exists(Session().HistoryPath()));
}

TEST_F(ReadingHistoryTest, ACorruptHistoryIsSetAsideAndReadingGoesOn) {
    QByteArray junk;
    for (int i = 0; i < 8192; ++i)
        junk += char((i * 7919) & 0xFF);
    WriteFile("Ritmolek-history.sqlite", junk);
    ReadFor(20000);
    EXPECT_FALSE(Beats().Running);
    ReadFor(20000); // reading goes on as before
    EXPECT_EQ(Runs().size(), 2u);
    const QStringList aside =
        QDir(Dir).entryList({QStringLiteral("Ritmolek-history.sqlite.corrupt-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1) << "the broken file is kept under another name";
    QCoreApplication::processEvents(); // the store tells from the event loop
    EXPECT_EQ(Messages.size(), 1u) << "one message, not one a run";
}

// The program ends while another program holds the history's lock: the run waits beside the file
// and is in the history once the next start has run, without a run of its own.
TEST_F(ReadingHistoryTest, ARunTheExitCouldNotWriteIsInTheHistoryAfterTheNextStart) {
    ReadFor(20000); // a history in WAL mode, as the program leaves it
    {
        history::fixture::LockHolder other(Session().HistoryPath());
        ASSERT_TRUE(other.Holds());
        Session().Start();
        Scheduler.Advance(30000);
        Session().Stop();
        StopSession();
    }
    ASSERT_TRUE(history::HistoryStore::HasKeptRuns(Path("Ritmolek-history.sqlite")));
    StartSession();
    ASSERT_NE(EngineProbe::History(Session()), nullptr) << "the start takes the kept run in";
    EngineProbe::History(Session())->Flush();
    const std::vector<history::RunRecord> runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].DurationMs, 30000);
    EXPECT_FALSE(history::HistoryStore::HasKeptRuns(Session().HistoryPath()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ReadingHistoryTest, TheLastPanelShowsTheShareReadAndWhatIsLeft) {
    Session().Start();
    Scheduler.Advance(30000);
    // Shown on the panel as the reading goes, from the pace the beat measured.
    EXPECT_TRUE(View.Status[5].contains(QStringLiteral(" % · ещё ")))
        << View.Status[5].toStdString();
    EXPECT_EQ(View.Status[5], Session().ProgressShareText());
    Session().Stop();
}

} // namespace
