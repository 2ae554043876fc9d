/*
 * Asks the user for files, colours and fonts and shows messages, through one replaceable object.
 * Callers go through CurrentDialogs, which returns the installed implementation or else the Qt
 * one. The Qt choosers block until closed and return an empty optional when nothing was chosen.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

#include "platform/color.h"

namespace ui {

namespace {

class QtDialogs : public Dialogs {
  public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& proposed) override {
        QFileDialog dlg(parent, title, QString(), filter);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // Keeps the user from renaming or deleting files inside the chooser.
        dlg.setOption(QFileDialog::ReadOnly, true);
        if (!proposed.isEmpty()) dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().front();
    }
    std::optional<QString> SaveFile(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& proposed) override {
        QFileDialog dlg(parent, title, QString(), filter);
        // Lets the user type the name of a file that does not exist yet.
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!proposed.isEmpty()) dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().front();
    }
    std::optional<int> ChooseColor(QWidget* parent, int initialBgr) override {
        const QColor c = QColorDialog::getColor(platform::ToQColor(initialBgr), parent);
        // A cancelled colour dialog reports itself through an invalid colour.
        if (!c.isValid()) return std::nullopt;
        return platform::FromQColor(c);
    }
    std::optional<platform::Font> ChooseFont(QWidget* parent,
                                             const platform::Font& initial) override {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial.ToQFont(), parent);
        if (!ok) return std::nullopt;
        // Begins as a copy of the initial font, so whatever AssignFrom leaves alone keeps its
        // value.
        platform::Font result = initial;
        result.AssignFrom(f);
        return result;
    }
    void ShowMessage(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ритмолек"), text, QMessageBox::Ok,
                        parent);
        box.exec();
    }
    int RunModal(QDialog* dialog) override { return dialog->exec(); }
};

// Not owned: the installed object must outlive its use here, until another or nullptr replaces it.
Dialogs* installed = nullptr;

} // namespace

Dialogs& CurrentDialogs() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static QtDialogs qt;
    return installed ? *installed : qt;
}

void InstallDialogs(Dialogs* dialogs) {
    installed = dialogs;
}

} // namespace ui
