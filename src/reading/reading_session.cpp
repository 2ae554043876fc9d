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
#include "pace/dial_geometry.h"
#include "pace/overlay.h"
#include "pace/pictures.h"
#include "platform/clock.h"
#include "platform/local_names.h"
#include "platform/messages.h"
#include "platform/safe_open.h"
#include "progress/status_texts.h"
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

ReadingSession::ReadingSession() : Text(Cfg), Dial(Beat) {
    FillUiText(UiText);
    StartClock = platform::NowMs();
    Beat.Timer1_metranom.OnTimer = [this] { Timer1_metranomTimer(); };
    Timer3_vspiska.OnTimer = [this] { Timer3_vspiskaTimer(); };
    Timer3_vspiska.SetEnabled(true);
    Dial.Timer4_Metranom_Ris.SetEnabled(true);
    Dial.Timer5_Corect_Ris_Metranom.SetEnabled(true);
    Dial.Show = [this](const dial::FrameSource& frame, const dial::Change& changed) {
        view_->ShowDialFrame(frame, changed);
    };
    Dial.OnRateDragged = [this](int interval) { Cfg.Spid = interval; };
    Dial.OnSwing = [this](int64_t elapsed, int period) {
        if (Cfg.Regim_skrol != settings::DisplayMode::Scroll || !Beat.Running) return;
        const int o = dial::ScrollRise(elapsed, period, Text.LinePitch);
        if (o > Beat.ScrollOffset) {
            Beat.ScrollOffset = o;
            view_->UpdateStrip();
        }
    };
    BukPozic.OnPicture = [this](const platform::Raster& r) { view_->ShowBook(r); };
    BukPozic.SetBookHeight(73);
    BukPozic.SetBookWidth(105);
    Text.OnShrunk = [this] { FollowShrunkenFile(); };
    TargetPicture = MakeBuiltInTarget().Image();
}

ReadingSession::~ReadingSession() {
    Text.CloseTextFile();
}

void ReadingSession::SetView(ReadingView* view) {
    view_ = view ? view : &nullView_;
}

void ReadingSession::SetTargetPicture(const QImage& picture) {
    TargetPicture = picture;
}

void ReadingSession::Begin() {
    LoadSettings();
    Text.InitGeometry();
    BukPozic.SetStep(Text.LinesOnScreen * Text.CharsPerLine);
    view_->PlaceField(Text.FieldImageWidth, Text.FieldImageHeight);
    Beat.SpeedWords = 260;
    Beat.SpeedLetters = 2000;

    // The working directory's click sound when there is one, otherwise the bundled one.
    MediaPlayer1 = platform::CreateClickPlayer();
    MediaPlayer1->SetFileName(FindClickSound());
    MediaPlayer1->Open();
    MediaPlayer1->SetOffsetMs(Cfg.SoundOffsetMs);

    Dial.CreateDialFrames();
    Dial.DrawDialFrames(unsigned(Beat.Interval()));
    Dial.ShowDialFrame(50);
}

// ---- Display ----

void ReadingSession::Start() {
    if (Beat.Running) return;
    // Nothing is left to read: a start would only count a word that is not there.
    if (Text.RiedFile.IsOpen() && Text.FilePozic >= Text.FileSize) {
        view_->ShowStatusText(1, QStringLiteral("Конец файла. ") + ProgressText());
        return;
    }
    Beat.Running = true;
    const history::ReadCounters readBefore{Text.FilePozic, Text.FileWWord, LettersRead};
    const int bpm = pace::BeatsPerMinute(Beat.Interval());
    const int64_t fileSize = Text.FileSize;
    // The rate lives only in the interval; a period of 0 would never beat.
    if (Beat.Interval() < 1) SetInterval(1);
    lastClickDueMs_ = queuedClickDueMs_ = -1;
    Text.PrimeCarriedWord();
    if (Cfg.Regim_skrol == settings::DisplayMode::Scroll) {
        Beat.ScrollOffset = 0;
        view_->ShowStrip(true, Text.FieldImageWidth, Text.FieldImageHeight);
    }
    NextScreen();
    if (!Beat.Running) return; // stopped from inside the first screen
    // The run begins with its first beat, which sounded once the first screen was composed:
    // the history's start is that beat's moment, however long the screen took.
    Runs.Begin(platform::NowMs(), QDateTime::currentMSecsSinceEpoch(), readBefore, bpm,
               Cfg.Regim_skrol == settings::DisplayMode::Scroll ? history::DisplayMode::Scroll
                                                                : history::DisplayMode::Page,
               FileName, BookTitle, fileSize);
    // Readied only now that the first beat's click is asked for: readying writes a block at
    // once, and the click goes into it rather than over it.
    if (MediaPlayer1) MediaPlayer1->SetActive(Cfg.Saund);
    Dial.Timer4_Metranom_Ris.SetEnabled(true);
    view_->ShowRunning(true);
    if (Cfg.Regim_skrol != settings::DisplayMode::Scroll) {
        Beat.TargetShown = true;
        view_->ShowTarget(true);
    }
}

void ReadingSession::Stop() {
    if (!Beat.Running) return;
    Beat.Running = false;
    EndRun();
    Beat.Timer1_metranom.SetEnabled(false);
    Beat.TargetShown = false;
    view_->ShowTarget(false);
    Dial.Timer4_Metranom_Ris.SetEnabled(false);
    // Stopped, the sound output goes idle: no stream kept running, no wake-ups.
    if (MediaPlayer1) MediaPlayer1->SetActive(false);
    // The composed screen has read ahead; the next start reads on from the first unread word.
    if (Text.RiedFile.IsOpen()) Text.PositionReader(Text.FilePozic);
    Dial.ShowDialFrame(50);
    view_->ShowRunning(false);
    view_->ShowStrip(false, Text.FieldImageWidth, Text.FieldImageHeight);
}

void ReadingSession::N5Click() {
    if (Beat.Running)
        Stop();
    else
        Start();
}

void ReadingSession::Restart() {
    if (!Beat.Running) return;
    Stop();
    Start();
}

void ReadingSession::NextScreen() {
    // A screen composed inside a beat keeps the beats on their grid: the timer runs on while
    // the screen is composed, so the composing time is never added to the next beat. Only a
    // display that is starting arms the timer, after the first beat.
    const bool onGrid = Beat.Timer1_metranom.Enabled();
    NoteScreenStart(Text.FilePozic);
    Text.ComposeScreen();
    screenShown_ = true;
    Beat.TargetY = Cfg.Font.Height / 2 + Text.FirstLineTop - pace::BeatEngine::TargetSize / 2;
    view_->MoveTarget(Beat.TargetX, Beat.TargetY);
    Beat.CurLine = 0;
    Beat.BeatOdd = false;
    view_->ShowPage(Text.PageBitmap);
    Timer1_metranomTimer();
    if (!onGrid) {
        Beat.Timer1_metranom.SetEnabled(true);
        QueueNextClick();
    }
}

void ReadingSession::ClickBeat() {
    // A screen shown while stopped is not a beat.
    if (!Cfg.Saund || !MediaPlayer1 || !Beat.Running) return;
    const int64_t now = platform::NowMs();
    const bool ticking = Beat.Timer1_metranom.Enabled();
    const int64_t due = ticking ? Beat.Timer1_metranom.DueMs(now) : now;
    // The click of this beat was queued a beat ahead; a beat that was not (the first of a
    // start, the first after the rate changed) sounds as soon as it can. A second call for the
    // same beat (a new screen composed inside it) adds no second click.
    if (due == lastClickDueMs_) return;
    if (due != queuedClickDueMs_) {
        MediaPlayer1->CancelScheduled();
        MediaPlayer1->PlayAt(due);
    }
    lastClickDueMs_ = due;
    queuedClickDueMs_ = -1;
    if (ticking) QueueNextClick();
}

void ReadingSession::QueueNextClick() {
    if (!Cfg.Saund || !MediaPlayer1 || !Beat.Running || !Beat.Timer1_metranom.Enabled()) return;
    const platform::Timer& t = Beat.Timer1_metranom;
    const int64_t next = t.DueMs(platform::NowMs()) + t.Interval();
    if (next == queuedClickDueMs_) return;
    MediaPlayer1->PlayAt(next);
    queuedClickDueMs_ = next;
}

void ReadingSession::Timer1_metranomTimer() {
    ClickBeat();
    Beat.BeatOdd = !Beat.BeatOdd;
    const int w = pace::BeatEngine::TargetSize / 2;
    auto moveTarget = [this](int x, int y) {
        Beat.TargetX = x;
        Beat.TargetY = y;
        view_->MoveTarget(x, y);
    };

    if (Cfg.Regim_skrol != settings::DisplayMode::Scroll) {
        if (Beat.BeatOdd) {
            Beat.BeatClock = platform::NowMs();
            moveTarget(Text.LineLeft - w, Beat.TargetY + Text.LinePitch);
            // With no line on the screen a new screen would ask for the next at once, forever.
            if (Beat.CurLine >= Text.LinesOnScreen && Text.LinesOnScreen > 0) NextScreen();
            return;
        }
        if (Beat.CurLine >= Text.LinesOnScreen) { // an empty field: nothing to read
            moveTarget(Text.FieldImageWidth - w - Cfg.Pole.PoleRait, Beat.TargetY);
            return;
        }
        LineEndBeat(w);
        return;
    }

    if (Beat.BeatOdd) {
        Beat.BeatClock = platform::NowMs();
        moveTarget(Text.LineLeft - w, Text.ScrollTargetTop + Text.LineHeight / 2 - w);
        Text.ScrollLine();
        view_->ShowPage(Text.PageBitmap);
        Beat.ScrollOffset = 0;
    } else {
        LineEndBeat(w);
    }
    MergeTarget();
    view_->UpdateStrip();
}

void ReadingSession::LineEndBeat(int halfTarget) {
    Beat.TargetX = Text.FieldImageWidth - halfTarget - Cfg.Pole.PoleRait;
    view_->MoveTarget(Beat.TargetX, Beat.TargetY);
    const TLineRecord r = Text.LineTable[Beat.CurLine];
    Text.FilePozic += int32_t(r.Chars + r.Skipped);
    Text.FollowShrunkenFile();
    if (Text.FilePozic > Text.FileSize) Text.FilePozic = Text.FileSize; // read before the cut
    BukPozic.SetPozic(Text.FilePozic);
    Text.FileWWord += r.WordCount - 1;
    if (r.Letters > 1) LettersRead += r.Letters - 1;
    Pace.AddLine(int64_t(r.Chars) + r.Skipped);
    if (Text.FilePozic >= Text.FileSize && Beat.Running) Stop();
    ShowProgress();
    const int interval = Beat.Interval();
    Beat.SpeedWords = pace::NextSpeedAverage(Beat.SpeedWords, r.WordCount - 1, interval);
    Beat.SpeedLetters = pace::NextSpeedAverage(Beat.SpeedLetters, r.Letters - 1, interval);
    ShowSpeed();
    Beat.CurLine = uint8_t(Beat.CurLine + 1);
}

void ReadingSession::MergeTarget() {
    const int size = pace::BeatEngine::TargetSize;
    if (TargetPicture.cacheKey() != mergeTargetKey_ || mergeTargetRaster_.Width() != size ||
        mergeTargetRaster_.Height() != size) {
        mergeTargetRaster_ = pace::TargetRaster(TargetPicture, size, size);
        mergeTargetKey_ = TargetPicture.cacheKey();
    }
    pace::MergeTargetInto(Text.OverlayBitmap, Text.PageBitmap, mergeTargetRaster_, Beat.TargetX,
                          Beat.TargetY, Cfg.Font.Color & 0xFFFFFF);
}

// ---- Files ----

bool ReadingSession::OpenTextFile(const QString& path) {
    if (!books::IsBook(path)) {
        if (!Text.OpenTextFile(path)) return false;
        BookTitle.clear();
        view_->SetCaption(CaptionFor(path));
        return true;
    }
    // An e-book is read as the UTF-8 text converted from it; its places are offsets in that
    // text, and the settings keep the book's own path.
    const books::Readable book = books::OpenBook(path);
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
        const bool opened = left == 0 && Text.OpenTextFile(textPath, TextEncoding::Utf8);
        ::close(fd); // the reader holds its own descriptor
        if (!opened) return false;
    } else if (!Text.OpenTextFile(textPath, TextEncoding::Utf8)) {
        return false;
    }
    BookTitle = book.title;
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
    // Held to the end: the list update below shares it, so the whole choice is one write.
    TIniFile ini(SettingsPath());
    // The file left behind keeps the place it was read to, not the place of the last save.
    if (Text.FileIsOpen) {
        ini.WriteInt64("Files", "PreviousFilePozic", Text.FilePozic);
        ini.WriteInt64("Files", "PreviousFileWWord", Text.FileWWord);
    }
    if (name.isEmpty()) return false;

    // The current file is slot 0; an earlier one has its slot; any other starts at byte 0.
    const int m = name == FileName ? 0 : settings::FindRecent(ini, name);
    const bool known = m > 0 || name == FileName;
    // On failure the open file stays open and stays the current file.
    if (!OpenTextFile(name)) return false;
    FileName = name;

    Text.FilePozic =
        known ? ini.ReadInt64("Files", settings::RecentKey("PreviousFilePozic", m), 0) : 0;
    Text.FileWWord =
        known ? ini.ReadInt64("Files", settings::RecentKey("PreviousFileWWord", m), 0) : 0;
    KeepPlaceInsideFile();
    Text.PositionReader(Text.FilePozic);
    // Nothing of the file before stays on the field.
    screenStarts_.clear();
    screenShown_ = false;
    Text.ClearPage();
    view_->ShowPage(Text.PageBitmap);

    UpdateRecentFiles(true);
    ShowOpenedFile();
    return true;
}

bool ReadingSession::OpenFileFromOutside(const QString& path) {
    // Built by hand: QFileInfo would lose the bytes of a name that is not UTF-8.
    const QString name = platform::AbsoluteLocalName(path);
    if (path.isEmpty() || !IsReadableFile(name)) return false;
    const QString formerName = FileName;
    const bool opened = OpenAndResume(name);
    if (opened && Text.FileIsOpen && FileName == name) return true;
    // Opening failed after all (the file went away meanwhile): keep the former current name.
    FileName = formerName;
    return false;
}

void ReadingSession::ShowOpenedFile() {
    Pace.Clear();
    BukPozic.SetFileSize(Text.FileSize);
    BukPozic.SetPozic(Text.FilePozic);
    ShowFileSize();
    view_->ShowFileReady();
    ShowProgress();
    // An empty file has no rate to show.
    if (Text.FileSize == 0) view_->ShowStatusText(2, QString());
}

void ReadingSession::FollowCutNow() {
    // Between screens a cut is only seen by looking; what is kept must lie inside the file.
    Text.RiedFile.CheckSize();
    Text.FollowShrunkenFile();
}

void ReadingSession::FollowShrunkenFile() {
    BukPozic.SetFileSize(Text.FileSize);
    BukPozic.SetPozic(Text.FilePozic);
    ShowFileSize();
}

// A place outside the file (it was shortened or replaced since, or the settings were edited by
// hand) would show one place while the reader stands at another: start from the beginning.
void ReadingSession::KeepPlaceInsideFile() {
    if (Text.FilePozic < 0 || Text.FilePozic > Text.FileSize) {
        Text.FilePozic = 0;
        Text.FileWWord = 0;
    }
    // Words need a byte each at least; a count beyond the file would only overflow its sums.
    Text.FileWWord = std::clamp<int64_t>(Text.FileWWord, 0, Text.FileSize);
}

// ---- Moving and pacing ----

void ReadingSession::BukPozicClick() {
    // A press that chose no new place leaves the reading where it is.
    if (!BukPozic.Seeked) return;
    Text.FilePozic = BukPozic.Pozic;
    Text.PositionReader(Text.FilePozic);
    Text.SkipToWordBoundary();
    MoveTo(Text.FilePozic);
}

void ReadingSession::MoveTo(int64_t pos) {
    Text.FilePozic = pos;
    Text.PositionReader(pos);
    BukPozic.SetPozic(pos);
    if (Beat.Running)
        Restart();
    else
        ShowScreenAtPlace();
    ShowProgress();
}

void ReadingSession::ShowScreenAtPlace() {
    if (!Text.RiedFile.IsOpen()) return;
    Text.PrimeCarriedWord();
    NextScreen();
    Beat.Timer1_metranom.SetEnabled(false);
    // The screen has read ahead; a start reads it again from the place.
    Text.PositionReader(Text.FilePozic);
}

void ReadingSession::NoteScreenStart(int64_t start) {
    // A screen at or before one noted ends the history there: it stays in the order read.
    while (!screenStarts_.empty() && screenStarts_.back() >= start)
        screenStarts_.pop_back();
    screenStarts_.push_back(start);
    constexpr size_t Kept = 64;
    if (screenStarts_.size() > Kept) screenStarts_.erase(screenStarts_.begin());
}

void ReadingSession::StepScreen(int direction) {
    if (!Text.RiedFile.IsOpen() || Text.FileSize <= 0) return;
    if (direction > 0) {
        // The first word the screen does not show; a field showing nothing yet shows the
        // screen a start would show first.
        if (!screenShown_) ShowScreenAtPlace();
        const int64_t next = Text.ComposePozic;
        if (next >= Text.FileSize || next <= screenStarts_.back()) return;
        MoveTo(next);
        return;
    }
    const int64_t current = screenShown_ ? screenStarts_.back() : Text.FilePozic;
    if (screenShown_ && screenStarts_.size() >= 2) {
        MoveTo(screenStarts_[screenStarts_.size() - 2]);
        return;
    }
    // No screen before this one was shown: a screen's worth of bytes back, at a word's start.
    if (current <= 0) return;
    const int64_t step = BukPozic.Step > 0 ? BukPozic.Step : 400;
    Text.FilePozic = std::max<int64_t>(0, current - step);
    Text.PositionReader(Text.FilePozic);
    Text.SkipToWordBoundary();
    if (Text.FilePozic >= current) Text.FilePozic = 0;
    MoveTo(Text.FilePozic);
}

void ReadingSession::ChangeRateBy(int delta) {
    const int interval = Beat.Interval();
    const int rate = interval > 0 ? 60000 / interval : 500;
    // Near the top of the range neighbouring rates share a whole-millisecond period (499 and 500
    // both give 120 ms); step on to the next rate the period can show, so a key always moves it.
    for (int r = rate + delta; r >= 1 && r <= 500; r += delta) {
        const int next = 60000 / r;
        if (delta > 0 ? next < interval : next > interval) {
            SetInterval(next);
            Dial.ArmDialRedraw();
            return;
        }
    }
}

void ReadingSession::SetInterval(int ms) {
    Cfg.Spid = ms;
    if (ms == Beat.Timer1_metranom.Interval()) return;
    Beat.Timer1_metranom.SetInterval(ms);
    // A running beat starts a new grid now: the click queued on the old one goes.
    if (Beat.Running && MediaPlayer1 && Cfg.Saund) {
        MediaPlayer1->CancelScheduled();
        queuedClickDueMs_ = -1;
        QueueNextClick();
    }
}

void ReadingSession::SetSoundOffset(int ms) {
    Cfg.SoundOffsetMs =
        std::clamp(ms, -platform::ClickPlayer::OffsetRangeMs, platform::ClickPlayer::OffsetRangeMs);
    if (MediaPlayer1) MediaPlayer1->SetOffsetMs(Cfg.SoundOffsetMs);
}

void ReadingSession::SetDisplayMode(settings::DisplayMode mode) {
    Cfg.Regim_skrol = mode;
    view_->ShowDisplayMode(int(mode));
    ComputeGeometry();
    Restart();
}

void ReadingSession::SetAlignment(settings::Alignment alignment) {
    Cfg.Ravnen_Status = alignment;
    view_->ShowAlignment(int(alignment));
}

void ReadingSession::ToggleSound() {
    Cfg.Saund = !Cfg.Saund;
    view_->ShowSound(Cfg.Saund);
    if (!MediaPlayer1) return;
    MediaPlayer1->SetActive(Cfg.Saund && Beat.Running);
    queuedClickDueMs_ = -1;
    if (Cfg.Saund && Beat.Running) QueueNextClick();
}

void ReadingSession::SetFieldSize(int width, int height) {
    Text.PoleWidth = width;
    Text.PoleHeight = height;
    ComputeGeometry();
}

void ReadingSession::ComputeGeometry() {
    Text.ComputeGeometry();
    BukPozic.SetStep(Text.LinesOnScreen * Text.CharsPerLine);
    view_->PlaceField(Text.FieldImageWidth, Text.FieldImageHeight);
}

void ReadingSession::ApplyFieldColours() {
    Text.ApplyFieldColours();
}

// ---- Settings ----

// Fixed for the run: taken from the working directory once, at the start of loading.
QString ReadingSession::SettingsPath() const {
    return StartDir + QStringLiteral("//Ritmolek.ini");
}

void ReadingSession::LoadSettings() {
    TIniFile::ResetWriteFailureNotice();
    TIniFile::HoldWriteFailureNotice(true);
    StartDir = QDir::currentPath();
    // Saves cut short by a kill leave their temporary files behind.
    TIniFile::RemoveStaleTemporaries(SettingsPath());
    bool reopened = false;
    {
        TIniFile ini(SettingsPath());
        settings::Load(ini, Cfg);
        FileName = Cfg.PreviousFile;
        if (Cfg.OpenStartFile && !FileName.isEmpty()) reopened = OpenTextFile(FileName);
        if (reopened) {
            Text.FilePozic = Cfg.PreviousFilePozic;
            Text.FileWWord = Cfg.PreviousFileWWord;
            KeepPlaceInsideFile();
            Text.PositionReader(Text.FilePozic);
            ShowOpenedFile();
        }
        view_->ShowSound(Cfg.Saund);
        view_->ShowAlignment(int(Cfg.Ravnen_Status));
        view_->ShowDisplayMode(int(Cfg.Regim_skrol));
        Text.ApplyFieldColours();
        Beat.Timer1_metranom.SetInterval(Cfg.Spid);
    }
    UpdateRecentFiles(reopened);
    TIniFile::HoldWriteFailureNotice(false);
}

void ReadingSession::SaveSettings() {
    TIniFile ini(SettingsPath());
    ini.WriteBool("Global", "SaveStat", Cfg.SaveStat);
    if (!Cfg.SaveStat) return;
    FollowCutNow();

    // Another program on the same file may have changed the recent list since this one wrote
    // it: the list is taken as the file holds it now, with this run's file and place first.
    // Without a file open this run changed nothing in it.
    if (Text.FileIsOpen) settings::MergeRecent(ini, {FileName, Text.FilePozic, Text.FileWWord});

    settings::Settings out = Cfg;
    out.Spid = Beat.Interval();
    // Whole seconds of this run, truncated, on top of the earlier runs.
    out.TimePrevedSeans =
        Cfg.TimePrevedSeans + int64_t(double(platform::NowMs() - StartClock) * 0.001);
    settings::Save(ini, out, [&](settings::Group g) {
        using G = settings::Group;
        switch (g) {
        case G::File:
        case G::Place:
            return false; // the recent list's head, merged above
        // Maximized or minimized, the file keeps the size of the last normal-state save.
        case G::WindowSize:
            return out.WindowState == 0;
        case G::Dialog:
        case G::Target:
        case G::StartInfo:
            return false; // their windows write them
        default:
            return true;
        }
    });
}

void ReadingSession::UpdateRecentFiles(bool putCurrentFirst) {
    TIniFile ini(SettingsPath());
    const settings::RecentList kept =
        settings::UpdateRecent(ini, {FileName, Text.FilePozic, Text.FileWWord}, putCurrentFirst);
    view_->ShowRecentFiles(kept, putCurrentFirst ? 1 : 0, Cfg.FileString);
}

// ---- Status bar ----

void ReadingSession::ShowFileSize() {
    view_->ShowStatusText(0, UiText.FileCaption + QString::number(Text.FileSize) +
                                 UiText.BytesCaption);
}

QString ReadingSession::ProgressShareText() const {
    return history::ProgressText(Text.FilePozic, Text.FileSize, Pace.BytesPerLine(),
                                 history::LinesPerMinute(Beat.Interval()));
}

QString ReadingSession::HistoryPath() const {
    return history::HistoryPathBeside(SettingsPath());
}

void ReadingSession::EndRun() {
    FollowCutNow();
    const std::optional<history::RunRecord> run =
        Runs.End(platform::NowMs(), {Text.FilePozic, Text.FileWWord, LettersRead},
                 pace::BeatsPerMinute(Beat.Interval()), Text.FileSize);
    if (!run || !Cfg.SaveStat) return;
    if (!history_)
        history_ = std::make_unique<history::HistoryStore>(
            HistoryPath(), [](const QString& message) { platform::ShowMessage(message); });
    history_->Record(*run);
}

QString ReadingSession::ProgressText() const {
    return UiText.ReadCaption + QString::number(Text.FilePozic) + QStringLiteral(" (") +
           QString::number(Text.FileWWord) + UiText.WordsEqCaption +
           QString::number(Text.FilePozic / BytesPerPage) + UiText.PagesCaption +
           QStringLiteral(")");
}

void ReadingSession::ShowProgress() {
    view_->ShowStatusText(5, ProgressShareText());
    view_->ShowStatusText(1, ProgressText());
}

void ReadingSession::ShowSpeed() {
    view_->ShowStatusText(2,
                          Cfg.SpidAccount == settings::SpeedUnit::Words
                              ? QString::number(Beat.SpeedWords) + UiText.WordsPerMinCaption
                              : QString::number(Beat.SpeedLetters) + UiText.LettersPerMinCaption);
}

void ReadingSession::Timer3_vspiskaTimer() {
    const int64_t s = RunSeconds(StartClock, platform::NowMs());
    view_->ShowStatusText(3, RunTimeText(s));
    view_->ShowStatusText(4, TotalTimeText(Cfg.TimePrevedSeans + s));
}
