#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include "app/form1.h"
#include "app/ui_text.h"
#include "app/unit.h"
#include "dialogs/form2_nastroy.h"
#include "dialogs/form_start_info.h"

namespace {

void MoveBy(QWidget* w, int dx, int dy) {
    w->move(w->x() + dx, w->y() + dy);
}
void GrowBy(QWidget* w, int dw, int dh) {
    w->resize(w->width() + dw, w->height() + dh);
}

// The settings dialog with only one tab, or all of them for -1; the result is not used.
void ShowSettingsDialog(int onlyTab) {
    if (!Form2_Nastroy) return;
    if (onlyTab >= 0) Form2_Nastroy->SetTabsVisible(onlyTab);
    Form2_Nastroy->ShowModal();
    if (onlyTab >= 0) Form2_Nastroy->SetTabsVisible(-1);
}

// A running display stops and starts again, so it follows a new geometry or mode.
void RestartIfRunning(TForm1& f) {
    if (!f.Running) return;
    f.N5Click();
    f.N5Click();
}

void SetDisplayMode(TForm1& f, int mode) {
    f.Regim_skrol = mode;
    f.R_S_Ecran->setChecked(mode == 0);
    f.R_S_Skroling->setChecked(mode == 1);
    f.ComputeGeometry(f.WordsT, f.LinesT, f.SimvolT);
    RestartIfRunning(f);
}

} // namespace

// ---- Alignment: takes effect at the next composed screen ----

static void CheckAlignment(TForm1& f) {
    f.V_R_Shirina->setChecked(f.Ravnen_Status == 0);
    f.V_R_Centr->setChecked(f.Ravnen_Status == 1);
    f.V_R_Left->setChecked(f.Ravnen_Status == 2);
    f.V_R_Rait->setChecked(f.Ravnen_Status == 3);
}

void TForm1::V_R_ShirinaClick() {
    Ravnen_Status = 0;
    CheckAlignment(*this);
}
void TForm1::V_R_CentrClick() {
    Ravnen_Status = 1;
    CheckAlignment(*this);
}
void TForm1::V_R_LeftClick() {
    Ravnen_Status = 2;
    CheckAlignment(*this);
}
void TForm1::V_R_RaitClick() {
    Ravnen_Status = 3;
    CheckAlignment(*this);
}

// ---- Display mode: a running display stops and starts again in the new mode ----

void TForm1::R_S_EcranClick() {
    SetDisplayMode(*this, 0);
}

void TForm1::R_S_SkrolingClick() {
    SetDisplayMode(*this, 1);
}

// The caption names what the next click does.
void TForm1::V_ZvukClick() {
    V_Zvuk->setText(Saund ? UiText->SoundOn : UiText->SoundOff);
    Saund = !Saund;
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
    PoleHeight += d;
    ComputeGeometry(WordsT, LinesT, SimvolT);
    RestartIfRunning(*this);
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
    PoleWidth += d;
    ComputeGeometry(WordsT, LinesT, SimvolT);
    RestartIfRunning(*this);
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
    PoleHeight += d;
}

// ---- Settings dialog ----

void TForm1::R_SpeedClick() {
    ShowSettingsDialog(0);
}
void TForm1::R_TextClick() {
    ShowSettingsDialog(1);
}
void TForm1::R_AllClick() {
    ShowSettingsDialog(-1);
}

// ---- Help ----

void TForm1::HelpStartformClick() {
    if (FormStartInfo) FormStartInfo->ShowModal();
}

// A mail client that cannot be started is not reported.
void TForm1::N9Click() {
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("mailto:") + QStringLiteral(RITMOLEK_FEEDBACK_ADDRESS)));
}
