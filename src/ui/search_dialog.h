// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace ui {

// Asks for the phrase to find, offering the last one, selected, so typing replaces it.
class SearchDialog : public QDialog {
  public:
    SearchDialog(const QString& last, QWidget* parent = nullptr);
    QString Phrase() const;

  private:
    QLineEdit* EditPhrase_ = nullptr;
    QPushButton* ButtonFind_ = nullptr;
};

// Shows the dialog modally (through CurrentDialogs, so tests can answer it); nullopt when it is
// cancelled or left empty.
std::optional<QString> AskSearchPhrase(QWidget* parent, const QString& last);

} // namespace ui
