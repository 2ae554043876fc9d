// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scripted_dialogs.h"

#include <QDialog>

namespace ui {

namespace {
// The next scripted answer; an empty queue answers "cancelled".
template <typename T> std::optional<T> Next(std::deque<std::optional<T>>& queue) {
    std::optional<T> answer;
    if (!queue.empty()) {
        // An entry may itself be empty, so a test can script a cancel between two real answers.
        answer.swap(queue.front());
        queue.pop_front();
    }
    return answer;
}
} // namespace

std::optional<QString> ScriptedDialogs::OpenFile(QWidget*, const QString&, const QString& filter,
                                                 const QString&) {
    FileFilters.push_back(filter);
    return Next(FileAnswers);
}

std::optional<QString> ScriptedDialogs::SaveFile(QWidget*, const QString&, const QString&,
                                                 const QString&) {
    return Next(SaveAnswers);
}

std::optional<int> ScriptedDialogs::ChooseColor(QWidget*, int) {
    return Next(ColorAnswers);
}

std::optional<platform::Font> ScriptedDialogs::ChooseFont(QWidget*, const platform::Font&) {
    return Next(FontAnswers);
}

int ScriptedDialogs::RunModal(QDialog* dialog) {
    ++ModalCount;
    // With no handler set, the dialog is not run and counts as rejected, so no test waits for
    // input.
    if (OnModal) return OnModal(dialog);
    return QDialog::Rejected;
}

} // namespace ui
