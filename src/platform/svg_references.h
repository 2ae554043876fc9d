// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>

namespace platform {

// Qt Svg loads an <image> whose href names a local file (absolute, or relative to the working
// folder), and a FIFO named there blocks the renderer for ever. A picture is drawn from its own
// bytes only: this rewrites the document without any href that leaves it, keeping "data:" and
// "#id" references. Entities are expanded first, so no reference hides in one, and the
// document type is dropped. Malformed XML gives an empty result: such a picture is refused.
QByteArray StripSvgExternalReferences(const QByteArray& svg);

} // namespace platform
