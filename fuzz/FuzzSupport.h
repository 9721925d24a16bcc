#pragma once
// Helpers of the targets whose readers take a file name, or need a Qt application (fonts and
// images). Readers refuse bad input by raising the program's own Exception; anything else that
// escapes is a finding.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "Streams.h"

// The input as a file of the given extension in a folder of this process's own.
inline QString FuzzInputFile(const uint8_t* data, size_t size, const QString& extension)
{
    static const QString folder = [] {
        QString dir = QDir::tempPath() + QStringLiteral("/glimora-fuzz-%1").arg(::getpid());
        QDir().mkpath(dir);
        return dir;
    }();
    const QString name = folder + QStringLiteral("/input") + extension;
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();
    return name;
}

// One application for the whole run, on the offscreen platform. It is never destroyed: libFuzzer
// ends the process through exit(), after Qt's own globals may be gone.
inline void FuzzStartGuiApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Qt's warnings about bad pictures would fill the log at every execution.
inline void FuzzQuietQt()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
}

// The bytes as a stream positioned at their start.
inline void FuzzFill(TMemoryStream& stream, const void* data, size_t size)
{
    stream.WriteBuffer(data, static_cast<int64_t>(size));
    stream.SetPosition(0);
}

// What a writer puts into a fresh stream.
template <class Save>
QByteArray FuzzSaved(Save save)
{
    TMemoryStream out;
    save(out);
    return QByteArray(reinterpret_cast<const char*>(out.Memory()), static_cast<qsizetype>(out.Size()));
}
