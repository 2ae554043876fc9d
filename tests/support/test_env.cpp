#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "app/form1.h"
#include "app/unit.h"

void AppTest::SetUp() {
    tempDir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(tempDir_->isValid());
    Dir = tempDir_->path();
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(Dir);
    Scheduler.Install();
    platform::InstallDialogs(&Dialogs);
    platform::InstallClickPlayerFactory([this] {
        auto p = std::make_unique<platform::CountingClickPlayer>();
        Click = p.get();
        return p;
    });
    StartupLog().clear();
    InitUnit();
}

void AppTest::TearDown() {
    StopApp();
    FinalizeUnit();
    platform::InstallClickPlayerFactory({});
    platform::InstallDialogs(nullptr);
    Scheduler.Uninstall();
    QDir::setCurrent(oldDir_);
    tempDir_.reset();
    // A test leaves no window behind it.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty())
        << QApplication::topLevelWidgets().size() << " windows left open";
}

void AppTest::StartApp() {
    CreateWindows();
    started_ = true;
}

void AppTest::StopApp() {
    if (!started_) return;
    DestroyWindows();
    Click = nullptr;
    started_ = false;
}

TForm1& AppTest::Form() { return *Form1; }

QString AppTest::Path(const QString& name) const { return Dir + "/" + name; }

QString AppTest::WriteFile(const QString& name, const QByteArray& bytes) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    return Path(name);
}

QByteArray AppTest::ReadFile(const QString& name) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString FixturePath(const QString& name) {
    return QString::fromLocal8Bit(qgetenv("RITMOLEK_TEST_FIXTURES")) + "/" + name;
}
