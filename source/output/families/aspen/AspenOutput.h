#pragma once
// The Aspen family's start: port groups of 512 or 1024 pixels, a sync packet after each frame,
// the subnet broadcast when the first controller is an Aspen master.
#include "OutputFamily.h"

TOutputStart StartAspenOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings);
