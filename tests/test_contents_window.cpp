// SPDX-License-Identifier: GPL-3.0-or-later
// The contents command and window: the tree of headings with the chapter being read selected, a
// choice that moves the reading there, a clear word when there are none, and the book's hint.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "support/test_env.h"
#include "ui/contents_window.h"
#include "ui/form1.h"

namespace {

class ContentsWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    void Open(const QString& path) {
        Dialogs.FileAnswers.push_back(path);
        Form().N2Click();
        while (Session().ContentsPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ui::ContentsWindow* Window() {
        // A window of its own: found by its name, as Find leaves other windows out.
        return dynamic_cast<ui::ContentsWindow*>(
            Form().findChild<QWidget*>(QStringLiteral("ContentsWindow1")));
    }
    QImage Field() { return Find<ui::ImageControl>(Form(), "Image3_Pole")->Picture(); }
};

// Two parts of two chapters each, after a prologue.
QByteArray TwoParts() {
    QByteArray out = "Пролог\n\nВступление.\n\n";
    int n = 0;
    for (int part = 1; part <= 2; ++part) {
        out += "Часть " + QByteArray::number(part) + "\n\n";
        for (int ch = 1; ch <= 2; ++ch) {
            out += "Глава " + QByteArray::number(part * 10 + ch) + "\n\n";
            for (int w = 0; w < 300; ++w)
                out += "слово" + QByteArray::number(++n) + (w % 9 == 8 ? "\n" : " ");
            out += "\n\n";
        }
    }
    return out;
}

TEST_F(ContentsWindowTest, ATreeWithTheChapterReadSelectedAndAChoiceGoesThere) {
    TForm1& f = Form();
    auto* command = Find<QAction>(f, "N_Soderzhanie");
    EXPECT_EQ(command->text(), QStringLiteral("Содержание…"));
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_TRUE(Find<QMenu>(f, "N1")->actions().contains(command));
    EXPECT_FALSE(command->isEnabled()) << "no file, no contents";

    const QByteArray text = TwoParts();
    Open(WriteFile("book.txt", text));
    ASSERT_TRUE(command->isEnabled());
    ASSERT_EQ(Session().Contents().size(), 7u);
    ASSERT_TRUE(Session().GoToContentsEntry(5)); // "Глава 21"
    Session().StepScreen(+1);
    EXPECT_TRUE(
        Find<ui::ImageControl>(f, "BukPozic")->toolTip().startsWith(QStringLiteral("Глава 21\n")))
        << Find<ui::ImageControl>(f, "BukPozic")->toolTip().toStdString();

    command->trigger();
    ui::ContentsWindow* w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    auto* tree = Find<QTreeWidget>(*w, "TreeContents");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Пролог"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    QTreeWidgetItem* part2 = tree->topLevelItem(2);
    EXPECT_EQ(part2->text(0), QStringLiteral("Часть 2"));
    ASSERT_EQ(part2->childCount(), 2);
    EXPECT_EQ(part2->child(1)->text(0), QStringLiteral("Глава 22"));
    EXPECT_EQ(tree->currentItem(), part2->child(0)) << "the chapter being read";

    // Enter on another heading: the window goes, the field shows the screen a start shows.
    tree->setCurrentItem(tree->topLevelItem(1)->child(1)); // "Глава 12"
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tree, &enter);
    EXPECT_FALSE(w->isVisible());
    const int64_t place = text.indexOf("Глава 12");
    EXPECT_EQ(Text().FilePozic, place);
    EXPECT_EQ(Book().Pozic, place);
    const QImage shown = Field();
    f.N5Click();
    ASSERT_TRUE(Beats().Running);
    EXPECT_EQ(Field(), shown);
    f.N5Click();

    // A heading the file no longer reaches is said so.
    command->trigger();
    ASSERT_TRUE(QFile::resize(Path("book.txt"), text.indexOf("Глава 22") - 1));
    tree->setCurrentItem(tree->topLevelItem(2)->child(1)); // the tree was read again
    Find<QPushButton>(*w, "ButtonGoTo")->click();
    ASSERT_FALSE(Dialogs.Messages.empty());
    EXPECT_TRUE(Dialogs.Messages.back().contains(QStringLiteral("«Глава 22»")));
    EXPECT_TRUE(w->isVisible());
    w->close();
}

TEST_F(ContentsWindowTest, NoHeadingsAreSaidSoAndAnOpenWindowFollowsTheFileOpened) {
    Open(WriteFile("plain.txt", "Текст без единого заголовка.\n"));
    Find<QAction>(Form(), "N_Soderzhanie")->trigger();
    ui::ContentsWindow* w = Window();
    ASSERT_NE(w, nullptr);
    auto* tree = Find<QTreeWidget>(*w, "TreeContents");
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_TRUE(
        Find<QLabel>(*w, "LabelContents")->text().contains(QStringLiteral("нет содержания")));
    EXPECT_FALSE(Find<QPushButton>(*w, "ButtonGoTo")->isEnabled());

    // Found after the window was shown: the open window shows them.
    Open(WriteFile("book.txt", TwoParts()));
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(Find<QLabel>(*w, "LabelContents")->text().contains(QStringLiteral("book.txt")));
    EXPECT_TRUE(Find<QPushButton>(*w, "ButtonGoTo")->isEnabled());
    w->close();
}

} // namespace
