// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/program_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <vector>

namespace ui {

namespace {

// The icon's pictures, one for each size; none when the resource is missing.
std::vector<QImage> DrawIconImages() {
    QSvgRenderer svg(QStringLiteral(":/assets/icons/ritmolek.svg"));
    if (!svg.isValid()) return {};
    std::vector<QImage> images;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // The painter must let go of the image before it is moved into the list.
        painter.end();
        images.push_back(std::move(image));
    }
    return images;
}

} // namespace

QIcon ProgramIcon() {
    const std::vector<QImage> images = DrawIconImages();
    if (images.empty()) return {};
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace ui
