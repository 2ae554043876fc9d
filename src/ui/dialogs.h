// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/font.h"

class QDialog;
class QFontDialog;
class QWidget;

namespace ui {

// Every chooser, message box and modal showing goes through here, so tests can script the
// answers and record the messages instead of blocking on a window.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // filter uses "Caption (*.a *.b)" entries separated by ";;"
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& title,
                                            const QString& filter, const QString& proposed) = 0;
    // A file to write; the chooser asks before replacing one.
    virtual std::optional<QString> SaveFile(QWidget* parent, const QString& title,
                                            const QString& filter, const QString& proposed) = 0;
    virtual std::optional<int> ChooseColor(QWidget* parent, int initialBgr) = 0;
    virtual std::optional<platform::Font> ChooseFont(QWidget* parent,
                                                     const platform::Font& initial) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // Runs a dialog modally and returns its result code (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog* dialog) = 0;
};

Dialogs& CurrentDialogs();
void InstallDialogs(Dialogs* dialogs); // nullptr restores the Qt dialogs

// Qt's font chooser picks its style by name, and for a name its family lacks (a font with no
// style name gets a made-up one) it takes the family's first style, often an italic one. This
// opens it on the family's own style nearest the font, and keeps the weight and slant chosen so
// far when another family is picked in it.
void PrepareFontDialog(QFontDialog& dialog, const platform::Font& initial);

} // namespace ui

namespace ui {

// The open-file dialog of a window: its file name is the window's current file name, kept
// between showings, and its filter is "Caption (*.x);;Caption (*)".
struct OpenDialog {
    QString FileName;
    QString Filter;
    QString Title;
    // Shows the chooser; on a choice FileName becomes the chosen path and true is returned.
    bool Execute(QWidget* parent) {
        auto chosen = CurrentDialogs().OpenFile(parent, Title, Filter, FileName);
        if (!chosen) return false;
        FileName = *chosen;
        return true;
    }
};

} // namespace ui
