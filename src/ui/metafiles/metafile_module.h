// SPDX-License-Identifier: GPL-3.0-or-later
/* The metafile converter's entry point. The converter is a module of its own, loaded on the
 * first .emf or .wmf picture, so that its libraries (libwmf, libemf2svg and theirs) are not
 * loaded at every start. Plain C, so the program and the module agree on nothing but this. */
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RITMOLEK_METAFILE_MODULE "ritmolek-metafiles.so"
#define RITMOLEK_METAFILE_ENTRY "ritmolek_metafile_to_svg"
/* Raised whenever the entry's meaning changes; a module of another version refuses. */
#define RITMOLEK_METAFILE_ABI 1

enum { RITMOLEK_METAFILE_EMF = 1, RITMOLEK_METAFILE_WMF = 2 };

typedef void (*RitmolekSvgSink)(void* context, const char* svg, size_t length);

/* Converts size bytes of an enhanced (EMF) or a Windows (WMF) metafile to SVG text. On success
 * hands the text, at most max_svg bytes, to sink once and returns 1; otherwise returns 0 without
 * calling sink. The converter's memory is bounded by a small multiple of max_svg. */
typedef int (*RitmolekMetafileToSvg)(int abi, int format, const unsigned char* bytes, size_t size,
                                     size_t max_svg, RitmolekSvgSink sink, void* context);

#ifdef __cplusplus
}
#endif
