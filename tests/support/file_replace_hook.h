// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

// Stands between the process and the calls that put a finished file at its name: rename, and
// linkat, which gives a file written unnamed (O_TMPFILE) its name. While a hook is alive, each
// such call onto a name asks it first, with the file's contents readable through `from`;
// returning false fails the call, as if the process died at that moment. A link onto a name
// that exists is not asked: it fails by itself and replaces nothing. Only one hook at a time.
class FileReplaceHook {
  public:
    using Hook = std::function<bool(const char* from, const char* to)>;
    explicit FileReplaceHook(Hook hook);
    ~FileReplaceHook();
    FileReplaceHook(const FileReplaceHook&) = delete;
    FileReplaceHook& operator=(const FileReplaceHook&) = delete;
};
