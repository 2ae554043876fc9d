// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ini_fixture.h"

#include <QDir>
#include <QFile>

#include "platform/messages.h"
#include "settings/ini_file.h"

void IniFixture::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.path() + "/Ritmolek.ini";
    platform::InstallMessageHandler([this](const QString& text) { messages_.push_back(text); });
    TIniFile::ResetWriteFailureNotice();
}

void IniFixture::TearDown() {
    platform::InstallMessageHandler({});
}

void IniFixture::Write(const QByteArray& bytes, const QString& path) {
    QFile f(path.isEmpty() ? path_ : path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray IniFixture::Read(const QString& path) const {
    QFile f(path.isEmpty() ? path_ : path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList IniFixture::Entries() const {
    return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
