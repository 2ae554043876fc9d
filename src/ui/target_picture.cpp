// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/target_picture.h"

#include "platform/safe_open.h"
#include "platform/svg_references.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

namespace {

// Reads at most limit bytes of a regular file, never waiting on a pipe or a device; nullopt for
// a file that cannot be read or is larger.
std::optional<QByteArray> ReadBounded(const QString& path, qint64 limit) {
    // The extra byte tells a file of exactly limit bytes, which passes, from a longer one. An
    // empty file counts as unreadable.
    QByteArray bytes = platform::ReadRegularFile(path, limit + 1, nullptr);
    if (bytes.isEmpty() || bytes.size() > limit) return std::nullopt;
    return bytes;
}

// Checks each side by itself: 8192 x 8192 passes and 8193 x 1 does not. An invalid QSize has sides
// of -1 and fails too.
bool SizeAcceptable(const QSize& s) {
    return s.width() > 0 && s.height() > 0 && s.width() <= MaxTargetPictureSide &&
           s.height() <= MaxTargetPictureSide;
}

// Stretches a picture over the 65 x 65 square on black; transparent parts become black, the
// colour the main window leaves out.
QImage FitTarget(const QImage& picture, int side) {
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(0, 0, side, side), picture);
    p.end();
    return out;
}

std::optional<QImage> LoadRaster(const QByteArray& bytes, const QByteArray& format, int side) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return std::nullopt;
    // An icon holds several pictures: the largest acceptable one looks best at 65 x 65.
    const int count = std::min(reader.imageCount(), 64);
    if (count > 1) {
        int best = -1;
        qint64 bestArea = 0;
        for (int i = 0; i < count; ++i) {
            if (!reader.jumpToImage(i)) break;
            const QSize s = reader.size();
            const qint64 area = qint64(s.width()) * s.height();
            if (SizeAcceptable(s) && area > bestArea) {
                best = i;
                bestArea = area;
            }
        }
        if (best < 0 || !reader.jumpToImage(best)) return std::nullopt;
    }
    const QSize size = reader.size();
    if (size.isValid() && !SizeAcceptable(size)) return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull() || !SizeAcceptable(image.size()))
        return std::nullopt;
    return FitTarget(image, side);
}

} // namespace

MetafileConverter::MetafileConverter(const QString& modulePath) {
    if (!QFileInfo(modulePath).isAbsolute()) return; // a bare name would be searched for
    // Once loaded the module stays for the rest of the run, as QLibrary leaves it.
    auto library = std::make_shared<QLibrary>(modulePath);
    // Resolving the entry loads the module if it is not loaded yet, so one null test covers a
    // missing file and a missing function.
    Entry_ = reinterpret_cast<RitmolekMetafileToSvg>(library->resolve(RITMOLEK_METAFILE_ENTRY));
    if (!Entry_) {
        qWarning("The metafile converter is not available: %s", qPrintable(library->errorString()));
        library->unload();
        return;
    }
    // Shared, so copies of the converter hold the same library object.
    Library_ = std::move(library);
}

// The search runs once; its result is kept for the rest of the run, even when no module was found.
const MetafileConverter& MetafileConverter::Program() {
    static const MetafileConverter program = [] {
        // The executable's own path as the kernel knows it, not argv[0] or a search of PATH.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        if (!self.isEmpty()) {
            const QString folder = QFileInfo(self).absolutePath();
            for (const char* place : {"", "/" RITMOLEK_MODULE_DIR_FROM_BIN}) {
                const QString candidate = QDir::cleanPath(
                    folder + QLatin1String(place) + QStringLiteral("/" RITMOLEK_METAFILE_MODULE));
                // The first existing file decides: if it does not load, the second place is not
                // tried.
                if (QFileInfo(candidate).isFile()) return MetafileConverter(candidate);
            }
        }
        qWarning("The metafile converter %s is not installed beside the program",
                 RITMOLEK_METAFILE_MODULE);
        // A converter without an entry, for which ToSvg returns nullopt.
        return MetafileConverter();
    }();
    return program;
}

std::optional<QByteArray> MetafileConverter::ToSvg(Format format, const QByteArray& bytes) const {
    if (!Entry_ || bytes.isEmpty() || bytes.size() > MaxVectorPictureBytes) return std::nullopt;
    std::optional<QByteArray> svg;
    // Captures nothing, so it can be passed as a plain function pointer; the result travels
    // through context. The text is copied, so it does not depend on the module's buffer
    // afterwards.
    auto sink = [](void* context, const char* text, size_t length) {
        static_cast<std::optional<QByteArray>*>(context)->emplace(text, qsizetype(length));
    };
    const int ok = Entry_(RITMOLEK_METAFILE_ABI,
                          format == Format::Emf ? RITMOLEK_METAFILE_EMF : RITMOLEK_METAFILE_WMF,
                          reinterpret_cast<const unsigned char*>(bytes.constData()),
                          size_t(bytes.size()), size_t(MaxConvertedSvgBytes), sink, &svg);
    if (!ok) return std::nullopt;
    // Still nullopt if the module reported success without calling the sink.
    return svg;
}

std::optional<QByteArray> EmfToSvg(const QByteArray& emf) {
    return MetafileConverter::Program().ToSvg(MetafileConverter::Format::Emf, emf);
}

std::optional<QByteArray> WmfToSvg(const QByteArray& wmf) {
    return MetafileConverter::Program().ToSvg(MetafileConverter::Format::Wmf, wmf);
}

std::optional<QImage> RenderSvgTarget(const QByteArray& svg, int side) {
    if (svg.isEmpty() || svg.size() > MaxConvertedSvgBytes) return std::nullopt;
    // A picture refers to nothing outside itself: the renderer would open any file it names.
    const QByteArray safe = platform::StripSvgExternalReferences(svg);
    if (safe.isEmpty()) return std::nullopt;
    QSvgRenderer renderer(safe);
    if (!renderer.isValid()) return std::nullopt;
    QImage out(side, side, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    renderer.render(&p, QRectF(0, 0, side, side));
    p.end();
    return out;
}

std::optional<QImage> LoadTargetPicture(const QString& path, int side) {
    side = std::clamp(side, 1, 1024);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp") || ext == QLatin1String("ico") || ext == QLatin1String("png")) {
        const auto bytes = ReadBounded(path, MaxRasterPictureBytes);
        if (!bytes) return std::nullopt;
        return LoadRaster(*bytes, ext.toLatin1(), side);
    }
    if (ext == QLatin1String("svg")) {
        const auto bytes = ReadBounded(path, MaxVectorPictureBytes);
        if (!bytes) return std::nullopt;
        return RenderSvgTarget(*bytes, side);
    }
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf")) {
        const auto bytes = ReadBounded(path, MaxVectorPictureBytes);
        if (!bytes) return std::nullopt;
        const auto svg = ext == QLatin1String("emf") ? EmfToSvg(*bytes) : WmfToSvg(*bytes);
        if (!svg) return std::nullopt;
        return RenderSvgTarget(*svg, side);
    }
    return std::nullopt;
}
