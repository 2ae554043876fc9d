// Placeholder until the accessor is written.
#include "settings/ini_file.h"

struct TIniFile::Impl {};
TIniFile::TIniFile(const QString& path) : path_(path) {}
TIniFile::~TIniFile() = default;
QString TIniFile::ReadString(const char*, const QString&, const QString& def) const { return def; }
int TIniFile::ReadInteger(const char*, const QString&, int def) const { return def; }
int64_t TIniFile::ReadInt64(const char*, const QString&, int64_t def) const { return def; }
bool TIniFile::ReadBool(const char*, const QString&, bool def) const { return def; }
void TIniFile::WriteString(const char*, const QString&, const QString&) {}
void TIniFile::WriteInteger(const char*, const QString&, int) {}
void TIniFile::WriteInt64(const char*, const QString&, int64_t) {}
void TIniFile::WriteBool(const char*, const QString&, bool) {}
bool TIniFile::UpdateFile() { return true; }
