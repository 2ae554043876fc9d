// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>

#include <memory>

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
        dlg.setOption(QFileDialog::ReadOnly, true);
        if (!proposed.isEmpty()) dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().front();
    }
    std::optional<QString> SaveFile(QWidget* parent, const QString& title, const QString& filter,
                                    const QString& proposed) override {
        QFileDialog dlg(parent, title, QString(), filter);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (!proposed.isEmpty()) dlg.selectFile(proposed);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return dlg.selectedFiles().front();
    }
    std::optional<int> ChooseColor(QWidget* parent, int initialBgr) override {
        const QColor c = QColorDialog::getColor(platform::ToQColor(initialBgr), parent);
        if (!c.isValid()) return std::nullopt;
        return platform::FromQColor(c);
    }
    std::optional<platform::Font> ChooseFont(QWidget* parent,
                                             const platform::Font& initial) override {
        QFontDialog dlg(parent);
        PrepareFontDialog(dlg, initial);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        platform::Font result = initial;
        result.AssignFrom(dlg.selectedFont());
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

void PrepareFontDialog(QFontDialog& dialog, const platform::Font& initial) {
    QFont font = initial.ToQFont();
    const QString style = platform::NearestStyle(
        font.family(), initial.Bold ? QFont::Bold : QFont::Normal, initial.Italic);
    if (!style.isEmpty()) font.setStyleName(style);
    dialog.setCurrentFont(font);

    // The chooser's lists: families, styles, sizes. A family picked there first gets its style by
    // name and falls back to its first; then this puts back the weight and slant held before.
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    if (lists.size() < 2) return;
    QListView* families = lists[0];
    QListView* styles = lists[1];
    struct Held {
        QString family; // the family the weight and slant were chosen in
        int weight;
        bool italic;
    };
    auto held = std::make_shared<Held>(
        Held{families->currentIndex().data().toString(), font.weight(), font.italic()});
    auto hold = [held, families, &dialog] {
        const QFont now = dialog.currentFont();
        *held = {families->currentIndex().data().toString(), now.weight(), now.italic()};
    };
    // A style changed within the family is the user's choice; one changed by a new family is not.
    QObject::connect(styles->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [held, families, hold] {
                         if (families->currentIndex().data().toString() == held->family) hold();
                     });
    QObject::connect(
        families->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
        [held, families, styles] {
            const QString family = families->currentIndex().data().toString();
            const QString current = styles->currentIndex().data().toString();
            const QFont now = QFontDatabase::font(family, current, 12);
            if (now.italic() != held->italic || now.weight() != held->weight) {
                const QString nearest = platform::NearestStyle(family, held->weight, held->italic);
                const QModelIndexList found = styles->model()->match(
                    styles->model()->index(0, 0), Qt::DisplayRole, nearest, 1, Qt::MatchExactly);
                if (!found.isEmpty()) styles->setCurrentIndex(found.front());
            }
            // What the user chose stays wanted through families that lack it.
            held->family = family;
        });
}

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
