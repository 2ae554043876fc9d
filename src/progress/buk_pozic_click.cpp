#include "app/form1.h"
#include "app/unit.h"
#include "progress/buk_pozic.h"
#include "text/ried_file_char.h"

void TForm1::CreateBukPozic() {
    // Owned through the button panel; the control keeps the default 105 x 105 of an image
    // control, the picture fills its top rows.
    BukPozic = new TBukPozic(Panel1_Button);
    BukPozic->setObjectName(QStringLiteral("BukPozic"));
    BukPozic->OnClick = [this] { BukPozicClick(); };
    platform::SetBounds(BukPozic, 192, 16, 105, 105);
    BukPozic->SetBookHeight(73);
    BukPozic->SetBookWidth(105);
}

void TForm1::BukPozicClick() {
    // A press that chose no new place leaves the reading where it is.
    if (!BukPozic || !BukPozic->Seeked) return;
    FilePozic = BukPozic->Pozic;
    if (FilePozic == 0)
        RiedFile->Rewind();
    else
        RiedFile->SeekChar(FilePozic - 1);
    SkipToWordBoundary();
    if (Running) {
        N5Click();
        N5Click();
    } else {
        PrimeCarriedWord();
        NextScreen();
        Timer1_metranom.SetEnabled(false);
    }
    ShowProgress();
}
