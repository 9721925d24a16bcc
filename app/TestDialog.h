#pragma once
// The test dialog of the layout window: one dialog for the run over the main form.
class TMainFrm;
class TTestDlgFrm;

// Made on first use and kept; its language texts follow the main form's language switch.
TTestDlgFrm& TestDialogOf(TMainFrm& main);
// The layout window's "测试": prepares the dialog and shows it modally.
void ShowTestDialog(TMainFrm& main);
