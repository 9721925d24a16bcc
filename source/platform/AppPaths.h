#pragma once
// Files "beside the program" live in one home folder: the program's own folder, or the folder named
// by GLIMORA_HOME (tests point it at a fresh temporary folder).
#include <QString>

namespace glimora {

QString ProgramFolder();                       // no trailing separator
QString BesideProgram(const QString& name);    // ProgramFolder() + "/" + name
// The bare file name of a stored path; both '/' and '\' separate (stored paths may be Windows paths).
QString ExtractFileName(const QString& path);
QString ExtractFileExt(const QString& path);   // with the dot, "" when none
QString ChangeFileExt(const QString& path, const QString& ext);

}  // namespace glimora
