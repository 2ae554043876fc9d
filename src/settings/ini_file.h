#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The settings accessor: opened on the settings file for one operation and released at its end.
// Reads give the caller's default for a missing key or a value that is not a number; a Bool is
// any non-zero number. Writes are gathered and reach the disk as one whole new file when the
// accessor is released (or UpdateFile is called), so an interrupted save leaves the old file or
// the new one. Keys, sections and comments the program does not know survive every save.
// Accessors opened on the same path while another one is alive share its contents, so a nested
// operation sees the writes of the one around it and neither overwrites the other.
class TIniFile {
  public:
    explicit TIniFile(const QString& path);
    ~TIniFile(); // writes pending changes
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    QString ReadString(const char* section, const QString& key, const QString& def) const;
    int ReadInteger(const char* section, const QString& key, int def) const;
    int64_t ReadInt64(const char* section, const QString& key, int64_t def) const;
    bool ReadBool(const char* section, const QString& key, bool def) const;

    void WriteString(const char* section, const QString& key, const QString& value);
    void WriteInteger(const char* section, const QString& key, int value);
    void WriteInt64(const char* section, const QString& key, int64_t value);
    void WriteBool(const char* section, const QString& key, bool value);

    // Writes pending changes now; false when the file could not be written.
    bool UpdateFile();
    const QString& Path() const { return path_; }

    // The first failed write of a run tells the user, once, that settings will not be kept;
    // the start-up load calls this so each run tells again.
    static void ResetWriteFailureNotice();
    // A message box shown while the main window is being built would run timers of a window
    // not yet complete: while held, the notice waits, and on release it is queued for the
    // event loop.
    static void HoldWriteFailureNotice(bool hold);
    // Test seam: called with the finished temporary file just before it replaces the settings
    // file; returning false stops there, as a crash at that moment would.
    static std::function<bool(const QString& tempPath)> BeforeReplace;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString path_;
};
