// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/reading_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

#include "books/books.h"
#include "history/history_store.h"
#include "history/progress_text.h"
#include "pace/dial_geometry.h"
#include "pace/overlay.h"
#include "pace/pictures.h"
#include "platform/clock.h"
#include "platform/desktop_recent.h"
#include "platform/local_names.h"
#include "platform/messages.h"
#include "platform/safe_open.h"
#include "progress/status_texts.h"
#include "reading/contents_scan.h"
#include "settings/ini_file.h"
#include "settings/recent.h"

namespace {

QString CaptionFor(const QString& path) {
    return QStringLiteral("Ритмолек ") + path + QStringLiteral(" // Ritmolek //");
}

// Picks the click sound: the working directory's copy first, then the one that comes with the
// program (installed, or the source tree's for a program run from its build folder).
QString FindClickSound() {
    // Only a regular file: a pipe of that name would stop the program on its first read.
    if (platform::IsRegularFile(QStringLiteral("klic5.wav"))) return QStringLiteral("klic5.wav");
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ritmolek/klic5.wav"),
        QStringLiteral(RITMOLEK_DATADIR "/klic5.wav"),
        QStringLiteral(RITMOLEK_SOURCE_ASSETS "/klic5.wav"),
    };
    for (const QString& c : candidates)
        if (platform::IsRegularFile(c)) return QFileInfo(c).absoluteFilePath();
    return QStringLiteral(":/assets/klic5.wav");
}

// A directory or an unreadable file would open as a handle and then read as nothing, so it is
// turned away before anything changes.
bool IsReadableFile(const QString& path) {
    const int fd = platform::OpenRegularFileForReading(platform::EncodeLocalName(path), nullptr);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

ReadingSession::ReadingSession(const QString& settingsFile) {
    store_.NameFile(settingsFile);
    FillInterfaceTexts(texts_);
    startClock_ = platform::NowMs();
    beat_.Timer1_metranom.OnTimer = [this] { Timer1_metranomTimer(); };
    Timer3_vspiska.OnTimer = [this] { Timer3_vspiskaTimer(); };
    Timer3_vspiska.SetEnabled(true);
    dial_.Timer4_Metranom_Ris.SetEnabled(true);
    dial_.Timer5_Corect_Ris_Metranom.SetEnabled(true);
    dial_.Show = [this](const dial::FrameSource& frame, const dial::Change& changed) {
        view_->ShowDialFrame(frame, changed);
    };
    dial_.OnRateDragged = [this](int interval) { cfg_.Spid = interval; };
    dial_.OnSwing = [this](int64_t elapsed, int period) {
        if (cfg_.Regim_skrol != settings::DisplayMode::Scroll || !beat_.Running) return;
        const int o = dial::ScrollRise(elapsed, period, text_.Geometry().LinePitch);
        if (o > beat_.ScrollOffset) {
            beat_.ScrollOffset = o;
            view_->UpdateStrip();
        }
    };
    book_.OnPicture = [this](const platform::Raster& r) { view_->ShowBook(r); };
    book_.SetBookHeight(73);
    book_.SetBookWidth(105);
    text_.OnShrunk = [this] { FollowShrunkenFile(); };
    targetPicture_ = MakeBuiltInTarget().Image();
}

ReadingSession::~ReadingSession() {
    StopContentsScan();
    contentsReceiver_.reset(); // what a scan posted goes with it
    text_.CloseTextFile();
}

void ReadingSession::SetView(ReadingView* view) {
    view_ = view ? view : &nullView_;
}

void ReadingSession::SetTargetPicture(const QImage& picture) {
    targetPicture_ = picture;
    view_->ShowTargetPicture(targetPicture_);
}

void ReadingSession::Begin(int fieldWidth, int fieldHeight) {
    // The field as the window lays it out, so the loaded margins are kept inside it.
    text_.SetFieldSize(fieldWidth, fieldHeight);
    LoadSettings();
    text_.InitGeometry();
    book_.SetStep(text_.Geometry().LinesOnScreen * text_.Geometry().CharsPerLine);
    view_->PlaceField(text_.Geometry().FieldImageWidth, text_.Geometry().FieldImageHeight);
    beat_.SpeedWords = 260;
    beat_.SpeedLetters = 2000;

    // The working directory's click sound when there is one, otherwise the bundled one.
    std::unique_ptr<platform::ClickPlayer> player = platform::CreateClickPlayer();
    player->SetFileName(FindClickSound());
    clicks_.SetPlayer(std::move(player), cfg_.SoundOffsetMs);

    dial_.CreateDialFrames();
    dial_.DrawDialFrames(unsigned(beat_.Interval()));
    dial_.ShowDialFrame(50);
    // The file reopened at start shows where it resumes, as one opened later does.
    if (text_.FileIsOpen) ShowScreenAtPlace();
}

void ReadingSession::OpenSoundOutput() {
    clicks_.OpenOutput();
}

// ---- Display ----

void ReadingSession::Start() {
    if (beat_.Running) return;
    text_.ClearMark();
    // Nothing is left to read: a start would only count a word that is not there.
    if (text_.RiedFile.IsOpen() && text_.FilePozic >= text_.FileSize) {
        ShowStatus(StatusPanel::Progress, QStringLiteral("Конец файла. ") + ProgressText(),
                   QStringLiteral("Конец файла. ") +
                       status_.ProgressBrief(text_.FilePozic, text_.FileWWord));
        return;
    }
    // The target picture, and the output the first beat's click is asked for on inside the
    // first screen.
    view_->Starting();
    OpenSoundOutput();
    beat_.Running = true;
    const history::ReadCounters readBefore{text_.FilePozic, text_.FileWWord, lettersRead_};
    const int bpm = pace::BeatsPerMinute(beat_.Interval());
    const int64_t fileSize = text_.FileSize;
    // The rate lives only in the interval; a period of 0 would never beat.
    if (beat_.Interval() < 1) SetInterval(1, false);
    clicks_.Reset();
    text_.PrimeCarriedWord();
    if (cfg_.Regim_skrol == settings::DisplayMode::Scroll) {
        beat_.ScrollOffset = 0;
        view_->ShowStrip(true, text_.Geometry().FieldImageWidth, text_.Geometry().FieldImageHeight);
    }
    NextScreen();
    if (!beat_.Running) return; // stopped from inside the first screen
    // The run begins with its first beat, which sounded once the first screen was composed:
    // the history's start is that beat's moment, however long the screen took.
    runs_.Begin(platform::NowMs(), QDateTime::currentMSecsSinceEpoch(), readBefore, bpm,
                cfg_.Regim_skrol == settings::DisplayMode::Scroll ? history::DisplayMode::Scroll
                                                                  : history::DisplayMode::Page,
                fileName_, bookTitle_, fileSize);
    // Readied only now that the first beat's click is asked for: readying writes a block at
    // once, and the click goes into it rather than over it.
    clicks_.SetActive(cfg_.Saund);
    dial_.SetStripScrolling(cfg_.Regim_skrol == settings::DisplayMode::Scroll);
    dial_.Timer4_Metranom_Ris.SetEnabled(true);
    view_->ShowRunning(true);
    if (cfg_.Regim_skrol != settings::DisplayMode::Scroll) {
        beat_.TargetShown = true;
        view_->ShowTarget(true);
    }
}

void ReadingSession::Stop() {
    if (!beat_.Running) return;
    beat_.Running = false;
    EndRun();
    beat_.Timer1_metranom.SetEnabled(false);
    beat_.TargetShown = false;
    view_->ShowTarget(false);
    dial_.Timer4_Metranom_Ris.SetEnabled(false);
    dial_.SetStripScrolling(false);
    // Stopped, the sound output goes idle: no stream kept running, no wake-ups.
    clicks_.SetActive(false);
    // The composed screen has read ahead; the next start reads on from the first unread word.
    if (text_.RiedFile.IsOpen()) text_.PositionReader(text_.FilePozic);
    dial_.ShowDialFrame(50);
    view_->ShowRunning(false);
    view_->ShowStrip(false, text_.Geometry().FieldImageWidth, text_.Geometry().FieldImageHeight);
}

void ReadingSession::N5Click() {
    if (beat_.Running)
        Stop();
    else
        Start();
}

void ReadingSession::Restart() {
    if (!beat_.Running) return;
    Stop();
    Start();
}

void ReadingSession::NextScreen() {
    // A screen composed inside a beat keeps the beats on their grid: the timer runs on while
    // the screen is composed, so the composing time is never added to the next beat. Only a
    // display that is starting arms the timer, after the first beat.
    const bool onGrid = beat_.Timer1_metranom.Enabled();
    navigator_.NoteScreenStart(text_.FilePozic);
    text_.ComposeScreen();
    beat_.TargetY =
        cfg_.Font.Height / 2 + text_.Geometry().FirstLineTop - pace::BeatEngine::TargetSize / 2;
    view_->MoveTarget(beat_.TargetX, beat_.TargetY);
    beat_.CurLine = 0;
    beat_.BeatOdd = false;
    view_->ShowPage(text_.PageBitmap);
    Timer1_metranomTimer();
    if (!onGrid) {
        beat_.Timer1_metranom.SetEnabled(true);
        clicks_.QueueNext(ClicksOn());
    }
}

void ReadingSession::Timer1_metranomTimer() {
    clicks_.ClickBeat(ClicksOn());
    beat_.BeatOdd = !beat_.BeatOdd;
    const int w = pace::BeatEngine::TargetSize / 2;
    const FieldGeometry& g = text_.Geometry();
    auto moveTarget = [this](int x, int y) {
        beat_.TargetX = x;
        beat_.TargetY = y;
        view_->MoveTarget(x, y);
    };

    if (cfg_.Regim_skrol != settings::DisplayMode::Scroll) {
        if (beat_.BeatOdd) {
            beat_.BeatClock = platform::NowMs();
            moveTarget(g.LineLeft - w, beat_.TargetY + g.LinePitch);
            // With no line on the screen a new screen would ask for the next at once, forever.
            if (beat_.CurLine >= g.LinesOnScreen && g.LinesOnScreen > 0) NextScreen();
            return;
        }
        if (beat_.CurLine >= g.LinesOnScreen) { // an empty field: nothing to read
            moveTarget(g.FieldImageWidth - w - cfg_.Pole.PoleRait, beat_.TargetY);
            return;
        }
        LineEndBeat(w);
        return;
    }

    if (beat_.BeatOdd) {
        beat_.BeatClock = platform::NowMs();
        moveTarget(g.LineLeft - w, text_.ScrollTargetTop + g.LineHeight / 2 - w);
        text_.ScrollLine();
        view_->ShowPage(text_.PageBitmap);
        beat_.ScrollOffset = 0;
    } else {
        LineEndBeat(w);
    }
    MergeTarget();
    view_->UpdateStrip();
}

void ReadingSession::LineEndBeat(int halfTarget) {
    beat_.TargetX = text_.Geometry().FieldImageWidth - halfTarget - cfg_.Pole.PoleRait;
    view_->MoveTarget(beat_.TargetX, beat_.TargetY);
    const TLineRecord r = text_.LineTable[beat_.CurLine];
    text_.FilePozic += int32_t(r.Chars + r.Skipped);
    text_.FollowShrunkenFile();
    if (text_.FilePozic > text_.FileSize) text_.FilePozic = text_.FileSize; // read before the cut
    book_.SetPozic(text_.FilePozic);
    text_.FileWWord += r.WordCount - 1;
    if (r.Letters > 1) lettersRead_ += r.Letters - 1;
    pace_.AddLine(int64_t(r.Chars) + r.Skipped);
    if (text_.FilePozic >= text_.FileSize && beat_.Running) Stop();
    ShowProgress();
    const int interval = beat_.Interval();
    beat_.SpeedWords = pace::NextSpeedAverage(beat_.SpeedWords, r.WordCount - 1, interval);
    beat_.SpeedLetters = pace::NextSpeedAverage(beat_.SpeedLetters, r.Letters - 1, interval);
    ShowSpeed();
    beat_.CurLine = uint8_t(beat_.CurLine + 1);
}

void ReadingSession::MergeTarget() {
    const int size = pace::BeatEngine::TargetSize;
    if (targetPicture_.cacheKey() != mergeTargetKey_ || mergeTargetRaster_.Width() != size ||
        mergeTargetRaster_.Height() != size) {
        mergeTargetRaster_ = pace::TargetRaster(targetPicture_, size, size);
        mergeTargetKey_ = targetPicture_.cacheKey();
    }
    pace::MergeTargetInto(text_.OverlayBitmap, text_.PageBitmap, mergeTargetRaster_, beat_.TargetX,
                          beat_.TargetY, cfg_.Font.Color & 0xFFFFFF);
}

// ---- Files ----

bool ReadingSession::OpenTextFile(const QString& path) {
    CancelSearch();
    lastFound_.reset();
    carrier_.reset();
    if (!books::IsBook(path)) {
        if (!text_.OpenTextFile(path)) return false;
        text_.MarkedHeadings = false;
        FindPlainContents(path);
        bookTitle_.clear();
        view_->SetCaption(CaptionFor(path));
        return true;
    }
    // An e-book is read as the UTF-8 text converted from it; its places are offsets in that
    // text, and the settings keep the book's own path. Converting a large book takes seconds:
    // the window stays responsive meanwhile.
    books::Readable book;
    view_->RunLongWork(QStringLiteral("Открывается книга «%1»…")
                           .arg(platform::PathForMessage(QFileInfo(path).fileName())),
                       [&book, &path] { book = books::OpenBook(path); });
    if (!book.error.isEmpty()) {
        platform::ShowMessage(book.error);
        return false;
    }
    QString textPath = book.textPath;
    if (textPath.isEmpty()) {
        // No cache to keep it in: an unnamed file in memory holds the text for this run.
        const int fd = ::memfd_create("ritmolek-book", MFD_CLOEXEC);
        if (fd < 0) return false;
        const char* p = book.inMemory.constData();
        qint64 left = book.inMemory.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n <= 0) break;
            p += n;
            left -= n;
        }
        textPath = QStringLiteral("/proc/self/fd/%1").arg(fd);
        const bool opened = left == 0 && text_.OpenTextFile(textPath, TextEncoding::Utf8);
        ::close(fd); // the reader holds its own descriptor
        if (!opened) return false;
    } else if (!text_.OpenTextFile(textPath, TextEncoding::Utf8)) {
        return false;
    }
    text_.MarkedHeadings = true;
    carrier_ = book.carrier;
    bookTitle_ = book.title;
    TakeContents(std::move(book.contents));
    view_->SetCaption(CaptionFor(path));
    return true;
}

bool ReadingSession::OpenChosenFile(const QString& path) {
    return OpenAndResume(path);
}

bool ReadingSession::OpenRecent(const QString& name) {
    return OpenAndResume(name);
}

bool ReadingSession::OpenAndResume(const QString& name) {
    Stop();
    // One accessor for the whole choice: the place left, the place found and the list are one
    // write of the file.
    TIniFile ini(SettingsPath());
    // The file left keeps the place it was read to, not the place of the last save.
    if (text_.FileIsOpen) settings::WriteCurrentPlace(ini, text_.FilePozic, text_.FileWWord);
    if (name.isEmpty()) return false;

    const std::optional<settings::RecentEntry> stored =
        reading::SessionStore::StoredPlace(ini, name, name == fileName_);
    // On failure the open file stays open and stays the current file.
    if (!OpenTextFile(name)) return false;
    fileName_ = name;

    text_.FilePozic = CarryOldPlaces(stored ? stored->Place : 0);
    text_.FileWWord = stored ? stored->Words : 0;
    KeepPlaceInsideFile();
    text_.PositionReader(text_.FilePozic);
    // Nothing of the file before stays on the field.
    navigator_.Forget();
    text_.ClearPage();
    view_->ShowPage(text_.PageBitmap);

    UpdateRecentFiles(ini, true);
    ShowOpenedFile();
    // The desktop's recent files list it too, unless the reader keeps no list.
    if (cfg_.SaveStat) platform::AddToDesktopRecentFiles(name);
    // The reader sees where the file resumes: the screen a start will show.
    ShowScreenAtPlace();
    return true;
}

bool ReadingSession::OpenFileFromOutside(const QString& path) {
    // Built by hand: QFileInfo would lose the bytes of a name that is not UTF-8.
    const QString name = platform::AbsoluteLocalName(path);
    if (path.isEmpty() || !IsReadableFile(name)) return false;
    const QString formerName = fileName_;
    const bool opened = OpenAndResume(name);
    if (opened && text_.FileIsOpen && fileName_ == name) return true;
    // Opening failed after all (the file went away meanwhile): keep the former current name.
    fileName_ = formerName;
    return false;
}

void ReadingSession::ShowOpenedFile() {
    pace_.Clear();
    book_.SetFileSize(text_.FileSize);
    book_.SetPozic(text_.FilePozic);
    ShowFileSize();
    view_->ShowFileReady();
    ShowProgress();
    // An empty file has no rate to show.
    if (text_.FileSize == 0) ShowStatus(StatusPanel::Speed, QString());
}

void ReadingSession::FollowCutNow() {
    // Between screens a cut is only seen by looking; what is kept must lie inside the file.
    text_.RiedFile.CheckSize();
    text_.FollowShrunkenFile();
}

void ReadingSession::FollowShrunkenFile() {
    book_.SetFileSize(text_.FileSize);
    book_.SetPozic(text_.FilePozic);
    ShowFileSize();
}

// A place outside the file (it was shortened or replaced since, or the settings were edited by
// hand) would show one place while the reader stands at another: start from the beginning.
void ReadingSession::KeepPlaceInsideFile() {
    if (text_.FilePozic < 0 || text_.FilePozic > text_.FileSize) {
        text_.FilePozic = 0;
        text_.FileWWord = 0;
    }
    // Words need a byte each at least; a count beyond the file would only overflow its sums.
    text_.FileWWord = std::clamp<int64_t>(text_.FileWWord, 0, text_.FileSize);
}

// ---- Moving ----

void ReadingSession::BukPozicPress(int x, int y) {
    book_.BukClick(x, y);
}

void ReadingSession::DesktopColoursChanged() {
    book_.LayoutBook();
}

void ReadingSession::BukPozicClick() {
    // A press that chose no new place leaves the reading where it is.
    if (!book_.Seeked) return;
    text_.FilePozic = book_.Pozic;
    text_.PositionReader(text_.FilePozic);
    text_.SkipToWordBoundary();
    MoveTo(text_.FilePozic);
}

void ReadingSession::MoveTo(int64_t pos) {
    text_.ClearMark();
    text_.FilePozic = pos;
    text_.PositionReader(pos);
    book_.SetPozic(pos);
    if (beat_.Running)
        Restart();
    else
        ShowScreenAtPlace();
    ShowProgress();
}

void ReadingSession::ShowScreenAtPlace() {
    if (!text_.RiedFile.IsOpen()) return;
    text_.PrimeCarriedWord();
    NextScreen();
    beat_.Timer1_metranom.SetEnabled(false);
    // The screen has read ahead; a start reads it again from the place.
    text_.PositionReader(text_.FilePozic);
}

void ReadingSession::StepScreen(int direction) {
    if (!text_.RiedFile.IsOpen() || text_.FileSize <= 0) return;
    if (direction > 0) {
        // The first word the screen does not show; a field showing nothing yet shows the
        // screen a start would show first.
        if (!navigator_.ScreenShown()) ShowScreenAtPlace();
        if (const auto next = navigator_.NextScreen(text_.ComposePozic, text_.FileSize))
            MoveTo(*next);
        return;
    }
    if (const auto previous = navigator_.PreviousShownScreen()) {
        MoveTo(*previous);
        return;
    }
    // No screen before this one was shown: a screen's worth of bytes back, at a word's start.
    const int64_t current = navigator_.CurrentStart(text_.FilePozic);
    if (current <= 0) return;
    const int64_t step = book_.Step > 0 ? book_.Step : 400;
    text_.FilePozic = std::max<int64_t>(0, current - step);
    text_.PositionReader(text_.FilePozic);
    text_.SkipToWordBoundary();
    if (text_.FilePozic >= current) text_.FilePozic = 0;
    MoveTo(text_.FilePozic);
}

// ---- Pacing ----

void ReadingSession::ChangeRateBy(int delta) {
    const int interval = beat_.Interval();
    const int rate = interval > 0 ? 60000 / interval : 500;
    // Near the top of the range neighbouring rates share a whole-millisecond period (499 and 500
    // both give 120 ms); step on to the next rate the period can show, so a key always moves it.
    for (int r = rate + delta; r >= 1 && r <= 500; r += delta) {
        const int next = 60000 / r;
        if (delta > 0 ? next < interval : next > interval) {
            SetInterval(next);
            return;
        }
    }
}

void ReadingSession::SetInterval(int ms, bool redrawDial) {
    cfg_.Spid = ms;
    // The dial's face shows the rate: its frames are drawn again once the changes settle.
    if (redrawDial) dial_.ArmDialRedraw();
    if (ms == beat_.Timer1_metranom.Interval()) return;
    beat_.Timer1_metranom.SetInterval(ms);
    // A running beat starts a new grid now: the click queued on the old one goes.
    clicks_.Regrid(ClicksOn());
}

void ReadingSession::SetSoundOffset(int ms) {
    cfg_.SoundOffsetMs =
        std::clamp(ms, -platform::ClickPlayer::OffsetRangeMs, platform::ClickPlayer::OffsetRangeMs);
    clicks_.SetOffsetMs(cfg_.SoundOffsetMs);
}

void ReadingSession::SetDisplayMode(settings::DisplayMode mode) {
    cfg_.Regim_skrol = mode;
    view_->ShowDisplayMode(mode);
    ComputeGeometry();
    Restart();
}

void ReadingSession::SetAlignment(settings::Alignment alignment) {
    cfg_.Ravnen_Status = alignment;
    view_->ShowAlignment(alignment);
}

void ReadingSession::ToggleSound() {
    cfg_.Saund = !cfg_.Saund;
    view_->ShowSound(cfg_.Saund);
    clicks_.SoundSwitched(ClicksOn());
}

void ReadingSession::SetDialShown(bool shown) {
    dial_.SetShown(shown);
}

void ReadingSession::DialMouseDown(int button, int x, int y) {
    const bool held = dial_.DialDragging;
    dial_.Image2_MetranomMouseDown(button, x, y);
    // The weight taken holds the beat: the click queued for the beat that will not come goes.
    if (!held && dial_.DialDragging) clicks_.Withdraw();
}

void ReadingSession::DialMouseMove(int x, int y) {
    dial_.Image2_MetranomMouseMove(x, y);
}

void ReadingSession::DialMouseUp(int button, int x, int y) {
    const bool held = dial_.DialDragging;
    dial_.Image2_MetranomMouseUp(button, x, y);
    // Let go, the beat runs again from now: its next click is queued as a start queues it.
    if (held && !dial_.DialDragging) clicks_.QueueNext(ClicksOn());
}

// ---- The field ----

void ReadingSession::SetFieldSize(int width, int height, bool recompute) {
    text_.SetFieldSize(width, height);
    if (recompute) ComputeGeometry();
}

void ReadingSession::ComputeGeometry() {
    text_.ComputeGeometry();
    book_.SetStep(text_.Geometry().LinesOnScreen * text_.Geometry().CharsPerLine);
    view_->PlaceField(text_.Geometry().FieldImageWidth, text_.Geometry().FieldImageHeight);
    // A stopped field showing the screen a start will show (after an open or a move) shows it
    // again as the new layout composes it; a screen read partly stays as it was read.
    if (!beat_.Running && navigator_.ScreenShown() &&
        navigator_.CurrentStart(text_.FilePozic) == text_.FilePozic)
        ShowScreenAtPlace();
}

// ---- Settings ----

void ReadingSession::EditSettings(const SettingsEdit& edit) {
    Change(edit, false);
}

void ReadingSession::Change(const SettingsEdit& edit, bool relayout) {
    settings::Settings s = cfg_;
    edit(s);
    const settings::Settings old = cfg_;
    cfg_ = s;
    // The rate lives in the beat's interval, the offset in the player: each follows its key.
    cfg_.Spid = old.Spid;
    if (s.Spid != beat_.Interval()) SetInterval(s.Spid);
    if (s.SoundOffsetMs != old.SoundOffsetMs) SetSoundOffset(s.SoundOffsetMs);
    if (s.Saund != old.Saund) {
        view_->ShowSound(cfg_.Saund);
        clicks_.SoundSwitched(ClicksOn());
    }
    if (s.Ravnen_Status != old.Ravnen_Status) view_->ShowAlignment(cfg_.Ravnen_Status);
    if (s.FonColor != old.FonColor) {
        view_->ShowBackground(cfg_.FonColor);
        text_.ApplyFieldColours();
    }
    const bool modeChanged = s.Regim_skrol != old.Regim_skrol;
    if (modeChanged) view_->ShowDisplayMode(cfg_.Regim_skrol);
    // What the page is laid out from: the field's geometry follows.
    if (relayout || modeChanged || !(s.Font == old.Font) || !(s.Pole == old.Pole) ||
        s.WordsT != old.WordsT || s.LinesT != old.LinesT || s.SimvolT != old.SimvolT ||
        s.NewLineParagraph != old.NewLineParagraph)
        ComputeGeometry();
    if (modeChanged) Restart();
}

void ReadingSession::SetBackground(int bgr) {
    Change([bgr](settings::Settings& s) { s.FonColor = bgr & 0xFFFFFF; }, false);
}

void ReadingSession::SetFont(const platform::Font& font) {
    Change([&font](settings::Settings& s) { s.Font = font; }, true);
}

void ReadingSession::SetMargins(const TPole& pole) {
    Change([&pole](settings::Settings& s) { s.Pole = pole; }, true);
}

void ReadingSession::SetLimits(int words, int lines, int chars) {
    Change(
        [=](settings::Settings& s) {
            s.WordsT = words;
            s.LinesT = lines;
            s.SimvolT = chars;
        },
        true);
}

void ReadingSession::SetParagraphs(bool on) {
    Change([on](settings::Settings& s) { s.NewLineParagraph = on; }, true);
}

void ReadingSession::SetTarget(int rimColour, int centreColour, const QString& pictureFile) {
    Change(
        [&](settings::Settings& s) {
            s.MishenObod = rimColour;
            s.MishenCentr = centreColour;
            s.FileMishen = pictureFile;
        },
        false);
}

void ReadingSession::LoadSettings() {
    // Fixed for the run: found once, at the start of loading.
    store_.Locate(reading::StoreEnvironment::FromProcess());
    store_.BeginLoading();
    bool reopened = false;
    {
        // One accessor: the settings read and the recent list written back are one reading and
        // one write of the file.
        TIniFile ini(SettingsPath());
        settings::Load(ini, cfg_);
        fileName_ = cfg_.PreviousFile;
        if (cfg_.OpenStartFile && !fileName_.isEmpty()) reopened = OpenTextFile(fileName_);
        if (reopened) {
            text_.FilePozic = CarryOldPlaces(cfg_.PreviousFilePozic);
            text_.FileWWord = cfg_.PreviousFileWWord;
            KeepPlaceInsideFile();
            text_.PositionReader(text_.FilePozic);
            ShowOpenedFile();
        }
        view_->ShowSound(cfg_.Saund);
        view_->ShowAlignment(cfg_.Ravnen_Status);
        view_->ShowDisplayMode(cfg_.Regim_skrol);
        text_.ApplyFieldColours();
        beat_.Timer1_metranom.SetInterval(cfg_.Spid);
        UpdateRecentFiles(ini, reopened);
    }
    store_.EndLoading();
    // Runs an earlier exit could not write (another program held the history) go in now.
    if (history::HistoryStore::HasKeptRuns(HistoryPath())) OpenHistory();
}

void ReadingSession::SaveSettings(TIniFile& batch) {
    if (cfg_.SaveStat) FollowCutNow();
    settings::Settings out = cfg_;
    out.Spid = beat_.Interval();
    // Whole seconds of this run, truncated, on top of the earlier runs.
    out.TimePrevedSeans =
        cfg_.TimePrevedSeans + int64_t(double(platform::NowMs() - startClock_) * 0.001);
    std::optional<settings::RecentEntry> current;
    if (text_.FileIsOpen)
        current = settings::RecentEntry{fileName_, text_.FilePozic, text_.FileWWord};
    reading::SessionStore::Save(batch, out, current);
}

void ReadingSession::ClearSettingsFile() {
    QFile::remove(SettingsPath());
    TIniFile ini(SettingsPath());
    UpdateRecentFiles(ini, true);
}

void ReadingSession::UpdateRecentFiles(TIniFile& ini, bool putCurrentFirst) {
    const settings::RecentList kept =
        settings::UpdateRecent(ini, {fileName_, text_.FilePozic, text_.FileWWord}, putCurrentFirst);
    view_->ShowRecentFiles(kept, putCurrentFirst ? 1 : 0, cfg_.FileString);
}

// ---- Status bar ----

void ReadingSession::ShowFileSize() {
    ShowStatus(StatusPanel::FileSize, status_.FileSize(text_.FileSize),
               status_.FileSizeBrief(text_.FileSize));
}

QString ReadingSession::ProgressShareText() const {
    return history::ProgressText(text_.FilePozic, text_.FileSize, pace_.BytesPerLine(),
                                 history::LinesPerMinute(beat_.Interval()));
}

void ReadingSession::EndRun() {
    FollowCutNow();
    const std::optional<history::RunRecord> run =
        runs_.End(platform::NowMs(), {text_.FilePozic, text_.FileWWord, lettersRead_},
                  pace::BeatsPerMinute(beat_.Interval()), text_.FileSize);
    if (!run || !cfg_.SaveStat) return;
    OpenHistory();
    history_->Record(*run);
}

void ReadingSession::OpenHistory() {
    if (!history_)
        history_ = std::make_unique<history::HistoryStore>(
            HistoryPath(), [](const QString& message) { platform::ShowMessage(message); });
}

QString ReadingSession::ProgressText() const {
    return status_.Progress(text_.FilePozic, text_.FileWWord);
}

void ReadingSession::ShowProgress() {
    ShowStatus(StatusPanel::Share, ProgressShareText(),
               history::ProgressText(text_.FilePozic, text_.FileSize, pace_.BytesPerLine(),
                                     history::LinesPerMinute(beat_.Interval()), true));
    ShowStatus(StatusPanel::Progress, ProgressText(),
               status_.ProgressBrief(text_.FilePozic, text_.FileWWord));
}

void ReadingSession::ShowSpeed() {
    ShowStatus(StatusPanel::Speed, status_.Speed(cfg_.SpidAccount != settings::SpeedUnit::Words,
                                                 beat_.SpeedWords, beat_.SpeedLetters));
}

void ReadingSession::Timer3_vspiskaTimer() {
    const int64_t s = RunSeconds(startClock_, platform::NowMs());
    ShowStatus(StatusPanel::RunTime, RunTimeText(s));
    ShowStatus(StatusPanel::TotalTime, TotalTimeText(cfg_.TimePrevedSeans + s));
}
