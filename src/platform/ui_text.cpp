// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui_text.h"

QString* InterfaceTexts::Field(int index) {
    QString* fields[FieldCount] = {&FileCaption,
                                   &BytesCaption,
                                   &ReadCaption,
                                   &WordsEqCaption,
                                   &PagesCaption,
                                   &WordsPerMinCaption,
                                   &LettersPerMinCaption,
                                   &TotalCaption,
                                   &MenuFile,
                                   &MenuStart,
                                   &MenuStop,
                                   &MenuView,
                                   &MenuMode,
                                   &MenuHelp,
                                   &MenuOpen,
                                   &MenuExit,
                                   &SoundOn,
                                   &SoundOff,
                                   &AmountAsFits,
                                   &AmountAsComes,
                                   &AmountMaximum,
                                   &DeleteSettingsNotice,
                                   &KeepSettingsNotice};
    return index >= 0 && index < FieldCount ? fields[index] : nullptr;
}

void FillInterfaceTexts(InterfaceTexts& t) {
    t.FileCaption = QStringLiteral("Файл ");
    t.BytesCaption = QStringLiteral(" байт");
    t.ReadCaption = QStringLiteral("Прочитано ");
    t.WordsEqCaption = QStringLiteral("слов=");
    t.PagesCaption = QStringLiteral("страниц");
    t.WordsPerMinCaption = QStringLiteral("слов/мин");
    t.LettersPerMinCaption = QStringLiteral("букв/мин");
    t.TotalCaption = QStringLiteral(")/Всего:");
    t.MenuFile = QStringLiteral("&Файл");
    t.MenuStart = QStringLiteral("&Старт");
    t.MenuStop = QStringLiteral("&Стоп");
    t.MenuView = QStringLiteral("&Вид");
    t.MenuMode = QStringLiteral("&Режим");
    t.MenuHelp = QStringLiteral("&Помощь");
    t.MenuOpen = QStringLiteral("&Открыть");
    t.MenuExit = QStringLiteral("В&ыход");
    t.SoundOn = QStringLiteral("Включить звук");
    t.SoundOff = QStringLiteral("Выключить звук");
    t.AmountAsFits = QStringLiteral("Сколь влезет");
    t.AmountAsComes = QStringLiteral("Как получится");
    t.AmountMaximum = QStringLiteral("По максимуму");
    t.DeleteSettingsNotice = QStringLiteral(
        "Сейчас происходит удаление файла настройки %1, но если к моменту закрытия "
        "программы не будет сброшена галочка сохранения настроек на этой вкладке, все параметры "
        "будут сохраняться при выходе из программы, стёртым окажется только список открываемых "
        "ранее файлов");
    t.KeepSettingsNotice = QStringLiteral(
        "Для загрузки в следующем сеансе исходных параметров необходимо нажать внизу вкладки "
        "кнопку 'Очистить настроечный файл', в противном случае будут загружаться параметры с "
        "которыми была загружена программа перед снятием галочки");
}

QString KeyListText() {
    return QStringLiteral("Клавиши главного окна:\n"
                          "Пробел — старт и остановка отображения\n"
                          "Ctrl+O — открыть файл\n"
                          "Ctrl+T — содержание книги\n"
                          "Ctrl+D — закладка на этом месте\n"
                          "Ctrl+F — найти фразу\n"
                          "F3 — найти далее\n"
                          "+ или ↑ — на один удар в минуту быстрее*\n"
                          "- или ↓ — на один удар в минуту медленнее*\n"
                          "Page Up, Page Down — экран назад, вперед\n"
                          "F11 — во весь экран и обратно\n"
                          "Ctrl+Q — выход\n"
                          "\n"
                          "* Период удара задаётся в целых миллисекундах, поэтому выше 245 "
                          "ударов в минуту клавиши переходят к ближайшей частоте, которую он "
                          "может дать, и шаг там бывает больше одного удара (у 500 — пять).\n"
                          "\n"
                          "Колесо мыши над метрономом меняет частоту так же, как клавиши + и -, "
                          "за каждый щелчок, над текстом листает по экрану.\n"
                          "Файл можно открыть, перетащив его в окно.");
}
