#pragma once
// The Alder family's start: every master addressed on its own, a setup packet before the data
// blocks and a pause between the masters of a round.
#include "OutputFamily.h"

TOutputStart StartAlderOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings);
