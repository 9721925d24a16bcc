#pragma once
// Hands the input of a layout frame form to an editor: the view's pointer and keys go to the
// gestures, the tree's drops take their undo snapshot through it, and snapshots keep the tree's
// expansion. The form and the editor must outlive the binding's use.
class TLineFrameForm;
class TLineEditor;

void BindLineEditor(TLineFrameForm& form, TLineEditor& editor);
