#pragma once
// Hooks the controller setup dialogs into the layout window and the new-layout dialog.
void InstallSetupTools();
