// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// A settings accessor test: a folder of its own holding the settings file's path, what the user
// is told collected, and a run that has not yet told of a failed write.
class IniFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes or reads the settings file, or another file when a path is given.
    void Write(const QByteArray& bytes, const QString& path = {});
    QByteArray Read(const QString& path = {}) const;
    // The folder's files, hidden ones too, by name.
    QStringList Entries() const;

    QTemporaryDir dir_;
    QString path_;
    std::vector<QString> messages_; // what the user was told
};
