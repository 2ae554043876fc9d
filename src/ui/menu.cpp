// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include "platform/ui_text.h"
#include "ui/dialogs.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"
#include "ui/form_start_info.h"
#include "ui/history_window.h"

namespace {

void MoveBy(QWidget* w, int dx, int dy) {
    w->move(w->x() + dx, w->y() + dy);
}
void GrowBy(QWidget* w, int dw, int dh) {
    w->resize(w->width() + dw, w->height() + dh);
}

// The settings dialog with only one tab, or all of them for -1; the result is not used.
void ShowSettingsDialog(TForm2_Nastroy* dialog, int onlyTab) {
    if (!dialog) return;
    if (onlyTab >= 0) dialog->SetTabsVisible(onlyTab);
    dialog->ShowModal();
    // The dialog object is used again, so the hidden tabs are brought back as soon as it closes.
    if (onlyTab >= 0) dialog->SetTabsVisible(-1);
}

} // namespace

// ---- Alignment: takes effect at the next composed screen ----

void TForm1::V_R_ShirinaClick() {
    Session.SetAlignment(settings::Alignment::Justify);
}
void TForm1::V_R_CentrClick() {
    Session.SetAlignment(settings::Alignment::Centre);
}
void TForm1::V_R_LeftClick() {
    Session.SetAlignment(settings::Alignment::Left);
}
void TForm1::V_R_RaitClick() {
    Session.SetAlignment(settings::Alignment::Right);
}

// ---- Display mode: a running display stops and starts again in the new mode ----

void TForm1::R_S_EcranClick() {
    Session.SetDisplayMode(settings::DisplayMode::Page);
}
void TForm1::R_S_SkrolingClick() {
    Session.SetDisplayMode(settings::DisplayMode::Scroll);
}

void TForm1::V_ZvukClick() {
    Session.ToggleSound();
}

// ---- Panels: each toggle is recognised from the panel itself and is its own inverse ----

void TForm1::V_ButonClick() {
    int d;
    if (Panel1_Button->height() == 111) {
        Panel1_Button->resize(Panel1_Button->width(), 16);
        V_Buton->setChecked(false);
        d = 95;
    } else {
        Panel1_Button->resize(Panel1_Button->width(), 111);
        V_Buton->setChecked(true);
        d = -95;
    }
    MoveBy(Panel1_Button, 0, d);
    GrowBy(Panel2, 0, d);
    const FieldGeometry& g = Session.Text().Geometry();
    Session.SetFieldSize(g.PoleWidth, g.PoleHeight + d);
    Session.Restart();
}

void TForm1::V_MetranomClick() {
    int d;
    if (Panel2_Metranom->width() == 144) {
        Panel2_Metranom->resize(16, Panel2_Metranom->height());
        V_Metranom->setChecked(false);
        d = 128;
    } else {
        Panel2_Metranom->resize(144, Panel2_Metranom->height());
        V_Metranom->setChecked(true);
        d = -128;
    }
    MoveBy(Panel2_Metranom, d, 0);
    GrowBy(Panel1_Button, d, 0);
    GrowBy(Panel1, d, 0);
    const FieldGeometry& g = Session.Text().Geometry();
    Session.SetFieldSize(g.PoleWidth + d, g.PoleHeight);
    ShowDialInSight();
    Session.Restart();
}

// Leaves the geometry alone: the new field height counts from the next recomputation.
void TForm1::V_StatusClick() {
    const int h = StatusBar1->height();
    const int d = StatusBar1->isHidden() ? -h : h;
    StatusBar1->setVisible(StatusBar1->isHidden());
    V_Status->setChecked(!StatusBar1->isHidden());
    GrowBy(Panel2_Metranom, 0, d);
    GrowBy(Panel2, 0, d);
    MoveBy(Panel1_Button, 0, d);
    const FieldGeometry& g = Session.Text().Geometry();
    Session.SetFieldSize(g.PoleWidth, g.PoleHeight + d, false);
}

// The history window stays open beside the reading; it reads the file again when shown.
void TForm1::V_HistoryClick() {
    // Created on first use with the main window as parent, which deletes it, and used again
    // afterwards. The history path is therefore taken once, at the first opening.
    if (!HistoryWindow1) {
        HistoryWindow1 = new ui::HistoryWindow(
            Session.HistoryPath(),
            [](QWidget* parent, const QString& proposed) {
                return ui::CurrentDialogs().SaveFile(
                    parent, QStringLiteral("Экспорт истории чтения"),
                    QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"), proposed);
            },
            [](QWidget* parent, const QString& text) {
                ui::CurrentDialogs().ShowMessage(parent, text);
            },
            this);
        HistoryWindow1->setWindowFlag(Qt::Window);
    }
    HistoryWindow1->show();
    // An already open window may lie behind others, and show alone would not bring it forward.
    HistoryWindow1->raise();
    HistoryWindow1->activateWindow();
}

// ---- Settings dialog ----

void TForm1::R_SpeedClick() {
    if (MakeDialogs) MakeDialogs();
    ShowSettingsDialog(Form2_Nastroy, 0);
}
void TForm1::R_TextClick() {
    if (MakeDialogs) MakeDialogs();
    ShowSettingsDialog(Form2_Nastroy, 1);
}
void TForm1::R_AllClick() {
    if (MakeDialogs) MakeDialogs();
    ShowSettingsDialog(Form2_Nastroy, -1);
}

// ---- Help ----

void TForm1::HelpStartformClick() {
    if (MakeDialogs) MakeDialogs();
    if (FormStartInfo) FormStartInfo->ShowModal();
}

void TForm1::HelpKeysClick() {
    ui::CurrentDialogs().ShowMessage(this, KeyListText());
}

namespace {

// The build's placeholder lies in a domain reserved for examples; whoever packages the program
// configures a real address.
bool RealAddress(const QString& address) {
    const QString domain = address.section(QLatin1Char('@'), 1).toLower();
    // Requires exactly one "@" with text on both sides; without an "@" the domain comes out empty.
    if (address.count(QLatin1Char('@')) != 1 || domain.isEmpty() ||
        address.startsWith(QLatin1Char('@')))
        return false;
    for (const char* reserved : {"example.org", "example.com", "example.net"})
        if (domain == QLatin1String(reserved) ||
            domain.endsWith(QLatin1Char('.') + QLatin1String(reserved)))
            return false;
    for (const char* reserved : {".example", ".invalid", ".test", ".localhost"})
        if (domain.endsWith(QLatin1String(reserved))) return false;
    return true;
}

} // namespace

void TForm1::N9Click() {
    // The address is fixed at build time: QStringLiteral needs the macro to expand to a string
    // literal.
    SendFeedback(QStringLiteral(RITMOLEK_FEEDBACK_ADDRESS));
}

// A placeholder address ends in an explanation and no mail program is started. Otherwise a mailto
// link is opened, and if that fails the message shows the address so the user can write by other
// means.
void TForm1::SendFeedback(const QString& address) {
    if (!RealAddress(address)) {
        ui::CurrentDialogs().ShowMessage(
            this, QStringLiteral("В этой сборке программы не указан адрес для отзывов. Напишите, "
                                 "пожалуйста, тем, от кого вы получили программу (например, "
                                 "сопровождающим пакета в вашем дистрибутиве)."));
        return;
    }
    const QUrl url(QStringLiteral("mailto:") + address);
    // OpenUrl, when set, takes the place of the desktop service, and its result is treated the
    // same way.
    const bool opened = OpenUrl ? OpenUrl(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ui::CurrentDialogs().ShowMessage(
            this, QStringLiteral("Не удалось открыть почтовую программу. Напишите, пожалуйста, "
                                 "автору по адресу: %1")
                      .arg(address));
}
