// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/local_names.h"
#include "platform/messages.h"
#include "platform/safe_open.h"
#include "settings/ini_document.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

struct PendingWrite {
    std::string Section, Key, Text;
};

// One accessor's reading of the file and its writes.
struct Document {
    TIniDocument Ini;
    QByteArray OnDisk; // the file's bytes as last read or written
    // Writes not yet saved, so they can be put on top of what the file holds by then.
    std::map<std::string, PendingWrite> Pending;
};

bool writeFailureNoticed = false;

// A file past the limit reads as its first MaxFileBytes + 1 bytes, enough to know it.
QByteArray ReadBytes(const QString& path) {
    return platform::ReadRegularFile(path, TIniFile::MaxFileBytes + 1, nullptr);
}

void SetAsideOversized(const QString& path);

void LoadDocument(Document& doc, const QString& path) {
    doc.OnDisk = ReadBytes(path);
    if (doc.OnDisk.size() > TIniFile::MaxFileBytes) {
        SetAsideOversized(path);
        doc.OnDisk.clear();
    }
    doc.Ini.Parse(doc.OnDisk);
}

// Settings files from elsewhere may hold paths in the Windows Cyrillic code page; ours are UTF-8.
QString DecodeText(const QByteArray& bytes) {
    // A byte order mark inside a value is part of the value, not a mark to drop.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) return s;
    QStringDecoder cp1251("windows-1251");
    return cp1251(bytes);
}

// Decimal, or hexadecimal after "$" or "0x", with an optional sign; anything else, and a number
// beyond 64 bits, is no number.
std::optional<int64_t> ParseInteger(const QByteArray& text) {
    const char* s = text.constData();
    const char* end = s + text.size();
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    uint64_t base = 10;
    if (s < end && *s == '$') {
        base = 16;
        ++s;
    } else if (end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    int digits = 0;
    for (; s < end; ++s, ++digits) {
        uint64_t d;
        if (*s >= '0' && *s <= '9')
            d = uint64_t(*s - '0');
        else if (base == 16 && *s >= 'a' && *s <= 'f')
            d = uint64_t(*s - 'a') + 10;
        else if (base == 16 && *s >= 'A' && *s <= 'F')
            d = uint64_t(*s - 'A') + 10;
        else
            break;
        // Checked before the step, which would wrap past 2^64.
        if (magnitude > (limit - d) / base) return std::nullopt;
        magnitude = magnitude * base + d;
    }
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    if (digits == 0 || s != end) return std::nullopt;
    return negative ? int64_t(0 - magnitude) : int64_t(magnitude);
}

// The file a chain of symbolic links ends at; empty for a loop.
QString ResolveLinks(const QString& path) {
    QFileInfo fi(path);
    for (int depth = 0; fi.isSymLink(); ++depth) {
        if (depth == 40) return {};
        fi.setFile(fi.symLinkTarget());
    }
    return fi.filePath();
}

void SyncFolder(const QString& file) {
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

bool WriteAt(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// A file with other hard links is rewritten where it stands: a rename would leave the other
// names on the old contents. Such a save is not atomic, so that a full disk cannot leave it cut
// the space for the new contents is taken first, and a write that fails all the same puts the
// old contents back. *error gets the reason of a failure.
bool RewriteInPlace(const QByteArray& native, const QByteArray& content, int* error) {
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    struct stat st {};
    QByteArray old;
    bool ok = ::fstat(fd, &st) == 0 && st.st_size <= TIniFile::MaxFileBytes;
    if (ok) {
        old.resize(qsizetype(st.st_size));
        const ssize_t n = ::pread(fd, old.data(), size_t(old.size()), 0);
        ok = n == ssize_t(old.size());
    }
    if (!ok) {
        *error = errno;
        ::close(fd);
        return false;
    }
    int reserved = 0;
    if (!content.isEmpty()) {
        do
            reserved = ::posix_fallocate(fd, 0, off_t(content.size()));
        while (reserved == EINTR);
    }
    if (reserved != 0) {
        // Nothing of the contents was touched; a part of the space may have been taken, and
        // giving it back is all that can be done (the file is whole either way).
        const int shrunk = ::ftruncate(fd, off_t(old.size()));
        static_cast<void>(shrunk);
        *error = reserved;
        ::close(fd);
        return false;
    }
    ok = WriteAt(fd, content) && ::ftruncate(fd, off_t(content.size())) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        *error = errno;
        // The old contents back, as far as the disk lets them: nothing more can be done here.
        if (WriteAt(fd, old) && ::ftruncate(fd, off_t(old.size())) == 0) ::fsync(fd);
    }
    ::close(fd);
    return ok;
}

// Writes the whole file beside the one the links lead to, flushes it to the disk and renames
// it over that one, so the settings file is always either the old or the new one.
bool ReplaceFile(const QString& path, const QByteArray& content, int* error) {
    *error = 0;
    const QString target = ResolveLinks(path);
    if (target.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(target);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        // A device or a folder is no settings file; a file without any write bit is kept
        // read-only on purpose, even from root, who writes through the modes.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 ||
            ::access(native.constData(), W_OK) != 0)
            return false;
        if (st.st_nlink > 1) return RewriteInPlace(native, content, error);
    } else if (errno != ENOENT) {
        return false;
    }
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = errno;
        return false;
    }
    // Held while the file is being written, so RemoveStaleTemporaries knows a live save.
    (void)::flock(f.handle(), LOCK_EX | LOCK_NB);
    if (f.write(content) != content.size() || !f.flush()) {
        *error = errno;
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        *error = errno;
        return false;
    }
    SyncFolder(target); // make the rename itself durable
    return true;
}

bool noticeHeld = false; // while the main window is being built
QStringList heldNotices; // what came while the notices were held

void Tell(const QString& text) {
    if (noticeHeld)
        heldNotices << text;
    else
        platform::ShowMessage(text);
}

// Names the file in use, wherever it is.
QString WriteFailureText(const QString& path, int error) {
    const QString reason =
        error ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) : QString();
    return QStringLiteral("Не удаётся записать файл настроек %1%2. Программа продолжит "
                          "работу, но настройки, статистика и места чтения в файлах не будут "
                          "сохранены.")
        .arg(platform::PathForMessage(path), reason);
}

bool failuresOnStandardError = false; // the save at exit

void NoticeWriteFailure(const QString& path, int error) {
    if (failuresOnStandardError) {
        std::fprintf(stderr,
                     "ritmolek: cannot write the settings file %s%s%s: this run's settings "
                     "are not saved\n",
                     QFile::encodeName(path).constData(), error ? ": " : "",
                     error ? std::strerror(error) : "");
        return;
    }
    if (writeFailureNoticed) return;
    writeFailureNoticed = true;
    Tell(WriteFailureText(path, error));
}

// A settings file far larger than any real one is junk: read, it would take seconds and
// gigabytes, and every save would write it back. It is kept under another name, as a damaged
// history is, and the run goes on with the defaults.
void SetAsideOversized(const QString& path) {
    QString target = ResolveLinks(path);
    if (target.isEmpty()) target = path;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = target + QStringLiteral(".too-large-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = target + QStringLiteral(".too-large-") + stamp + QStringLiteral("-%1").arg(n);
    const qint64 megabytes = QFileInfo(target).size() / (qint64{1024} * 1024);
    const bool moved =
        ::rename(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) == 0;
    const QString name = platform::PathForMessage(QDir::toNativeSeparators(target));
    Tell(moved ? QStringLiteral("Файл настроек «%1» слишком велик (%2 МБ) для файла настроек. Он "
                                "сохранён как «%3», программа начинает с настроек по умолчанию.")
                     .arg(name)
                     .arg(megabytes)
                     .arg(platform::PathForMessage(QDir::toNativeSeparators(aside)))
               : QStringLiteral("Файл настроек «%1» слишком велик (%2 МБ) для файла настроек и "
                                "не прочитан: программа начинает с настроек по умолчанию.")
                     .arg(name)
                     .arg(megabytes));
}

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

bool StorableKey(const std::string& k) {
    return !k.empty() && k.find_first_of("=\r\n") == k.npos && k.front() != '[' &&
           k.front() != ';' && k.front() != '#' && k.front() != ' ' && k.front() != '\t' &&
           k.back() != ' ' && k.back() != '\t';
}

bool StorableSection(const std::string& s) {
    return s.find_first_of("]\r\n") == s.npos &&
           (s.empty() ||
            (s.front() != ' ' && s.front() != '\t' && s.back() != ' ' && s.back() != '\t'));
}

// Which names Qt's and mkstemp's temporaries take: the file name, a dot, six letters or digits.
// A name of six small letters ("backup") is taken for a user's copy and left alone.
bool IsTemporaryName(const QString& name, const QString& base) {
    if (name.size() != base.size() + 7 || !name.startsWith(base + QLatin1Char('.'))) return false;
    bool random = false;
    for (qsizetype i = base.size() + 1; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool lower = c >= u'a' && c <= u'z';
        const bool other = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!lower && !other) return false;
        random = random || other;
    }
    return random;
}

} // namespace

struct TIniFile::Impl {
    std::unique_ptr<Document> Doc = std::make_unique<Document>();
    std::unique_ptr<QLockFile> Lock;

    const std::string* Stored(const char* section, const QString& key) const {
        return Doc->Ini.Find(section, Utf8(key));
    }
    std::optional<int64_t> Number(const char* section, const QString& key) const {
        const std::string* v = Stored(section, key);
        if (!v || v->size() > 256) return std::nullopt; // far longer than any number
        return ParseInteger(ini_codec::DecodeValue(*v));
    }
    void Set(const char* section, const QString& key, const std::string& text) {
        const std::string k = Utf8(key);
        if (!StorableKey(k) || !StorableSection(section)) return;
        Doc->Pending[Lower(section) + '\n' + Lower(k)] = PendingWrite{section, k, text};
        Doc->Ini.Set(section, k, text);
    }
};

TIniFile::TIniFile(const QString& path) : impl_(std::make_unique<Impl>()), path_(path) {
    LoadDocument(*impl_->Doc, path);
}

TIniFile::~TIniFile() {
    // A locked accessor writes before it unlocks.
    if (!impl_->Doc->Pending.empty()) UpdateFile();
    impl_->Lock.reset();
}

std::unique_ptr<TIniFile> TIniFile::OpenLocked(const QString& path, int timeoutMs) {
    QString target = ResolveLinks(path);
    if (target.isEmpty()) target = path;
    auto lock = std::make_unique<QLockFile>(target + QStringLiteral(".lock"));
    const bool locked = lock->tryLock(timeoutMs);
    // Read under the lock: what other programs saved is what this accessor starts from.
    std::unique_ptr<TIniFile> ini(new TIniFile(path));
    if (locked) ini->impl_->Lock = std::move(lock);
    return ini;
}

bool TIniFile::Locked() const {
    return impl_->Lock != nullptr;
}

int TIniFile::RemoveStaleTemporaries(const QString& path) {
    QStringList places = {QFileInfo(path).absoluteFilePath()};
    const QString target = ResolveLinks(path);
    if (!target.isEmpty() && QFileInfo(target).absoluteFilePath() != places[0])
        places << QFileInfo(target).absoluteFilePath();
    const time_t now = ::time(nullptr);
    int removed = 0;
    for (const QString& place : places) {
        const QFileInfo fi(place);
        const QString base = fi.fileName();
        const QDir dir = fi.absoluteDir();
        // The names are told apart here rather than by a wildcard filter, which would load and
        // compile a regular expression engine at every start.
        QDirIterator entries(dir.path(), QDir::Files | QDir::Hidden | QDir::System);
        while (entries.hasNext()) {
            const QString name = entries.nextFileInfo().fileName();
            if (!IsTemporaryName(name, base)) continue;
            const QByteArray native = QFile::encodeName(dir.filePath(name));
            const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                const time_t age = now - st.st_mtime;
                // A live save holds its lock; the seconds cover the moment before it takes it.
                const bool unheld = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                if (((unheld && age >= 5) || age >= 600) && ::unlink(native.constData()) == 0)
                    ++removed;
            }
            ::close(fd);
        }
    }
    return removed;
}

QString TIniFile::ReadString(const char* section, const QString& key, const QString& def,
                             qsizetype maxLength) const {
    const std::string* v = impl_->Stored(section, key);
    // Each character takes at most four bytes, stored or escaped.
    if (!v || v->size() > size_t(maxLength) * 4 + 2) return def;
    const QString s = DecodeText(ini_codec::DecodeValue(*v));
    return s.size() > maxLength ? def : s;
}

QByteArray TIniFile::ReadPath(const char* section, const QString& key,
                              const QByteArray& def) const {
    const std::string* v = impl_->Stored(section, key);
    if (!v || v->size() > size_t(MaxPathBytes) * 4 + 2) return def;
    QByteArray bytes = ini_codec::DecodeValue(*v);
    // Raw bytes that are not UTF-8 come from elsewhere, in the Windows code page; ours are
    // escaped, so the stored text is UTF-8.
    if (!ini_codec::IsUtf8(*v)) bytes = QFile::encodeName(DecodeText(bytes));
    if (bytes.size() > MaxPathBytes || bytes.contains('\0')) return def;
    return bytes;
}

int64_t TIniFile::ReadInt64(const char* section, const QString& key, int64_t def) const {
    return impl_->Number(section, key).value_or(def);
}

int TIniFile::ReadInteger(const char* section, const QString& key, int def) const {
    // A value outside the 32-bit range is no Integer: the default, never a wrapped value.
    const std::optional<int64_t> n = impl_->Number(section, key);
    if (!n || *n < INT_MIN || *n > INT_MAX) return def;
    return int(*n);
}

bool TIniFile::ReadBool(const char* section, const QString& key, bool def) const {
    const std::optional<int64_t> n = impl_->Number(section, key);
    return n ? *n != 0 : def;
}

void TIniFile::WriteString(const char* section, const QString& key, const QString& value) {
    impl_->Set(section, key, ini_codec::EncodeValue(value.toUtf8()));
}

void TIniFile::WritePath(const char* section, const QString& key, const QByteArray& localName) {
    impl_->Set(section, key, ini_codec::EncodeValue(localName));
}

void TIniFile::WriteInt64(const char* section, const QString& key, int64_t value) {
    impl_->Set(section, key, std::to_string(value));
}

void TIniFile::WriteInteger(const char* section, const QString& key, int value) {
    WriteInt64(section, key, value);
}

void TIniFile::WriteBool(const char* section, const QString& key, bool value) {
    WriteInt64(section, key, value ? 1 : 0);
}

bool TIniFile::UpdateFile() {
    Document& doc = *impl_->Doc;
    if (doc.Pending.empty()) return true;
    // Another accessor (this program's or another's) may have saved since this one read the
    // file: its writes are kept, and this one's go on top of them.
    if (ReadBytes(path_) != doc.OnDisk) {
        LoadDocument(doc, path_);
        for (const auto& [id, w] : doc.Pending)
            doc.Ini.Set(w.Section, w.Key, w.Text);
    }
    QByteArray out = doc.Ini.Serialize();
    if (out == doc.OnDisk) { // nothing changed: the disk already holds it
        doc.Pending.clear();
        return true;
    }
    int error = 0;
    if (!ReplaceFile(path_, out, &error)) {
        NoticeWriteFailure(path_, error);
        return false;
    }
    doc.Pending.clear();
    doc.OnDisk = std::move(out);
    return true;
}

void TIniFile::ResetWriteFailureNotice() {
    writeFailureNoticed = false;
    heldNotices.clear();
}

void TIniFile::ReportWriteFailuresOnStandardError(bool on) {
    failuresOnStandardError = on;
}

void TIniFile::HoldWriteFailureNotice(bool hold) {
    noticeHeld = hold;
    if (hold) return;
    const QStringList notices = std::exchange(heldNotices, {});
    for (const QString& text : notices) {
        // Shown from the event loop, once the windows are complete.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { platform::ShowMessage(text); },
                Qt::QueuedConnection);
        else
            platform::ShowMessage(text);
    }
}
