// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "books/carry.h"
#include "books/contents.h"
#include "history/bookmark_store.h"
#include "history/progress_text.h"
#include "history/run_tracker.h"
#include "pace/beat.h"
#include "pace/dial.h"
#include "platform/raster.h"
#include "platform/timer.h"
#include "platform/ui_text.h"
#include "progress/buk_pozic.h"
#include "progress/status_texts.h"
#include "reading/click_scheduler.h"
#include "reading/navigator.h"
#include "reading/reading_view.h"
#include "reading/search_job.h"
#include "reading/session_store.h"
#include "settings/settings.h"
#include "text/page_flow.h"

class QObject;
class TIniFile;
namespace history {
class HistoryStore;
}

// The reading session: one open text read at one pace. It owns the live settings, the text
// engine, the beat, the dial, the book and the clicks, and runs the beat loop. The windows read
// it through the const views below and change it only through its operations, each of which
// leaves reader, page, beat and book agreeing with one another; what an operation means for the
// screen goes to the view. Where the settings are kept, where a move lands, what the clicks are
// and what the status bar says are the store's, the navigator's, the click scheduler's and the
// status texts'.
class ReadingSession {
  public:
    // settingsFile: the one --settings names; empty, the store finds the usual place.
    explicit ReadingSession(const QString& settingsFile = {});
    ~ReadingSession();
    ReadingSession(const ReadingSession&) = delete;
    ReadingSession& operator=(const ReadingSession&) = delete;

    // The view is not owned; without one the session runs as well, showing nothing.
    void SetView(ReadingView* view);

    // ---- What the windows read ----
    const settings::Settings& Cfg() const { return cfg_; } // the live settings
    const PageFlow& Text() const { return text_; }
    const pace::BeatEngine& Beat() const { return beat_; }
    const pace::Dial& Dial() const { return dial_; }
    const TBukPozic& BukPozic() const { return book_; }
    const InterfaceTexts& Texts() const { return texts_; }
    bool Running() const { return beat_.Running; }
    // The current file, as the recent list names it (an e-book by its own path).
    const QString& FileName() const { return fileName_; }
    // An e-book's own title, empty for plain text.
    const QString& BookTitle() const { return bookTitle_; }
    // The target picture as the target control shows it; the scrolling strip merges it in.
    const QImage& TargetPicture() const { return targetPicture_; }
    QString SettingsPath() const { return store_.SettingsPath(); }
    QString HistoryPath() const { return store_.HistoryPath(); }
    // "Прочитано …": bytes, words and pages read.
    QString ProgressText() const;
    // The share read and the time left at the current pace.
    QString ProgressShareText() const;

    // ---- Start-up ----
    // Loads the settings from the place the store finds (see reading::LocateStore), reopens the
    // remembered file and readies the dial and the click (its output opens later), for a field of
    // this size. Called once the windows are built.
    void Begin(int fieldWidth, int fieldHeight);
    // Opens the click's sound output, once; the window calls it after its first screen, and a
    // start that comes before then opens it first.
    void OpenSoundOutput();

    // ---- Display ----
    void Start();
    void Stop();
    void N5Click(); // the start command: starts a stopped display, stops a running one
    // A running display stops and starts again, so it follows a new geometry or mode.
    void Restart();

    // ---- Files ----
    // The same behaviour under each name: a running display stops, the file left keeps the
    // place it was read to, and a file the recent list knows (or the current one) resumes at
    // its place, any other starts at its beginning. False when it cannot be opened: the open
    // file stays open and current (its place is still written).
    bool OpenChosenFile(const QString& path); // the open command's choice
    bool OpenRecent(const QString& name);     // an item of the recent list
    // A file from outside (the command line, a drop), named relative to the working folder.
    bool OpenFileFromOutside(const QString& path);

    // ---- Moving ----
    // A press on the book at (x, y) chooses a place; the click that follows moves there.
    void BukPozicPress(int x, int y);
    void BukPozicClick();
    // The desktop's colours changed: the book, drawn on them, is drawn again.
    void DesktopColoursChanged();
    // A screen forward (+1) or back (-1).
    void StepScreen(int direction);

    // ---- Bookmarks (kept in the history file, whether runs are kept or not) ----
    // Keeps the current place as a bookmark of the current file, named by the first words read
    // from there. Nothing without a file; a fault is shown as a message.
    std::optional<history::Bookmark> AddBookmark();
    // The current file's bookmarks in the order of their places (a fault is shown).
    std::vector<history::Bookmark> Bookmarks();
    // The reading goes on from the bookmark's place, as after a press on the book; false when
    // the place lies beyond the end of the file now.
    bool GoToBookmark(const history::Bookmark& bookmark);
    bool RenameBookmark(int64_t id, const QString& name);
    bool RemoveBookmark(int64_t id);

    // ---- Search ----
    // Looks for the phrase (either case, ё as е, any white space as one space) from the current
    // place to the end, then from the beginning, off the window's thread; a search under way is
    // given up, as it is when another file opens. Found, the place moves to the word the phrase
    // begins in, as after a press on the book, and a stopped display shows that screen with the
    // phrase marked; not found, a message says so.
    void Find(const QString& phrase);
    // The last phrase again, on from where it was found last; false when none was looked for.
    bool FindNext();
    const QString& SearchPhrase() const { return searchPhrase_; }
    bool Searching() const { return searching_; }
    // ---- Contents ----
    // The open file's headings in the order of the text: an e-book's own, a plain text's once
    // found in the background (none while ContentsPending()).
    const books::Contents& Contents() const { return contents_; }
    bool ContentsPending() const { return contentsScan_ != nullptr; }
    // The entry whose part of the text holds the place; -1 before the first heading.
    int CurrentChapter() const;
    // The reading goes on from the entry's heading, as after a press on the book; false when
    // there is no such entry or it lies beyond the end of the file now.
    bool GoToContentsEntry(size_t index);

    // ---- Pacing ----
    void ChangeRateBy(int delta); // in beats a minute, to the next rate the period can show
    // A new beat interval in ms: the beat and the click grid follow, and unless told otherwise
    // the dial's face is drawn again for it once the changes settle.
    void SetInterval(int ms, bool redrawDial = true);
    void SetSoundOffset(int ms); // the click against the picture, for a slow headset
    void SetDisplayMode(settings::DisplayMode mode);
    void SetAlignment(settings::Alignment alignment);
    void ToggleSound();
    // The dial's weight taken, moved and let go, in the dial's coordinates.
    // The dial in sight or not (its panel folded, the window minimised): out of sight it draws
    // nothing.
    void SetDialShown(bool shown);
    void DialMouseDown(int button, int x, int y);
    void DialMouseMove(int x, int y);
    void DialMouseUp(int button, int x, int y);

    // ---- The field ----
    // The field's size in the window changed; with recompute false the geometry follows at the
    // next change that recomputes it.
    void SetFieldSize(int width, int height, bool recompute = true);
    void SetTargetPicture(const QImage& picture);

    // ---- Settings ----
    // Every change of stored settings: the edit is made on a copy of them, which is then taken
    // whole, and what depends on the keys that changed follows (geometry, colours, the beat,
    // the click, the menu's marks).
    using SettingsEdit = std::function<void(settings::Settings&)>;
    void EditSettings(const SettingsEdit& edit);
    // The same for one setting each; those of the page lay it out again even when unchanged.
    void SetBackground(int bgr);              // the field's and the window's colour
    void SetFont(const platform::Font& font); // its colour is the text's
    void SetMargins(const TPole& pole);       // the margins and the gap between lines
    void SetLimits(int words, int lines, int chars);
    void SetParagraphs(bool on); // an empty line of the text starts a new line
    void SetTarget(int rimColour, int centreColour, const QString& pictureFile);
    // The save at exit into the caller's accessor: the session's keys, the recent list merged
    // and the place. The windows' own keys are theirs to write into the same accessor.
    void SaveSettings(TIniFile& batch);
    // The clear command: the settings file goes; the recent list is written anew.
    void ClearSettingsFile();

  private:
    friend struct EngineProbe; // the tests' way in

    // ---- The beat loop ----
    void NextScreen();
    void Timer1_metranomTimer();
    void LineEndBeat(int halfTarget);
    void MergeTarget();
    void Timer3_vspiskaTimer();
    bool ClicksOn() const { return cfg_.Saund && beat_.Running; }

    // Makes the edit and takes the settings whole; relayout lays the page out again even where
    // no key of it changed.
    void Change(const SettingsEdit& edit, bool relayout);

    // ---- Opening ----
    void LoadSettings();
    bool OpenTextFile(const QString& path); // the text engine's open, and the caption
    bool OpenAndResume(const QString& name);
    // A file has been opened at FilePozic: the book, the status and the start command follow.
    void ShowOpenedFile();
    // A resumed place outside the open file becomes its beginning (words read: 0).
    void KeepPlaceInsideFile();
    void FollowShrunkenFile();
    // Looks at the file's size now and follows a cut (the place, the size shown).
    void FollowCutNow();
    void UpdateRecentFiles(TIniFile& ini, bool putCurrentFirst);
    void EndRun();      // records the run that ends now, when it is worth keeping
    void OpenHistory(); // the history store, made on first use

    // ---- Moving ----
    // The reading goes on from pos (a word's start): a running display starts again there, a
    // stopped one shows the screen a start would show.
    void MoveTo(int64_t pos);
    // Shows the screen at the place while stopped; the reader is put back on the place.
    void ShowScreenAtPlace();
    void ComputeGeometry();
    // The first words of the text from pos, for a bookmark's name; the reader stays where it is.
    QString FirstWordsAt(int64_t pos);
    history::BookmarkStore& BookmarkFile(); // made on first use
    void CancelSearch();
    void SearchEnded(const text_search::Result& result);
    // The book just opened replaced an older text of itself: the place stored against that text
    // comes back carried to the same words, and so do the book's bookmarks (written at once).
    // Once per conversion; without one the place comes back as it was.
    int64_t CarryOldPlaces(int64_t storedPlace);
    // The contents of the file just opened: a book's as converted, a plain text's looked for
    // off this thread; a scan for the file before is stopped.
    void TakeContents(books::Contents contents);
    void FindPlainContents(const QString& path);
    void StopContentsScan();

    // ---- Status bar ----
    void ShowStatus(StatusPanel panel, const QString& text, const QString& brief = QString()) {
        view_->ShowStatusText(panel, text, brief);
    }
    void ShowFileSize();
    void ShowProgress();
    void ShowSpeed();

    settings::Settings cfg_;
    InterfaceTexts texts_;
    StatusTexts status_{texts_};
    PageFlow text_{cfg_};
    pace::BeatEngine beat_;
    pace::Dial dial_{beat_};
    TBukPozic book_;
    reading::ClickScheduler clicks_{beat_.Timer1_metranom};
    reading::Navigator navigator_;
    reading::SessionStore store_;
    platform::Timer Timer3_vspiska{"Timer3_vspiska", 1000, false}; // the status bar's clocks

    int64_t startClock_ = 0; // process clock at start, for the run time
    QString fileName_;
    QString bookTitle_;
    QImage targetPicture_;

    // ---- Reading history ----
    history::RunTracker runs_; // the run from Start to Stop
    history::LinePace pace_;   // bytes per line over the last lines read
    int64_t lettersRead_ = 0;  // letters read in this run of the program, for the letters rate
    std::unique_ptr<history::HistoryStore> history_;
    std::unique_ptr<history::BookmarkStore> bookmarks_;
    std::shared_ptr<const books::PlaceCarrier> carrier_; // from the last open, until used

    // ---- Search ----
    std::unique_ptr<QObject> searchReceiver_; // takes the answers on this thread
    std::unique_ptr<reading::SearchJob> search_;
    uint64_t searchNo_ = 0; // the search whose answer counts
    bool searching_ = false;
    QString searchPhrase_;
    std::optional<text_search::Match> lastFound_; // in the open file
    books::Contents contents_;
    struct ContentsScan;
    std::unique_ptr<ContentsScan> contentsScan_; // while a plain text's headings are looked for
    uint64_t contentsScans_ = 0;                 // the number of the last scan begun
    std::unique_ptr<QObject> contentsReceiver_;  // on this thread: a scan's result arrives here

    ReadingView nullView_;
    ReadingView* view_ = &nullView_;
    platform::Raster mergeTargetRaster_;
    qint64 mergeTargetKey_ = 0;
};
