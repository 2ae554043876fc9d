// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form2_nastroy.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/color.h"
#include "reading/reading_session.h"
#include "settings/ini_file.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/widgets.h"

// ---- Small controls ----

UpDownBox::UpDownBox(QWidget* parent) : QSpinBox(parent) {
    setWrapping(false);
    // Typed digits are taken at Enter or when the focus leaves, not at each key.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    QObject::connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!quiet_ && OnClick) OnClick();
    });
}

void UpDownBox::stepBy(int steps) {
    // Takes the typed text first, then steps within the range; a step at the limit still counts.
    quiet_ = true;
    QSpinBox::stepBy(steps);
    quiet_ = false;
    if (OnClick) OnClick();
}

void UpDownBox::SetPosition(int position) {
    quiet_ = true;
    setValue(position);
    quiet_ = false;
}

void UpDownBox::SetMax(int maximum) {
    quiet_ = true;
    setMaximum(maximum);
    quiet_ = false;
}

QValidator::State UpDownBox::validate(QString& text, int& pos) const {
    const QValidator::State state = QSpinBox::validate(text, pos);
    if (state != QValidator::Invalid) return state;
    // A number past the range stays as typed until it is taken, and fixup brings it in then.
    bool ok = false;
    (void)locale().toLongLong(text.trimmed(), &ok);
    return ok ? QValidator::Intermediate : QValidator::Invalid;
}

void UpDownBox::fixup(QString& text) const {
    bool ok = false;
    const qlonglong n = locale().toLongLong(text.trimmed(), &ok);
    if (ok) text = textFromValue(int(std::clamp<qlonglong>(n, minimum(), maximum())));
}

// Leaving the window or opening a menu is not leaving the box: the typed number waits, and a
// dialog closed by Cancel or Escape takes nothing typed before it.
void UpDownBox::focusOutEvent(QFocusEvent* e) {
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
        lineEdit()->event(e);
        QWidget::focusOutEvent(e); // NOLINT(bugprone-parent-virtual-call): skips the taking
        return;
    }
    QSpinBox::focusOutEvent(e);
}

// A page hidden by another tab takes what was typed on it; a closing dialog does not.
void UpDownBox::hideEvent(QHideEvent* e) {
    quiet_ = !window()->isVisible();
    QSpinBox::hideEvent(e);
    quiet_ = false;
}

void ShapeBox::SetColor(int bgr) {
    if (bgr == color_) return;
    color_ = bgr;
    update();
}

void ShapeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ToQColor(color_));
}

// ---- Multi-row tab header ----

TabRows::TabRows(QTabWidget* pages, QWidget* parent) : QWidget(parent), pages_(pages) {
    // The fixed vertical policy takes the height from sizeHint, which is why Relayout must call
    // updateGeometry when the number of rows changes.
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(sp);
    QObject::connect(pages_, &QTabWidget::currentChanged, this, [this] { Relayout(); });
}

int TabRows::TabWidth(int index) const {
    return fontMetrics().horizontalAdvance(pages_->tabText(index)) + 26;
}

int TabRows::RowHeight() const {
    return fontMetrics().height() + 9;
}

std::vector<std::vector<int>> TabRows::RowsFor(int available) const {
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < pages_->count(); ++i) {
        if (!pages_->isTabVisible(i)) continue;
        const int w = std::min(TabWidth(i), available);
        if (!rows.back().empty() && used + w > available) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(i);
        used += w;
    }
    return rows;
}

// Before it is laid out the row is as wide as the pages below it; it is never narrower.
int TabRows::LaidOutWidth() const {
    return std::max({width(), pages_->sizeHint().width(), 40});
}

void TabRows::Relayout() {
    const int available = std::max(width(), 40);
    rects_.assign(pages_->count(), QRect());
    // The rows keep the tabs' order whichever is current, so a tab stays where it was.
    const std::vector<std::vector<int>> rows = RowsFor(available);
    const int rowHeight = RowHeight();
    const bool stretch = rows.size() > 1;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row.empty()) continue;
        int natural = 0;
        for (int i : row)
            natural += std::min(TabWidth(i), available);
        const int extra = stretch ? std::max(0, available - natural) : 0;
        int x = 0;
        for (size_t k = 0; k < row.size(); ++k) {
            int w = std::min(TabWidth(row[k]), available) + extra / int(row.size());
            if (int(k) < extra % int(row.size())) ++w;
            if (k + 1 == row.size() && stretch) w = available - x;
            rects_[row[k]] = QRect(x, int(r) * rowHeight, w, rowHeight);
            x += w;
        }
    }
    const int oldRows = rowCount_;
    rowCount_ = std::max<int>(1, int(rows.size()));
    if (oldRows != rowCount_) updateGeometry();
    update();
}

QSize TabRows::sizeHint() const {
    const int w = LaidOutWidth();
    return QSize(w, int(RowsFor(w).size()) * RowHeight());
}

int TabRows::TabAt(const QPoint& pos) const {
    for (size_t i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(pos)) return int(i);
    return -1;
}

QRect TabRows::TabRect(int index) const {
    if (index < 0 || index >= int(rects_.size())) return {};
    return rects_[index];
}

void TabRows::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    const int current = pages_->currentIndex();
    auto paintTab = [&](int i) {
        if (rects_[i].isEmpty()) return;
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.shape = QTabBar::RoundedNorth;
        opt.rect = rects_[i];
        opt.text = pages_->tabText(i);
        opt.position = QStyleOptionTab::Middle;
        if (i == current)
            opt.state |= QStyle::State_Selected;
        else
            opt.state &= ~QStyle::State_Selected;
        if (!pages_->isTabEnabled(i)) opt.state &= ~QStyle::State_Enabled;
        // A style draws the current tab reaching down into the pages; above another row it
        // would cover that row's captions.
        p.setClipRect(rects_[i]);
        p.drawControl(QStyle::CE_TabBarTab, opt);
    };
    for (size_t i = 0; i < rects_.size(); ++i)
        if (int(i) != current) paintTab(int(i));
    if (current >= 0 && current < int(rects_.size())) paintTab(current);
}

void TabRows::mousePressEvent(QMouseEvent* e) {
    const int i = TabAt(e->position().toPoint());
    // No Relayout is needed here: a change of index emits currentChanged, which the constructor
    // connected to it.
    if (i >= 0) pages_->setCurrentIndex(i);
}

void TabRows::resizeEvent(QResizeEvent*) {
    Relayout();
}

bool TabRows::event(QEvent* e) {
    // Caption widths and row height come from the font metrics, so the stored rectangles are stale
    // after either change.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) Relayout();
    return QWidget::event(e);
}

// ---- Tab pages ----

namespace {
// A tab page whose controls sit at places of their own: it asks for room for all of them.
class Sheet : public QWidget {
  public:
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        constexpr int margin = 6;
        const QRect r = childrenRect();
        return {r.right() + 1 + margin, r.bottom() + 1 + margin};
    }
};
} // namespace

// ---- Room for the text at any font ----

namespace {

// How many times its place a control needs for its text: 1 when the text fits, more when the
// font is larger than the one the places were chosen for.
double Crowding(const QWidget& w) {
    auto ratio = [](int needed, int has) { return has > 0 ? double(needed) / has : 1.0; };
    auto both = [&](QSize needed) {
        return std::max(ratio(needed.width(), w.width()), ratio(needed.height(), w.height()));
    };
    // A wrapped text needs the least scale at which it fits its place scaled alike.
    auto wrapped = [&](const std::function<int(int)>& heightFor) {
        double f = 1;
        while (f < 4 && heightFor(int(w.width() * f)) > int(w.height() * f))
            f += 0.05;
        return f;
    };
    if (const auto* box = dynamic_cast<const dialogs::WrapCheckBox*>(&w))
        return wrapped([box](int width) { return box->CaptionHeightFor(width); });
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        if (label->wordWrap())
            return wrapped([label](int width) { return label->heightForWidth(width); });
        return both(label->sizeHint());
    }
    // A push button's own size hint has a least width of its own, not of its text.
    if (const auto* push = qobject_cast<const QPushButton*>(&w)) {
        const QFontMetrics m = push->fontMetrics();
        return both({m.horizontalAdvance(push->text()) + 12, m.height() + 6});
    }
    if (qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w))
        return both(w.sizeHint());
    return 1;
}

} // namespace

void TForm2_Nastroy::FitPlacesToFont() {
    // The controls placed on the pages (and in the speed unit's group) keep their places
    // relative to each other: a larger font spreads them all out as its most crowded one needs.
    std::vector<QWidget*> placed;
    for (int i = 0; i < PageControl1_All_Nastroik->count(); ++i) {
        QWidget* page = PageControl1_All_Nastroik->widget(i);
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->parentWidget() == page || w->parentWidget() == RadioGroup1_otobraj)
                placed.push_back(w);
    }
    double scale = 1;
    for (const QWidget* w : placed)
        scale = std::max(scale, Crowding(*w));
    if (scale <= 1) return;
    scale = std::ceil(scale * 20) / 20;
    for (QWidget* w : placed) {
        const QRect r = w->geometry();
        w->setGeometry(int(std::lround(r.x() * scale)), int(std::lround(r.y() * scale)),
                       int(std::lround(r.width() * scale)), int(std::lround(r.height() * scale)));
    }
}

// ---- Free arithmetic ----

PreviewFrame PlacePreviewFrame(int poleWidth, int poleHeight, const TPole& pole, int left, int top,
                               int width, int height) {
    // Field pixels per 100 preview pixels; a field smaller than the preview still maps 1:1 at most.
    const int a = std::max(1, poleHeight * 100 / height);
    // The floor of 1 keeps the divisions below from dividing by zero for an empty field. A field
    // 970 wide in a preview of 97 gives b = 1000, so a left margin of 50 takes 50 * 100 / 1000 = 5
    // preview pixels.
    const int b = std::max(1, poleWidth * 100 / width);
    PreviewFrame f;
    f.Left = left + pole.PoleLeft * 100 / b;
    f.Width = width - pole.PoleLeft * 100 / b - pole.PoleRait * 100 / b;
    f.Top = top + pole.PoleTop * 100 / a;
    f.Height = height - pole.PoleTop * 100 / a - pole.PoleBottom * 100 / a;
    return f;
}

// 6000000 / ms is the rate in hundredths of a beat per minute. 500 ms gives 12000, one beat more
// is 12100, and 6000000 / 12100 truncates to 495 ms. Truncation shortens the interval by at least
// 1 ms at each step until it rests at 1; zero or negative input counts as 1.
int AcceleratedInterval(int intervalMs) {
    const int i = std::max(1, intervalMs);
    return std::max(1, 6000000 / (6000000 / i + 100));
}

// ---- Creation and destruction ----

TForm2_Nastroy::TForm2_Nastroy(ReadingSession& session, TForm1& form)
    : QDialog(&form), session_(session), form_(form) {
    setObjectName(QStringLiteral("Form2_Nastroy"));
    setWindowTitle(QStringLiteral("Настройки"));
    setModal(true);
    BuildFrame();
    BuildSpeedTab();
    BuildTextAmountTab();
    BuildFieldTab();
    BuildTargetTab();
    BuildSavingTab();
    FitPlacesToFont();
    NameControlsForScreenReaders();
    PageControl1_All_Nastroik->setCurrentIndex(SpeedTab);
    PageControl1_Tabs->Relayout();
    Timer_acceleration.OnTimer = [this] { Timer_accelerationTimer(); };
    LoadOwnSettings();
}

TForm2_Nastroy::~TForm2_Nastroy() {
    // The timer's handler captures this, so it must not fire once destruction has begun.
    Timer_acceleration.SetEnabled(false);
}

// The session has read every key; the dialog starts its acceleration period and its target.
void TForm2_Nastroy::LoadOwnSettings() {
    const bool acceleration = session_.Cfg().acceleration;
    const int accelerationInterval = session_.Cfg().accelerationInterval;
    if (acceleration) Timer_acceleration.SetEnabled(true);
    CheckBox_uscor->setChecked(acceleration); // runs the box's handling when it changes
    UpDown_uscoren->SetPosition(accelerationInterval);

    // The period carried over counts only time the program ran: the next step comes a full
    // interval after the last one, less what earlier runs already spent of it.
    const int64_t periodMs = int64_t(accelerationInterval) * 60000;
    const int64_t spentMs =
        std::clamp<int64_t>(int64_t(session_.Cfg().accelerationRest) * 1000, 0, periodMs);
    accelerationStart = platform::NowMs() - (acceleration ? spentMs : 0);
    Timer_acceleration.SetInterval(
        int(std::max<int64_t>(1, periodMs - (acceleration ? spentMs : 0))));

    ImageMishenDefalt.Assign(session_.TargetPicture());
    RebuildTarget();
}

void TForm2_Nastroy::StoreAccelerationRest() {
    // With acceleration off no period is running, so nothing is carried to the next run.
    const int64_t spent =
        session_.Cfg().acceleration ? (platform::NowMs() - accelerationStart) / 1000 : 0;
    session_.EditSettings([spent](settings::Settings& s) {
        s.accelerationRest = int(std::clamp<int64_t>(spent, 0, int64_t(32000) * 60));
    });
}

// ---- Frame ----

void TForm2_Nastroy::BuildFrame() {
    PageControl1_All_Nastroik = new QTabWidget(this);
    PageControl1_All_Nastroik->setObjectName(QStringLiteral("PageControl1_All_Nastroik"));
    PageControl1_All_Nastroik->tabBar()->hide();
    // The hidden bar stands in for the page control when Tab moves on from a page's last
    // control; it cannot take the focus, which then stayed where it was.
    PageControl1_All_Nastroik->tabBar()->setFocusPolicy(Qt::NoFocus);
    PageControl1_Tabs = new TabRows(PageControl1_All_Nastroik, this);
    PageControl1_Tabs->setObjectName(QStringLiteral("PageControl1_Tabs"));

    auto addSheet = [this](const char* name, const QString& caption) {
        auto* sheet = new Sheet();
        sheet->setObjectName(QLatin1String(name));
        PageControl1_All_Nastroik->addTab(sheet, caption);
        return sheet;
    };
    TabSheet1_Spid = addSheet("TabSheet1_Spid", QStringLiteral("Скорость отображения текста"));
    TabSheet2_Texst_Format =
        addSheet("TabSheet2_Texst_Format", QStringLiteral("Количество текста на экране"));
    TabSheet3_PoleFormat = addSheet("TabSheet3_PoleFormat", QStringLiteral("Формат поля вывода"));
    TabSheet_Mishen = addSheet("TabSheet_Mishen", QStringLiteral("Мишень"));
    TabSheet4_Save = addSheet("TabSheet4_Save", QStringLiteral("Сохранение"));
    QObject::connect(PageControl1_All_Nastroik, &QTabWidget::currentChanged, this,
                     [this](int index) {
                         if (index == TargetTab) TabSheet_MishenShow();
                     });

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    BitBtn1 = makeButton("BitBtn1", QStringLiteral("OK "));
    BitBtn3 = makeButton("BitBtn3", QStringLiteral("Применить"));
    BitBtn4 = makeButton("BitBtn4", QStringLiteral("По умолчанию"));
    BitBtn2 = makeButton("BitBtn2", QStringLiteral("Отмена"));
    BitBtn1->setDefault(true);
    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] {
        // Enter closes the dialog without the focus leaving a limit box: OK keeps what was typed.
        TakeFocusedLimit();
        done(QDialog::Accepted);
    });
    QObject::connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    QObject::connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    QObject::connect(BitBtn2, &QPushButton::clicked, this, [this] {
        BitBtn2Click();
        done(QDialog::Rejected);
    });

    auto* v = new QVBoxLayout(this);
    // The dialog is as large as its largest tab and its tab rows need, whatever the font.
    v->setSizeConstraint(QLayout::SetFixedSize);
    v->setContentsMargins(4, 4, 4, 6);
    v->setSpacing(0);
    v->addWidget(PageControl1_Tabs);
    v->addWidget(PageControl1_All_Nastroik, 1);
    v->addSpacing(6);
    auto* h = new QHBoxLayout();
    h->setSpacing(4);
    for (QPushButton* b : {BitBtn1, BitBtn3, BitBtn4, BitBtn2})
        h->addWidget(b);
    v->addLayout(h);
}

int TForm2_Nastroy::ShowModal() {
    // The snapshot has to exist before the user can change anything, or Cancel would restore older
    // values.
    FormShow();
    return ui::CurrentDialogs().RunModal(this);
}

void TForm2_Nastroy::SetTabsVisible(int onlyTab) {
    for (int i = 0; i < PageControl1_All_Nastroik->count(); ++i)
        PageControl1_All_Nastroik->setTabVisible(i, onlyTab < 0 || i == onlyTab);
    if (onlyTab >= 0) PageControl1_All_Nastroik->setCurrentIndex(onlyTab);
    // Hiding a tab other than the current one emits no currentChanged, so the header has to be
    // told.
    PageControl1_Tabs->Relayout();
}

int TForm2_Nastroy::CurrentTab() const {
    return PageControl1_All_Nastroik->currentIndex();
}

void TForm2_Nastroy::keyPressEvent(QKeyEvent* e) {
    // QDialog's own Escape handling would only reject the dialog; going through the button
    // restores the settings first.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        BitBtn2->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TForm2_Nastroy::showEvent(QShowEvent* e) {
    // The base class may place the dialog over its parent, so the centring on the screen's free
    // area comes after it.
    QDialog::showEvent(e);
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

// ---- Showing, Cancel, Apply, Defaults ----

void TForm2_Nastroy::FormShow() {
    // All five groups are saved, even when only one tab is visible, because Cancel restores all
    // five.
    for (int tab = SpeedTab; tab <= SavingTab; ++tab)
        TakeSnapshot(tab);
    FillSpeedTab();
    FillTextAmountTab();
    FillFieldTab();
    TabSheet_MishenShow();
    FillSavingTab();
}

void TForm2_Nastroy::BitBtn2Click() {
    // The rate, the click, the colours and the geometry follow what Cancel puts back.
    session_.EditSettings([this](settings::Settings& cfg) {
        for (settings::Group g :
             {settings::Group::Speed, settings::Group::TextAmount, settings::Group::Field,
              settings::Group::Target, settings::Group::Saving})
            settings::CopyGroup(cfg, PreviousParametr, g);
    });
    CheckBox_uscor->setChecked(session_.Cfg().acceleration);
    RebuildTarget();
}

void TForm2_Nastroy::BitBtn3Click() {
    TakeSnapshot(CurrentTab());
}

namespace {
settings::Group GroupOfTab(int tab) {
    switch (tab) {
    case TForm2_Nastroy::SpeedTab:
        return settings::Group::Speed;
    case TForm2_Nastroy::TextAmountTab:
        return settings::Group::TextAmount;
    case TForm2_Nastroy::FieldTab:
        return settings::Group::Field;
    case TForm2_Nastroy::TargetTab:
        return settings::Group::Target;
    default:
        return settings::Group::Saving;
    }
}
} // namespace

void TForm2_Nastroy::TakeSnapshot(int tab) {
    if (tab < SpeedTab || tab > SavingTab) return;
    settings::Settings now = session_.Cfg();
    now.Spid = session_.Beat().Interval(); // the rate as the beat holds it
    settings::CopyGroup(PreviousParametr, now, GroupOfTab(tab));
}

void TForm2_Nastroy::BitBtn4Click() {
    auto reset = [this](settings::Group g) {
        session_.EditSettings([g](settings::Settings& cfg) { settings::ResetGroup(cfg, g); });
    };
    switch (CurrentTab()) {
    case SpeedTab:
        reset(settings::Group::Speed);
        CheckBox_uscor->setChecked(false);
        FillSpeedTab();
        break;
    case TextAmountTab:
        reset(settings::Group::TextAmount);
        FillTextAmountTab();
        break;
    case FieldTab:
        reset(settings::Group::Field);
        FillFieldTab();
        break;
    case TargetTab:
        reset(settings::Group::Target);
        RebuildTarget();
        TabSheet_MishenShow();
        Button_MishenDefalt->setEnabled(false);
        Button_ColorMishen->show();
        Button_ColorCant->show();
        break;
    case SavingTab:
        reset(settings::Group::Saving);
        FillSavingTab();
        break;
    default:
        break;
    }
}
