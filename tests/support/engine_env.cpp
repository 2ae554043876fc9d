// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/engine_env.h"

#include <QDir>
#include <QFile>

#include <utility>

#include "settings/ini_file.h"

void SeamTest::SetUp() {
    tempDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tempDir_->isValid());
    Dir = tempDir_->path();
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(Dir);
    // Whatever a test leaves to the usual places lands in its own folder, never the user's.
    for (const auto& [name, value] :
         {std::pair{"HOME", "/home"}, std::pair{"XDG_CONFIG_HOME", "/home/.config"},
          std::pair{"XDG_DATA_HOME", "/home/.local/share"},
          std::pair{"XDG_CACHE_HOME", "/home/.cache"}}) {
        oldEnv_.emplace_back(name, qgetenv(name));
        qputenv(name, QFile::encodeName(Dir + QLatin1String(value)));
    }
    Scheduler.Install();
    platform::InstallClickPlayerFactory([this] {
        auto p = std::make_unique<platform::CountingClickPlayer>();
        Click = p.get();
        return p;
    });
}

void SeamTest::TearDown() {
    platform::InstallClickPlayerFactory({});
    Scheduler.Uninstall();
    QDir::setCurrent(oldDir_);
    for (const auto& [name, value] : oldEnv_)
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    oldEnv_.clear();
    tempDir_.reset();
}

QString SeamTest::Path(const QString& name) const {
    return Dir + "/" + name;
}

QString SeamTest::WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    return Path(name);
}

QByteArray SeamTest::ReadFile(const QString& name) const {
    QFile f(Path(name));
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void EngineTest::SetUp() {
    SeamTest::SetUp();
    StartSession();
}

void EngineTest::TearDown() {
    StopSession();
    SeamTest::TearDown();
}

void EngineTest::StartSession() {
    session_ = std::make_unique<ReadingSession>(Path("Ritmolek.ini"));
    session_->SetView(&View);
    session_->Begin(DesignedFieldWidth, DesignedFieldHeight);
    session_->SetFieldSize(DesignedFieldWidth, DesignedFieldHeight);
}

void EngineTest::StopSession() {
    if (!session_) return;
    session_->Stop();
    {
        TIniFile batch(session_->SettingsPath());
        session_->SaveSettings(batch);
    }
    session_.reset();
    Click = nullptr;
}

QString FixturePath(const QString& name) {
    return QString::fromLocal8Bit(qgetenv("RITMOLEK_TEST_FIXTURES")) + "/" + name;
}
