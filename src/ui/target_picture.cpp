#include "ui/target_picture.h"

#include "platform/safe_open.h"
#include "platform/svg_references.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

// Reads at most limit bytes of a regular file, never waiting on a pipe or a device; nullopt for
// a file that cannot be read or is larger.
std::optional<QByteArray> ReadBounded(const QString& path, qint64 limit) {
    QByteArray bytes = platform::ReadRegularFile(path, limit + 1, nullptr);
    if (bytes.isEmpty() || bytes.size() > limit) return std::nullopt;
    return bytes;
}

bool SizeAcceptable(const QSize& s) {
    return s.width() > 0 && s.height() > 0 && s.width() <= MaxTargetPictureSide &&
           s.height() <= MaxTargetPictureSide;
}

// Stretches a picture over the 65 x 65 square on black; transparent parts become black, the
// colour the main window leaves out.
QImage FitTarget(const QImage& picture) {
    QImage out(TargetPictureSize, TargetPictureSize, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(0, 0, TargetPictureSize, TargetPictureSize), picture);
    p.end();
    return out;
}

std::optional<QImage> LoadRaster(const QByteArray& bytes, const QByteArray& format) {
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
    return FitTarget(image);
}

// libwmf takes its memory through these, so a metafile cannot make it take without bound.
struct WmfBudget {
    size_t used = 0;
    size_t limit = size_t(MaxConvertedSvgBytes) * 2;
};

void* WmfMalloc(void* context, size_t size) {
    auto* budget = static_cast<WmfBudget*>(context);
    if (size > budget->limit - budget->used) return nullptr;
    auto* block = static_cast<size_t*>(std::malloc(size + sizeof(max_align_t)));
    if (!block) return nullptr;
    *block = size;
    budget->used += size;
    return reinterpret_cast<char*>(block) + sizeof(max_align_t);
}

void WmfFree(void* context, void* mem) {
    if (!mem) return;
    auto* budget = static_cast<WmfBudget*>(context);
    auto* block = reinterpret_cast<size_t*>(static_cast<char*>(mem) - sizeof(max_align_t));
    budget->used -= *block;
    std::free(block);
}

void* WmfRealloc(void* context, void* mem, size_t size) {
    if (!mem) return WmfMalloc(context, size);
    if (size == 0) {
        WmfFree(context, mem);
        return nullptr;
    }
    auto* budget = static_cast<WmfBudget*>(context);
    auto* block = reinterpret_cast<size_t*>(static_cast<char*>(mem) - sizeof(max_align_t));
    const size_t old = *block;
    if (size > old && size - old > budget->limit - budget->used) return nullptr;
    auto* grown = static_cast<size_t*>(std::realloc(block, size + sizeof(max_align_t)));
    if (!grown) return nullptr;
    *grown = size;
    budget->used = budget->used - old + size;
    return reinterpret_cast<char*>(grown) + sizeof(max_align_t);
}

} // namespace

std::optional<QByteArray> EmfToSvg(const QByteArray& emf) {
    if (emf.size() < 88 || emf.size() > MaxVectorPictureBytes) return std::nullopt;
    // The header record must say it is an enhanced metafile before the converter sees it.
    const auto* d = reinterpret_cast<const unsigned char*>(emf.constData());
    auto u32 = [d](int at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
               uint32_t(d[at + 3]) << 24;
    };
    if (u32(0) != 1 || u32(40) != 0x464D4520u) return std::nullopt;
    // The converter trusts the sizes and offsets it is given: a header or a record that
    // reaches past the file, or a description outside the header, would be read beyond the
    // buffer. Every record is walked and must lie inside the file.
    const uint32_t headerSize = u32(4);
    if (headerSize < 88 || headerSize > uint32_t(emf.size()) || headerSize % 4 != 0)
        return std::nullopt;
    const uint64_t descChars = u32(60);
    const uint64_t descOffset = u32(64);
    if (descChars != 0 && (descOffset < 88 || descOffset + 2 * descChars > headerSize))
        return std::nullopt;
    for (uint64_t at = headerSize; at < uint64_t(emf.size());) {
        if (at + 8 > uint64_t(emf.size())) return std::nullopt;
        const uint32_t size = u32(int(at + 4));
        if (size < 8 || size % 4 != 0 || at + size > uint64_t(emf.size())) return std::nullopt;
        at += size;
    }
    QByteArray copy = emf; // the converter takes a non-const buffer
    // Whatever length the header gives, the converter reads the description (and a second
    // string after it) on to a NUL character, only to throw it away: with no description it
    // reads nothing past the header.
    std::memset(copy.data() + 60, 0, 8);
    generatorOptions options{};
    char ns[] = "";
    options.nameSpace = ns;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = 0;
    options.imgHeight = 0;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &out, &length, &options);
    std::optional<QByteArray> svg;
    if (ok && out && length > 0 && length <= size_t(MaxConvertedSvgBytes))
        svg = QByteArray(out, qsizetype(length));
    std::free(out);
    return svg;
}

std::optional<QByteArray> WmfToSvg(const QByteArray& wmf) {
    if (wmf.size() < 18 || wmf.size() > MaxVectorPictureBytes) return std::nullopt;
    WmfBudget budget;
    wmfAPI_Options options{};
    options.context = &budget;
    options.malloc = WmfMalloc;
    options.realloc = WmfRealloc;
    options.free = WmfFree;
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL |
                                WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return std::nullopt;
    }
    std::optional<QByteArray> svg;
    QByteArray copy = wmf;
    auto* data = WMF_SVG_GetData(api);
    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size())) ==
        wmf_E_None) {
        if (wmf_scan(api, 0, &bbox) == wmf_E_None &&
            wmf_display_size(api, &width, &height, 72, 72) == wmf_E_None && width > 0 &&
            height > 0) {
            data->out = wmf_stream_create(api, nullptr);
            data->Description = nullptr;
            data->bbox = bbox;
            data->width = width;
            data->height = height;
            data->flags |= WMF_SVG_INLINE_IMAGES;
            if (data->out && wmf_play(api, 0, &bbox) == wmf_E_None) {
                char* buffer = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, data->out, &buffer, &length);
                data->out = nullptr;
                if (buffer && length > 0 && length <= (unsigned long)MaxConvertedSvgBytes)
                    svg = QByteArray(buffer, qsizetype(length));
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api); // releases everything libwmf took, the stream's buffer included
    return svg;
}

std::optional<QImage> RenderSvgTarget(const QByteArray& svg) {
    if (svg.isEmpty() || svg.size() > MaxConvertedSvgBytes) return std::nullopt;
    // A picture refers to nothing outside itself: the renderer would open any file it names.
    const QByteArray safe = platform::StripSvgExternalReferences(svg);
    if (safe.isEmpty()) return std::nullopt;
    QSvgRenderer renderer(safe);
    if (!renderer.isValid()) return std::nullopt;
    QImage out(TargetPictureSize, TargetPictureSize, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    renderer.render(&p, QRectF(0, 0, TargetPictureSize, TargetPictureSize));
    p.end();
    return out;
}

std::optional<QImage> LoadTargetPicture(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp") || ext == QLatin1String("ico") || ext == QLatin1String("png")) {
        const auto bytes = ReadBounded(path, MaxRasterPictureBytes);
        if (!bytes) return std::nullopt;
        return LoadRaster(*bytes, ext.toLatin1());
    }
    if (ext == QLatin1String("svg")) {
        const auto bytes = ReadBounded(path, MaxVectorPictureBytes);
        if (!bytes) return std::nullopt;
        return RenderSvgTarget(*bytes);
    }
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf")) {
        const auto bytes = ReadBounded(path, MaxVectorPictureBytes);
        if (!bytes) return std::nullopt;
        const auto svg = ext == QLatin1String("emf") ? EmfToSvg(*bytes) : WmfToSvg(*bytes);
        if (!svg) return std::nullopt;
        return RenderSvgTarget(*svg);
    }
    return std::nullopt;
}
