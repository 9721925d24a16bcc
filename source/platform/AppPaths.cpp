/*
 * Finds the program's folder and takes stored paths apart as plain text. A non-empty GLIMORA_HOME
 * comes before the folder of the executable, and the name functions never look at the disk.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace glimora {

QString ProgramFolder()
{
    QByteArray home = qgetenv("GLIMORA_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // applicationDirPath() needs the application object, so before it exists the running
    // executable is found through /proc.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString BesideProgram(const QString& name) { return ProgramFolder() + QLatin1Char('/') + name; }

QString ExtractFileName(const QString& path)
{
    qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(i + 1);
}

QString ExtractFileExt(const QString& path)
{
    QString name = ExtractFileName(path);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    QString name = ExtractFileName(path);
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path + ext;
    // With "a.b/c.ini" only the last 4 characters go, as the dot is sought in the bare name.
    return path.left(path.size() - (name.size() - dot)) + ext;
}

}  // namespace glimora
