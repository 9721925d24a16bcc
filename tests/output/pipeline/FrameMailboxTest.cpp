#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "FrameMailbox.h"

namespace {

// A small frame that carries its number in its first pixel.
TBitmap32 Numbered(uint32_t n, int w = 8, int h = 4)
{
    TBitmap32 b(w, h);
    b.Clear(0xFF000000);
    b.SetPixel(0, 0, n);
    return b;
}

uint32_t NumberOf(const TBitmap32& b) { return b.Pixel(0, 0); }

}  // namespace

TEST(FrameMailbox, NewestWinsAndNoFrameIsTakenTwice)
{
    TFrameMailbox box;
    TBitmap32 got;
    EXPECT_FALSE(box.Put(Numbered(1)));  // created closed
    EXPECT_FALSE(box.Take(got));
    box.Open();
    EXPECT_FALSE(box.Take(got));
    EXPECT_TRUE(got.Empty());  // nothing new: the consumer's bitmap stays as it was

    for (uint32_t n : {1u, 2u, 3u})
        ASSERT_TRUE(box.Put(Numbered(n)));
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(NumberOf(got), 3u);
    EXPECT_EQ(box.Replaced(), 2);
    EXPECT_FALSE(box.Take(got));
    EXPECT_EQ(NumberOf(got), 3u);

    // The buffers rotate: the bitmap handed in by a take never comes back as a new frame.
    ASSERT_TRUE(box.Put(Numbered(4)));
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(NumberOf(got), 4u);
    ASSERT_TRUE(box.Put(Numbered(5)));
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(NumberOf(got), 5u);
    EXPECT_FALSE(box.Take(got));
}

// A consumer that keeps up gets its frames in two buffers taken in turn, so the producer copies
// into one of the two it wrote last rather than into a third, colder one.
TEST(FrameMailbox, AConsumerThatKeepsUpSeesTwoBuffersInTurn)
{
    TFrameMailbox box;
    box.Open();
    TBitmap32 got;
    std::vector<const TColor32*> buffers;
    for (uint32_t n = 1; n <= 6; ++n) {
        ASSERT_TRUE(box.Put(Numbered(n)));
        ASSERT_TRUE(box.Take(got));
        ASSERT_EQ(NumberOf(got), n);
        buffers.push_back(got.Bits());
    }
    for (size_t i = 2; i < buffers.size(); ++i)
        EXPECT_EQ(buffers[i], buffers[i - 2]) << "take " << i + 1;
    EXPECT_NE(buffers[0], buffers[1]);
}

TEST(FrameMailbox, AFrameKeepsItsSizeAndDrawingModes)
{
    TFrameMailbox box;
    box.Open();
    TBitmap32 frame = Numbered(7, 20, 10);
    frame.Resampler = rkLinear;
    frame.DrawMode = dmBlend;
    frame.MasterAlpha = 99;
    frame.OuterColor = 0x12345678;
    frame.SetPixel(19, 9, 0xFFABCDEF);
    ASSERT_TRUE(box.Put(frame));
    TBitmap32 got(3, 3);
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(got.Width(), 20);
    EXPECT_EQ(got.Height(), 10);
    EXPECT_EQ(got.Pixel(19, 9), 0xFFABCDEFu);
    EXPECT_EQ(got.Resampler, rkLinear);
    EXPECT_EQ(got.DrawMode, dmBlend);
    EXPECT_EQ(got.MasterAlpha, 99);
    EXPECT_EQ(got.OuterColor, 0x12345678u);

    // The next frame is smaller and plain: nothing of the one before sticks to it.
    ASSERT_TRUE(box.Put(Numbered(8, 4, 2)));
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(got.Width(), 4);
    EXPECT_EQ(got.Height(), 2);
    EXPECT_EQ(NumberOf(got), 8u);
    EXPECT_EQ(got.Resampler, rkNearest);
    EXPECT_EQ(got.DrawMode, dmOpaque);
}

TEST(FrameMailbox, CloseDropsThePendingFrameAndRefusesPuts)
{
    TFrameMailbox box;
    box.Open();
    ASSERT_TRUE(box.Put(Numbered(1)));
    box.Close();
    TBitmap32 got;
    EXPECT_FALSE(box.Take(got));
    EXPECT_FALSE(box.Put(Numbered(2)));
    box.Open();
    EXPECT_FALSE(box.Take(got));  // the frame of the last run stays gone
    ASSERT_TRUE(box.Put(Numbered(3)));
    ASSERT_TRUE(box.Take(got));
    EXPECT_EQ(NumberOf(got), 3u);
}

// The consumer takes a frame only after the producer has put two more since its last take: it
// must get ever newer frames, each once, and end with the last one, the rest replaced unread.
TEST(FrameMailbox, ASlowConsumerSkipsFramesInsteadOfQueueingThem)
{
    constexpr uint32_t kFrames = 400;
    TFrameMailbox box;
    box.Open();
    std::atomic<uint32_t> put{0};
    std::atomic<uint32_t> wanted{0};  // the producer waits until the consumer asks for this many
    std::thread producer([&] {
        for (uint32_t n = 1; n <= kFrames; ++n) {
            while (n > wanted.load() + 2 && n > 2)
                std::this_thread::yield();
            ASSERT_TRUE(box.Put(Numbered(n)));
            put = n;
        }
    });
    std::vector<uint32_t> taken;
    TBitmap32 got;
    uint32_t last = 0;
    while (last != kFrames) {
        // Two puts since the last take (or the end), then one take.
        const uint32_t target = std::min(kFrames, last + 2);
        while (put.load() < target)
            std::this_thread::yield();
        if (box.Take(got)) {
            last = NumberOf(got);
            taken.push_back(last);
        }
        wanted = last;
    }
    producer.join();
    ASSERT_FALSE(taken.empty());
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_GT(taken[i], taken[i - 1]) << i;
    EXPECT_EQ(taken.back(), kFrames);
    EXPECT_LT(taken.size(), kFrames);
    EXPECT_EQ(static_cast<int64_t>(taken.size()) + box.Replaced(), static_cast<int64_t>(kFrames));
    EXPECT_FALSE(box.Take(got));
}

// Shutdown while the producer keeps putting and a frame is pending: once Close has returned no
// take succeeds and no put is accepted, however the two threads interleave.
TEST(FrameMailbox, ShutdownWithAFramePending)
{
    TFrameMailbox box;
    box.Open();
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> accepted{0};
    std::atomic<uint32_t> acceptedAfterClose{0};
    std::atomic<bool> closed{false};
    std::thread producer([&] {
        for (uint32_t n = 1; !stop; ++n) {
            const bool wasClosed = closed.load();
            if (box.Put(Numbered(n))) {
                ++accepted;
                if (wasClosed)
                    ++acceptedAfterClose;
            }
        }
    });
    while (accepted.load() < 50)
        std::this_thread::yield();
    box.Close();
    closed = true;
    TBitmap32 got;
    for (int i = 0; i < 200; ++i) {
        ASSERT_FALSE(box.Take(got)) << i;
        std::this_thread::yield();
    }
    stop = true;
    producer.join();
    EXPECT_EQ(acceptedAfterClose.load(), 0u);
    EXPECT_FALSE(box.Take(got));
    EXPECT_FALSE(box.IsOpen());
}
