#pragma once
// The main-form fixture with the host actions recorded instead of run.
#include <memory>

#include "MainFrmTestUtil.h"
#include "sysTool.h"

namespace setuptest {

class TRecordedActionsFixture : public mainfrmtest::TMainFrmFixture {
protected:
    void SetUp() override
    {
        TMainFrmFixture::SetUp();
        glimora::SetHostActions(actions);
    }
    void TearDown() override
    {
        glimora::SetHostActions(nullptr);
        TMainFrmFixture::TearDown();
    }

    std::shared_ptr<TRecordingSystemActions> actions = std::make_shared<TRecordingSystemActions>();
};

}  // namespace setuptest
