// SPDX-License-Identifier: GPL-3.0-or-later
// The metafile converter module: EMF through libemf2svg, WMF through libwmf's SVG player. Only
// ritmolek_metafile_to_svg is exported; the program loads it on the first metafile picture.
#include "ui/metafiles/metafile_module.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

// libwmf takes its memory through these, so a metafile cannot make it take without bound.
struct WmfBudget {
    size_t used = 0;
    size_t limit = 0;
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

bool EmfToSvg(const unsigned char* d, size_t size, size_t maxSvg, RitmolekSvgSink sink,
              void* context) {
    if (size < 88 || size > UINT32_MAX) return false;
    // The header record must say it is an enhanced metafile before the converter sees it.
    auto u32 = [d](uint64_t at) {
        return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
               uint32_t(d[at + 3]) << 24;
    };
    if (u32(0) != 1 || u32(40) != 0x464D4520u) return false;
    // The converter trusts the sizes and offsets it is given: a header or a record that
    // reaches past the file, or a description outside the header, would be read beyond the
    // buffer. Every record is walked and must lie inside the file.
    const uint32_t headerSize = u32(4);
    if (headerSize < 88 || headerSize > size || headerSize % 4 != 0) return false;
    const uint64_t descChars = u32(60);
    const uint64_t descOffset = u32(64);
    if (descChars != 0 && (descOffset < 88 || descOffset + 2 * descChars > headerSize))
        return false;
    for (uint64_t at = headerSize; at < size;) {
        if (at + 8 > size) return false;
        const uint32_t record = u32(at + 4);
        if (record < 8 || record % 4 != 0 || at + record > size) return false;
        at += record;
    }
    std::vector<char> copy(d, d + size); // the converter takes a non-const buffer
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
    const int ok = emf2svg(copy.data(), copy.size(), &out, &length, &options);
    const bool done = ok && out && length > 0 && length <= maxSvg;
    if (done) sink(context, out, length);
    std::free(out);
    return done;
}

bool WmfToSvg(const unsigned char* bytes, size_t size, size_t maxSvg, RitmolekSvgSink sink,
              void* context) {
    if (size < 18 || size > size_t(LONG_MAX)) return false;
    WmfBudget budget;
    budget.limit = maxSvg > SIZE_MAX / 2 ? SIZE_MAX : maxSvg * 2;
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
        return false;
    }
    bool done = false;
    std::vector<unsigned char> copy(bytes, bytes + size);
    auto* data = WMF_SVG_GetData(api);
    wmfD_Rect bbox{};
    unsigned int width = 0;
    unsigned int height = 0;
    if (wmf_mem_open(api, copy.data(), long(copy.size())) == wmf_E_None) {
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
                done = buffer && length > 0 && length <= maxSvg;
                if (done) sink(context, buffer, length);
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api); // releases everything libwmf took, the stream's buffer included
    return done;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
ritmolek_metafile_to_svg(int abi, int format, const unsigned char* bytes, size_t size,
                         size_t max_svg, RitmolekSvgSink sink, void* context) {
    if (abi != RITMOLEK_METAFILE_ABI || !bytes || !sink) return 0;
    if (format == RITMOLEK_METAFILE_EMF) return EmfToSvg(bytes, size, max_svg, sink, context);
    if (format == RITMOLEK_METAFILE_WMF) return WmfToSvg(bytes, size, max_svg, sink, context);
    return 0;
}

// The program and the module agree on the entry's type: this does not compile otherwise.
[[maybe_unused]] constexpr RitmolekMetafileToSvg EntryType = &ritmolek_metafile_to_svg;
