/*
 * Checks the memory and file streams through their shared read, write, seek and copy behaviour. A
 * plain read returns how many bytes it got, whereas buffered reads and counted copies throw when
 * the source runs short. Reads, writes and seeks move one position, so the expected numbers in a
 * test depend on the calls before them. File tests work in a temporary home folder.
 */
#include <gtest/gtest.h>

#include "Streams.h"
#include "TestSupport.h"

TEST(MemoryStream, PlainReadIsShortAtTheEndAndBufferedReadThrows)
{
    TMemoryStream m;
    const uint8_t data[] = {1, 2, 3};
    m.WriteBuffer(data, 3);
    m.SetPosition(1);
    uint8_t out[8] = {};
    EXPECT_EQ(m.Read(out, 8), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(m.Read(out, 1), 0);
    // One byte is left from position 2, so a demand for two must throw instead of returning a
    // short count.
    m.SetPosition(2);
    EXPECT_THROW(m.ReadBuffer(out, 2), EReadError);
}

TEST(MemoryStream, SeekOriginsAndSizes)
{
    TMemoryStream m;
    m.SetSize(10);
    EXPECT_EQ(m.Seek(-3, soEnd), 7);
    EXPECT_EQ(m.Seek(2, soCurrent), 9);
    EXPECT_EQ(m.Seek32(4, soBeginning), 4);
    // 7 is no valid origin: the call returns -1 and the position stays at 4, which leaves 10 - 4 =
    // 6 bytes.
    EXPECT_EQ(m.Seek32(0, 7), -1);
    EXPECT_EQ(m.Remaining(), 6);
    m.SetSize(2);
    // Shrinking to 2 bytes pulls the position back from 4 to the new end.
    EXPECT_EQ(m.GetPosition(), 2);
    // Writing past the end grows the stream.
    m.Seek(5, soBeginning);
    uint8_t b = 9;
    m.WriteBuffer(&b, 1);
    EXPECT_EQ(m.GetSize(), 6);
    EXPECT_EQ(m.Memory()[5], 9);
}

TEST(FileStream, WritesReadsAndReportsMissingFiles)
{
    TempHome home;
    QString name = home.File("a.bin");
    {
        // The inner scope closes the writer before the same file is opened for reading.
        TFileStream f(name, fmCreate);
        f.WriteBuffer("hello", 5);
        EXPECT_EQ(f.GetSize(), 5);
    }
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    // The zeroed buffer also ends the string, since just five bytes are read into it.
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_THROW(TFileStream(home.File("missing.bin"), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(home.Path(), fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(home.File("no/such/dir/x"), fmCreate), EFCreateError);
}

TEST(MemoryStream, SaveToFileReplacesWholeAndLoadRoundTrips)
{
    TempHome home;
    QString name = home.File("m.bin");
    TMemoryStream a;
    a.WriteBuffer("0123456789", 10);
    a.SaveToFile(name);
    TMemoryStream b;
    b.WriteBuffer("xy", 2);
    b.SaveToFile(name);  // a shorter file replaces the longer one whole
    TMemoryStream c;
    c.LoadFromFile(name);
    ASSERT_EQ(c.Size(), 2);
    EXPECT_EQ(c.GetPosition(), 0);
    EXPECT_EQ(memcmp(c.Memory(), "xy", 2), 0);
}

TEST(Stream, CopyFromWholeSourceWhenCountIsZero)
{
    TMemoryStream src, dst;
    src.WriteBuffer("abcdef", 6);
    src.SetPosition(4);
    // A count of zero ignores the position of 4 and copies from the start, giving 6 bytes and not
    // the remaining 2.
    EXPECT_EQ(dst.CopyFrom(src, 0), 6);
    EXPECT_EQ(dst.Size(), 6);
    // With a real count the copy starts at the current position, where one byte is left of the
    // three asked for.
    src.SetPosition(5);
    EXPECT_THROW(dst.CopyFrom(src, 3), EReadError);
}
