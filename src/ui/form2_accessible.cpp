// SPDX-License-Identifier: GPL-3.0-or-later
// Names for screen readers of the settings dialog's controls that show no caption of their own:
// each says what its neighbouring labels say. A control the dialog no longer has is passed over.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "ui/form2_nastroy.h"

void TForm2_Nastroy::NameControlsForScreenReaders() {
    static const struct {
        const char* Control;
        const char* Name;
    } names[] = {
        {"Edit_100", "Частота метронома, сотни"},
        {"Edit_10", "Частота метронома, десятки"},
        {"Edit_1", "Частота метронома, единицы"},
        {"Edit_01", "Частота метронома, десятые"},
        {"Edit_001", "Частота метронома, сотые"},
        {"TrackBar1_Grubo", "Частота метронома, грубо"},
        {"TrackBar2_tothno", "Частота метронома, точно"},
        {"UpDown_uscoren", "Ускорять через, минут"},
        {"SpinEdit_zvuk_sdvig", "Сдвиг звука, мс"},
        {"ComboBox_Lines", "Количество строк, выводимых на экран"},
        {"ComboBox_word", "Показывать не более, слов в строке"},
        {"ComboBox_simvol", "Показывать не более, символов в строке"},
        {"UpDownTopPole", "Верхнее поле, пикселей"},
        {"UpDownLeftPole", "Левое поле, пикселей"},
        {"UpDownReitPole", "Правое поле, пикселей"},
        {"UpDownButtonPole", "Нижнее поле, пикселей"},
        {"UpDown_Interval", "Увеличивать расстояние между строками на, пикселей"},
        {"Shape1", "Образец поля вывода"},
        {"Bevel_pole", "Текст в поле вывода"},
        {"Shape2", "Образец мишени"},
        {"Image1", "Мишень"},
        {"UpDown_FileMenu", "Сохранять список из последних открытых файлов"},
        {"PageControl1_Tabs", "Разделы настроек"},
        {"PageControl1_All_Nastroik", "Настройки"},
    };
    for (const auto& n : names) {
        QWidget* w = findChild<QWidget*>(QLatin1String(n.Control));
        if (!w) continue;
        const QString name = QString::fromUtf8(n.Name);
        w->setAccessibleName(name);
        // A box reads out its value as its name; its label comes through the labelled-by
        // relation, and its list is named as it.
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            if (box->lineEdit()) box->lineEdit()->setAccessibleName(name);
            box->view()->setAccessibleName(name);
        }
    }
    static const struct {
        const char* Label;
        const char* Control;
    } buddies[] = {{"Label_Lines", "ComboBox_Lines"},
                   {"Label_word", "ComboBox_word"},
                   {"Label_simvol", "ComboBox_simvol"},
                   {"Label_zvuk_sdvig", "SpinEdit_zvuk_sdvig"}};
    for (const auto& b : buddies) {
        auto* label = findChild<QLabel*>(QLatin1String(b.Label));
        auto* control = findChild<QWidget*>(QLatin1String(b.Control));
        if (label && control) label->setBuddy(control);
    }
    // A page is named as its tab.
    QTabWidget* pages = PageControl1_All_Nastroik;
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->setAccessibleName(pages->tabText(i));
    if (QWidget* stack = pages->findChild<QWidget*>(QStringLiteral("qt_tabwidget_stackedwidget")))
        stack->setAccessibleName(QStringLiteral("Разделы настроек"));
}
