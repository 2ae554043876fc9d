// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's recent files: what this program writes is read back with GLib's own parser of
// the list (the one GTK's file dialogs use), others' entries stay, a damaged list is left alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/desktop_recent.h"
#include "platform/local_names.h"
#include "support/engine_env.h"

namespace {

using platform::RecentUse;

struct GBookmarks {
    GBookmarkFile* file = g_bookmark_file_new();
    ~GBookmarks() { g_bookmark_file_free(file); }
    bool Load(const QByteArray& data) {
        GError* error = nullptr;
        const bool ok =
            g_bookmark_file_load_from_data(file, data.constData(), gsize(data.size()), &error);
        if (error) {
            ADD_FAILURE() << "GLib refuses the list: " << error->message << "\n"
                          << data.toStdString();
            g_error_free(error);
        }
        return ok;
    }
    bool Has(const char* uri) const { return g_bookmark_file_has_item(file, uri); }
    std::string Mime(const char* uri) const {
        gchar* m = g_bookmark_file_get_mime_type(file, uri, nullptr);
        std::string out = m ? m : "<none>";
        g_free(m);
        return out;
    }
    // The command GTK would run for `uri` with `app` (GLib fills in the file), and the count.
    std::string App(const char* uri, const char* app) const {
        gchar* exec = nullptr;
        guint count = 0;
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(file, uri, app, &exec, &count, &stamp, nullptr))
            return "<none>";
        std::string out = std::string(exec) + " x" + std::to_string(count);
        g_free(exec);
        return out;
    }
    gint64 Added(const char* uri) const {
        GDateTime* t = g_bookmark_file_get_added_date_time(file, uri, nullptr);
        return t ? g_date_time_to_unix(t) : -1;
    }
    gint64 Modified(const char* uri) const {
        GDateTime* t = g_bookmark_file_get_modified_date_time(file, uri, nullptr);
        return t ? g_date_time_to_unix(t) : -1;
    }
    gsize Size() const { return gsize(g_bookmark_file_get_size(file)); }
};

RecentUse Use(const char* uri, const char* when) {
    return {uri, "text/plain", "ritmolek", "ritmolek %f",
            QDateTime::fromString(QString::fromLatin1(when), Qt::ISODate)};
}

// A list as GTK writes it: two programs' files, one of them the file this program opens next.
const QByteArray kGtkList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/u/notes.txt" added="2026-05-01T10:00:00.000000Z" modified="2026-05-01T10:00:00.000000Z" visited="2026-05-01T10:00:00.000000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups><bookmark:group>Editors</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Text Editor" exec="&apos;gnome-text-editor %u&apos;" modified="2026-05-01T10:00:00.000000Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
  <bookmark href="file:///home/u/photo.png" added="2026-04-01T09:00:00.000000Z" modified="2026-04-01T09:00:00.000000Z" visited="2026-04-01T09:00:00.000000Z">
    <title>A photo</title>
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="image/png"/>
        <bookmark:private/>
        <bookmark:applications>
          <bookmark:application name="Image Viewer" exec="&apos;eog %u&apos;" modified="2026-04-01T09:00:00.000000Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

TEST(DesktopRecent, ANewListHoldsTheFileAsGtkReadsIt) {
    const std::optional<QByteArray> list =
        platform::WithRecentUse({}, Use("file:///books/a%20b.txt", "2027-01-02T03:04:05Z"));
    ASSERT_TRUE(list);
    GBookmarks g;
    ASSERT_TRUE(g.Load(*list));
    EXPECT_EQ(g.Size(), 1u);
    EXPECT_EQ(g.Mime("file:///books/a%20b.txt"), "text/plain");
    EXPECT_EQ(g.App("file:///books/a%20b.txt", "ritmolek"), "ritmolek /books/a b.txt x1");
    EXPECT_EQ(g.Modified("file:///books/a%20b.txt"),
              QDateTime::fromString("2027-01-02T03:04:05Z", Qt::ISODate).toSecsSinceEpoch());
}

TEST(DesktopRecent, OthersEntriesStayAndOursIsCounted) {
    const char* notes = "file:///home/u/notes.txt";
    std::optional<QByteArray> list =
        platform::WithRecentUse(kGtkList, Use(notes, "2027-01-02T03:04:05Z"));
    ASSERT_TRUE(list);
    list = platform::WithRecentUse(*list, Use("file:///books/new.txt", "2027-01-02T03:05:00Z"));
    ASSERT_TRUE(list);
    list = platform::WithRecentUse(*list, Use(notes, "2027-01-02T03:06:00Z"));
    ASSERT_TRUE(list);
    GBookmarks g;
    ASSERT_TRUE(g.Load(*list));
    EXPECT_EQ(g.Size(), 3u);
    // The file both programs opened: each keeps its own count, the entry its first date.
    EXPECT_EQ(g.App(notes, "Text Editor"), "gnome-text-editor file:///home/u/notes.txt x3");
    EXPECT_EQ(g.App(notes, "ritmolek"), "ritmolek /home/u/notes.txt x2");
    EXPECT_EQ(g.Added(notes),
              QDateTime::fromString("2026-05-01T10:00:00Z", Qt::ISODate).toSecsSinceEpoch());
    EXPECT_EQ(g.Modified(notes),
              QDateTime::fromString("2027-01-02T03:06:00Z", Qt::ISODate).toSecsSinceEpoch());
    EXPECT_EQ(g.App("file:///home/u/photo.png", "Image Viewer"), "eog file:///home/u/photo.png x1");
    EXPECT_EQ(g.Mime("file:///home/u/photo.png"), "image/png");
    EXPECT_EQ(g.App("file:///books/new.txt", "ritmolek"), "ritmolek /books/new.txt x1");
    // What GLib keeps apart from the entries above stays too.
    gchar* title = g_bookmark_file_get_title(g.file, "file:///home/u/photo.png", nullptr);
    EXPECT_STREQ(title, "A photo");
    g_free(title);
    EXPECT_TRUE(g_bookmark_file_get_is_private(g.file, "file:///home/u/photo.png", nullptr));
    EXPECT_TRUE(g_bookmark_file_has_group(g.file, notes, "Editors", nullptr));
}

TEST(DesktopRecent, TheListsOwnPrefixesAreUsed) {
    const QByteArray list = R"(<?xml version="1.0"?>
<xbel version="1.0" xmlns:b="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:m="http://www.freedesktop.org/standards/shared-mime-info"/>)";
    const std::optional<QByteArray> out =
        platform::WithRecentUse(list, Use("file:///a.txt", "2027-01-02T03:04:05Z"));
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->contains("<b:application ")) << out->toStdString();
    GBookmarks g;
    ASSERT_TRUE(g.Load(*out));
    EXPECT_EQ(g.App("file:///a.txt", "ritmolek"), "ritmolek /a.txt x1");
    EXPECT_EQ(g.Mime("file:///a.txt"), "text/plain");
}

TEST(DesktopRecent, ADamagedListIsLeftAlone) {
    for (const QByteArray& damaged :
         {kGtkList.left(kGtkList.size() / 2), QByteArray("not a list at all"),
          QByteArray("<html><body/></html>"), QByteArray("\x00\x01\xff\xfe<xbel", 8)}) {
        SCOPED_TRACE(damaged.left(40).toStdString());
        EXPECT_FALSE(
            platform::WithRecentUse(damaged, Use("file:///a.txt", "2027-01-02T03:04:05Z")));
    }
}

TEST(DesktopRecent, FileUrisAreEscapedAsGLibEscapesThem) {
    for (const QByteArray& name :
         {QByteArray("/books/plain.txt"), QByteArray("/books/with space & #hash%.txt"),
          QByteArray("/книги/Война и мир.fb2"), QByteArray("/books/odd!$'()*+,;=:@~[]{}.txt"),
          QByteArray("/books/not-utf8-\xff\xfe.txt")}) {
        SCOPED_TRACE(name.toStdString());
        gchar* expected = g_filename_to_uri(name.constData(), nullptr, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(platform::FileUri(platform::DecodeLocalName(name)).toStdString(),
                  std::string(expected));
        g_free(expected);
    }
}

// The real file, at the place the environment gives, through the session's open.
class DesktopRecentFileTest : public EngineTest {
  protected:
    QString List() const { return platform::DesktopRecentFilesPath(); }
    QByteArray ReadList() const {
        QFile f(List());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int Mode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
};

TEST_F(DesktopRecentFileTest, OpeningABookAddsItToTheDesktopsList) {
    EXPECT_EQ(List(), Dir + "/home/.local/share/recently-used.xbel");
    const QString book = WriteFile("my book.txt", "one two three\r\n");
    ASSERT_TRUE(Session().OpenChosenFile(book));
    GBookmarks g;
    ASSERT_TRUE(g.Load(ReadList()));
    const QByteArray uri = platform::FileUri(book);
    EXPECT_EQ(g.App(uri.constData(), "ritmolek"), "ritmolek " + book.toStdString() + " x1");
    EXPECT_EQ(g.Mime(uri.constData()), "text/plain");
    EXPECT_EQ(Mode(List()), 0600); // a new list is the user's alone

    // An existing list keeps its mode and every other entry; a reopen counts.
    ASSERT_TRUE(QFile::remove(List()));
    QFile f(List());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGtkList);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(List()), 0640), 0);
    ASSERT_TRUE(Session().OpenRecent(book));
    GBookmarks again;
    ASSERT_TRUE(again.Load(ReadList()));
    EXPECT_EQ(again.Size(), 3u);
    EXPECT_EQ(again.App(uri.constData(), "ritmolek"), "ritmolek " + book.toStdString() + " x1");
    EXPECT_EQ(again.App("file:///home/u/notes.txt", "Text Editor"),
              "gnome-text-editor file:///home/u/notes.txt x3");
    EXPECT_EQ(Mode(List()), 0640);
    EXPECT_EQ(QDir(QFileInfo(List()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"recently-used.xbel"}); // no temporary left beside it
}

TEST_F(DesktopRecentFileTest, ADamagedListOrAReaderWhoKeepsNoListIsNotWritten) {
    const QString book = WriteFile("book.txt", "one two three\r\n");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(List()).absolutePath()));
    const QByteArray damaged = kGtkList.left(700);
    QFile f(List());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    ASSERT_TRUE(Session().OpenChosenFile(book));
    EXPECT_EQ(ReadList(), damaged);

    ASSERT_TRUE(QFile::remove(List()));
    Session().EditSettings([](settings::Settings& s) { s.SaveStat = false; });
    ASSERT_TRUE(Session().OpenChosenFile(book));
    EXPECT_FALSE(QFile::exists(List()));
}

} // namespace
