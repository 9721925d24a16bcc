/*
 * Tests two buffers that sit in front of another stream: one that reads, writes and seeks, and one
 * that only writes. In both, written bytes wait in memory until the buffer of 8192 bytes, or of
 * the size given, has to be emptied or Finish is called, so a successful write does not mean the
 * target has the data. The tests therefore compare the buffered view with the target before and
 * after Finish. Failing targets show where a late write error surfaces, and a random run checks
 * the seekable buffer against a plain vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "BufferedStream.h"
#include "OutputTestUtil.h"
#include "StreamTestUtil.h"

namespace {

std::vector<uint8_t> Contents(TMemoryStream& m) { return {m.Memory(), m.Memory() + m.Size()}; }

// Counts the write calls that reach it.
class CountingStream : public TMemoryStream {
public:
    // Each call counts once whatever its length, which makes the batching visible.
    int64_t Write(const void* buffer, int64_t count) override
    {
        ++writes;
        return TMemoryStream::Write(buffer, count);
    }
    int writes = 0;
};

}  // namespace

TEST(BufferedStream, EdgeCases)
{
    auto hundred = RandomBytes(100, 1);
    {
        // Ten bytes asked five before the end: five arrive.
        TMemoryStream m = StreamOf(hundred);
        TBufferedStream s(&m, false);
        // Positioned at 95 of 100, so the request for ten can only be met in part. A short read is
        // reported by its count, not by an exception.
        EXPECT_EQ(s.Seek(95, soBeginning), 95);
        uint8_t buf[10];
        EXPECT_EQ(s.Read(buf, 10), 5);
        EXPECT_TRUE(std::equal(buf, buf + 5, hundred.begin() + 95));
    }
    {
        // The end counts pending appended bytes.
        TMemoryStream m = StreamOf(hundred);
        TBufferedStream s(&m, false);
        s.Seek(0, soEnd);
        s.WriteBuffer(hundred.data(), 20);
        EXPECT_EQ(s.Seek(0, soEnd), 120);
        // The 20 appended bytes are still in the buffer, so the target keeps its 100 while the
        // buffered end is 120.
        EXPECT_EQ(m.Size(), 100);
        // A negative result is refused and the position stays.
        EXPECT_EQ(s.Seek(-1, soBeginning), -1);
        // From 120, moving back 121 would end at -1.
        EXPECT_EQ(s.Seek(-121, soCurrent), -1);
        EXPECT_EQ(s.Seek(0, soCurrent), 120);
        // There is no fourth seek origin, and an unknown one is refused like a negative position.
        EXPECT_EQ(s.Seek(0, static_cast<TSeekOrigin>(3)), -1);
    }
    {
        // A read beyond the end leaves the end where it is.
        TMemoryStream m = StreamOf(hundred);
        TBufferedStream s(&m, false);
        // Seeking past the end is allowed and does not grow the stream; only a write there would.
        s.Seek(150, soBeginning);
        uint8_t b;
        EXPECT_EQ(s.Read(&b, 1), 0);
        EXPECT_EQ(s.Seek(0, soEnd), 100);
    }
    {
        // 8192 + 10 bytes in one call: the first buffer goes out when the second piece begins.
        TMemoryStream m;
        TBufferedStream s(&m, false);
        auto data = RandomBytes(8202, 2);
        EXPECT_EQ(s.Write(data.data(), 8202), 8202);
        EXPECT_EQ(m.Size(), 8192);
        // The size seen through the buffer is the 8192 bytes written plus the 10 still pending.
        EXPECT_EQ(s.StreamSize(), 8202);
        s.Finish(0);
        EXPECT_EQ(Contents(m), data);
    }
}

TEST(BufferedStream, PositionsAreTheDecoratedStreams)
{
    TMemoryStream m = StreamOf(RandomBytes(10, 3));
    m.SetPosition(4);
    TBufferedStream s(&m, false);
    // The buffer takes over the position the stream had when it was wrapped, and does not start at
    // 0.
    EXPECT_EQ(s.GetPosition(), 4);
    uint8_t b = 0;
    EXPECT_EQ(s.Read(&b, 1), 1);
    EXPECT_EQ(b, m.Memory()[4]);
    EXPECT_EQ(s.GetSize(), 10);
    // The 32-bit seek moves the decorated stream itself and leaves the buffered position.
    EXPECT_EQ(s.Seek32(2, 0), 2);
    EXPECT_EQ(m.GetPosition(), 2);
    // One byte read from position 4 leads to 5, whatever happened to the stream below.
    EXPECT_EQ(s.GetPosition(), 5);
}

// Random reads, writes, seeks and size changes against a plain byte vector: every read and the
// final content agree.
TEST(BufferedStream, AgreesWithAVectorModel)
{
    TempHome home;
    for (uint32_t seed = 1; seed <= 7; ++seed) {
        // The seed fixes the whole sequence, so the seed and step printed by a failure are enough
        // to repeat it.
        std::mt19937 rng(seed);
        std::vector<uint8_t> model = RandomBytes(rng() % 30000, seed);
        // The last round runs over a real file.
        std::unique_ptr<TStream> inner;
        if (seed < 7)
            inner = std::make_unique<TMemoryStream>();
        else
            inner = std::make_unique<TFileStream>(home.File(QStringLiteral("model.bin")), fmCreate);
        inner->WriteBuffer(model.data(), static_cast<int64_t>(model.size()));
        inner->SetPosition(0);
        TBufferedStream s(inner.get(), false);
        // The model's own position. Like the stream's, it may lie beyond the end after a seek or a
        // shrink.
        int64_t pos = 0;
        auto randomLength = [&] {
            // Mostly small pieces, sometimes more than a buffer.
            return static_cast<int64_t>(rng() % 8 == 0 ? rng() % 20000 : rng() % 300);
        };
        for (int step = 0; step < 3000; ++step) {
            int64_t size = static_cast<int64_t>(model.size());
            // Ten equal chances: three each for reading, writing and seeking, one for a new size.
            switch (rng() % 10) {
            case 0:
            case 1:
            case 2: {
                int64_t n = randomLength();
                std::vector<uint8_t> got(static_cast<size_t>(n));
                int64_t r = s.Read(got.data(), n);
                // With 100 bytes, a read of 10 at 95 gives 5. At 150 the difference is -50, which
                // the clamp turns into 0.
                int64_t expect = std::clamp<int64_t>(size - pos, 0, n);
                ASSERT_EQ(r, expect) << seed << "/" << step;
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + r, model.begin() + pos)) << seed << "/" << step;
                pos += r;
                break;
            }
            case 3:
            case 4:
            case 5: {
                auto data = RandomBytes(static_cast<size_t>(randomLength()), rng());
                ASSERT_EQ(s.Write(data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
                // Writing 20 bytes at 150 into 100 grows the model to 170, and resize fills the
                // gap with zeros, so the stream must do the same. An empty write beyond the end
                // grows nothing.
                if (!data.empty() && pos + static_cast<int64_t>(data.size()) > size)
                    model.resize(static_cast<size_t>(pos) + data.size());
                std::copy(data.begin(), data.end(), model.begin() + pos);
                pos += static_cast<int64_t>(data.size());
                break;
            }
            case 6:
            case 7:
            case 8: {
                int origin = static_cast<int>(rng() % 3);
                // The target is chosen first and the offset worked out from the origin, so no seek
                // is negative. For a target of 150 from the end of 100 bytes the offset is 50.
                int64_t base = origin == 0 ? 0 : origin == 1 ? pos : size;
                int64_t target = static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 200));
                int64_t r = s.Seek(target - base, static_cast<TSeekOrigin>(origin));
                ASSERT_EQ(r, target);
                pos = target;
                break;
            }
            default: {
                // Resizing leaves the position alone, and the bytes gained by growing must be zero
                // as in the model.
                int64_t newSize = static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 100));
                s.SetSize(newSize);
                model.resize(static_cast<size_t>(newSize));
                break;
            }
            }
            // Checked after every step, while bytes may be pending, so the reported size must
            // include them.
            ASSERT_EQ(s.StreamSize(), static_cast<int64_t>(model.size())) << seed << "/" << step;
        }
        // Without this the last pending bytes would be missing from the content read straight from
        // the inner stream.
        s.Finish(0);
        std::vector<uint8_t> stored(static_cast<size_t>(inner->GetSize()));
        inner->SetPosition(0);
        inner->ReadBuffer(stored.data(), static_cast<int64_t>(stored.size()));
        ASSERT_TRUE(stored == model) << seed;
    }
}

TEST(BufferedStream, FailingStreamSurfacesFromFinish)
{
    auto data = RandomBytes(5000, 4);
    FullDiskStream disk(1000);
    {
        TBufferedStream s(&disk, false);
        // 5000 bytes fit into the buffer, so the full disk goes unnoticed until Finish tries to
        // write them.
        EXPECT_EQ(s.Write(data.data(), 5000), 5000);  // still in the buffer
        EXPECT_THROW(s.Finish(0), EWriteError);
        // The bytes stay pending: a second attempt reports again.
        EXPECT_THROW(s.Finish(0), EWriteError);
    }
    FullDiskStream full(1000);
    {
        TBufferedStream s(&full, false);
        auto big = RandomBytes(9000, 5);
        // 9000 bytes exceed one buffer, so this call has to write to the disk itself and meets the
        // error at once.
        EXPECT_THROW(s.Write(big.data(), 9000), EWriteError);  // the first buffer does not fit
    }
}

TEST(BufferedStream, RestartWritesPendingBytesFirst)
{
    TMemoryStream m = StreamOf(RandomBytes(50, 6));
    m.SetPosition(10);
    TBufferedStream s(&m, false);
    int restarts = 0;
    s.OnRestart = [&](TStreamDecorator*, int32_t) { ++restarts; };
    s.WriteBuffer("abc", 3);  // at 10
    // The stream below is moved while three bytes wait for position 10. Restart must still put
    // them there and only then adopt 30, or they would land in the wrong place.
    m.SetPosition(30);
    s.Restart(0);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()) + 10, 3), "abc");
    EXPECT_EQ(s.GetPosition(), 30);
    s.WriteBuffer("xy", 2);
    s.Finish(0);
    // New bytes go to the adopted position, and the earlier ones stay where Restart put them.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()) + 30, 2), "xy");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()) + 10, 3), "abc");
}

TEST(BufferedWriter, BatchesWritesAndWritesTheRestAtTheEnd)
{
    CountingStream target;
    auto data = TextBytes(20000, 1);
    {
        TBufferedWriter w(target);
        // 200 writes of 100 bytes each, none of them large enough to reach the target alone.
        for (size_t i = 0; i < data.size(); i += 100)
            EXPECT_EQ(w.Write(data.data() + i, 100), 100);
        EXPECT_EQ(target.writes, 2);  // two full buffers of 8192
        EXPECT_EQ(target.Size(), 16384);
    }
    // The destructor wrote the remaining 20000 - 16384 = 3616 bytes in one call.
    EXPECT_EQ(target.writes, 3);
    EXPECT_EQ(Contents(target), data);

    CountingStream small;
    TBufferedWriter w(small, 16);
    w.WriteBuffer(data.data(), 10);
    // Six of the 40 bytes complete the buffer of 16, which leaves 34 to deal with in the same
    // call.
    w.WriteBuffer(data.data() + 10, 40);  // fills the buffer, then a piece of its own size goes through
    // The writer is still alive at the comparison, so its rest has to be written explicitly.
    w.Finish();
    EXPECT_EQ(Contents(small), Head(data, 50));
}

// The writer only moves forward, so these calls raise instead of returning a value that could be
// mistaken for a result. The exact wording is checked too.
TEST(BufferedWriter, ReadingSeekingAndSizingRaise)
{
    TMemoryStream target;
    TBufferedWriter w(target);
    uint8_t b;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { w.Read(&b, 1); }, "BufferedRead don't Read Data"},
        {[&] { w.Seek(0, soBeginning); }, "don't uses seek"},
        {[&] { w.Seek32(0, 0); }, "don't uses seek"},
        {[&] { w.SetSize(int64_t{1}); }, "don't uses SetSize"},
        {[&] { w.SetSize32(1); }, "don't uses SetSize"},
        {[&] { w.GetSize(); }, "don't uses GetSize"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only if the call did not raise. The failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(BufferedWriter, FullDiskFailsFinishNotTheDestructor)
{
    auto data = RandomBytes(3000, 2);
    FullDiskStream disk(1000);
    // The destructor runs inside the checked block with bytes still pending, so it must swallow
    // the failure. One more byte would fit into the buffer, yet the write raises, because a failed
    // writer stays failed.
    EXPECT_NO_THROW({
        TBufferedWriter w(disk);
        w.WriteBuffer(data.data(), 3000);
        EXPECT_THROW(w.Finish(), EWriteError);
        EXPECT_THROW(w.Finish(), EWriteError);
        EXPECT_THROW(w.WriteBuffer(data.data(), 1), EWriteError);
    });
    FullDiskStream quiet(1000);
    // Nothing calls Finish here, so the loss passes silently. A caller who needs to know must call
    // Finish before the writer goes.
    EXPECT_NO_THROW({
        TBufferedWriter w(quiet);
        w.WriteBuffer(data.data(), 3000);
    });
}
