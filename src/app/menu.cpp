// Placeholder until this subsystem is written.
#include "app/form1.h"

#include <QKeyEvent>

void TForm1::V_R_ShirinaClick() {}
void TForm1::V_R_CentrClick() {}
void TForm1::V_R_LeftClick() {}
void TForm1::V_R_RaitClick() {}
void TForm1::R_S_EcranClick() {}
void TForm1::R_S_SkrolingClick() {}
void TForm1::V_ZvukClick() {}
void TForm1::V_ButonClick() {}
void TForm1::V_MetranomClick() {}
void TForm1::V_StatusClick() {}
void TForm1::R_SpeedClick() {}
void TForm1::R_TextClick() {}
void TForm1::R_AllClick() {}
void TForm1::HelpStartformClick() {}
void TForm1::N9Click() {}
