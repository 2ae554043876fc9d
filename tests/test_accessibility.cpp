// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader gets from the windows: a name for every control that shows, the dial's
// rate and the book's share read in their descriptions, the words on the field through the text
// interface.
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QWidget>

#include <vector>

#include "support/test_env.h"
#include "ui/form1.h"
#include "ui/form2_nastroy.h"

namespace {

QAccessibleInterface* Face(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

QString Name(QObject* o) {
    QAccessibleInterface* i = Face(o);
    return i ? i->text(QAccessible::Name) : QString();
}

QString Description(QObject* o) {
    QAccessibleInterface* i = Face(o);
    return i ? i->text(QAccessible::Description) : QString();
}

// Every widget of the window that would show with it, and the painted children Qt describes
// (the status bar's panels), without a name.
QStringList Nameless(QWidget* window) {
    QStringList nameless;
    std::vector<QAccessibleInterface*> pending{Face(window)};
    while (!pending.empty()) {
        QAccessibleInterface* i = pending.back();
        pending.pop_back();
        auto* w = qobject_cast<QWidget*>(i->object());
        if (w ? w != window && !w->isVisibleTo(window) : i->state().invisible) continue;
        // A separator has nothing to say.
        if (i->role() != QAccessible::Separator && i->text(QAccessible::Name).trimmed().isEmpty())
            nameless << (w ? w->objectName() + QLatin1Char('/') + w->metaObject()->className()
                           : QStringLiteral("child of ") + i->parent()->text(QAccessible::Name));
        for (int c = 0; c < i->childCount(); ++c)
            if (QAccessibleInterface* child = i->child(c)) pending.push_back(child);
    }
    return nameless;
}

// The words of a text, whatever spaces and line breaks stand between them.
QStringList Words(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

class AccessibilityTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
        for (int i = 0; i < 400; ++i)
            prose_ += QStringLiteral("слово%1 ").arg(i);
    }
    void Open() { ASSERT_TRUE(Form().OpenFileFromOutside(WriteFile("book.txt", prose_.toUtf8()))); }
    QString FieldText() {
        QAccessibleTextInterface* text =
            Face(Find<QWidget>(Form(), "Image3_Pole"))->textInterface();
        if (!text) return QStringLiteral("<no text interface>");
        return text->text(0, text->characterCount());
    }
    QString prose_;
};

TEST_F(AccessibilityTest, EveryControlOfTheMainWindowAndTheDialogHasAName) {
    EXPECT_EQ(Nameless(&Form()), QStringList());
    Open();
    Session().N5Click();
    EXPECT_EQ(Nameless(&Form()), QStringList());
    EXPECT_EQ(Name(Find<QWidget>(Form(), "SpeedButton1_Open")), QStringLiteral("Открыть"));
    EXPECT_EQ(Name(Find<QWidget>(Form(), "SpeedButton2_Start")), QStringLiteral("Стоп"));
    Session().N5Click();
    EXPECT_EQ(Name(Find<QWidget>(Form(), "SpeedButton2_Start")), QStringLiteral("Старт"));

    TForm2_Nastroy* dialog = &TheApp().Form2_Nastroy();
    auto* pages = Find<QTabWidget>(*dialog, "PageControl1_All_Nastroik");
    for (int tab = 0; tab < pages->count(); ++tab) {
        SCOPED_TRACE(pages->tabText(tab).toStdString());
        pages->setCurrentIndex(tab);
        EXPECT_EQ(Nameless(dialog), QStringList());
    }
}

TEST_F(AccessibilityTest, StatusPanelsAreNamedAndReadTheirText) {
    Open();
    auto* bar = Find<ui::StatusBar>(Form(), "StatusBar1");
    QAccessibleInterface* face = Face(bar);
    ASSERT_EQ(face->childCount(), bar->PanelCount());
    QStringList names;
    for (int i = 0; i < face->childCount(); ++i) {
        names << face->child(i)->text(QAccessible::Name);
        EXPECT_EQ(face->child(i)->text(QAccessible::Description), bar->PanelText(i)) << i;
        EXPECT_EQ(face->indexOfChild(face->child(i)), i);
    }
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size())
        << names.join(u',').toStdString();
    EXPECT_TRUE(bar->PanelText(0).contains(QString::number(prose_.toUtf8().size())));
}

TEST_F(AccessibilityTest, TheDialSaysItsRate) {
    QWidget* dial = Find<QWidget>(Form(), "Image2_Metranom");
    EXPECT_EQ(Face(dial)->role(), QAccessible::Dial);
    const struct {
        int Interval;
        const char* Said;
    } rates[] = {{500, "Метроном, 120 ударов в минуту"}, {495, "Метроном, 121 удар в минуту"},
                 {491, "Метроном, 122 удара в минуту"},  {5454, "Метроном, 11 ударов в минуту"},
                 {2727, "Метроном, 22 удара в минуту"},  {600, "Метроном, 100 ударов в минуту"}};
    for (const auto& r : rates) {
        Session().SetInterval(r.Interval);
        EXPECT_EQ(Description(dial), QString::fromUtf8(r.Said)) << r.Interval;
    }
}

TEST_F(AccessibilityTest, TheBookSaysTheShareRead) {
    QWidget* book = Find<QWidget>(Form(), "BukPozic");
    EXPECT_EQ(Face(book)->role(), QAccessible::ProgressBar);
    EXPECT_EQ(Description(book), QStringLiteral("Файл не открыт"));
    Open();
    EXPECT_EQ(Description(book), QStringLiteral("Прочитано 0 %"));
    const int64_t size = Book().FileSize;
    Book().SetPozic(size * 37 / 100 + 1);
    EXPECT_EQ(Description(book), QStringLiteral("Прочитано 37 %"));
}

// The text interface reads the words the field shows, screen after screen, in the file's order.
TEST_F(AccessibilityTest, TheFieldReadsTheWordsOnScreen) {
    EXPECT_EQ(FieldText(), QString());
    Open();
    Session().N5Click();
    Session().N5Click();
    const QStringList all = Words(prose_);
    const QStringList first = Words(FieldText());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, all.mid(0, first.size()));
    EXPECT_EQ(FieldText().count(u'\n') + 1, Geometry().LinesOnScreen);

    Session().StepScreen(+1);
    const QStringList second = Words(FieldText());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second, all.mid(first.size(), second.size()));
}

// Scrolling, the strip reads the lines it holds, and they move on with the beats.
TEST_F(AccessibilityTest, TheStripReadsTheLinesItShows) {
    Session().SetDisplayMode(settings::DisplayMode::Scroll);
    Open();
    Session().N5Click();
    QAccessibleTextInterface* strip = Face(Find<QWidget>(Form(), "ScrollSurface"))->textInterface();
    ASSERT_NE(strip, nullptr);
    const QStringList all = Words(prose_);
    auto shown = [&] {
        const QStringList words = Words(strip->text(0, strip->characterCount()));
        const qsizetype at = words.isEmpty() ? -1 : all.indexOf(words.first());
        EXPECT_GE(at, 0);
        EXPECT_EQ(words, all.mid(at, words.size()));
        return at;
    };
    const qsizetype first = shown();
    Scheduler.Advance(6000);
    EXPECT_GT(shown(), first);
    Session().N5Click();
}

} // namespace
