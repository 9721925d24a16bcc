#pragma once
// An editor with its frame on a canvas with one plain controller (4 ports of 512 points), for
// the tests of the commands built on the editor.
#include "EditingFixture.h"
#include "LineEditing.h"

struct TEditorFrameFixture {
    TLineFrame frame;
    TEditingView view;
    TLineEditor editor{frame};

    explicit TEditorFrameFixture(int w, int h)
    {
        frame.SetView(&view);
        editor.Undo.AutoSavePath.clear();
        frame.FModelFamily = 0;
        frame.FPortFormat = 0;
        frame.SetCanvasSize(w, h, false);
        editor.Place.AddDefaultController();
    }
    TCom* Port(int i) const { return frame.FDocument->GetComs().at(static_cast<size_t>(i)); }
};
