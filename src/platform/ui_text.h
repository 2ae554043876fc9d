#pragma once
#include <QString>

// The interface texts the program assembles or swaps at run time, in their fixed order.
struct text {
    QString FileCaption;
    QString BytesCaption;
    QString ReadCaption;
    QString WordsEqCaption;
    QString PagesCaption;
    QString WordsPerMinCaption;
    QString LettersPerMinCaption;
    QString TotalCaption;
    QString MenuFile;
    QString MenuStart;
    QString MenuStop;
    QString MenuView;
    QString MenuMode;
    QString MenuHelp;
    QString MenuOpen;
    QString MenuExit;
    QString SoundOn;
    QString SoundOff;
    QString AmountAsFits;
    QString AmountAsComes;
    QString AmountMaximum;
    QString DeleteSettingsNotice;
    QString KeepSettingsNotice;

    static constexpr int FieldCount = 23;
    // The fields in declaration order, for code that walks them all.
    QString* Field(int index);
};

void FillUiText(text& t);

// Every key of the main window and what the wheel does, as the Help menu lists them.
QString KeyListText();
