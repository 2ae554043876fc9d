#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "history/progress_text.h"
#include "history/run_tracker.h"
#include "pace/beat.h"
#include "pace/dial.h"
#include "platform/raster.h"
#include "platform/sound.h"
#include "platform/timer.h"
#include "platform/ui_text.h"
#include "progress/buk_pozic.h"
#include "reading/reading_view.h"
#include "settings/settings.h"
#include "text/page_flow.h"

// The reading session: one open text read at one pace. It owns the live settings, the text
// engine, the beat, the dial, the book and the click, and offers the operations the menu, the
// keys, the book and the dial call. Each operation leaves reader, page, beat and book agreeing
// with one another; what it means for the screen goes to the view.
namespace history {
class HistoryStore;
}

class ReadingSession {
  public:
    ReadingSession();
    ~ReadingSession();
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;

    // The view is not owned; without one the session runs as well, showing nothing.
    void SetView(ReadingView* view);
    ReadingView& View() { return *view_; }

    settings::Settings Cfg; // the live settings
    text UiText;
    PageFlow Text;
    pace::BeatEngine Beat;
    pace::Dial Dial;
    TBukPozic BukPozic;
    std::unique_ptr<platform::ClickPlayer> MediaPlayer1;
    platform::Timer Timer3_vspiska{"Timer3_vspiska", 1000, false};

    QString StartDir;       // the working folder at start: the settings file lives there
    int64_t StartClock = 0; // process clock at start, for the run time
    QString FileName;       // the current file, as the recent list names it
    QString BookTitle;      // an e-book's own title, empty for plain text

    // ---- Reading history ----
    history::RunTracker Runs; // the run from Start to Stop
    history::LinePace Pace;   // bytes per line over the last lines read
    int64_t LettersRead = 0;  // letters read in this run of the program, for the letters rate
    // The history file beside the settings file; made on the first run worth keeping.
    QString HistoryPath() const;
    history::HistoryStore* History() { return history_.get(); }

    // The target picture as shown (stretched to its control) and the raster merged from it.
    QImage TargetPicture;
    void SetTargetPicture(const QImage& picture);

    // Loads the settings, reopens the remembered file and readies the dial and the click.
    void Begin();

    // ---- Display ----
    void Start();
    void Stop();
    void N5Click(); // the start command: starts a stopped display, stops a running one
    // A running display stops and starts again, so it follows a new geometry or mode.
    void Restart();
    void NextScreen();
    void Timer1_metranomTimer();
    void LineEndBeat(int halfTarget);
    void MergeTarget();

    // ---- Files ----
    // Opens a file at its beginning, as the open command does; false, with nothing changed,
    // when it cannot be opened.
    bool OpenChosenFile(const QString& path);
    // Opens a file of the recent list (or the remembered current one) at its stored place.
    bool OpenRecent(const QString& name);
    // Opens a file from outside (the command line, a drop): the remembered one resumes.
    bool OpenFileFromOutside(const QString& path);
    bool OpenTextFile(const QString& path); // the text engine's open, and the caption
    // A file has been opened at FilePozic: the book, the status and the start command follow.
    void ShowOpenedFile();
    // A resumed place outside the open file becomes its beginning (words read: 0).
    void KeepPlaceInsideFile();

    // ---- Moving and pacing ----
    void BukPozicClick();
    void StepScreen(int direction);
    void ChangeRateBy(int delta);
    void SetInterval(int ms);    // a new rate: the beat and the dial follow
    void SetSoundOffset(int ms); // the click against the picture, for a slow headset
    void SetDisplayMode(settings::DisplayMode mode);
    void SetAlignment(settings::Alignment alignment);
    void ToggleSound();
    // The field's size in the window changed.
    void SetFieldSize(int width, int height);
    // Recomputes the geometry after a change of settings (limits, font, margins).
    void ComputeGeometry();
    void ApplyFieldColours();

    // ---- Settings ----
    QString SettingsPath() const;
    void LoadSettings();
    void SaveSettings();
    void UpdateRecentFiles(bool putCurrentFirst);

    // ---- Status bar ----
    void ShowFileSize();
    void ShowProgress();
    QString ProgressText() const;
    void ShowSpeed();
    void Timer3_vspiskaTimer();

    // The share read and the time left at the current pace.
    QString ProgressShareText() const;

  private:
    void FollowShrunkenFile();
    // Looks at the file's size now and follows a cut (the place, the size shown).
    void FollowCutNow();
    void EndRun(); // records the run that ends now, when it is worth keeping
    // The click of the beat being delivered, and the next one queued a beat ahead so that it
    // sounds when the target jumps.
    void ClickBeat();
    void QueueNextClick();
    int64_t lastClickDueMs_ = -1;
    int64_t queuedClickDueMs_ = -1;
    std::unique_ptr<history::HistoryStore> history_;
    // Every way of opening a file: a file the recent list knows resumes at its place.
    bool OpenAndResume(const QString& name);
    // The reading goes on from pos (a word's start): a running display starts again there, a
    // stopped one shows the screen a start would show.
    void MoveTo(int64_t pos);
    // Shows the screen at the place while stopped; the reader is put back on the place.
    void ShowScreenAtPlace();
    void NoteScreenStart(int64_t start);
    std::vector<int64_t> screenStarts_; // the screens shown in this file, oldest first
    bool screenShown_ = false;          // the field shows the screen ending at ComposePozic
    ReadingView nullView_;
    ReadingView* view_ = &nullView_;
    platform::Raster mergeTargetRaster_;
    qint64 mergeTargetKey_ = 0;
};
