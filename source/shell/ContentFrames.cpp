/*
 * Turns a content kind number into the matching editing frame, through a function that carries the
 * text editor and the movie probe along.
 */
#include "ContentFrames.h"

TDisplayFrameFactory MakeDisplayFrameFactory(TTextEdit* editor, TMovieFrame::TProbe probe)
{
    // The editor is captured as a bare pointer, so it must outlive the factory's use. Kinds
    // outside 2 to 8 give null, which callers must expect.
    return [editor, probe](uint8_t kind, ILEDFormHost* host, QWidget* parent) -> TCustomLEDForm* {
        switch (kind) {
        case 2:
            return new TSWFFrame(host, parent);
        case 3:
            return new TBitmapFrame(host, parent);
        case 4:
            return new TFontFrame(host, parent);
        case 5:
            return new TMovieFrame(host, probe, parent);
        case 6:
            return new TNetCameraFrame(host, parent);
        case 7:
            return new TTextFrame(host, editor, parent);
        case 8:
            return new TTimeFrame(host, parent);
        default:
            return nullptr;
        }
    };
}
