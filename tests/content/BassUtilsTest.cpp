#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "BassUtils.h"
#include "Streams.h"

namespace {

// A WAV of 16-bit mono silence with a faint tone, milliseconds long.
std::vector<uint8_t> Wav(int milliseconds)
{
    const uint32_t rate = 8000;
    const uint32_t samples = rate * uint32_t(milliseconds) / 1000;
    const uint32_t dataSize = samples * 2;
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    put(36 + dataSize, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataSize, 4);
    for (uint32_t i = 0; i < samples; ++i)
        put(uint32_t(int16_t((i % 16) < 8 ? 300 : -300)) & 0xFFFF, 2);
    return b;
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

struct BassTest : ::testing::Test {
    // No sound card is needed: the sound plays into libVLC's null output.
    static void SetUpTestSuite() { TBassPlayer::SetOutputModule("adummy"); }
    static void TearDownTestSuite() { TBassPlayer::SetOutputModule(QByteArray()); }

    static void Load(TBassPlayer& p, const std::vector<uint8_t>& bytes, bool loop)
    {
        TMemoryStream s;
        s.Write(bytes.data(), int64_t(bytes.size()));
        s.SetPosition(0);
        p.LoadFromStream(s, loop);
    }
};

}  // namespace

TEST_F(BassTest, BackEndComesFromTheResourcesAndPlaysFromMemory)
{
    ASSERT_TRUE(TBassPlayer::Available());
    TBassPlayer p;
    Load(p, Wav(150), true);
    ASSERT_TRUE(p.HasStream());
    p.Play(false);
    EXPECT_TRUE(WaitFor([&] { return p.IsActive(); }, 5000));
    // A looping sound goes on past its own length.
    QThread::msleep(600);
    EXPECT_TRUE(p.IsActive());
    p.Stop();
    EXPECT_TRUE(WaitFor([&] { return !p.IsActive(); }, 5000));
    p.FreeStream();
    EXPECT_FALSE(p.HasStream());
    EXPECT_EQ(p.SoundSize(), 0);
}

TEST_F(BassTest, DestroyingOnePlayerLeavesTheOthersPlaying)
{
    auto first = std::make_unique<TBassPlayer>();
    Load(*first, Wav(100), true);
    first->Play(false);
    TBassPlayer second;
    Load(second, Wav(150), true);
    second.Play(false);
    ASSERT_TRUE(WaitFor([&] { return second.IsActive(); }, 5000));
    first.reset();
    QThread::msleep(300);
    EXPECT_TRUE(second.IsActive());
    // A player made afterwards still gets the output.
    TBassPlayer third;
    Load(third, Wav(100), false);
    EXPECT_TRUE(third.HasStream());
}

TEST_F(BassTest, LoadingCopiesFromThePositionAndReplacesTheSound)
{
    TBassPlayer p;
    // Nothing loaded: play, stop and free do nothing.
    p.Play(true);
    p.Stop();
    p.FreeStream();
    EXPECT_FALSE(p.HasStream());

    const std::vector<uint8_t> wav = Wav(100);
    TMemoryStream s;
    const uint8_t junk[7] = {1, 2, 3, 4, 5, 6, 7};
    s.Write(junk, 7);
    s.Write(wav.data(), int64_t(wav.size()));
    s.SetPosition(7);
    p.LoadFromStream(s, false);
    EXPECT_EQ(p.SoundSize(), int64_t(wav.size()));

    Load(p, Wav(200), false);
    EXPECT_EQ(p.SoundSize(), int64_t(Wav(200).size()));

    // A stream at its end gives no sound.
    TMemoryStream empty;
    p.LoadFromStream(empty, true);
    EXPECT_FALSE(p.HasStream());
    EXPECT_EQ(p.SoundSize(), 0);
}
