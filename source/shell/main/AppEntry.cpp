/*
 * Takes the instance lock before the application object exists, sets up the shared services, runs
 * the message loop with both forms alive, then tears down. The forms are destroyed before the line
 * frame, chip table and host actions are released, so their destructors can still use them.
 */
#include "AppEntry.h"

#include <QApplication>
#include <memory>

#include "AppPaths.h"
#include "FFDecImport.h"
#include "FontNames.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "SingleInstance.h"
#include "VrLEDChipUnit.h"
#include "sysTool.h"

void PrepareProgramData()
{
    InstallShippedChipTables();
    LoadChipTable();
}

int RunGlimoraVideo(int argc, char** argv, const QString& instanceName)
{
    // Held until the process ends.
    TInstanceLock lock;
    if (!lock.TryLock(instanceName))
        return 0;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GlimoraVideo"));
    InstallFontSubstitutes();
    glimora::SetHostActions(std::make_shared<TRealSystemActions>());
    PrepareProgramData();
    RegisterFFFrameDecoder();

    int code = 0;
    {
        auto mainForm = std::make_unique<TMainFrm>();
        auto location = std::make_unique<TLocationFrm>();
        mainForm->SetLocator(location.get());
        if (mainForm->ShowOnStart)
            mainForm->show();
        code = QApplication::exec();
        // The loop can end with the main form still open; closing it here runs its close handling
        // before destruction.
        if (!mainForm->Closed())
            mainForm->close();
        location.reset();
        mainForm.reset();
    }
    glimora::ReleaseLineFrame();
    FreeChipTable();
    glimora::SetHostActions(nullptr);
    return code;
}
