/*
 * Opens the settings file beside the program anew on each call, but only while it exists there.
 */
#include "GlimoraIni.h"

#include <QFileInfo>

#include "AppPaths.h"
#include "IniFiles.h"

QString GlimoraIniFileName() { return glimora::BesideProgram(QStringLiteral("Glimora.ini")); }

std::unique_ptr<TIniFile> OpenGlimoraIni()
{
    const QString name = GlimoraIniFileName();
    if (!QFileInfo(name).isFile())
        return nullptr;
    return std::make_unique<TIniFile>(name);
}
