#pragma once
// Property frames of the content items (characters, text pages, clock, picture, Flash, video,
// network camera), the transition-effect menu that the picture frame and the page editor share,
// and the factory the program tree makes them with.
#include "BitmapFrame.h"
#include "ColorButton.h"
#include "EffectMenu.h"
#include "FontFrame.h"
#include "MovieFrame.h"
#include "NetCameraFrame.h"
#include "ProgramTree.h"
#include "SWFFrame.h"
#include "TextFrame.h"
#include "TimeFrame.h"

// The frames of content kinds 2..8 (none for kind 1); the text frame opens editor, the movie frame
// probes files through probe.
TDisplayFrameFactory MakeDisplayFrameFactory(TTextEdit* editor, TMovieFrame::TProbe probe);
