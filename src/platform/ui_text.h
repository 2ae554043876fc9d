// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The interface texts the program assembles or swaps at run time (status captions, the start
// command, the sound item, the limits' phrases, notices), in their fixed order.
struct InterfaceTexts {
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

void FillInterfaceTexts(InterfaceTexts& t);

// Every key of the main window and what the wheel does, as the Help menu lists them.
QString KeyListText();
