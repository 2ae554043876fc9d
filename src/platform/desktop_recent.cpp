// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop_recent.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include "platform/local_names.h"

#include <algorithm>

namespace platform {

namespace {

const QString kBookmarkNs =
    QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kOwner = QStringLiteral("http://freedesktop.org");
// Lists run to hundreds of kilobytes; anything far larger is not one to rewrite.
constexpr qint64 kMaxListBytes = qint64{32} * 1024 * 1024;

QString Stamp(const QDateTime& t) {
    // GLib's form: microseconds and Z.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'000Z'"));
}

// The prefix the list gives a namespace, declared on its root; the usual one, declared there,
// when the list has none.
QString PrefixOf(QDomElement& root, const QString& ns, const QString& usual) {
    const QDomNamedNodeMap attributes = root.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        if (a.name().startsWith(QLatin1String("xmlns:")) && a.value() == ns) return a.name().mid(6);
    }
    root.setAttribute(QStringLiteral("xmlns:") + usual, ns);
    return usual;
}

// The first child element named `tag` whose attribute `key` is `value` (any, with no key), made
// at the end when there is none.
QDomElement Child(QDomDocument& doc, QDomElement& parent, const QString& tag,
                  const QString& key = {}, const QString& value = {}) {
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag))
        if (key.isEmpty() || e.attribute(key) == value) return e;
    QDomElement made = doc.createElement(tag);
    if (!key.isEmpty()) made.setAttribute(key, value);
    parent.appendChild(made);
    return made;
}

} // namespace

QString DesktopRecentFilesPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/recently-used.xbel"));
}

QByteArray FileUri(const QString& localName) {
    // What GLib leaves unescaped in a path, beside letters, digits and "-._~".
    return QByteArrayLiteral("file://") +
           EncodeLocalName(localName).toPercentEncoding(QByteArrayLiteral("/!$&'()*+,:=@"));
}

std::optional<QByteArray> WithRecentUse(const QByteArray& existing, const RecentUse& use) {
    QDomDocument doc;
    if (existing.trimmed().isEmpty()) {
        doc.appendChild(doc.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        QDomElement root = doc.createElement(QStringLiteral("xbel"));
        root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        doc.appendChild(root);
    } else if (!doc.setContent(existing, false)) {
        return std::nullopt;
    }
    QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("xbel")) return std::nullopt;
    const QString b = PrefixOf(root, kBookmarkNs, QStringLiteral("bookmark")) + u':';
    const QString m = PrefixOf(root, kMimeNs, QStringLiteral("mime")) + u':';

    const QString when = Stamp(use.When);
    const QString href = QString::fromLatin1(use.Uri);
    bool known = false;
    for (QDomElement e = root.firstChildElement(QStringLiteral("bookmark")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("bookmark")))
        known = known || e.attribute(QStringLiteral("href")) == href;
    QDomElement bookmark =
        Child(doc, root, QStringLiteral("bookmark"), QStringLiteral("href"), href);
    if (!known) bookmark.setAttribute(QStringLiteral("added"), when);
    bookmark.setAttribute(QStringLiteral("modified"), when);
    bookmark.setAttribute(QStringLiteral("visited"), when);

    QDomElement info = Child(doc, bookmark, QStringLiteral("info"));
    QDomElement metadata =
        Child(doc, info, QStringLiteral("metadata"), QStringLiteral("owner"), kOwner);
    QDomElement mime = Child(doc, metadata, m + QStringLiteral("mime-type"));
    if (!mime.hasAttribute(QStringLiteral("type")) && !use.MimeType.isEmpty())
        mime.setAttribute(QStringLiteral("type"), use.MimeType);
    QDomElement apps = Child(doc, metadata, b + QStringLiteral("applications"));
    QDomElement app = Child(doc, apps, b + QStringLiteral("application"), QStringLiteral("name"),
                            use.Application);
    app.setAttribute(QStringLiteral("exec"), use.Exec);
    app.setAttribute(QStringLiteral("modified"), when);
    app.setAttribute(
        QStringLiteral("count"),
        QString::number(std::max(0, app.attribute(QStringLiteral("count")).toInt()) + 1));
    return doc.toByteArray(2);
}

bool AddToDesktopRecentFiles(const QString& file) {
    const QString path = DesktopRecentFilesPath();
    QByteArray existing;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly) || in.size() > kMaxListBytes) return false;
        existing = in.readAll();
        in.close();
    }
    const RecentUse use{FileUri(file), QMimeDatabase().mimeTypeForFile(file).name(),
                        QStringLiteral("ritmolek"), QStringLiteral("ritmolek %f"),
                        QDateTime::currentDateTimeUtc()};
    const std::optional<QByteArray> updated = WithRecentUse(existing, use);
    if (!updated) return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return false;
    // A new list is the user's alone, as the desktop makes it.
    if (existing.isEmpty()) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(*updated) != updated->size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace platform
