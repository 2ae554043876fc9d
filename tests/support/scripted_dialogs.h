// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs.h"

namespace ui {

// Test double: answers come from queues (an empty queue means "cancelled"), messages are kept,
// and a modal dialog is handed to OnModal, which may press its buttons and returns the result.
class ScriptedDialogs : public Dialogs {
  public:
    std::deque<std::optional<QString>> FileAnswers;
    std::deque<std::optional<QString>> SaveAnswers;
    std::deque<std::optional<int>> ColorAnswers;
    std::deque<std::optional<platform::Font>> FontAnswers;
    std::vector<QString> Messages;
    std::vector<QString> FileFilters; // the filter of every file chooser shown
    std::function<int(QDialog*)> OnModal;
    int ModalCount = 0;

    std::optional<QString> OpenFile(QWidget*, const QString&, const QString& filter,
                                    const QString&) override;
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&,
                                    const QString&) override;
    std::optional<int> ChooseColor(QWidget*, int) override;
    std::optional<platform::Font> ChooseFont(QWidget*, const platform::Font&) override;
    void ShowMessage(QWidget*, const QString& text) override { Messages.push_back(text); }
    int RunModal(QDialog* dialog) override;
};

} // namespace ui
