// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QLockFile;

// The settings accessor: opened on the settings file for one operation and released at its end.
// Reads give the caller's default for a missing key, a value that is not a number (or does not
// fit the type read), and a value longer than the read allows; a Bool is any non-zero number.
// Writes are gathered and reach the disk as one whole new file when the accessor is released
// (or UpdateFile is called), so an interrupted save leaves the old file or the new one. A save
// changes only the lines of the keys written and adds new keys after the last key of their
// section: comments, blank lines, unknown keys, the encoding (UTF-8, an 8-bit code page, or
// UTF-16 with its mark), a UTF-8 mark and the line ends stay as they were.
// Each accessor reads the file when opened and keeps its own writes: an operation that writes
// in several places passes its one accessor to each of them, so it is one write of the file.
// When an accessor writes, whatever another accessor (of this program or another) saved since
// it read the file stays, with this accessor's writes on top: neither undoes the other.
//
// Stored form of a value: as it stands, unless reading it back would not give it exactly (blanks
// at its ends, one pair of matching quotes around it, a NUL, CR or LF, bytes that are not
// UTF-8). Then it is written in double quotes with backslash escapes inside: \\ \" \0 \r \n,
// and \xHH for each byte that is not part of UTF-8. A read strips one pair of matching quotes
// (double or single, as Windows does) and, inside double quotes, undoes exactly these escapes;
// any other backslash stays. Names that no line could hold (empty, with '=', a line break, or
// starting with '[', ';' or '#') are not written.
//
// A save goes through symbolic links to the file they name and replaces that file in its own
// folder; the file keeps its mode. A file with other hard links is rewritten in place, so all
// its names see the save: the space is reserved first, and a save that fails leaves the old
// contents whole. A file that
// is not a regular one, that the user may not write, or that has no write bit at all (even for
// root) is not written: the user is told once per run.
class TIniFile {
  public:
    explicit TIniFile(const QString& path);
    ~TIniFile(); // writes pending changes
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // Longest string value a read accepts unless it asks for less, in characters.
    static constexpr qsizetype MaxStringLength = qsizetype{32} * 1024;
    // Largest settings file read, in bytes: a real one holds a few kilobytes. A larger one is
    // renamed aside ("<name>.too-large-<time>", beside the file a link leads to) when an
    // accessor opens it, the user is told, and the accessor reads as if there were no file.
    static constexpr qsizetype MaxFileBytes = qsizetype{4} * 1024 * 1024;
    // Longest file name ReadPath accepts, in bytes (PATH_MAX without the terminating NUL).
    static constexpr qsizetype MaxPathBytes = 4095;

    QString ReadString(const char* section, const QString& key, const QString& def,
                       qsizetype maxLength = MaxStringLength) const;
    int ReadInteger(const char* section, const QString& key, int def) const;
    int64_t ReadInt64(const char* section, const QString& key, int64_t def) const;
    bool ReadBool(const char* section, const QString& key, bool def) const;
    // A local file name as bytes, as the system gives them (QFile::encodeName): bytes that are
    // not UTF-8 are kept exactly. A value written elsewhere in the Windows Cyrillic code page
    // reads as ReadString reads it, encoded as a local name.
    QByteArray ReadPath(const char* section, const QString& key, const QByteArray& def = {}) const;

    void WriteString(const char* section, const QString& key, const QString& value);
    void WriteInteger(const char* section, const QString& key, int value);
    void WriteInt64(const char* section, const QString& key, int64_t value);
    void WriteBool(const char* section, const QString& key, bool value);
    void WritePath(const char* section, const QString& key, const QByteArray& localName);

    // Writes pending changes now; false when the file could not be written.
    bool UpdateFile();
    const QString& Path() const { return path_; }

    // For a read-modify-write shared with other programs using the same file: takes an
    // exclusive lock (path + ".lock", beside the file a link leads to), then reads the file, so
    // reads give what other programs saved. The accessor saves when released and frees the lock
    // after that. When the lock is not had within timeoutMs (a folder we may not write, another
    // program stuck), it still reads and saves, without the lock: Locked() tells.
    static std::unique_ptr<TIniFile> OpenLocked(const QString& path, int timeoutMs = 5000);
    bool Locked() const;

    // Removes temporary files that saves of this settings file left when the process died:
    // "<name>.XXXXXX" beside the file (and beside the file a link leads to) that no live save
    // holds and that are some seconds old, or that are older than ten minutes. Returns how many
    // were removed. Call once at start-up.
    static int RemoveStaleTemporaries(const QString& path);

    // The first failed write of a run tells the user, once, that settings will not be kept;
    // the start-up load calls this so each run tells again. A file set aside is told too.
    static void ResetWriteFailureNotice();
    // A message box shown while the main window is being built would run timers of a window
    // not yet complete: while held, the notice waits, and on release it is queued for the
    // event loop.
    static void HoldWriteFailureNotice(bool hold);
    // The save at exit: no window is left to show the notice and nobody waits to answer one,
    // so while set every failed write is told on standard error, naming the file, instead.
    static void ReportWriteFailuresOnStandardError(bool on);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString path_;
};
