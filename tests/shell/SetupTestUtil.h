#pragma once
// The main-form fixture with the host actions recorded instead of run, under the name the setup
// suites know it by.
#include "MainFrmTestUtil.h"

namespace setuptest {

using mainfrmtest::TRecordedActionsFixture;

}  // namespace setuptest
