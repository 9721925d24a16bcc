// Spawnly: started with the name of a program, it waits about a second, starts that program and
// ends. The main program's restart schedule starts it and then closes itself, so the second of
// waiting lets the old instance end before the new one looks for it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kStartDelayMs = 1000;
constexpr int kEndDelayMs = 100;

// A name with a folder is taken as given; a bare name is looked for in the working folder, then
// beside the launcher, then on the search path. Empty when there is no such file.
QString ResolveFileName(const QString& name)
{
    if (name.contains(u'/')) {
        const QFileInfo info(name);
        return info.exists() ? info.absoluteFilePath() : QString();
    }
    for (const QString& folder : {QDir::currentPath(), QCoreApplication::applicationDirPath()}) {
        const QFileInfo info(QDir(folder), name);
        if (info.exists())
            return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

}  // namespace

// Never shown: it only holds the name and the timer.
class TForm1 : public QObject {
public:
    TForm1()
    {
        Timer1.setSingleShot(true);
        Timer1.setTimerType(Qt::PreciseTimer);
        Timer1.setInterval(kStartDelayMs);
        connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
        FormCreate();
    }

    QString FAppName;
    QTimer Timer1;

private:
    void FormCreate()
    {
        m_launched.start();
        const QStringList arguments = QCoreApplication::arguments();
        // A blank cannot pass through the caller's command line, so "#" stands for it.
        FAppName = arguments.size() > 1 ? QString(arguments.at(1)).replace(u'#', u' ') : QString();
        Timer1.start();
    }

    void Timer1Timer()
    {
        // A timer may come a little early; the delay is a promise to the program being replaced.
        const qint64 left = kStartDelayMs - m_launched.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
        if (!FAppName.isEmpty())
            StartApp(FAppName);
        Timer1.stop();
        QThread::msleep(kEndDelayMs);
        QCoreApplication::quit();
    }

    // Programs are started directly, other files with the desktop's opener; never through a
    // shell line. Whether it worked is not reported: nobody is there to see it.
    static void StartApp(const QString& FileName)
    {
        const QString path = ResolveFileName(FileName);
        if (path.isEmpty())
            return;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            QProcess::startDetached(path, {});
        else
            QProcess::startDetached(QStringLiteral("xdg-open"), {path});
    }

    QElapsedTimer m_launched;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TForm1 form;
    return app.exec();
}
