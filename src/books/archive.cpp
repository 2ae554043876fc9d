// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive.h"

#include <QFile>

#include <zip.h>

#include "books.h"
#include "platform/run_time_library.h"

namespace books::detail {
namespace {

// libzip is loaded by the first archive opened: linked, it and libcrypto, which it pulls in, were
// loaded before main on every start, about 2 ms of it.
#define RITMOLEK_ZIP_FUNCTIONS(X)                                                                  \
    X(zip_discard)                                                                                 \
    X(zip_error_fini)                                                                              \
    X(zip_error_init)                                                                              \
    X(zip_fclose)                                                                                  \
    X(zip_fopen_index)                                                                             \
    X(zip_fread)                                                                                   \
    X(zip_get_name)                                                                                \
    X(zip_get_num_entries)                                                                         \
    X(zip_open)                                                                                    \
    X(zip_open_from_source)                                                                        \
    X(zip_source_buffer_create)                                                                    \
    X(zip_source_free)                                                                             \
    X(zip_stat_index)                                                                              \
    X(zip_stat_init)

struct ZipApi {
    RITMOLEK_ZIP_FUNCTIONS(RITMOLEK_LIBRARY_POINTER)
};

// The library's functions, loaded once and kept for the run; null when it cannot be loaded.
const ZipApi* LoadZip() {
    static const ZipApi* const api = platform::LoadRunTimeLibrary<ZipApi>(
        RITMOLEK_LIBZIP_SONAME, [](void* library, ZipApi& api) {
            bool ok = true;
            RITMOLEK_ZIP_FUNCTIONS(RITMOLEK_LIBRARY_RESOLVE)
            return ok;
        });
    return api;
}

// Only where an archive is open or being opened, which needs the library loaded.
const ZipApi& Zip() {
    return *LoadZip();
}

} // namespace

bool IsSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\')) return false;
    if (name.size() > 1 && name[1] == u':') return false; // a drive letter
    if (name.contains(QChar(0))) return false;
    for (const QStringView part : QStringView(name).split(u'/'))
        for (const QStringView piece : part.split(u'\\'))
            if (piece == u"..") return false;
    return true;
}

Archive::Archive(zip* za, QByteArray bytes)
    : za_(za), bytes_(std::move(bytes)), budget_(kMaxTotalBytes) {}

Archive::~Archive() {
    // Read only: discard never writes the archive back.
    if (za_) Zip().zip_discard(za_);
}

std::unique_ptr<Archive> Archive::OpenFile(const QString& path, Status* status) {
    // Without the library no archive can be read.
    if (!LoadZip()) {
        *status = Status::Broken;
        return nullptr;
    }
    int err = 0; // not told apart: see below
    zip* za = Zip().zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za) {
        // The caller has opened the file already: whatever libzip says, the archive is damaged,
        // as it would be for the same bytes in memory.
        *status = Status::Broken;
        return nullptr;
    }
    std::unique_ptr<Archive> a(new Archive(za, {}));
    if (!a->Index(status)) return nullptr;
    return a;
}

std::unique_ptr<Archive> Archive::OpenBytes(const QByteArray& bytes, Status* status) {
    *status = Status::Broken;
    if (bytes.isEmpty() || !LoadZip()) return nullptr;
    std::unique_ptr<Archive> a(new Archive(nullptr, bytes));
    zip_error_t error;
    Zip().zip_error_init(&error);
    zip_source_t* src = Zip().zip_source_buffer_create(a->bytes_.constData(),
                                                       zip_uint64_t(a->bytes_.size()), 0, &error);
    if (!src) {
        Zip().zip_error_fini(&error);
        return nullptr;
    }
    a->za_ = Zip().zip_open_from_source(src, ZIP_RDONLY, &error);
    Zip().zip_error_fini(&error);
    if (!a->za_) {
        Zip().zip_source_free(src);
        return nullptr;
    }
    if (!a->Index(status)) return nullptr;
    return a;
}

bool Archive::Index(Status* status) {
    const zip_int64_t count = Zip().zip_get_num_entries(za_, 0);
    if (count < 0) {
        *status = Status::Broken;
        return false;
    }
    if (count > kMaxEntries) {
        *status = Status::TooMany;
        return false;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = Zip().zip_get_name(za_, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        QString name = QString::fromUtf8(raw);
        if (name.endsWith(u'/')) continue; // a directory
        if (!IsSafeEntryName(name)) {
            ++unsafe_;
            continue;
        }
        name.replace(u'\\', u'/');
        if (exact_.contains(name)) continue; // the first of two equal names wins
        exact_.insert(name, quint64(i));
        folded_.insert(name.toCaseFolded(), quint64(i));
        names_.append(name);
    }
    *status = Status::Ok;
    return true;
}

qint64 Archive::Find(const QString& name) const {
    auto it = exact_.constFind(name);
    if (it != exact_.constEnd()) return qint64(*it);
    it = folded_.constFind(name.toCaseFolded());
    return it != folded_.constEnd() ? qint64(*it) : -1;
}

Archive::Status Archive::Read(const QString& name, QByteArray* out) {
    out->clear();
    const qint64 index = Find(name);
    if (index < 0) return Status::Missing;
    zip_stat_t st;
    Zip().zip_stat_init(&st);
    if (Zip().zip_stat_index(za_, zip_uint64_t(index), 0, &st) != 0) return Status::Broken;
    // No password is ever asked for: libzip would only fail to read it.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return Status::Encrypted;
    const qint64 cap = qMin(kMaxEntryBytes, budget_);
    const bool packedKnown = st.valid & ZIP_STAT_COMP_SIZE;
    const qint64 packed = packedKnown ? qint64(qMin<zip_uint64_t>(st.comp_size, 1ull << 40)) : 0;
    // The declared sizes refuse most bombs before a byte is unpacked; the stream checks below
    // catch an archive that lies about them.
    if (st.valid & ZIP_STAT_SIZE) {
        if (st.size > zip_uint64_t(cap)) return Status::TooLarge;
        if (packedKnown && qint64(st.size) > kBombFloorBytes &&
            qint64(st.size) / qMax<qint64>(packed, 1) > kMaxRatio)
            return Status::Bomb;
    }
    zip_file_t* file = Zip().zip_fopen_index(za_, zip_uint64_t(index), 0);
    if (!file) return Status::Broken;
    if (st.valid & ZIP_STAT_SIZE) out->reserve(qsizetype(qMin<zip_uint64_t>(st.size, 16u << 20)));
    Status result = Status::Ok;
    char chunk[64 * 1024];
    while (true) {
        const zip_int64_t n = Zip().zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            result = Status::Broken;
            break;
        }
        if (n == 0) break;
        if (out->size() + n > cap) {
            result = Status::TooLarge;
            break;
        }
        out->append(chunk, qsizetype(n));
        if (out->size() > kBombFloorBytes && out->size() / qMax<qint64>(packed, 1) > kMaxRatio) {
            result = Status::Bomb;
            break;
        }
    }
    Zip().zip_fclose(file);
    if (result == Status::TooLarge || result == Status::Bomb) {
        out->clear();
        out->squeeze();
        return result;
    }
    budget_ -= out->size();
    return result;
}

} // namespace books::detail
