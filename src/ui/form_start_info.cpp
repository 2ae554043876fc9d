// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form_start_info.h"

#include "reading/reading_session.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include <algorithm>

#include "platform/font.h"
#include "settings/ini_file.h"
#include "ui/dialogs.h"
#include "ui/form1.h"

namespace {

// Paragraphs, each one line: the memo wraps them at its width.
QString MemoText() {
    const QStringList paragraphs = {
        QStringLiteral("Запущенная вами программа предназначена для чтения текстов методом "
                       "фиксаций на начале и конце строки под ритм метронома."),
        QStringLiteral("Смысл работы в следующем: при каждом втором ударе метронома происходит "
                       "установка мишени подсветки в начало строки, вам необходимо зафиксировать "
                       "взгляд на начале строки, затем со вторым ударом пробежать в конец строки, "
                       "куда и переместится мишень. Со следующим ударом переместите взгляд в "
                       "начало строки, и таким образом, следуя за мишенью подсветки, происходит "
                       "ритмическое чтение текста, препятствуя отвлечению от читаемого текста."),
        QStringLiteral("Рекомендуется таким образом читать тексты с шириной строки в 30-40 "
                       "символов, что примерно и отображается в окне программы при первом "
                       "запуске программы (часто такую ширину имеют газетные и журнальные "
                       "статьи)."),
        QStringLiteral("Частоту метронома и соответственно скорость отображения текста можно "
                       "регулировать, перемещая движок метронома мышью (вероятна замедленная "
                       "реакция движка), колесом мыши над метрономом или клавишами «+» и «-». "
                       "Все клавиши перечислены в меню «Помощь», пункт «Клавиши»."),
        QStringLiteral("Программа написана на основе одного из упражнений опубликованной "
                       "методики тренировки чтения, которая выходила циклом статей в газете. "
                       "Благодарим автора методики и редакцию газеты, напечатавшую эти статьи."),
    };
    // The tab in front indents the first paragraph and the separator indents the others, so each
    // of the five starts with a tab and the text ends without an empty line.
    return QLatin1Char('\t') + paragraphs.join(QStringLiteral("\n\t"));
}

QFont DesignFont() {
    platform::Font f;
    f.Height = -11;
    f.Color = 0;
    return f.ToQFont();
}

} // namespace

// The child widgets get the dialog as parent, which deletes them after the destructor body has
// run; that is why the destructor can still read the check box.
TFormStartInfo::TFormStartInfo(ReadingSession& session, QWidget* owner)
    : QDialog(owner), session_(session) {
    setObjectName(QStringLiteral("FormStartInfo"));
    setWindowTitle(QStringLiteral("Назначение программы \"Ритмолек // Ritmolek //\""));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The children below are placed at absolute coordinates without a layout, so a change of this
    // size means moving them too.
    setFixedSize(536, 348);
    setFont(DesignFont());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(48, 32, 441, 233);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setFont(DesignFont());
    // The memo's background takes the dialog's button colour, so the read-only text does not look
    // like a field to type in.
    QPalette pal = Memo1->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    Memo1->setPalette(pal);
    // Measured from the memo's own font, so it has to follow setFont: one tab, the paragraph
    // indent, is six spaces wide.
    Memo1->setTabStopDistance(Memo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 6);
    Memo1->setPlainText(MemoText());

    CheckBox_SaveViewStartInfForm =
        new QCheckBox(QStringLiteral("Показывать это окно при каждом запуске программы"), this);
    CheckBox_SaveViewStartInfForm->setObjectName(QStringLiteral("CheckBox_SaveViewStartInfForm"));
    // Wide and tall enough for its caption in the desktop's fonts, short of the OK button.
    const QSize hint = CheckBox_SaveViewStartInfForm->sizeHint();
    // A hint of 300 becomes 329 and one of 450 becomes 408. From x = 24 the widest box ends at
    // 432, 8 pixels before the button at 440.
    CheckBox_SaveViewStartInfForm->setGeometry(24, 296, std::clamp(hint.width(), 329, 408),
                                               std::max(17, hint.height()));
    CheckBox_SaveViewStartInfForm->setChecked(true);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(440, 296, 75, 25);
    // As the default button it is also pressed by Enter, and accept then ends the modal run.
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // On a 1920 by 1080 area at the origin the centre is (959, 539), and taking off half of 536 by
    // 348 puts the corner at (691, 365). Without a screen the position is left alone.
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TFormStartInfo::~TFormStartInfo() = default;

void TFormStartInfo::StoreShowAtStart(TIniFile& batch) {
    // Before the first reading the box shows the design state, not a choice: storing it could
    // turn a stored "no" into "yes".
    if (!boxRead_) return;
    const bool shown = CheckBox_SaveViewStartInfForm->isChecked();
    session_.EditSettings([shown](settings::Settings& s) { s.FormStartInfo = shown; });
    settings::Save(batch, session_.Cfg(),
                   [](settings::Group g) { return g == settings::Group::StartInfo; });
}

void TFormStartInfo::ReadShowAtStart() {
    TIniFile ini(session_.SettingsPath());
    const settings::Key* key = settings::FindKey("FormStartInfo");
    choiceStored_ = key && ini.ReadInt64(key->Section, QLatin1String(key->Name), -1) >= 0;
    session_.EditSettings([&ini](settings::Settings& s) {
        settings::Load(ini, s, [](settings::Group g) { return g == settings::Group::StartInfo; });
    });
    CheckBox_SaveViewStartInfForm->setChecked(session_.Cfg().FormStartInfo);
    boxRead_ = true;
}

bool TFormStartInfo::ShowAtStartChecked() const {
    return CheckBox_SaveViewStartInfForm->isChecked();
}

int TFormStartInfo::ShowModal() {
    // RunModal keeps handling events while the dialog is open, so a second request can arrive
    // meanwhile; it returns at once with Rejected and leaves the open dialog as it is.
    if (showing_) return QDialog::Rejected;
    // Opened from the menu before the timer has read the box: show the stored choice.
    if (!boxRead_) ReadShowAtStart();
    showing_ = true;
    const int result = ui::CurrentDialogs().RunModal(this);
    showing_ = false;
    return result;
}

void TFormStartInfo::keyPressEvent(QKeyEvent* event) {
    // QDialog would treat Escape as reject and close. Accepting the event here also keeps it from
    // passing on to the parent widget.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
