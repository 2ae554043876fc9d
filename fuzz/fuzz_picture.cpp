// SPDX-License-Identifier: GPL-3.0-or-later
// The target picture loader over arbitrary bytes under every extension it accepts: it either
// fails or gives a 65 x 65 picture, and the metafile converters either fail or give SVG text.
// A decoder that reads out of bounds or runs away with memory is what the run looks for.
#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "support.h"
#include "ui/target_picture.h"

// The metafile converter is a module loaded on first use; loaded before the run, its coverage
// counts too, and a run that could not reach it fails at once.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!MetafileConverter::Program().Loaded()) {
        std::fprintf(stderr, "the metafile converter module did not load\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnsureApp();
    static const char* const extensions[] = {".bmp", ".ico", ".png", ".svg", ".emf", ".wmf"};
    fuzz::Input in(data, size);
    const uint8_t which = in.Byte() % 6;
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::WriteScratch(QStringLiteral("target") + extensions[which], bytes);

    const std::optional<QImage> picture = LoadTargetPicture(path);
    if (picture)
        FUZZ_CHECK(picture->width() == TargetPictureSize && picture->height() == TargetPictureSize,
                   "a target of %d x %d", picture->width(), picture->height());
    if (which == 4) {
        if (auto svg = EmfToSvg(bytes))
            FUZZ_CHECK(svg->size() <= MaxConvertedSvgBytes, "SVG of %lld bytes",
                       (long long)svg->size());
    } else if (which == 5) {
        if (auto svg = WmfToSvg(bytes))
            FUZZ_CHECK(svg->size() <= MaxConvertedSvgBytes, "SVG of %lld bytes",
                       (long long)svg->size());
    }
    return 0;
}
