// The frame-accurate decoder against videos encoded here (B-frames, a late start, three
// containers), and its bookkeeping against a scripted library that counts every call.
#include "FFDecImport.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <random>
#include <sys/stat.h>

namespace {

// Forwards to the real library and counts the calls that touch the file.
class TCountingLibrary : public TFrameDecoderLibrary {
public:
    QString Version() override { return Inner.Version(); }
    TFFHandle OpenFile(const QString& f, TFFStreamInfo& info) override { return Inner.OpenFile(f, info); }
    void Close(TFFHandle h) override { Inner.Close(h); }
    bool Read(TFFHandle h, TFFPacket& p) override
    {
        ++Reads;
        return Inner.Read(h, p);
    }
    void Decode(TFFHandle h, const TFFPacket& p, uint8_t* b, int32_t l, int32_t& d) override
    {
        ++Decodes;
        Inner.Decode(h, p, b, l, d);
    }
    void Seek(TFFHandle h, int64_t t, int32_t f) override
    {
        ++Seeks;
        Inner.Seek(h, t, f);
    }
    void Reset(TFFHandle h) override { Inner.Reset(h); }
    int Calls() const { return Reads + Decodes + Seeks; }

    TFrameDecoderLibrary& Inner = FFmpegFrameDecoder();
    int Reads = 0, Decodes = 0, Seeks = 0;
};

struct TVideoCase {
    const char* Name;
    const char* File;
    const char* Codec;
    int MaxBFrames;
    int64_t FirstPts;
};

class FFDecodeVideo : public ::testing::TestWithParam<TVideoCase> {
protected:
    void SetUp() override
    {
        const TVideoCase& c = GetParam();
        Spec.Path = Home.File(c.File);
        Spec.Codec = c.Codec;
        Spec.MaxBFrames = c.MaxBFrames;
        Spec.FirstPts = c.FirstPts;
        const std::string error = WriteTestVideo(Spec);
        ASSERT_EQ(error, "");
    }
    TempHome Home;
    TTestVideo Spec;
};

TEST_P(FFDecodeVideo, EveryFrameByIndexInOrderAtRandomAndBackwards)
{
    TFFDecode dec;
    dec.Open(Spec.Path);
    ASSERT_TRUE(dec.Opened());
    EXPECT_EQ(dec.FrameCount(), Spec.Frames);
    EXPECT_EQ(dec.Width(), Spec.Width);
    EXPECT_EQ(dec.Height(), Spec.Height);
    EXPECT_EQ(dec.FileName(), Spec.Path);
    EXPECT_EQ(ReadTestIndex(dec.Bitmap()), 0);
    EXPECT_EQ(AlphaComponent(dec.Bitmap().Pixel(0, 0)), 255);

    for (int i = 0; i < dec.FrameCount(); ++i)
        ASSERT_EQ(ReadTestIndex(dec.GetFrameBitmap(i)), i) << "in order";
    for (int i = dec.FrameCount() - 1; i >= 0; --i)
        ASSERT_EQ(ReadTestIndex(dec.GetFrameBitmap(i)), i) << "backwards";
    std::mt19937 random(7);
    for (int n = 0; n < 60; ++n) {
        const int i = int(random() % uint32_t(dec.FrameCount()));
        dec.DecodeFrame(i);
        ASSERT_EQ(dec.CurrentIndex(), i);
        ASSERT_EQ(ReadTestIndex(dec.Bitmap()), i) << "random step " << n;
    }
    // Without a cache every jump seeks and must still land on its frame.
    dec.CacheFrames = false;
    dec.Open(Spec.Path);
    for (int i : {17, 3, 29, 28, 11, 12, 0, 25})
        ASSERT_EQ(ReadTestIndex(dec.GetFrameBitmap(i)), i) << "uncached " << i;
    EXPECT_EQ(dec.CachedFrames(), 0u);
}

TEST_P(FFDecodeVideo, AdvanceAndRewindStepLikeTheExternalPlayer)
{
    TFFDecode dec;
    dec.CacheFrames = false;
    dec.Open(Spec.Path);
    ASSERT_TRUE(dec.Opened());
    const int step = 8;
    dec.Rewind();
    EXPECT_EQ(dec.CurrentIndex(), 0);
    int expected = 0;
    for (int tick = 0; tick < 12; ++tick) {
        if (dec.CurrentIndex() + step >= dec.FrameCount() - 2) {
            dec.Rewind();
            expected = 0;
        }
        dec.Advance(step);
        expected += step;
        ASSERT_EQ(dec.CurrentIndex(), expected);
        ASSERT_EQ(ReadTestIndex(dec.Bitmap()), expected) << "tick " << tick;
    }
    // More than remain stops at the last frame.
    dec.Advance(1000);
    EXPECT_EQ(dec.CurrentIndex(), dec.FrameCount() - 1);
    EXPECT_EQ(ReadTestIndex(dec.Bitmap()), dec.FrameCount() - 1);
    // A step back then an advance continues from the frame on show.
    dec.CacheFrames = true;
    dec.DecodeFrame(20);
    dec.DecodeFrame(21);
    dec.DecodeFrame(20);
    dec.Advance(2);
    EXPECT_EQ(ReadTestIndex(dec.Bitmap()), 22);
}

INSTANTIATE_TEST_SUITE_P(Containers, FFDecodeVideo,
                         ::testing::Values(TVideoCase{"MkvBFramesLateStart", "late.mkv", "mpeg4", 2, 10},
                                           TVideoCase{"Mp4BFrames", "b.mp4", "mpeg4", 2, 0},
                                           TVideoCase{"AviMjpeg", "m.avi", "mjpeg", 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

class FFDecodeCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        Spec.Path = Home.File("calls.mkv");
        Spec.FirstPts = 5;
        ASSERT_EQ(WriteTestVideo(Spec), "");
    }
    TempHome Home;
    TTestVideo Spec;
};

TEST_F(FFDecodeCalls, NextFrameReadsOncePacketAndStepsBackFromTheCacheWithoutCalls)
{
    TCountingLibrary lib;
    TFFDecode dec(&lib);
    dec.Open(Spec.Path);
    ASSERT_TRUE(dec.Opened());
    EXPECT_EQ(dec.StartTime() > 0, true);
    for (int i = 1; i <= 15; ++i) {
        const int reads = lib.Reads, seeks = lib.Seeks;
        dec.DecodeFrame(i);
        ASSERT_EQ(lib.Reads - reads, 1) << i;
        ASSERT_EQ(lib.Seeks - seeks, 0) << i;
    }
    // Frames from the last key frame (the encoder puts one every 10 to 12 frames) to 15 are
    // cached: stepping back among them costs nothing.
    const int key = dec.KeyFrameIndex();
    ASSERT_GE(key, 8);
    ASSERT_LE(key, 13);
    const int before = lib.Calls();
    for (int i : {14, key, 13, 15, key + 1})
        ASSERT_EQ(ReadTestIndex(dec.GetFrameBitmap(i)), i);
    EXPECT_EQ(lib.Calls(), before);
    // Out of range changes nothing and calls nothing.
    dec.DecodeFrame(-1);
    dec.DecodeFrame(dec.FrameCount());
    EXPECT_EQ(lib.Calls(), before);
    EXPECT_EQ(dec.CurrentIndex(), key + 1);
    // After the step back, the next frame forward is read, not taken from a stale position.
    dec.DecodeFrame(16);
    EXPECT_EQ(ReadTestIndex(dec.Bitmap()), 16);
}

TEST_F(FFDecodeCalls, CacheIsCappedInBytes)
{
    TFFDecode dec;
    const size_t frameBytes = size_t((Spec.Width * 3 + 3) & ~3) * Spec.Height;
    dec.CacheLimitBytes = frameBytes * 3;
    dec.Open(Spec.Path);
    for (int i = 0; i < 10; ++i)
        dec.DecodeFrame(i);
    EXPECT_EQ(dec.CachedFrames(), 3u);
    EXPECT_LE(dec.CachedBytes(), dec.CacheLimitBytes);
    // The dropped frames are decoded again correctly.
    EXPECT_EQ(ReadTestIndex(dec.GetFrameBitmap(1)), 1);
    EXPECT_EQ(ReadTestIndex(dec.GetFrameBitmap(8)), 8);
}

TEST_F(FFDecodeCalls, CloseReopenAndFilesThatDoNotOpen)
{
    TFFDecode dec;
    dec.Open(Spec.Path);
    dec.DecodeFrame(7);
    dec.Close();
    EXPECT_FALSE(dec.Opened());
    EXPECT_EQ(dec.CurrentIndex(), 0);
    EXPECT_EQ(dec.CachedFrames(), 0u);
    dec.DecodeFrame(3);  // closed: nothing happens
    // The bitmap keeps the last frame.
    EXPECT_EQ(ReadTestIndex(dec.Bitmap()), 7);

    QFile garbage(Home.File("garbage.avi"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x5a'));
    garbage.close();
    // Names that are no regular local file are refused at once; opening them used to block the
    // main thread for ever (a FIFO nobody writes, a network address nobody sends to).
    const QString fifo = Home.File("fifo.avi");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(Home.File("folder.avi"));
    QFile::copy(Spec.Path, Home.File("udp:local.avi"));
    for (const QString& name : {QString(), Home.File("missing.mkv"), Home.File("garbage.avi"), fifo,
                                Home.File("folder.avi"), QStringLiteral("udp://127.0.0.1:9"),
                                QStringLiteral("tcp://127.0.0.1:9")}) {
        dec.Open(name);
        EXPECT_FALSE(dec.Opened()) << name.toStdString();
        EXPECT_EQ(dec.FrameCount(), 0) << name.toStdString();
        dec.DecodeFrame(0);
        dec.Advance(3);
        dec.Rewind();
    }
    dec.Open(Spec.Path);
    EXPECT_TRUE(dec.Opened());
    EXPECT_EQ(ReadTestIndex(dec.GetFrameBitmap(29)), 29);
    // A local file whose name looks like an address is still the file.
    dec.Open(Home.File("udp:local.avi"));
    EXPECT_TRUE(dec.Opened());
}

// The program's wiring: an item made without a decoder takes the registered one.
TEST(FFFrameDecoderWiring, ItemsMadeWithoutADecoderTakeTheRegisteredOne)
{
    RegisterFFFrameDecoder();
    TLEDDisplayMovie item;
    SetFrameDecoderFactory({});
    EXPECT_NE(dynamic_cast<TFFFrameDecoder*>(item.Decoder()), nullptr);
    EXPECT_EQ(TLEDDisplayMovie().Decoder(), nullptr);
}

TEST_F(FFDecodeCalls, VideoItemsPlayThroughTheDecoder)
{
    TLEDDisplayMovie item(std::make_unique<TFFFrameDecoder>());
    ASSERT_TRUE(item.SetFileName(Spec.Path));
    EXPECT_EQ(item.GetLength(), Spec.Frames);
    auto* decoder = dynamic_cast<TFFFrameDecoder*>(item.Decoder());
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->DecodeFrame(Spec.Frames), nullptr);
    for (int i : {12, 3, 27})
        EXPECT_EQ(ReadTestIndex(*decoder->DecodeFrame(i)), i);
    EXPECT_FALSE(item.SetFileName(Home.File("missing.mkv")));
    EXPECT_EQ(item.GetLength(), 0);
}

// A scripted library: frame i has time stamp Start + i*Step, a key frame every Gop frames, and a
// picture whose every byte is the frame index.
class TScriptLibrary : public TFrameDecoderLibrary {
public:
    QString Version() override { return "script"; }
    TFFHandle OpenFile(const QString&, TFFStreamInfo& info) override
    {
        info.StartTime = Start;
        info.Duration = Frames * Step;
        info.Width = 4;
        info.Height = 2;
        Next = 0;
        return 1;
    }
    void Close(TFFHandle) override {}
    bool Read(TFFHandle, TFFPacket& p) override
    {
        ++Reads;
        if (Next >= Frames)
            return false;
        p = TFFPacket{};
        p.TimeStamp = Start + Next * Step;
        p.Duration = WithDuration ? Step : 0;
        p.Flags = Next % Gop == 0 ? 1 : 0;
        if (!Raw.empty()) {
            p.Data = Raw.data();
            p.Size = int32_t(Raw.size());
        }
        Last = Next++;
        return true;
    }
    void Decode(TFFHandle, const TFFPacket&, uint8_t* b, int32_t l, int32_t& d) override
    {
        d = 0;
        if (Last == Unrenderable)
            l = RenderedOfUnrenderable;
        std::fill_n(b, l, uint8_t(Last));
        d = l;
    }
    void Seek(TFFHandle, int64_t target, int32_t flags) override
    {
        SeekFlags.push_back(flags);
        const int64_t frame = std::max<int64_t>(0, (target - Start) / Step);
        Next = int(frame - frame % Gop);
    }
    void Reset(TFFHandle) override {}

    int64_t Start = 0, Step = 10;
    int Frames = 20, Gop = 5, Next = 0, Last = 0, Reads = 0;
    int Unrenderable = -1;  // a frame Decode renders only the first bytes of
    int RenderedOfUnrenderable = 0;
    bool WithDuration = true;
    std::vector<uint8_t> Raw;
    std::vector<int32_t> SeekFlags;
};

int ShownIndex(const TFFDecode& dec) { return BlueComponent(dec.Bitmap().Pixel(0, 0)); }

TEST(FFDecodeScript, FrameDurationFromTimeStampsWhenPacketsCarryNone)
{
    TScriptLibrary lib;
    lib.WithDuration = false;
    lib.Step = 40;
    TFFDecode dec(&lib);
    dec.Open("x");
    EXPECT_EQ(dec.FrameDuration(), 40);
    EXPECT_EQ(dec.FrameCount(), 20);
    dec.DecodeFrame(13);
    EXPECT_EQ(ShownIndex(dec), 13);
}

TEST(FFDecodeScript, SeekFlagsFollowTheTarget)
{
    struct Case {
        int64_t Start;
        int Index;
        int32_t Flag;
    };
    for (const Case& c : {Case{0, 0, ffSeekToStart}, Case{0, 12, ffSeekBackward}, Case{30, 0, ffSeekBackward}}) {
        TScriptLibrary lib;
        lib.Start = c.Start;
        TFFDecode dec(&lib);
        dec.Open("x");
        lib.SeekFlags.clear();
        dec.DecodeFrame(19);
        dec.DecodeFrame(c.Index);
        ASSERT_FALSE(lib.SeekFlags.empty());
        EXPECT_EQ(lib.SeekFlags.back(), c.Flag) << c.Start << " " << c.Index;
        EXPECT_EQ(ShownIndex(dec), c.Index);
    }
}

TEST(FFDecodeScript, RawPacketFillsTheBufferAndNoMore)
{
    TScriptLibrary lib;
    // The buffer holds 2 rows of 12 bytes; the raw frame is longer.
    lib.Raw.assign(100, 0x33);
    TFFDecode dec(&lib);
    dec.Open("x");
    EXPECT_EQ(dec.Bitmap().Pixel(3, 1), 0xFF333333u);
}

TEST(FFDecodeScript, WithoutCacheEveryJumpBackSeeks)
{
    TScriptLibrary lib;
    TFFDecode dec(&lib);
    dec.CacheFrames = false;
    dec.Open("x");
    for (int i = 1; i <= 4; ++i)
        dec.DecodeFrame(i);
    lib.SeekFlags.clear();
    dec.DecodeFrame(2);
    EXPECT_EQ(lib.SeekFlags.size(), 1u);
    EXPECT_EQ(ShownIndex(dec), 2);
    EXPECT_EQ(dec.CachedFrames(), 0u);
}

// The cache keeps pictures in the blocks they were decoded into, so what the library leaves
// unrendered of a frame must still show the picture before it, and the cached ones stay whole.
TEST(FFDecodeScript, WhatAFrameLeavesUnrenderedKeepsThePictureBeforeItAndTheCachedOnes)
{
    // The 4x2 picture is 2 rows of 12 bytes: nothing, or its first row, renders.
    for (int rendered : {0, 12}) {
        for (bool cache : {false, true}) {
            TScriptLibrary lib;
            lib.Gop = 10;
            lib.Unrenderable = 3;
            lib.RenderedOfUnrenderable = rendered;
            TFFDecode dec(&lib);
            dec.CacheFrames = cache;
            dec.Open("x");
            for (int i = 1; i <= 3; ++i)
                dec.DecodeFrame(i);
            EXPECT_EQ(ShownIndex(dec), rendered > 0 ? 3 : 2) << cache << " " << rendered;
            EXPECT_EQ(BlueComponent(dec.Bitmap().Pixel(3, 1)), 2u) << cache << " " << rendered;
            for (int i : {4, 1, 2, 0, 4}) {
                dec.DecodeFrame(i);
                EXPECT_EQ(ShownIndex(dec), i) << cache << " " << rendered << " " << i;
            }
        }
    }
}

// Large frame buffers are rounded up to whole huge pages when that costs at most an eighth of
// them, and always start on one.
TEST(FrameBytes, LargeBuffersTakeWholeHugePagesWhereTheRoundingIsSmall)
{
    constexpr size_t huge = size_t(2) << 20;
    constexpr size_t hd = size_t(1920 * 3) * 1080 + 64;  // a 1080p frame buffer with its slack
    constexpr size_t uhd = size_t(3840 * 3) * 2160 + 64;
    constexpr size_t p720 = size_t(1280 * 3) * 720 + 64;
    struct Case {
        size_t Bytes, Mapped;
    };
    for (const Case& c : {Case{100, 100}, Case{huge - 1, huge - 1}, Case{huge, huge}, Case{hd, 3 * huge},
                          Case{uhd, 12 * huge}, Case{p720, p720}, Case{4 * huge + 1, 4 * huge + 1},
                          Case{8 * huge + 1, 9 * huge}, Case{SIZE_MAX - 5, SIZE_MAX - 5}})
        EXPECT_EQ(FrameMappingBytes(c.Bytes), c.Mapped) << c.Bytes;
    for (size_t bytes : {size_t(100), hd, p720}) {
        auto* p = static_cast<uint8_t*>(AllocateFrameBytes(bytes));
        if (bytes >= huge)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % huge, 0u) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        FreeFrameBytes(p, bytes);
    }
}

}  // namespace

// A row of 24-bit pixels turns into opaque 32-bit pixels at every length, whole vector steps or
// not, without reading past the row or writing past its pixels.
TEST(FrameBytes, RowsOfEveryLengthBecomeOpaquePixels)
{
    for (size_t n : {0u, 1u, 5u, 15u, 16u, 17u, 31u, 32u, 37u, 100u, 1920u}) {
        std::vector<uint8_t> src(3 * n);  // exactly the row: the sanitizer sees any read beyond
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 7 + 3);
        std::vector<TColor32> dst(n + 1, 0x12345678u);
        RowTo32(src.data(), dst.data(), n);
        for (size_t x = 0; x < n; ++x)
            ASSERT_EQ(dst[x], Color32(src[3 * x + 2], src[3 * x + 1], src[3 * x])) << n << " " << x;
        EXPECT_EQ(dst[n], 0x12345678u) << n;
    }
}
