// The real program ended by SIGTERM still saves its settings, as a normal exit does.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "settings/ini_file.h"

namespace {

class ShutdownSignalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        program_ = QCoreApplication::applicationDirPath() + "/ritmolek";
        ASSERT_TRUE(QFileInfo(program_).isExecutable()) << "build the ritmolek target first";
    }
    QString Ini() const { return dir_.path() + "/Ritmolek.ini"; }

    // Starts the program in the directory, waits until it has loaded its settings (the load
    // writes the recent-files list, so the file exists from then on), and sends SIGTERM.
    void RunAndTerminate(const QByteArray& settingsBefore) {
        QProcess p;
        p.setWorkingDirectory(dir_.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(program_, {});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            QFile f(Ini());
            if (f.open(QIODevice::ReadOnly) && f.readAll() != settingsBefore) break;
            QThread::msleep(20);
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        p.terminate(); // SIGTERM
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }

    QTemporaryDir dir_;
    QString program_;
};

TEST_F(ShutdownSignalTest, AnEmptyDirectoryGetsEveryDefault) {
    RunAndTerminate({});
    TIniFile ini(Ini());
    EXPECT_TRUE(ini.ReadBool("Global", "SaveStat", false));
    EXPECT_EQ(ini.ReadInteger("Interfeis", "Width", 0), 640);
    EXPECT_EQ(ini.ReadInteger("Interfeis", "Height", 0), 480);
    EXPECT_EQ(ini.ReadInteger("Interfeis", "FonColor", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 0), 500);
    EXPECT_EQ(ini.ReadInteger("Font", "Color", 0), 65280);
    EXPECT_EQ(ini.ReadInteger("Font", "Size", 0), 18);
    EXPECT_EQ(ini.ReadString("Font", "Name", ""), "MS Sans Serif");
    EXPECT_TRUE(ini.ReadBool("Interfeis", "PanelMetranom", false));
    EXPECT_EQ(ini.ReadInteger("Files", "FileString", 0), 4);
}

TEST_F(ShutdownSignalTest, ARememberedPlaceSurvivesTheSignal) {
    const QString book = dir_.path() + "/book.txt";
    {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    const QByteArray before = ("[Files]\nPreviousFile=" + book +
                               "\nPreviousFilePozic=3210\nPreviousFileWWord=77\n"
                               "[Interfeis]\nFormStartInfo=0\nPanelButton=0\n")
                                  .toUtf8();
    {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    RunAndTerminate(before);
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Files", "PreviousFile", ""), book);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFilePozic", 0), 3210);
    EXPECT_EQ(ini.ReadInt64("Files", "PreviousFileWWord", 0), 77);
    EXPECT_FALSE(ini.ReadBool("Interfeis", "PanelButton", true));
    EXPECT_FALSE(ini.ReadBool("Interfeis", "FormStartInfo", true));
    // Written by the save at exit, not only by the load.
    EXPECT_EQ(ini.ReadInteger("Regim", "Spid", 0), 500);
}

} // namespace
