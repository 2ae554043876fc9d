// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svg_references.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace platform {

namespace {

bool StaysInside(QStringView href) {
    // Trimmed first, so " #id" with leading blanks still counts as a reference inside the
    // document.
    const QStringView h = href.trimmed();
    return h.startsWith(u'#') || h.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

} // namespace

QByteArray StripSvgExternalReferences(const QByteArray& svg) {
    QXmlStreamReader reader(svg);
    // Namespaces stay unprocessed so that prefixes and declarations are copied as written.
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                const QStringView name = a.qualifiedName();
                // With namespace processing off the name keeps its prefix, so the suffix test
                // matches "xlink:href" as well as any other prefix bound to the same namespace.
                const bool isHref =
                    name == QLatin1String("href") || name.endsWith(QLatin1String(":href"));
                if (isHref && !StaysInside(a.value())) continue;
                writer.writeAttribute(name.toString(), a.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // Document type, comments, processing instructions (a stylesheet link among them)
            // and entity references left unexpanded are not copied.
            break;
        }
    }
    // An error ends the loop with part of the document already in out; that part is dropped.
    if (reader.hasError()) return {};
    return out;
}

} // namespace platform
