#pragma once
// A play window whose video player runs a scripted source on a fake clock, and a stand-in clip
// file for its items to name.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "FakeVideoSource.h"
#include "LEDDisplay.h"
#include "PlayerFakes.h"
#include "RegionVLC.h"
#include "TestSupport.h"

namespace videotest {

class TScriptedVLCFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = home.File("clip.mp4");
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

    void Tick() { region.Render(frame); }
    // One tick while the source plays at position ms.
    void PlayAt(int64_t ms)
    {
        s->State = TVLCDec::StatePlaying;
        s->Time = ms;
        Tick();
    }
    void EndedTick()
    {
        s->State = TVLCDec::StateEnded;
        Tick();
    }

    TempHome home;
    QString clip;
    std::shared_ptr<FakeVideoState> s = std::make_shared<FakeVideoState>();
    int64_t now = 1000;
    TPlayWindow region{[this](uint8_t kind) -> std::unique_ptr<TRegionPlayer> {
        if (kind != 5)
            return nullptr;
        return std::make_unique<TRegionVLC>(std::make_unique<FakeVideoSource>(s), [this] { return now; });
    }};
    fakes::PlayForm form{100, 100};
    TBitmap32 frame{100, 100};
};

}  // namespace videotest
