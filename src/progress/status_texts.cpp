// The status bar panels: file size, progress, speed, and the two clocks.
#include "progress/status_texts.h"

#include "app/form1.h"
#include "app/ui_text.h"
#include "platform/clock.h"

namespace {

QString TwoDigits(int64_t v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString MinutesSeconds(int64_t seconds) {
    return QLatin1Char(':') + TwoDigits(seconds % 3600 / 60) + QLatin1Char(':') +
           TwoDigits(seconds % 60);
}

} // namespace

QString RunTimeText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QString::number(seconds / 3600) + MinutesSeconds(seconds);
}

QString TotalTimeText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QString::number(seconds / 3600).rightJustified(3, QLatin1Char('0')) +
           MinutesSeconds(seconds);
}

int64_t RunSeconds(int64_t startClockMs, int64_t nowMs) {
    const int64_t ms = nowMs - startClockMs;
    return ms > 0 ? ms / 1000 : 0;
}

void TForm1::ShowFileSize() {
    StatusBar1->SetPanelText(0, UiText->FileCaption + QString::number(FileSize) +
                                    UiText->BytesCaption);
}

void TForm1::ShowProgress() {
    StatusBar1->SetPanelText(1, UiText->ReadCaption + QString::number(FilePozic) +
                                    QStringLiteral(" (") + QString::number(FileWWord) +
                                    UiText->WordsEqCaption +
                                    QString::number(FilePozic / BytesPerPage) +
                                    UiText->PagesCaption + QStringLiteral(")"));
}

void TForm1::ShowSpeed() {
    StatusBar1->SetPanelText(2, SpidAccount == 0
                                    ? QString::number(SpeedWords) + UiText->WordsPerMinCaption
                                    : QString::number(SpeedLetters) + UiText->LettersPerMinCaption);
}

void TForm1::Timer3_vspiskaTimer() {
    const int64_t s = RunSeconds(StartClock, platform::NowMs());
    StatusBar1->SetPanelText(3, RunTimeText(s));
    StatusBar1->SetPanelText(4, TotalTimeText(TimePrevedSeans + s));
}
