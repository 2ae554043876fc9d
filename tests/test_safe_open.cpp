// SPDX-License-Identifier: GPL-3.0-or-later
// Every way the program opens a file takes only regular files and never waits on a FIFO or a
// device; pictures are drawn from their own bytes only.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/safe_open.h"
#include "platform/svg_references.h"
#include "text/encoding.h"
#include "text/ried_file_char.h"

namespace {

// Runs f on a thread of its own and waits for its answer; nullopt when it has not answered
// within the time, the thread then being left behind where it hangs.
template <class R> std::optional<R> WithinSeconds(std::function<R()> f, int seconds = 20) {
    // The task is shared with the thread's lambda, so it outlives this call when the wait times
    // out and f is still running.
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> answer = task->get_future();
    // Detached, since a join would wait for the very hang being tested. The future of a
    // packaged_task, unlike one from std::async, does not wait when it is destroyed either.
    std::thread([task] { (*task)(); }).detach();
    if (answer.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready)
        return std::nullopt;
    // An exception thrown by f comes out here, on the test's own thread.
    return answer.get();
}

// Builds a fresh folder holding one path of each kind. A fatal failure in SetUp keeps gtest from
// running the test body on a half-built folder.
class SafeOpenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Paths are kept as bytes because one of the names is not valid UTF-8. The closing slash
        // lets a bare name be appended.
        base = QFile::encodeName(dir.path()) + '/';
        Make("regular.txt", "regular file");
        Make("\xff\xfe-not-utf8.txt", "odd name");
        ASSERT_EQ(::mkdir(base + "folder", 0755), 0);
        ASSERT_EQ(::mkfifo(base + "fifo", 0644), 0);
        // The two links point at each other, so following either one never reaches a file.
        // symlink() does not check its target, which is why loop-a can be made before loop-b
        // exists.
        ASSERT_EQ(::symlink(base + "loop-b", base + "loop-a"), 0);
        ASSERT_EQ(::symlink(base + "loop-a", base + "loop-b"), 0);
        ASSERT_EQ(::symlink(base + "missing", base + "dangling"), 0);
        ASSERT_EQ(::symlink(base + "regular.txt", base + "link-to-regular"), 0);
        ASSERT_EQ(::symlink(base + "fifo", base + "link-to-fifo"), 0);
    }
    // Opens through the system call so that the name's bytes reach the file system unchanged. An
    // existing file of that name is emptied first, so a test may replace its contents.
    void Make(const QByteArray& name, const QByteArray& bytes) {
        const int fd = ::open(base + name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }

    // One path to try: what names it in failure messages, and regular is the answer expected from
    // each entry point alike.
    struct Kind {
        const char* what;
        QByteArray path;
        bool regular;
    };
    // Links are judged by what they lead to: the one to regular.txt counts as regular, the one to
    // the FIFO does not. /dev/null can be opened without trouble, so it has to be turned down by
    // its type and not by a failed open.
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds = {
            {"regular file", base + "regular.txt", true},
            {"name not UTF-8", base + "\xff\xfe-not-utf8.txt", true},
            {"symlink to a regular file", base + "link-to-regular", true},
            {"folder", base + "folder", false},
            {"FIFO", base + "fifo", false},
            {"symlink to a FIFO", base + "link-to-fifo", false},
            {"symlink loop", base + "loop-a", false},
            {"dangling symlink", base + "dangling", false},
            {"missing", base + "missing", false},
            {"empty name", QByteArray(), false},
            {"/dev/null", "/dev/null", false},
        };
        // Opening this device creates a new pseudo-terminal. It is tried only where the system has
        // it.
        if (::access("/dev/ptmx", F_OK) == 0) kinds.push_back({"/dev/ptmx", "/dev/ptmx", false});
        return kinds;
    }

    QTemporaryDir dir;
    QByteArray base;
};

} // namespace

TEST_F(SafeOpenTest, EveryEntryPointTakesRegularFilesOnlyAndNeverWaits) {
    // Wraps functions of different shapes into one question, whether this path is accepted, so
    // that a single loop can put each kind to each of them.
    struct Entry {
        const char* name;
        std::function<bool(const QByteArray&)> accepts;
    } entries[] = {
        {"OpenRegularFileForReading",
         [](const QByteArray& p) {
             QString why;
             const int fd = platform::OpenRegularFileForReading(p, &why);
             if (fd < 0) {
                 // A refusal has to come with a reason for the user.
                 EXPECT_FALSE(why.isEmpty()) << p.constData();
                 return false;
             }
             // The descriptor blocks as a file's does, and is not inherited.
             const bool plain = (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0 &&
                                (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
             ::close(fd);
             // For a regular file a descriptor with the wrong flags is reported as not accepted,
             // which makes the comparison with kind.regular fail.
             return plain;
         }},
        {"IsRegularFile(bytes)", [](const QByteArray& p) { return platform::IsRegularFile(p); }},
        {"IsRegularFile(QString)",
         [](const QByteArray& p) { return platform::IsRegularFile(QFile::decodeName(p)); }},
        {"ReadRegularFile",
         [](const QByteArray& p) {
             QString why;
             // The limit of 1 << 20 bytes is far above the fixture's files of 12 and 8 bytes, so
             // it cuts nothing here.
             const QByteArray bytes = platform::ReadRegularFile(p, 1 << 20, &why);
             // Either bytes or a reason, not both and not neither. This holds because no regular
             // file among the kinds is empty; an empty file gives no bytes and no reason, as
             // ReadRegularFileStopsAtTheLimit checks.
             EXPECT_EQ(bytes.isEmpty(), !why.isEmpty())
                 << p.constData() << ": " << why.toStdString();
             return !bytes.isEmpty();
         }},
        {"TRiedFileChar::Open",
         [](const QByteArray& p) {
             TRiedFileChar reader;
             return reader.Open(p) && reader.Size > 0 && reader.IsOpen();
         }},
        {"DetectFileEncoding",
         [](const QByteArray& p) { return DetectFileEncoding(p).has_value(); }},
    };
    for (const Kind& kind : Kinds()) {
        for (const Entry& entry : entries) {
            // A name that is not UTF-8 cannot pass through a QString: that entry point is for
            // names typed or chosen, which are valid strings.
            if (std::string(entry.name) == "IsRegularFile(QString)" &&
                QFile::encodeName(QFile::decodeName(kind.path)) != kind.path)
                continue;
            const auto accepted =
                WithinSeconds<bool>([&entry, path = kind.path] { return entry.accepts(path); });
            // A hang ends the test at once, while a wrong answer below is only recorded and the
            // remaining pairs are still tried.
            ASSERT_TRUE(accepted.has_value()) << entry.name << " hangs on " << kind.what;
            EXPECT_EQ(*accepted, kind.regular) << entry.name << " on " << kind.what;
        }
    }
}

// Three different failures are tried on a reader that already has a file open: a wrong type that
// could block, a folder, and a name that does not exist.
TEST_F(SafeOpenTest, AFailedReaderOpenSaysWhyAndKeepsTheOpenFile) {
    TRiedFileChar reader;
    ASSERT_TRUE(reader.Open(base + "regular.txt"));
    for (const char* name : {"fifo", "folder", "missing"}) {
        QString why;
        const auto opened =
            WithinSeconds<bool>([&reader, &why, p = base + name] { return reader.Open(p, &why); });
        ASSERT_TRUE(opened.has_value()) << name;
        EXPECT_FALSE(*opened) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
    // 'r' is the first byte of "regular file": the failed opens neither closed the earlier file
    // nor moved the place in it.
    EXPECT_EQ(reader.ReadChar(), 'r');
}

TEST_F(SafeOpenTest, ReadRegularFileStopsAtTheLimit) {
    Make("long.txt", QByteArray(1000, 'x'));
    // Of 1000 bytes a limit of 10 gives the first 10 and a limit of 5000 gives all 1000, so a
    // longer file is cut and not refused. The reason may be passed as null.
    EXPECT_EQ(platform::ReadRegularFile(base + "long.txt", 10, nullptr).size(), 10);
    EXPECT_EQ(platform::ReadRegularFile(base + "long.txt", 5000, nullptr).size(), 1000);
    Make("empty.txt", QByteArray());
    // Filled beforehand to show that a successful read clears it. A caller can then tell an empty
    // file from a failure by the reason alone.
    QString why = QStringLiteral("stale");
    EXPECT_TRUE(platform::ReadRegularFile(base + "empty.txt", 10, &why).isEmpty());
    EXPECT_TRUE(why.isEmpty());
}

namespace {

// The href goes in as it stands, without escaping, so a test can also pass an entity reference.
// The blue band covers rows 0 to 3 and the image rows 5 to 19.
QByteArray SvgWithImage(const QByteArray& href) {
    return "<?xml version=\"1.0\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" height=\"20\">"
           "<rect width=\"20\" height=\"4\" fill=\"#0000ff\"/>"
           "<image x=\"0\" y=\"5\" width=\"20\" height=\"15\" xlink:href=\"" +
           href + "\"/></svg>";
}

// The pixels at the top band and in the image's place, drawn on black.
std::pair<QRgb, QRgb> Render(const QByteArray& svg) {
    // Given a QByteArray the renderer parses it as the document itself; a QString would be taken
    // as a file name.
    QSvgRenderer renderer(svg);
    QImage out(20, 20, QImage::Format_RGB32);
    // An image that is not drawn leaves this black, which the tests read as nothing loaded.
    out.fill(Qt::black);
    QPainter p(&out);
    renderer.render(&p, QRectF(0, 0, 20, 20));
    p.end();
    // Row 1 lies in the band and row 12 in the image. Column 10 is the middle, so it is covered
    // whether the square picture is stretched to 20 by 15 or kept square and centred.
    return {out.pixel(10, 1), out.pixel(10, 12)};
}

// Red differs from both the blue band and the black ground, so a red pixel can come only from this
// picture.
QByteArray RedPng() {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
}

} // namespace

TEST_F(SafeOpenTest, SvgIsDrawnWithoutWhatItRefersToOutside) {
    Make("red.png", RedPng());
    const QByteArray outside = SvgWithImage(base + "red.png");
    // Qt Svg does load a local file named in an image: the reason for stripping.
    EXPECT_EQ(Render(outside).second, qRgb(255, 0, 0));
    const QByteArray stripped = platform::StripSvgExternalReferences(outside);
    // An empty result means the document was refused. Without this check the search for "red.png"
    // below would pass on it.
    ASSERT_FALSE(stripped.isEmpty());
    EXPECT_FALSE(stripped.contains("red.png"));
    // The bytes are captured by value, because a thread left behind after a timeout would still be
    // using them when the test has ended.
    const auto drawn =
        WithinSeconds<std::pair<QRgb, QRgb>>([stripped] { return Render(stripped); });
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(drawn->first, qRgb(0, 0, 255)) << "the rest of the picture stays";
    EXPECT_EQ(drawn->second, qRgb(0, 0, 0));

    // A FIFO behind the reference would block the renderer; stripped, nothing is opened.
    for (const QByteArray& href :
         {base + "fifo", QByteArray("file://") + base + "fifo", QByteArray("fifo")}) {
        // The reference is tried as an absolute path, as a file URL and as a relative name, since
        // each form could lead to the FIFO.
        const QByteArray svg = platform::StripSvgExternalReferences(SvgWithImage(href));
        EXPECT_FALSE(svg.contains("fifo")) << href.constData();
        const auto r = WithinSeconds<std::pair<QRgb, QRgb>>([svg] { return Render(svg); });
        ASSERT_TRUE(r.has_value()) << "rendering waits on " << href.constData();
        EXPECT_EQ(r->first, qRgb(0, 0, 255));
    }
}

TEST_F(SafeOpenTest, SvgKeepsItsOwnDataAndDropsReferencesHiddenInEntities) {
    // A data: URL carries the picture inside the document, so stripping has to leave it and the
    // pixel stays red.
    const QByteArray inline_ = SvgWithImage("data:image/png;base64," + RedPng().toBase64());
    EXPECT_EQ(Render(platform::StripSvgExternalReferences(inline_)).second, qRgb(255, 0, 0));

    Make("red.png", RedPng());
    // The path stands only in the entity's declaration, and the href reads "&where;", so looking
    // at the attribute's raw text would not find it. mid(22) cuts the 21 characters of the XML
    // declaration and its newline, which may stand only at the very start of a document.
    const QByteArray hidden = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY where \"" + base +
                              "red.png\">]>\n" + SvgWithImage("&where;").mid(22);
    EXPECT_EQ(Render(hidden).second, qRgb(255, 0, 0)) << "the entity is followed unstripped";
    const QByteArray stripped = platform::StripSvgExternalReferences(hidden);
    ASSERT_FALSE(stripped.isEmpty());
    EXPECT_EQ(Render(stripped).second, qRgb(0, 0, 0));

    // The rect is never closed, so this is not well-formed XML. The answer is empty instead of a
    // partly stripped picture.
    EXPECT_TRUE(platform::StripSvgExternalReferences("<svg><rect></svg>").isEmpty());
}
