// SPDX-License-Identifier: GPL-3.0-or-later
// `ritmolek --text FILE` writes what the program reads from the file: a book converted, a plain
// text decoded to UTF-8; a file it cannot read fails with a message, not with an empty success.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Result of one run; the two streams stay apart so that a test can require empty output beside a
// message.
struct Output {
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

Output RunText(const QString& file) {
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/ritmolek", {"--text", file});
    // A run over 60 seconds marks the test failed but does not stop it; ASSERT_TRUE would not
    // compile here, as it needs a void function.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(TextOutputTest, BooksConvertedAndTextsDecoded) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFileInfo(QCoreApplication::applicationDirPath() + "/ritmolek").isExecutable());
    auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString fb2 =
        write("b.fb2", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><description>"
                       "<title-info><book-title>\xcf\xf0\xee\xe1\xe0</book-title></title-info>"
                       "</description><body><section><p>\xc0\xe1\xe7\xe0\xf6</p></section></body>"
                       "</FictionBook>");
    const Output book = RunText(fb2);
    EXPECT_EQ(book.Code, 0) << book.Err.constData();
    EXPECT_EQ(QString::fromUtf8(book.Out), QStringLiteral("Проба\n\n\nАбзац\n"));

    const Output text = RunText(write("cp.txt", "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0!\n"));
    EXPECT_EQ(text.Code, 0);
    EXPECT_EQ(QString::fromUtf8(text.Out), QStringLiteral("Привет, мир!\n"));

    const Output missing = RunText(dir.filePath("none.txt"));
    EXPECT_NE(missing.Code, 0);
    EXPECT_TRUE(missing.Out.isEmpty());
    EXPECT_FALSE(missing.Err.isEmpty());
}

} // namespace
