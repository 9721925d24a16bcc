#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The fixture program writes its folder, then each argument on a line of its own, then the
// time it ran (ms since the epoch) into the file named by SPAWNLY_RECORD.
const char* const kRecorder =
    "#!/bin/sh\n"
    "{ pwd; for a in \"$@\"; do echo \"arg:$a\"; done; echo \"at:$(date +%s%3N)\"; } > \"$SPAWNLY_RECORD.tmp\"\n"
    "mv \"$SPAWNLY_RECORD.tmp\" \"$SPAWNLY_RECORD\"\n";

class SpawnlyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        record = dir.filePath(QStringLiteral("record.txt"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("work")));
        work = dir.filePath(QStringLiteral("work"));
    }

    void WriteScript(const QString& fileName, const char* text = kRecorder, bool executable = true)
    {
        QFileInfo(fileName).dir().mkpath(QStringLiteral("."));
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    struct Run {
        int exitCode = -1;
        qint64 launchedAt = 0;  // ms since the epoch
        qint64 tookMs = 0;
        QByteArray output;
    };

    // Runs the launcher (SPAWNLY_PATH, or a copy at launcher) in the working folder work.
    Run Launch(const QStringList& arguments, const QString& launcher = QStringLiteral(SPAWNLY_PATH),
               const QString& path = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SPAWNLY_RECORD"), record);
        if (!path.isEmpty())
            env.insert(QStringLiteral("PATH"), path + u':' + env.value(QStringLiteral("PATH")));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        p.setProcessChannelMode(QProcess::MergedChannels);
        Run run;
        run.launchedAt = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer clock;
        clock.start();
        p.start(launcher, arguments);
        EXPECT_TRUE(p.waitForFinished(10000));
        run.tookMs = clock.elapsed();
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.output = p.readAll();
        return run;
    }

    // The lines the fixture recorded; empty when it did not run within a few seconds.
    QStringList Recorded(int waitMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(record) && clock.elapsed() < waitMs)
            QThread::msleep(20);
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    static qint64 RanAt(const QStringList& lines)
    {
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("at:")))
                return line.mid(3).toLongLong();
        return 0;
    }

    QTemporaryDir dir;
    QString record;
    QString work;
};

TEST_F(SpawnlyTest, StartsTheNamedProgramAfterASecondWithBlanksForHashes)
{
    struct Case {
        const char* argument;  // as the caller passes it
        const char* script;    // where the program lies, relative to the temporary folder
    };
    const Case cases[] = {
        {"my#prog", "work/my prog"},                 // bare name, working folder
        {"plain", "work/plain"},                     // no "#": unchanged
        {"../My#Apps/run#me", "My Apps/run me"},     // a folder: taken as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        QFile::remove(record);
        const QString script = dir.filePath(QString::fromUtf8(c.script));
        WriteScript(script);
        // Further arguments are ignored, and the program gets none.
        const Run run = Launch({QString::fromUtf8(c.argument), QStringLiteral("extra")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.isEmpty()) << run.output.constData();
        const QStringList lines = Recorded();
        ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
        // The program inherits the launcher's working folder.
        EXPECT_EQ(QFileInfo(lines[0]).canonicalFilePath(), QFileInfo(work).canonicalFilePath());
        EXPECT_GE(RanAt(lines) - run.launchedAt, 1000);
        QFile::remove(script);
    }
}

TEST_F(SpawnlyTest, BareNamesAreLookedForBesideTheLauncherThenOnThePath)
{
    // A copy of the launcher in a folder of its own, so that a program can lie beside it.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString launcher = bin + QStringLiteral("/spawnly");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SPAWNLY_PATH), launcher));
    WriteScript(bin + QStringLiteral("/beside"));
    Launch({QStringLiteral("beside")}, launcher);
    EXPECT_EQ(Recorded().size(), 2);

    QFile::remove(record);
    const QString searchPath = dir.filePath(QStringLiteral("path"));
    WriteScript(searchPath + QStringLiteral("/onpath"));
    Launch({QStringLiteral("onpath")}, launcher, searchPath);
    EXPECT_EQ(Recorded().size(), 2);

    // The working folder comes first.
    QFile::remove(record);
    WriteScript(work + QStringLiteral("/beside"), "#!/bin/sh\necho here > \"$SPAWNLY_RECORD\"\n");
    Launch({QStringLiteral("beside")}, launcher);
    EXPECT_EQ(Recorded(), QStringList{QStringLiteral("here")});
}

TEST_F(SpawnlyTest, OtherFilesGoToTheDesktopOpener)
{
    const QString searchPath = dir.filePath(QStringLiteral("path"));
    WriteScript(searchPath + QStringLiteral("/xdg-open"));
    WriteScript(work + QStringLiteral("/show me.txt"), "text\n", false);
    Launch({QStringLiteral("show#me.txt")}, QStringLiteral(SPAWNLY_PATH), searchPath);
    const QStringList lines = Recorded();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("arg:") + QFileInfo(work + QStringLiteral("/show me.txt")).absoluteFilePath());
}

TEST_F(SpawnlyTest, WithoutAProgramItEndsQuietlyAfterAboutASecond)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("no#such#program")},
                                         QStringList{QStringLiteral("./missing")}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Run run = Launch(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.output.isEmpty()) << run.output.constData();
        EXPECT_GE(run.tookMs, 1000);
        EXPECT_LT(run.tookMs, 5000);
    }
    EXPECT_TRUE(Recorded(300).isEmpty());
}

}  // namespace
