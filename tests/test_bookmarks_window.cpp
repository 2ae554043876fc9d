// SPDX-License-Identifier: GPL-3.0-or-later
// The bookmark commands of the main window and the bookmarks window: each act is the session's,
// and the list shows what the history file holds.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "support/test_env.h"
#include "ui/bookmarks_window.h"
#include "ui/form1.h"

namespace {

class BookmarksWindowTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        StartApp();
    }
    QImage Field() { return Find<ui::ImageControl>(Form(), "Image3_Pole")->Picture(); }
};

TEST_F(BookmarksWindowTest, ListsGoesToRenamesAndDeletes) {
    TForm1& f = Form();
    auto* keep = Find<QAction>(f, "N_Zakladka");
    auto* list = Find<QAction>(f, "N_Zakladki");
    EXPECT_EQ(keep->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_FALSE(keep->isEnabled()) << "no file, no place to keep";

    QByteArray text;
    for (int i = 1; i <= 1200; ++i)
        text += "word" + QByteArray::number(i) + (i % 10 ? " " : "\n");
    Dialogs.FileAnswers.push_back(WriteFile("book.txt", text));
    f.N2Click();
    ASSERT_TRUE(keep->isEnabled());
    Session().StepScreen(+1);
    const int64_t first = Text().FilePozic;
    keep->trigger();
    Session().StepScreen(+1);
    const int64_t second = Text().FilePozic;
    keep->trigger();
    EXPECT_TRUE(Find<ui::StatusBar>(f, "StatusBar1")
                    ->PanelText(1)
                    .startsWith(QStringLiteral("Закладка «word")));
    Session().StepScreen(-1);
    Session().StepScreen(-1);
    ASSERT_EQ(Text().FilePozic, 0);

    list->trigger();
    // A window of its own: found by its name, as Find leaves other windows out.
    auto* w = dynamic_cast<ui::BookmarksWindow*>(
        f.findChild<QWidget*>(QStringLiteral("BookmarksWindow1")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    auto* rows = Find<QListWidget>(*w, "ListBookmarks");
    ASSERT_EQ(rows->count(), 2);
    const auto kept = Session().Bookmarks();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Pozic, first);
    EXPECT_EQ(kept[1].Pozic, second);
    EXPECT_EQ(rows->item(0)->text(), kept[0].Name);
    EXPECT_TRUE(Find<QLabel>(*w, "LabelBook")->text().contains(QStringLiteral("book.txt")));

    // Renamed in place: the new name is kept, an emptied one keeps the old.
    rows->item(1)->setText(QStringLiteral("Глава вторая"));
    EXPECT_EQ(Session().Bookmarks()[1].Name, QStringLiteral("Глава вторая"));
    EXPECT_EQ(rows->item(1)->text(), QStringLiteral("Глава вторая"));
    rows->item(0)->setText(QStringLiteral("  "));
    EXPECT_EQ(Session().Bookmarks()[0].Name, kept[0].Name);
    EXPECT_EQ(rows->item(0)->text(), kept[0].Name);

    // Gone to: the window goes, the field shows the screen a start shows there.
    rows->setCurrentRow(1);
    Find<QPushButton>(*w, "ButtonGoTo")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Text().FilePozic, second);
    EXPECT_EQ(Book().Pozic, second);
    const QImage shown = Field();
    f.N5Click();
    ASSERT_TRUE(Beats().Running);
    EXPECT_EQ(Field(), shown);
    EXPECT_EQ(Text().FilePozic, second);
    f.N5Click();

    // Deleted: gone from the list and the file; a bookmark taken meanwhile shows up.
    list->trigger();
    keep->trigger();
    ASSERT_EQ(rows->count(), 3);
    rows->setCurrentRow(0);
    Find<QPushButton>(*w, "ButtonDelete")->click();
    EXPECT_EQ(rows->count(), 2);
    ASSERT_EQ(Session().Bookmarks().size(), 2u);
    EXPECT_EQ(Session().Bookmarks()[0].Name, QStringLiteral("Глава вторая"));

    // A place the file no longer reaches is said so; the reading stays inside the file.
    ASSERT_TRUE(QFile::resize(Path("book.txt"), second - 1));
    rows->setCurrentRow(0);
    Find<QPushButton>(*w, "ButtonGoTo")->click();
    ASSERT_FALSE(Dialogs.Messages.empty());
    EXPECT_TRUE(Dialogs.Messages.back().contains(QStringLiteral("«Глава вторая»")));
    EXPECT_TRUE(w->isVisible());
    EXPECT_LE(Text().FilePozic, Text().FileSize);
    w->close();
}

} // namespace
