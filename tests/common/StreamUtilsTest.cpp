#include <gtest/gtest.h>

#include "StreamUtils.h"
#include "TestSupport.h"

namespace {

std::vector<uint8_t> Contents(TMemoryStream& m) { return {m.Memory(), m.Memory() + m.Size()}; }

TMemoryStream FromBytes(const std::vector<uint8_t>& bytes)
{
    TMemoryStream m;
    if (!bytes.empty())
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    return m;
}

}  // namespace

TEST(GlimStream, TypedWritesAreLittleEndianGoldenBytes)
{
    TMemoryStream m;
    TGlimStream s(&m, false);
    s.WriteString("");
    s.WriteString("abc");
    s.WriteBoolean(true);
    s.WriteByte(0xAB);
    s.WriteInteger(-2);
    s.WriteColor(0xFFFF0000);
    s.WriteSingle(1.0f);
    s.WriteDouble(0.5);
    s.WriteRect({1, 2, 200, -1});
    s.WriteBytes(nullptr, 5);
    s.WriteBytes("xy", 2);
    EXPECT_EQ(Contents(m), HexBytes("00000000 03000000 6100 6200 6300 01 AB FEFFFFFF 0000FFFF 0000803F"
                                    "000000000000E03F 01000000 02000000 C8000000 FFFFFFFF"
                                    "00000000 02000000 7879"));
}

TEST(GlimStream, ReadsBackWhatWasWritten)
{
    TMemoryStream m;
    {
        TGlimStream s(&m, false);
        s.WriteString(QStringLiteral("多媒体窗口"));
        s.WriteDouble(45352.25);
        s.WriteRect({-5, 6, 7, 8});
        s.WriteSingle(2.5f);
        s.WriteBoolean(false);
    }
    m.SetPosition(0);
    TGlimStream s(&m, false);
    QString text;
    double d = 0;
    TRect r;
    float f = 0;
    bool b = true;
    s.ReadString(text);
    s.ReadDateTime(d);
    s.ReadRect(r);
    s.ReadSingle(f);
    s.ReadBoolean(b);
    EXPECT_EQ(text, QStringLiteral("多媒体窗口"));
    EXPECT_DOUBLE_EQ(d, 45352.25);
    EXPECT_EQ(r, (TRect{-5, 6, 7, 8}));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_FALSE(b);
}

TEST(GlimStream, DateTimesOutsideTheCalendarAreRefused)
{
    // Found by fuzzing program files: such values were later rounded to integers.
    const struct {
        const char* what;
        const char* hex;
        bool refused;
    } cases[] = {
        {"NaN", "000000000000F87F", true},
        {"infinity", "000000000000F07F", true},
        {"minus infinity", "000000000000F0FF", true},
        {"1e300", "9C7500883CE4377E", true},
        {"year 10000", "0000000041924641", true},
        {"1899-12-30 12:00", "000000000000E03F", false},
        {"a time before 1899", "00000000006AF8C0", false},
    };
    for (const auto& c : cases) {
        TMemoryStream m = FromBytes(HexBytes(c.hex));
        TGlimStream s(&m, false);
        double d = 7.0;
        if (c.refused) {
            EXPECT_THROW(s.ReadDateTime(d), EReadError) << c.what;
            EXPECT_EQ(d, 7.0) << c.what;
        } else {
            EXPECT_NO_THROW(s.ReadDateTime(d)) << c.what;
        }
    }
}

TEST(GlimStream, ShortDataKeepsDefaults)
{
    // Fixed-width reads at the end keep the caller's value.
    TMemoryStream m = FromBytes(HexBytes("01 02"));
    TGlimStream s(&m, false);
    int32_t v = 77;
    s.ReadInteger(v);
    EXPECT_EQ(v, (77 & ~0xFFFF) | 0x0201);  // the two bytes that were there replace the low bytes
    int32_t w = 5;
    s.ReadInteger(w);
    EXPECT_EQ(w, 5);
    QString text = "kept?";
    s.ReadString(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(s.ReadStream()->Size(), 0);
}

TEST(GlimStream, CountsThatDoNotFitTheData)
{
    struct Case {
        const char* hex;
        int64_t positionAfter;
    };
    // -1 reads empty and stays after the count; a count beyond the data reads empty and stops the
    // read at the end (a huge count never allocates).
    const Case cases[] = {{"FFFFFFFF 6100", 4}, {"00000080 6100", 4}, {"FFFFFF7F 6100", 6}, {"05000000 6100 6200", 8}};
    for (const auto& c : cases) {
        TMemoryStream m = FromBytes(HexBytes(c.hex));
        TGlimStream s(&m, false);
        QString text = "x";
        s.ReadString(text);
        EXPECT_TRUE(text.isEmpty()) << c.hex;
        EXPECT_EQ(m.GetPosition(), c.positionAfter) << c.hex;
    }
    TMemoryStream m = FromBytes(HexBytes("FFFFFF7F 01 02"));
    TGlimStream s(&m, false);
    EXPECT_EQ(s.ReadStream()->Size(), 0);
}

TEST(GlimStream, WriteStreamWritesWholeContentWhateverThePosition)
{
    TMemoryStream inner;
    inner.WriteBuffer("abcd", 4);
    inner.SetPosition(2);
    TMemoryStream out;
    TGlimStream s(&out, false);
    s.WriteStream(inner);
    EXPECT_EQ(Contents(out), HexBytes("04000000 61626364"));
    out.SetPosition(0);
    auto blob = s.ReadStream();
    EXPECT_EQ(blob->GetPosition(), 0);
    EXPECT_EQ(Contents(*blob), HexBytes("61626364"));
}

TEST(Blocks, WriteAndReadBlocks)
{
    TMemoryStream out;
    TMemoryStream empty;
    WriteBlock(out, empty);
    TMemoryStream two;
    two.WriteBuffer("hi", 2);
    WriteBlock(out, two);
    EXPECT_EQ(Contents(out), HexBytes("00000000 02000000 6869"));
    out.SetPosition(0);
    auto a = ReadBlock(out);
    EXPECT_EQ(a->Size(), 0);
    EXPECT_EQ(a->GetPosition(), 0);
    auto b = ReadBlock(out);
    EXPECT_EQ(Contents(*b), HexBytes("6869"));
    EXPECT_EQ(ReadBlock(out)->Size(), 0);  // nothing left

    TMemoryStream hostile = FromBytes(HexBytes("FFFFFF7F 0102"));
    EXPECT_EQ(ReadBlock(hostile)->Size(), 0);
    EXPECT_EQ(hostile.Remaining(), 0);
    TMemoryStream negative = FromBytes(HexBytes("FEFFFFFF 0102"));
    EXPECT_EQ(ReadBlock(negative)->Size(), 0);
    EXPECT_EQ(negative.GetPosition(), 4);
}

TEST(XwlStream, SeekRulesAndChunkedCopy)
{
    TMemoryStream inner;
    TGlimStream s(&inner, false);
    inner.SetSize(10);
    EXPECT_EQ(s.Seek32(0, 3), -1);
    EXPECT_EQ(s.Seek32(4, soBeginning), 4);
    EXPECT_EQ(s.Seek32(-20, soCurrent), -1);  // negative result
    inner.SetSize(0);
    inner.SetPosition(0);

    TMemoryStream src = FromBytes(HexBytes("01 02 03 04 05 06 07"));
    EXPECT_EQ(s.CopyFrom(src, 3), 7);
    EXPECT_EQ(inner.Size(), 7);
    inner.SetPosition(0);
    TMemoryStream dst;
    EXPECT_EQ(s.CopyTo(dst, 7), 7);  // the last chunk is empty
    EXPECT_EQ(Contents(dst), HexBytes("01 02 03 04 05 06 07"));

    // A stream that cannot seek answers -1 above 2 GiB and for unknown origins.
    class Far : public TXwlStream {
    public:
        int64_t Read(void*, int64_t) override { return 0; }
        int64_t Write(const void*, int64_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return int64_t(1) << 32; }
    } far;
    EXPECT_EQ(far.Seek32(0, soBeginning), -1);
}

TEST(XwlStream, SaveAndLoadFiles)
{
    TempHome home;
    TMemoryStream inner = FromBytes(HexBytes("0A 0B 0C"));
    TGlimStream s(&inner, false);
    s.SaveToFile(home.File("x.bin"), 2);
    TMemoryStream back;
    TGlimStream t(&back, false);
    t.LoadFromFile(home.File("x.bin"), 2);
    EXPECT_EQ(Contents(back), HexBytes("0A 0B 0C"));
    EXPECT_THROW(t.LoadFromFile(home.File("none.bin"), 2), EFOpenError);
}

// Rectangles read from files may hold any sides: sizes wrap as 32-bit values, never overflow.
TEST(StoredRect, SidesAtTheEndsOfTheRangeWrap)
{
    struct Case { TRect r; int32_t w, h; };
    for (const auto& c : {Case{{40, 30, 240, 130}, 200, 100}, Case{{10, 10, 5, 4}, -5, -6},
                          Case{{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, -1, -1},
                          Case{{-2, 0, INT32_MAX, INT32_MIN}, INT32_MIN + 1, INT32_MIN}}) {
        EXPECT_EQ(c.r.Width(), c.w) << c.r.Left << "," << c.r.Right;
        EXPECT_EQ(c.r.Height(), c.h) << c.r.Top << "," << c.r.Bottom;
    }
    EXPECT_EQ(TRect::Add(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ((TRect{40, 30, 240, 130}.ToQRect()), QRect(40, 30, 200, 100));
    const QRect far = TRect{INT32_MIN, 0, INT32_MAX, 10}.ToQRect();
    EXPECT_EQ(far.topLeft(), QPoint(INT32_MIN, 0));
    EXPECT_EQ(far.bottomRight(), QPoint(INT32_MAX - 1, 9));
}
