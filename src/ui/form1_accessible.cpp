// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window tells screen readers: a name for every control, the dial's rate and the
// book's share read as their descriptions, and the words on the field as its text.
#include <QLabel>
#include <QMenuBar>

#include "history/progress_text.h"
#include "pace/beat.h"
#include "ui/accessibility.h"
#include "ui/form1.h"

void TForm1::DescribeForScreenReaders() {
    Client->setAccessibleName(QStringLiteral("Окно чтения"));
    const auto screenText = [this] { return Session.Text().ScreenText(); };
    for (ui::ImageControl* field : {Image3_Pole, ScrollSurface}) {
        field->setAccessibleName(QStringLiteral("Текст"));
        ui::SetAccessibleFace(field, {QAccessible::Document, nullptr, screenText});
    }
    Image1->setAccessibleName(QStringLiteral("Мишень"));
    ui::SetAccessibleFace(Image1, {QAccessible::Graphic, nullptr, nullptr});

    Panel1_Button->setAccessibleName(QStringLiteral("Панель кнопок"));
    Panel2_Metranom->setAccessibleName(QStringLiteral("Панель метронома"));
    Panel1->setAccessibleName(QStringLiteral("Поле сверху"));
    Panel2->setAccessibleName(QStringLiteral("Поле слева"));
    SpeedButton1_Open->setAccessibleName(QStringLiteral("Открыть"));
    NameStartButton(false);

    Image2_Metranom->setAccessibleName(QStringLiteral("Метроном"));
    ui::SetAccessibleFace(Image2_Metranom,
                          {QAccessible::Dial, [this] { return RateDescription(); }, nullptr});
    BukPozic->setAccessibleName(QStringLiteral("Книга"));
    ui::SetAccessibleFace(BukPozic, {QAccessible::ProgressBar,
                                     [this] {
                                         const TBukPozic& book = Session.BukPozic();
                                         const auto percent =
                                             history::PercentRead(book.Pozic, book.FileSize);
                                         if (!percent) return QStringLiteral("Файл не открыт");
                                         return QStringLiteral("Прочитано %1 %").arg(*percent);
                                     },
                                     nullptr});

    StatusBar1->setAccessibleName(QStringLiteral("Строка информации"));
    ui::SetStatusPanelNames(
        StatusBar1, {QStringLiteral("Размер файла"), QStringLiteral("Прочитано"),
                     QStringLiteral("Скорость чтения"), QStringLiteral("Время сеанса"),
                     QStringLiteral("Время всех сеансов"), QStringLiteral("Доля прочитанного")});
    menuBar()->setAccessibleName(QStringLiteral("Меню"));
}

void TForm1::NameStartButton(bool running) {
    const QString& caption = running ? Session.Texts().MenuStop : Session.Texts().MenuStart;
    SpeedButton2_Start->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
}

QString TForm1::RateDescription() const {
    return QStringLiteral("Метроном, ") +
           ui::CountedBeats(pace::BeatsPerMinute(Session.Beat().Interval())) +
           QStringLiteral(" в минуту");
}

void TForm1::TellRateToScreenReaders() {
    if (!QAccessible::isActive()) return;
    const int rate = pace::BeatsPerMinute(Session.Beat().Interval());
    if (rate == toldRate_) return;
    toldRate_ = rate;
    ui::NotifyDescriptionChanged(Image2_Metranom);
}
