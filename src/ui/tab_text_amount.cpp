// SPDX-License-Identifier: GPL-3.0-or-later
// The text amount tab: the lines-per-screen, words-per-line and characters-per-line limits, each
// picked or typed in an editable box; 1000 means no limit and shows as the box's own phrase.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

#include "platform/ui_text.h"
#include "ui/dialog_controls.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

using dialogs::MakeButton;
using dialogs::MakeLabel;
using dialogs::Place;

namespace {

// Also the last number in the word and character lists, so picking 1000 there and picking the
// phrase store the same limit.
constexpr int NoLimit = 1000;

// Runs the box's exit handling when the focus leaves it.
class ExitWatcher : public QObject {
  public:
    // The parent owns the watcher. BuildTextAmountTab passes the dialog, which the callback also
    // uses.
    ExitWatcher(QObject* parent, std::function<void()> onExit)
        : QObject(parent), onExit_(std::move(onExit)) {}

  protected:
    // Returns false on each path, so the box still handles the event itself. A filter runs before
    // the watched object, so the exit handling sees the text before the box reacts to losing the
    // focus.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::FocusOut) return false;
        // Opening the list, leaving the window and closing the dialog are not leaving the box:
        // a Cancel must not be followed by taking the text typed before it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
        onExit_();
        return false;
    }

  private:
    std::function<void()> onExit_;
};

QComboBox* MakeBox(QWidget* parent, const char* name, int left, int top, int width) {
    auto* c = Place(new QComboBox(parent), name, left, top, width, 24);
    c->setEditable(true);
    // Typed text stays out of the list; it is read from the edit line by TakeLimit.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(12);
    return c;
}

// Replaces the list with the phrase followed by the numbers from..to, both ends included. A range
// with to just below from leaves the phrase alone.
void Refill(QComboBox* box, const QString& text, const QString& phrase, int from, int to) {
    box->clear();
    QStringList entries;
    // One place for each number and one for the phrase: 2 to 1000 gives 999 numbers, and 1000 - 2
    // + 2 is 1000 entries.
    entries.reserve(to - from + 2);
    entries << phrase;
    for (int n = from; n <= to; ++n)
        entries << QString::number(n);
    box->addItems(entries);
    // Comes last because clearing the box and adding the first items change the edit line as well.
    box->setEditText(text);
}

// The least words-per-line limit the settings keep (a line shows one word fewer than it).
int LeastWords() {
    return int(settings::FindKey("WordsT")->Min);
}

// The limit a box's text stands for: a number of at least 1, brought up to the box's least, or
// the box's own phrase for no limit. Anything else puts the current limit back into the box and
// leaves it unchanged.
bool TakeLimit(QComboBox* box, const QString& phrase, int& limit, int least = 1) {
    const QString text = box->currentText();
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (ok && n >= 1) {
        limit = std::max(n, least);
        if (limit != n) box->setEditText(QString::number(limit));
        return true;
    }
    if (!ok && text == phrase) {
        limit = NoLimit;
        return true;
    }
    box->setEditText(QString::number(limit));
    return false;
}

} // namespace

void TForm2_Nastroy::BuildTextAmountTab() {
    QWidget* t = TabSheet2_Texst_Format;
    Label_Lines = MakeLabel(t, "Label_Lines",
                            QStringLiteral("Количество строк, выводимых на экран"), 8, 10, 200, 36);
    ComboBox_Lines = MakeBox(t, "ComboBox_Lines", 212, 14, 130);
    Label_word = MakeLabel(t, "Label_word", QStringLiteral("Показывать не более"), 8, 62, 160, 20);
    ComboBox_word = MakeBox(t, "ComboBox_word", 8, 84, 150);
    ComboBox_word->setToolTip(
        QStringLiteral("Не меньше %1: в строке видно на одно слово меньше указанного числа")
            .arg(LeastWords()));
    Label_word_next =
        MakeLabel(t, "Label_word_next", QStringLiteral("слов в строке"), 166, 86, 170, 20);
    Label_simvol =
        MakeLabel(t, "Label_simvol", QStringLiteral("Показывать не более "), 8, 118, 160, 20);
    ComboBox_simvol = MakeBox(t, "ComboBox_simvol", 8, 140, 150);
    Label_simvol_next =
        MakeLabel(t, "Label_simvol_next", QStringLiteral("символов в строке"), 166, 142, 170, 20);
    Button_MaxText =
        MakeButton(t, "Button_MaxText", QStringLiteral("Полная загрузка экрана (хоть по 1000:-))"),
                   8, 182, 334, 28);
    // Off by default, so a plain text is composed exactly as it always was.
    CheckBox_Paragraph = Place(new QCheckBox(QStringLiteral("Абзац с новой строки"), t),
                               "CheckBox_Paragraph", 8, 214, 334, 20);

    ComboBox_Lines->setEditText(session_.Texts().AmountAsFits);
    ComboBox_word->setEditText(session_.Texts().AmountAsComes);
    ComboBox_simvol->setEditText(session_.Texts().AmountMaximum);

    ComboBox_Lines->installEventFilter(new ExitWatcher(this, [this] { ComboBox_LinesExit(); }));
    ComboBox_word->installEventFilter(new ExitWatcher(this, [this] { ComboBox_wordExit(); }));
    ComboBox_simvol->installEventFilter(new ExitWatcher(this, [this] { ComboBox_simvolExit(); }));
    QObject::connect(Button_MaxText, &QPushButton::clicked, this,
                     [this] { Button_MaxTextClick(); });
    QObject::connect(CheckBox_Paragraph, &QCheckBox::toggled, this, [this](bool on) {
        if (session_.Cfg().NewLineParagraph == on) return;
        session_.SetParagraphs(on);
    });
}

void TForm2_Nastroy::FillTextAmountTab() {
    const settings::Settings& cfg = session_.Cfg();
    const int linesFit = session_.Text().Geometry().LinesFit;
    const bool linesFree = cfg.LinesT > linesFit || cfg.LinesT >= NoLimit;
    Refill(ComboBox_Lines, linesFree ? session_.Texts().AmountAsFits : QString::number(cfg.LinesT),
           session_.Texts().AmountAsFits, 1, linesFit);
    Refill(ComboBox_word,
           cfg.WordsT < NoLimit ? QString::number(cfg.WordsT) : session_.Texts().AmountAsComes,
           session_.Texts().AmountAsComes, LeastWords(), NoLimit);
    Refill(ComboBox_simvol,
           cfg.SimvolT < NoLimit ? QString::number(cfg.SimvolT) : session_.Texts().AmountMaximum,
           session_.Texts().AmountMaximum, 11, NoLimit);
    CheckBox_Paragraph->setChecked(cfg.NewLineParagraph);
}

void TForm2_Nastroy::ComboBox_LinesExit() {
    const settings::Settings& cfg = session_.Cfg();
    int limits[] = {cfg.WordsT, cfg.LinesT, cfg.SimvolT};
    if (TakeLimit(ComboBox_Lines, session_.Texts().AmountAsFits, limits[1]))
        session_.SetLimits(limits[0], limits[1], limits[2]);
}

void TForm2_Nastroy::ComboBox_wordExit() {
    const settings::Settings& cfg = session_.Cfg();
    int limits[] = {cfg.WordsT, cfg.LinesT, cfg.SimvolT};
    if (TakeLimit(ComboBox_word, session_.Texts().AmountAsComes, limits[0], LeastWords()))
        session_.SetLimits(limits[0], limits[1], limits[2]);
}

void TForm2_Nastroy::ComboBox_simvolExit() {
    const settings::Settings& cfg = session_.Cfg();
    int limits[] = {cfg.WordsT, cfg.LinesT, cfg.SimvolT};
    if (TakeLimit(ComboBox_simvol, session_.Texts().AmountMaximum, limits[2]))
        session_.SetLimits(limits[0], limits[1], limits[2]);
}

// Takes the text of a box that still has the focus. Its exit handling has not run yet, so what was
// typed there is not in the settings.
void TForm2_Nastroy::TakeFocusedLimit() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    // The focus may be on the box or on a widget inside it, such as its edit line; isAncestorOf
    // does not count the box itself, hence the second test.
    if (ComboBox_Lines->isAncestorOf(focus) || focus == ComboBox_Lines)
        ComboBox_LinesExit();
    else if (ComboBox_word->isAncestorOf(focus) || focus == ComboBox_word)
        ComboBox_wordExit();
    else if (ComboBox_simvol->isAncestorOf(focus) || focus == ComboBox_simvol)
        ComboBox_simvolExit();
}

void TForm2_Nastroy::Button_MaxTextClick() {
    session_.SetLimits(NoLimit, NoLimit, NoLimit);
    FillTextAmountTab();
}
