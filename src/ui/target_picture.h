// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

#include "ui/metafiles/metafile_module.h"

class QLibrary;

// Loading a picture file chosen as the target. The format follows the file's extension: .bmp,
// .ico and .png through Qt's readers, .svg through Qt Svg, .emf and .wmf converted to SVG first.
// Every picture comes back as a 65 x 65 RGB raster on black, stretched, so the main window can
// merge it pixel by pixel. What a decoder may take is bounded: files larger than the limits below,
// pictures wider or taller than MaxTargetPictureSide, and conversions whose SVG outgrows
// MaxConvertedSvgBytes all fail instead of exhausting memory.
constexpr int TargetPictureSize = 65;
constexpr qint64 MaxRasterPictureBytes = qint64{32} * 1024 * 1024;
constexpr qint64 MaxVectorPictureBytes = qint64{8} * 1024 * 1024;
constexpr qint64 MaxConvertedSvgBytes = qint64{64} * 1024 * 1024;
constexpr int MaxTargetPictureSide = 8192;

// nullopt when the file cannot be read or is not a picture in the format its extension names.
// side: the square's side in pixels (larger for a screen at a device pixel ratio above 1).
std::optional<QImage> LoadTargetPicture(const QString& path, int side = TargetPictureSize);

// The steps, for tests and for formats that come as bytes. The metafile steps go through the
// program's converter module and fail, as for a broken file, when it cannot be loaded.
std::optional<QByteArray> EmfToSvg(const QByteArray& emf);
std::optional<QByteArray> WmfToSvg(const QByteArray& wmf);
std::optional<QImage> RenderSvgTarget(const QByteArray& svg, int side = TargetPictureSize);

// The metafile converter module (src/ui/metafiles), whose libraries only a metafile needs.
class MetafileConverter {
  public:
    enum class Format { Emf, Wmf };

    // The program's own, loaded on first use from a fixed place beside the executable (found
    // through /proc/self/exe): the executable's folder, where the build puts it, or the
    // package's library folder. Never from the working directory or a path the environment
    // names, so no other code can be slipped into the program.
    static const MetafileConverter& Program();
    // The module file at an absolute path.
    explicit MetafileConverter(const QString& modulePath);

    bool Loaded() const { return Entry_ != nullptr; }
    // nullopt when not loaded or the bytes do not convert.
    std::optional<QByteArray> ToSvg(Format format, const QByteArray& bytes) const;

  private:
    MetafileConverter() = default;
    std::shared_ptr<QLibrary> Library_;
    RitmolekMetafileToSvg Entry_ = nullptr;
};
