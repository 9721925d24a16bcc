#pragma once
// "Glimora.ini" beside the program: the remembered values of the array and module placement
// dialogs. The file is the user's to create; without it the dialogs neither read nor store
// anything, and nothing here ever creates it.
#include <QString>
#include <memory>

class TIniFile;

QString GlimoraIniFileName();
// The file when it exists, else nullptr.
std::unique_ptr<TIniFile> OpenGlimoraIni();
