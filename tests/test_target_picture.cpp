// SPDX-License-Identifier: GPL-3.0-or-later
// Loading target pictures: every supported format ends as a 65 x 65 raster; anything broken,
// mislabelled or oversized fails quickly instead of hanging or taking unbounded memory.
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "picture_fixtures.h"
#include "ui/target_picture.h"

namespace {

class TargetPictureTest : public ::testing::Test {
  protected:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Save(const QString& name, const QImage& image, const char* format) {
        const QString path = dir_.path() + "/" + name;
        EXPECT_TRUE(image.save(path, format)) << name.toStdString();
        return path;
    }
    // A picture whose left half is red and right half blue, to catch mirrored or unscaled output.
    static QImage Halves(int size) {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        QPainter p(&img);
        p.fillRect(0, 0, size / 2, size, Qt::red);
        return img;
    }
    QTemporaryDir dir_;
};

bool IsReddish(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool IsBluish(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

TEST_F(TargetPictureTest, RasterFormatsAreStretchedTo65) {
    struct Case {
        const char* name;
        const char* format;
        int size;
    } cases[] = {{"a.bmp", "BMP", 20}, {"a.png", "PNG", 130}, {"a.ico", "ICO", 32}};
    for (const Case& c : cases) {
        const auto img = LoadTargetPicture(Save(c.name, Halves(c.size), c.format));
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->size(), QSize(65, 65)) << c.name;
        EXPECT_TRUE(IsReddish(img->pixel(5, 32))) << c.name;
        EXPECT_TRUE(IsBluish(img->pixel(60, 32))) << c.name;
    }
}

TEST_F(TargetPictureTest, SvgAndMetafilesAreRendered) {
    const QString svg = Write("a.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                                       "height='10'><rect width='10' height='10' "
                                       "fill='#ff0000'/></svg>");
    const QString emf = Write("a.emf", picture_fixtures::MakeEmf(0x0000FF));
    const QString wmf = Write("a.wmf", picture_fixtures::MakeWmf(0x0000FF));
    for (const QString& path : {svg, emf, wmf}) {
        const auto img = LoadTargetPicture(path);
        ASSERT_TRUE(img) << path.toStdString();
        EXPECT_EQ(img->size(), QSize(65, 65));
        EXPECT_TRUE(IsReddish(img->pixel(32, 32)))
            << path.toStdString() << " " << QColor(img->pixel(32, 32)).name().toStdString();
    }
}

TEST_F(TargetPictureTest, MetafileColourComesThrough) {
    // Blue in 0x00BBGGRR, so a swapped channel order would show as red.
    const auto emf = LoadTargetPicture(Write("b.emf", picture_fixtures::MakeEmf(0xFF0000)));
    const auto wmf = LoadTargetPicture(Write("b.wmf", picture_fixtures::MakeWmf(0xFF0000)));
    ASSERT_TRUE(emf && wmf);
    EXPECT_TRUE(IsBluish(emf->pixel(32, 32)));
    EXPECT_TRUE(IsBluish(wmf->pixel(32, 32)));
}

TEST_F(TargetPictureTest, BrokenMislabelledAndHugeFilesFail) {
    const QByteArray text = "This is a plain text file, not a picture.\n";
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Halves(40).save(&buffer, "PNG");
    }
    // A bitmap header that claims 60000 x 60000 pixels in a file of a few bytes.
    QByteArray hugeBmp(54, '\0');
    auto put32 = [](QByteArray& b, int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    hugeBmp[0] = 'B';
    hugeBmp[1] = 'M';
    put32(hugeBmp, 2, 54 + 16);
    put32(hugeBmp, 10, 54);
    put32(hugeBmp, 14, 40);
    put32(hugeBmp, 18, 60000);
    put32(hugeBmp, 22, 60000);
    hugeBmp[26] = 1;
    hugeBmp[28] = 24;
    hugeBmp.append(QByteArray(16, '\x7f'));

    QByteArray emfBroken = picture_fixtures::MakeEmf(0xFF);
    emfBroken.truncate(100);
    QByteArray wmfBroken = picture_fixtures::MakeWmf(0xFF);
    wmfBroken.truncate(30);

    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.bmp", text},          {"text.ico", text},
        {"text.png", text},          {"text.svg", text},
        {"text.emf", text},          {"text.wmf", text},
        {"empty.bmp", QByteArray()}, {"truncated.png", png.left(60)},
        {"png-named.bmp", png},      {"huge.bmp", hugeBmp},
        {"broken.emf", emfBroken},   {"broken.wmf", wmfBroken},
        {"picture.jpg", png},        {"noext", png},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(LoadTargetPicture(Write(c.name, c.bytes))) << c.name;
    EXPECT_FALSE(LoadTargetPicture(dir_.path() + "/missing.bmp"));
    EXPECT_FALSE(LoadTargetPicture(dir_.path())); // a directory
}

TEST_F(TargetPictureTest, ValidPictureGrownTo100MegabytesIsRefused) {
    // Each file starts with a picture its reader would accept, trailing bytes and all; only the
    // size limit turns it down. The files are sparse, so nothing near 100 MB is written.
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        Halves(8).save(&buffer, "BMP");
    }
    struct Case {
        const char* name;
        QByteArray start;
    } cases[] = {{"big.bmp", bmp},
                 {"big.emf", picture_fixtures::MakeEmf(0xFF)},
                 {"big.wmf", picture_fixtures::MakeWmf(0xFF)}};
    for (const Case& c : cases) {
        const QString small = Write(QString("small-") + c.name, c.start);
        ASSERT_TRUE(LoadTargetPicture(small)) << c.name; // accepted at its own size
        const QString path = Write(c.name, c.start);
        QFile f(path);
        ASSERT_TRUE(f.resize(100LL * 1024 * 1024));
        EXPECT_FALSE(LoadTargetPicture(path)) << c.name;
    }
}

// The converter is a module found beside the program; any other file in its place is refused,
// and a picture it would convert then fails as a broken one.
TEST_F(TargetPictureTest, MetafileConverterLoadsOnlyItsModule) {
    ASSERT_TRUE(MetafileConverter::Program().Loaded()) << "built beside the tests";
    const QString built =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" RITMOLEK_METAFILE_MODULE);
    struct Case {
        const char* name;
        QString path;
        bool loads;
    } cases[] = {
        {"the built module", built, true},
        {"a missing file", dir_.path() + QStringLiteral("/missing.so"), false},
        {"a text file", Write(QStringLiteral("text.so"), "not a library\n"), false},
        {"a folder", dir_.path(), false},
        {"a bare name", QStringLiteral(RITMOLEK_METAFILE_MODULE), false},
    };
    const QByteArray wmf = picture_fixtures::MakeWmf(0x0000FF);
    for (const Case& c : cases) {
        const MetafileConverter converter(c.path);
        EXPECT_EQ(converter.Loaded(), c.loads) << c.name;
        const auto svg = converter.ToSvg(MetafileConverter::Format::Wmf, wmf);
        EXPECT_EQ(bool(svg), c.loads) << c.name;
        if (svg) {
            EXPECT_TRUE(RenderSvgTarget(*svg)) << c.name;
        }
    }
}

} // namespace

// The metafile converter trusts the header's sizes and offsets: a header that points outside
// itself or records that run past the file are refused before it reads them.
TEST(EmfHeaderTest, SizesAndOffsetsOutsideTheFileAreRefused) {
    auto header = [](uint32_t size, uint32_t descChars, uint32_t descOffset) {
        QByteArray b(88, '\0');
        auto put = [&b](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        put(0, 1);           // EMR_HEADER
        put(4, size);        // record size
        put(40, 0x464D4520); // " EMF"
        put(60, descChars);
        put(64, descOffset);
        return b;
    };
    // The header that came out of the fuzzer: 88 bytes, a description said to start at 128.
    EXPECT_FALSE(EmfToSvg(header(88, 2, 128)));
    EXPECT_FALSE(EmfToSvg(header(200, 0, 0))) << "a header larger than the file";
    QByteArray cut = header(88, 0, 0);
    cut += QByteArray("\x0e\x00\x00\x00\x40\x00\x00\x00", 8); // an EOF record said to be 64 bytes
    EXPECT_FALSE(EmfToSvg(cut)) << "a record running past the end";
}

// The converter reads a description on to a NUL character whatever length the header gives it.
// The fuzzer's header gives no characters but an offset at the file's end: the picture converts
// as it does with no description at all, and nothing past the file is read (the sanitizer run
// sees such a read).
TEST(EmfHeaderTest, ADescriptionIsNeverReadPastTheFile) {
    const QByteArray plain = picture_fixtures::MakeEmf(0xFF);
    const auto expected = EmfToSvg(plain);
    ASSERT_TRUE(expected);
    for (const uint32_t chars : {0u, 1u}) {
        QByteArray b = plain;
        const uint32_t offset = uint32_t(b.size()) - 2 * chars;
        for (int i = 0; i < 4; ++i) {
            b[60 + i] = char((chars >> (8 * i)) & 0xFF);
            b[64 + i] = char((offset >> (8 * i)) & 0xFF);
        }
        // The last bytes of the file hold no NUL character for the description to end on.
        b[b.size() - 2] = 'x';
        b[b.size() - 1] = 'y';
        SCOPED_TRACE(chars);
        const auto svg = EmfToSvg(b);
        if (chars == 0) {
            ASSERT_TRUE(svg);
            EXPECT_EQ(*svg, *expected);
        } else {
            EXPECT_FALSE(svg) << "a description outside the header is refused";
        }
    }
}
