// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_replace_hook.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The test executable's own rename and linkat come before the C library's, for the libraries it
// loads too; unarmed they forward to the next definition (the sanitizer's or the C library's).
namespace {

FileReplaceHook::Hook* current = nullptr;

template <typename F> F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Refused(const char* from, const char* to) {
    if (!current || (*current)(from, to)) return false;
    errno = EIO;
    return true;
}

} // namespace

FileReplaceHook::FileReplaceHook(Hook hook) {
    current = new Hook(std::move(hook));
}

FileReplaceHook::~FileReplaceHook() {
    delete current;
    current = nullptr;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    if (Refused(from, to)) return -1;
    return next(from, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to,
                      int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    struct stat st {};
    const bool taken = ::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!taken && Refused(from, to)) return -1;
    return next(fromDir, from, toDir, to, flags);
}
