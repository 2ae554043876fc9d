#include "settings/ini_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStringDecoder>

// Byte-for-byte storage: values are decoded by us, so no converter library is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/messages.h"

std::function<bool(const QString&)> TIniFile::BeforeReplace;

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";

// The parsed file shared by every accessor alive on one path.
struct Document {
    CSimpleIniA Ini{false, false, false};
    bool HadBom = false;
    bool Dirty = false;
    std::string OnDisk;  // the file's bytes as last read or written
    std::string Trailer; // comment lines after the last entry, which the library drops
};

std::map<QString, std::weak_ptr<Document>>& LiveDocuments() {
    static std::map<QString, std::weak_ptr<Document>> live;
    return live;
}

bool writeFailureNoticed = false;

void LoadDocument(Document& doc, const QString& path) {
    doc.Ini.SetSpaces(false);
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return;
    QByteArray data = f.readAll();
    doc.OnDisk = data.toStdString();
    if (data.startsWith(Bom)) {
        doc.HadBom = true;
        data.remove(0, 3);
    }
    // Byte-for-byte: values are decoded when read, so a file in another code page still loads.
    doc.Ini.LoadData(data.constData(), size_t(data.size()));

    const QList<QByteArray> lines = data.split('\n');
    qsizetype first = lines.size();
    while (first > 0) {
        const QByteArray line = lines[first - 1].trimmed();
        if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith('#')) break;
        --first;
    }
    if (first == 0) return; // only comments: the library keeps them as the file's comment
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty()) doc.Trailer += line.toStdString() + "\n";
    }
}

// Settings files from elsewhere may hold paths in the Windows Cyrillic code page; ours are UTF-8.
QString DecodeValue(const char* value) {
    const QByteArray bytes(value);
    // A byte order mark inside a value is part of the value, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) return s;
    QStringDecoder cp1251("windows-1251");
    return cp1251(bytes);
}

// Decimal, or hexadecimal after "$" or "0x", with an optional sign; anything else is no number.
std::optional<int64_t> ParseInteger(const char* s) {
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int base = 10;
    if (*s == '$') {
        base = 16;
        ++s;
    } else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    uint64_t magnitude = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (base == 16 && *s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (base == 16 && *s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            break;
        magnitude = magnitude * base + d;
        if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
    }
    while (*s == ' ' || *s == '\t')
        ++s;
    if (digits == 0 || *s != '\0') return std::nullopt;
    if (!negative && magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the whole file beside the old one, flushes it to the disk and renames it over the old
// one, so the settings file is always either the old or the new one.
bool ReplaceFile(const QString& path, const std::string& content) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old {};
    mode_t mode;
    if (::stat(target.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    (void)::fchmod(fd, mode); // a mode we cannot set is no reason to lose the settings
    bool ok = WriteAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    const QString tempPath = QFile::decodeName(temp);
    if (ok && TIniFile::BeforeReplace && !TIniFile::BeforeReplace(tempPath)) return false;
    if (ok) ok = ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool noticeHeld = false;    // while the main window is being built
bool noticePending = false; // a failure came while the notice was held

void ShowWriteFailure() {
    platform::ShowMessage(
        QStringLiteral("Не удаётся записать файл настроек Ritmolek.ini. Программа продолжит "
                       "работу, но настройки, статистика и места чтения в файлах не будут "
                       "сохранены."));
}

void NoticeWriteFailure() {
    if (writeFailureNoticed) return;
    writeFailureNoticed = true;
    if (noticeHeld)
        noticePending = true;
    else
        ShowWriteFailure();
}

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

} // namespace

struct TIniFile::Impl {
    std::shared_ptr<Document> Doc;
};

TIniFile::TIniFile(const QString& path) : impl_(std::make_unique<Impl>()), path_(path) {
    std::weak_ptr<Document>& slot = LiveDocuments()[path];
    impl_->Doc = slot.lock();
    if (!impl_->Doc) {
        impl_->Doc = std::make_shared<Document>();
        LoadDocument(*impl_->Doc, path);
        slot = impl_->Doc;
    }
}

TIniFile::~TIniFile() {
    // An accessor opened inside another one's operation leaves the writing to the outer one,
    // so one user action costs one flush to the disk.
    if (impl_->Doc->Dirty && impl_->Doc.use_count() == 1) UpdateFile();
    const bool last = impl_->Doc.use_count() == 1;
    impl_->Doc.reset();
    if (last) LiveDocuments().erase(path_);
}

QString TIniFile::ReadString(const char* section, const QString& key, const QString& def) const {
    const char* v = impl_->Doc->Ini.GetValue(section, Utf8(key).c_str(), nullptr);
    return v ? DecodeValue(v) : def;
}

int64_t TIniFile::ReadInt64(const char* section, const QString& key, int64_t def) const {
    const char* v = impl_->Doc->Ini.GetValue(section, Utf8(key).c_str(), nullptr);
    if (!v) return def;
    return ParseInteger(v).value_or(def);
}

int TIniFile::ReadInteger(const char* section, const QString& key, int def) const {
    const char* v = impl_->Doc->Ini.GetValue(section, Utf8(key).c_str(), nullptr);
    if (!v) return def;
    const std::optional<int64_t> n = ParseInteger(v);
    if (!n || *n < INT_MIN || *n > INT_MAX) return def;
    return int(*n);
}

bool TIniFile::ReadBool(const char* section, const QString& key, bool def) const {
    const char* v = impl_->Doc->Ini.GetValue(section, Utf8(key).c_str(), nullptr);
    if (!v) return def;
    const std::optional<int64_t> n = ParseInteger(v);
    return n ? *n != 0 : def;
}

void TIniFile::WriteString(const char* section, const QString& key, const QString& value) {
    // One value is one line: a line break in it would start a key of its own.
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    impl_->Doc->Ini.SetValue(section, Utf8(key).c_str(), Utf8(line).c_str(), nullptr, true);
    impl_->Doc->Dirty = true;
}

void TIniFile::WriteInt64(const char* section, const QString& key, int64_t value) {
    impl_->Doc->Ini.SetValue(section, Utf8(key).c_str(), std::to_string(value).c_str(), nullptr,
                             true);
    impl_->Doc->Dirty = true;
}

void TIniFile::WriteInteger(const char* section, const QString& key, int value) {
    WriteInt64(section, key, value);
}

void TIniFile::WriteBool(const char* section, const QString& key, bool value) {
    WriteInt64(section, key, value ? 1 : 0);
}

bool TIniFile::UpdateFile() {
    Document& doc = *impl_->Doc;
    std::string out;
    if (doc.HadBom) out = Bom;
    std::string body;
    const bool saved = doc.Ini.Save(body, false) >= 0;
    // One blank line between sections is enough; the library puts two.
    for (size_t at; (at = body.find("\n\n\n")) != std::string::npos;)
        body.erase(at, 1);
    out += body;
    if (!doc.Trailer.empty()) out += "\n" + doc.Trailer;
    if (saved && out == doc.OnDisk) { // nothing changed: the disk already holds it
        doc.Dirty = false;
        return true;
    }
    if (!saved || !ReplaceFile(path_, out)) {
        NoticeWriteFailure();
        return false;
    }
    doc.Dirty = false;
    doc.OnDisk = std::move(out);
    return true;
}

void TIniFile::ResetWriteFailureNotice() {
    writeFailureNoticed = false;
    noticePending = false;
}

void TIniFile::HoldWriteFailureNotice(bool hold) {
    noticeHeld = hold;
    if (hold || !noticePending) return;
    noticePending = false;
    // Shown from the event loop, once the windows are complete.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), ShowWriteFailure,
                                  Qt::QueuedConnection);
    else
        ShowWriteFailure();
}
