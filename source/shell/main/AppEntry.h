#pragma once
// The program block of GlimoraVideo: the single-instance guard, the start-up of the shared
// services, the long-lived forms and the message loop.
#include <QString>

// Returns the exit code. A second copy (another process holding the lock named instanceName)
// returns 0 at once, before any window or application object exists.
int RunGlimoraVideo(int argc, char** argv, const QString& instanceName = QStringLiteral("GlimoraVideo"));

// The data the program needs before its first form: the chip tables it carries are written beside
// it when absent, then the key table is read. Run once at start-up.
void PrepareProgramData();
