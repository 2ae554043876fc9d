// SPDX-License-Identifier: GPL-3.0-or-later
// The saving tab: whether settings and statistics are saved at exit, how many recent files are
// listed, whether the last file reopens at its place, and clearing the settings file.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "platform/local_names.h"
#include "platform/ui_text.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

using dialogs::MakeButton;
using dialogs::MakeLabel;
using dialogs::Place;

// The boxes get their first state before any signal is connected, so building the tab writes
// nothing to the settings.
void TForm2_Nastroy::BuildSavingTab() {
    QWidget* t = TabSheet4_Save;
    auto makeBox = [t](const char* name, const QString& caption, int top, int height) {
        QCheckBox* b = Place(new dialogs::WrapCheckBox(caption, t), name, 8, top, 336, height);
        b->setChecked(true);
        return b;
    };
    CheckBox_SaveYes = makeBox(
        "CheckBox_SaveYes", QStringLiteral("Сохранять настройки и статистику после выхода"), 6, 36);
    // These two boxes share one place and are hidden at once. They are still filled and enabled
    // with the rest, but no handler is connected, so they never write to the settings from here.
    CheckBoxINI = makeBox("CheckBoxINI", QStringLiteral("Сохранять в .INI файле"), 44, 22);
    CheckBoxReestr = makeBox("CheckBoxReestr", QStringLiteral("Сохранять в реестре"), 44, 22);
    CheckBoxINI->hide();
    CheckBoxReestr->hide();
    Label_File = MakeLabel(t, "Label_File", QStringLiteral("Сохранять список из последних"), 30, 50,
                           226, 20);
    Label_File->setWordWrap(false);
    UpDown_FileMenu = Place(new UpDownBox(t), "UpDown_FileMenu", 262, 47, 52, 24);
    UpDown_FileMenu->setRange(0, 9);
    UpDown_FileMenu->SetPosition(0);
    Label_File_next =
        MakeLabel(t, "Label_File_next", QStringLiteral("открытых файлов"), 30, 74, 226, 20);
    CheckBox_SaveParamEcran =
        makeBox("CheckBox_SaveParamEcran", QStringLiteral("Не сохранять размеры окна"), 100, 24);
    CheckBox_Open =
        makeBox("CheckBox_Open",
                QStringLiteral("Открывать с места, где читали перед закрытием программы"), 128, 36);
    Button_DeleteInf = MakeButton(t, "Button_DeleteInf",
                                  QStringLiteral("Очистить настроечный файл"), 8, 184, 336, 28);

    QObject::connect(CheckBox_SaveYes, &QCheckBox::toggled, this,
                     [this] { CheckBox_SaveYesClick(); });
    QObject::connect(CheckBox_SaveParamEcran, &QCheckBox::toggled, this,
                     [this] { CheckBox_SaveParamEcranClick(); });
    QObject::connect(CheckBox_Open, &QCheckBox::toggled, this, [this] { CheckBox_OpenClick(); });
    UpDown_FileMenu->OnClick = [this] { UpDown_FileMenuClick(); };
    QObject::connect(Button_DeleteInf, &QPushButton::clicked, this,
                     [this] { Button_DeleteInfClick(); });
}

// Leaves out CheckBox_SaveYes and the clearing button, which must stay usable while saving is off.
// The casts give the list a single element type, which the loop needs.
void TForm2_Nastroy::SetDependentSavingControls(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(CheckBoxINI), static_cast<QWidget*>(CheckBoxReestr),
          static_cast<QWidget*>(Label_File), static_cast<QWidget*>(UpDown_FileMenu),
          static_cast<QWidget*>(Label_File_next), static_cast<QWidget*>(CheckBox_SaveParamEcran),
          static_cast<QWidget*>(CheckBox_Open)})
        w->setEnabled(enabled);
}

void TForm2_Nastroy::FillSavingTab() {
    // Each box runs its handling when this changes it, as a click would.
    // Read anew for each box: a box's handling may change the settings the next one shows.
    CheckBox_SaveYes->setChecked(session_.Cfg().SaveStat);
    CheckBoxINI->setChecked(session_.Cfg().SaveINI);
    CheckBoxReestr->setChecked(session_.Cfg().SaveReestr);
    UpDown_FileMenu->SetPosition(session_.Cfg().FileString);
    CheckBox_SaveParamEcran->setChecked(session_.Cfg().SaveSize);
    CheckBox_Open->setChecked(session_.Cfg().OpenStartFile);
    if (!CheckBox_SaveYes->isChecked()) SetDependentSavingControls(false);
}

void TForm2_Nastroy::CheckBox_SaveYesClick() {
    session_.EditSettings(
        [&](settings::Settings& s) { s.SaveStat = CheckBox_SaveYes->isChecked(); });
    if (session_.Cfg().SaveStat) {
        SetDependentSavingControls(true);
    } else {
        FillSavingTab();
        UpDown_FileMenu->SetPosition(0);
        session_.EditSettings([](settings::Settings& s) { s.FileString = 0; });
        if (SaveBoxHandled)
            ui::CurrentDialogs().ShowMessage(this, session_.Texts().KeepSettingsNotice);
    }
    SaveBoxHandled = true;
}

void TForm2_Nastroy::UpDown_FileMenuClick() {
    session_.EditSettings(
        [&](settings::Settings& s) { s.FileString = UpDown_FileMenu->Position(); });
}

void TForm2_Nastroy::CheckBox_SaveParamEcranClick() {
    session_.EditSettings(
        [&](settings::Settings& s) { s.SaveSize = CheckBox_SaveParamEcran->isChecked(); });
}

void TForm2_Nastroy::CheckBox_OpenClick() {
    session_.EditSettings(
        [&](settings::Settings& s) { s.OpenStartFile = CheckBox_Open->isChecked(); });
}

void TForm2_Nastroy::Button_DeleteInfClick() {
    session_.ClearSettingsFile();
    // Named as it is, wherever the store keeps it.
    ui::CurrentDialogs().ShowMessage(this, session_.Texts().DeleteSettingsNotice.arg(
                                               platform::PathForMessage(session_.SettingsPath())));
}
