/*
 * Installs the setup hooks, then runs the program and returns its exit code.
 */
#include "AppEntry.h"
#include "SetupTools.h"

int main(int argc, char** argv)
{
    InstallSetupTools();
    return RunGlimoraVideo(argc, argv);
}
