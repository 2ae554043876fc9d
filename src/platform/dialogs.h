#pragma once
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/font.h"

class QDialog;
class QWidget;

namespace platform {

// Every chooser, message box and modal showing goes through here, so tests can script the
// answers and record the messages instead of blocking on a window.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // filter uses "Caption (*.a *.b)" entries separated by ";;"
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& title,
                                            const QString& filter, const QString& proposed) = 0;
    virtual std::optional<int> ChooseColor(QWidget* parent, int initialBgr) = 0;
    virtual std::optional<Font> ChooseFont(QWidget* parent, const Font& initial) = 0;
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // Runs a dialog modally and returns its result code (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog* dialog) = 0;
};

Dialogs& CurrentDialogs();
void InstallDialogs(Dialogs* dialogs); // nullptr restores the Qt dialogs

// Test double: answers come from queues (an empty queue means "cancelled"), messages are kept,
// and a modal dialog is handed to OnModal, which may press its buttons and returns the result.
class ScriptedDialogs : public Dialogs {
public:
    std::deque<std::optional<QString>> FileAnswers;
    std::deque<std::optional<int>> ColorAnswers;
    std::deque<std::optional<Font>> FontAnswers;
    std::vector<QString> Messages;
    std::vector<QString> FileFilters; // the filter of every file chooser shown
    std::function<int(QDialog*)> OnModal;
    int ModalCount = 0;

    std::optional<QString> OpenFile(QWidget*, const QString&, const QString& filter,
                                    const QString&) override;
    std::optional<int> ChooseColor(QWidget*, int) override;
    std::optional<Font> ChooseFont(QWidget*, const Font&) override;
    void ShowMessage(QWidget*, const QString& text) override { Messages.push_back(text); }
    int RunModal(QDialog* dialog) override;
};

} // namespace platform

namespace platform {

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

} // namespace platform
