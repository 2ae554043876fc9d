// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/search_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs.h"

namespace ui {

SearchDialog::SearchDialog(const QString& last, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchDialog"));
    setWindowTitle(QStringLiteral("Найти"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Фраза:"), this);
    EditPhrase_ = new QLineEdit(last, this);
    EditPhrase_->setObjectName(QStringLiteral("EditPhrase"));
    EditPhrase_->setAccessibleName(QStringLiteral("Фраза для поиска"));
    EditPhrase_->setMinimumWidth(320);
    EditPhrase_->selectAll();
    label->setBuddy(EditPhrase_);
    auto* buttons = new QDialogButtonBox(this);
    ButtonFind_ = buttons->addButton(QStringLiteral("Найти"), QDialogButtonBox::AcceptRole);
    ButtonFind_->setObjectName(QStringLiteral("ButtonFind"));
    ButtonFind_->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    layout->addWidget(label);
    layout->addWidget(EditPhrase_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Nothing to look for, nothing to press.
    auto follow = [this] { ButtonFind_->setEnabled(!Phrase().isEmpty()); };
    connect(EditPhrase_, &QLineEdit::textChanged, this, follow);
    follow();
}

QString SearchDialog::Phrase() const {
    return EditPhrase_->text().simplified();
}

std::optional<QString> AskSearchPhrase(QWidget* parent, const QString& last) {
    SearchDialog dialog(last, parent);
    if (CurrentDialogs().RunModal(&dialog) != QDialog::Accepted) return std::nullopt;
    const QString phrase = dialog.Phrase();
    if (phrase.isEmpty()) return std::nullopt;
    return phrase;
}

} // namespace ui
