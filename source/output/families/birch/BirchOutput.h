#pragma once
// The Birch family's start: every frame broadcast in slices to one port, the colour tables sent
// between frames; with the old network setting the plain (per-port) layout instead of the
// sub-controller counts.
#include "OutputFamily.h"

TOutputStart StartBirchOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings);
