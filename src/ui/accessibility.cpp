// SPDX-License-Identifier: GPL-3.0-or-later
// Screen readers' view of the controls that Qt's own accessibility does not describe: picture
// controls given a role, a description and their text, and the status bar's panels, which are
// painted, not widgets.
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <utility>

#include "ui/widgets.h"

namespace ui {

namespace {

struct Entry {
    AccessibleFace Face;
    QString LastText; // as last told, for the change's old text
};

QHash<const QObject*, Entry>& Faces() {
    static QHash<const QObject*, Entry> faces;
    return faces;
}

QHash<const QObject*, std::vector<QString>>& PanelNames() {
    static QHash<const QObject*, std::vector<QString>> names;
    return names;
}

// A picture control as its face describes it; with a text, it offers that through the text
// interface, read-only and without a caret or a selection.
class FaceAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    FaceAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && Face() && Face()->Text)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && Face() && Face()->Description) {
            const QString d = Face()->Description();
            if (!d.isEmpty()) return d;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (Face() && Face()->Text) {
            s.readOnly = true;
            s.multiLine = true;
        }
        return s;
    }

    // ---- QAccessibleTextInterface ----
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    // The text is a picture: nothing in it can be selected or have a caret.
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = Shown();
        const int start = std::clamp(startOffset, 0, int(all.size()));
        const int end =
            endOffset < 0 ? int(all.size()) : std::clamp(endOffset, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(Shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

  private:
    const AccessibleFace* Face() const {
        const auto it = Faces().constFind(object());
        return it == Faces().constEnd() ? nullptr : &it->Face;
    }
    QString Shown() const {
        const AccessibleFace* face = Face();
        return face && face->Text ? face->Text() : QString();
    }
};

// One painted panel of the status bar: its name, and its text as its description and value.
class PanelAccessible : public QAccessibleInterface {
  public:
    PanelAccessible(StatusBar* bar, int index) : bar_(bar), index_(index) {}
    bool isValid() const override { return bar_ && index_ < bar_->PanelCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(bar_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!bar_) return {};
        switch (t) {
        case QAccessible::Name: {
            const auto it = PanelNames().constFind(bar_.data());
            if (it != PanelNames().constEnd() && index_ < int(it->size()))
                return (*it)[size_t(index_)];
            return {};
        }
        case QAccessible::Description:
        case QAccessible::Value:
            return bar_->PanelText(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!bar_) return {};
        const QRect r = bar_->PanelRect(index_);
        return QRect(bar_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = !bar_ || !bar_->isVisible() || bar_->PanelRect(index_).width() <= 0;
        s.readOnly = true;
        return s;
    }

  private:
    QPointer<StatusBar> bar_;
    int index_;
};

// The bar, whose children are its panels.
class StatusBarAccessible : public QAccessibleWidget {
  public:
    explicit StatusBarAccessible(StatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar), bar_(bar) {}
    ~StatusBarAccessible() override {
        for (const QAccessible::Id id : ids_)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return bar_ ? bar_->PanelCount() : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (int(ids_.size()) <= index) ids_.resize(size_t(index) + 1, 0);
        QAccessible::Id& id = ids_[size_t(index)];
        if (!id) id = QAccessible::registerAccessibleInterface(new PanelAccessible(bar_, index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < int(ids_.size()); ++i)
            if (ids_[size_t(i)] && QAccessible::accessibleInterface(ids_[size_t(i)]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!bar_) return nullptr;
        const QPoint at = bar_->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (bar_->PanelRect(i).contains(at)) return child(i);
        return nullptr;
    }

  private:
    QPointer<StatusBar> bar_;
    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (auto* bar = dynamic_cast<StatusBar*>(widget); bar && PanelNames().contains(bar))
        return new StatusBarAccessible(bar);
    const auto it = Faces().constFind(widget);
    if (it == Faces().constEnd()) return nullptr;
    return new FaceAccessible(widget, it->Face.Role);
}

void InstallFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

// An interface Qt made for the widget before it had a face is dropped, so the next question
// reaches the factory. Qt makes one for any change it is told of (a new name, a hint), also
// while no screen reader listens.
template <class Wanted> void Refresh(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && !dynamic_cast<Wanted*>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

template <class Table> void ForgetWhenGone(QObject* object, Table& table) {
    QObject::connect(object, &QObject::destroyed, [&table, object] { table.remove(object); });
}

} // namespace

void SetAccessibleFace(QWidget* widget, AccessibleFace face) {
    InstallFactory();
    const bool known = Faces().contains(widget);
    Faces()[widget].Face = std::move(face);
    if (!known) ForgetWhenGone(widget, Faces());
    Refresh<FaceAccessible>(widget);
}

void NotifyDescriptionChanged(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void NotifyTextChanged(QWidget* widget) {
    if (!QAccessible::isActive()) return;
    const auto it = Faces().find(widget);
    if (it == Faces().end() || !it->Face.Text) return;
    QString now = it->Face.Text();
    if (now == it->LastText) return;
    QAccessibleTextUpdateEvent event(widget, 0, it->LastText, now);
    it->LastText = std::move(now);
    QAccessible::updateAccessibility(&event);
}

void SetStatusPanelNames(StatusBar* bar, std::vector<QString> names) {
    InstallFactory();
    const bool known = PanelNames().contains(bar);
    PanelNames()[bar] = std::move(names);
    if (!known) ForgetWhenGone(bar, PanelNames());
    Refresh<StatusBarAccessible>(bar);
}

void NotifyStatusPanelChanged(StatusBar* bar, int index) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(bar);
    QAccessibleInterface* panel = iface ? iface->child(index) : nullptr;
    if (!panel) return;
    QAccessibleEvent event(panel, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

QString CountedBeats(int count) {
    const int n = std::abs(count) % 100;
    const int last = n % 10;
    const char* noun = "ударов";
    if (n < 11 || n > 14) {
        if (last == 1)
            noun = "удар";
        else if (last >= 2 && last <= 4)
            noun = "удара";
    }
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(noun);
}

} // namespace ui
