#pragma once
// The Larch family's start: the ports of each sub-controller grouped, every group's pixels counted
// exactly, the subnet broadcast when the first controller is a Larch master.
#include "OutputFamily.h"

TOutputStart StartLarchOutput(const TLEDControlHelper& Doc, TMainFrmSettings& Settings);
