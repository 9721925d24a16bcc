/*
 * Checks how a wiring node and a list of nodes are edited, copied, and written to and read from a
 * binary stream. A node record is a little-endian 32-bit block size followed by that many bytes of
 * fields, and a list record is a 32-bit count followed by node records. Most node tests build or
 * damage these bytes, load them, then check both the fields and what remains in the stream, since
 * a wrong read length would misplace every following record. The list tests mainly check whether
 * entries share a node or hold copies, by comparing pointers.
 */
#include "LnfHelperUnit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OutputTestUtil.h"
#include "TestSupport.h"

namespace {

// Serialises a node so that whole records can be compared as bytes. Selected and Extra are not in
// the record, so tests that care about them check them separately.
std::vector<uint8_t> Saved(const TLnfData& n)
{
    TMemoryStream s;
    n.SaveToStream(s);
    return s.Bytes();
}

// Column 5, Row 7, X 5.0, Y 7.0, ViewX 60.0, ViewY 80.0, PixelCode 0x12.
const char* kNodeRecord =
    "1C 00 00 00  05 00 00 00  07 00 00 00  00 00 A0 40  00 00 E0 40"
    "00 00 70 42  00 00 A0 42  12 00 00 00";

}  // namespace

TEST(LnfData, NewNodeDefaults)
{
    auto n = TLnfData::Create();
    EXPECT_EQ(n->Selected, 0);
    EXPECT_EQ(n->Column, 0);
    EXPECT_EQ(n->Row, 0);
    EXPECT_EQ(n->PixelCode, -1);
    EXPECT_EQ(n->Extra, 1);
    EXPECT_EQ(n->ViewX, 0.0f);
}

TEST(LnfData, RecordBytesAreExact)
{
    TLnfData n;
    n.Column = 5;
    n.Row = 7;
    n.X = 5.0f;
    n.Y = 7.0f;
    n.ViewX = 60.0f;
    n.ViewY = 80.0f;
    n.PixelCode = 0x12;
    // Set so that the byte comparison would fail if the selection mark leaked into the record.
    n.Selected = 1;
    EXPECT_EQ(Saved(n), HexBytes(kNodeRecord));
}

TEST(LnfData, RoundTripKeepsStoredFieldsBitForBit)
{
    TLnfData n;
    n.Column = -3;
    n.Row = 123456;
    n.X = 0.1f;
    n.Y = -1e-20f;
    n.ViewX = 3.14159f;
    n.ViewY = 1e30f;
    n.PixelCode = 0x241;
    n.Selected = 1;
    TMemoryStream s = StreamOf(Saved(n));
    TLnfData m;
    m.Selected = 1;
    ASSERT_TRUE(m.LoadFromStream(s));
    // Comparing the re-saved bytes covers all seven stored fields at once and compares the floats
    // by bit pattern, without any tolerance.
    EXPECT_EQ(Saved(m), Saved(n));
    // The selection mark is not stored: a read node keeps its own.
    TMemoryStream s2 = StreamOf(Saved(n));
    TLnfData fresh;
    fresh.LoadFromStream(s2);
    EXPECT_EQ(fresh.Selected, 0);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(LnfData, LegacyShortBlocks)
{
    // With no stored view position, the loader derives it from the grid point as 10 * index + 10:
    // column 4 gives 50 and row 2 gives 30. The 24-byte case stores 10 and 20 instead, and those
    // win.
    struct Case {
        const char* bytes;
        float viewX, viewY;
        int32_t pixelCode;
    };
    // 16-byte block: grid point and float position only; 24 bytes: plus the view position.
    const Case cases[] = {
        {"10 00 00 00 04 00 00 00 02 00 00 00 00 00 80 40 00 00 00 40", 50.0f, 30.0f, -1},
        {"18 00 00 00 04 00 00 00 02 00 00 00 00 00 80 40 00 00 00 40 00 00 20 41 00 00 A0 41", 10.0f,
         20.0f, -1},
    };
    for (const Case& c : cases) {
        TMemoryStream s = StreamOf(HexBytes(c.bytes));
        TLnfData n;
        // A value other than the default, to show that a block too short for a pixel code resets
        // it to -1 rather than keeping the old one.
        n.PixelCode = 77;
        ASSERT_TRUE(n.LoadFromStream(s));
        EXPECT_EQ(n.Column, 4);
        EXPECT_EQ(n.Row, 2);
        EXPECT_EQ(n.X, 4.0f);
        EXPECT_EQ(n.Y, 2.0f);
        EXPECT_EQ(n.ViewX, c.viewX) << c.bytes;
        EXPECT_EQ(n.ViewY, c.viewY) << c.bytes;
        EXPECT_EQ(n.PixelCode, c.pixelCode);
        EXPECT_EQ(s.Remaining(), 0);
    }
}

TEST(LnfData, LongerBlockIsConsumedWhole)
{
    std::vector<uint8_t> b = HexBytes(kNodeRecord);
    // The size grows from 28 to 32, so the four extra bytes belong to the block and must be
    // skipped. Of the five bytes appended below, just 0x99 may remain unread.
    b[0] = 32;  // four bytes of a later field
    for (int v : {0xAA, 0xBB, 0xCC, 0xDD})
        b.push_back(static_cast<uint8_t>(v));
    b.push_back(0x99);  // the byte after the block
    TMemoryStream s = StreamOf(b);
    TLnfData n;
    ASSERT_TRUE(n.LoadFromStream(s));
    EXPECT_EQ(n.PixelCode, 0x12);
    EXPECT_EQ(s.Remaining(), 1);
}

TEST(LnfData, NonPositiveBlockSizeReadsNothingMore)
{
    // A size of zero or less still counts as a successful load, but it leaves the fields as they
    // were, including PixelCode, and consumes nothing beyond the size itself.
    for (int32_t size : {0, -1, INT32_MIN}) {
        TMemoryStream s;
        s.WriteBuffer(&size, 4);
        s.WriteBuffer("\x01\x02\x03\x04", 4);
        s.SetPosition(0);
        TLnfData n;
        n.Column = 9;
        n.PixelCode = 5;
        ASSERT_TRUE(n.LoadFromStream(s));
        EXPECT_EQ(n.Column, 9);
        EXPECT_EQ(n.PixelCode, 5);
        EXPECT_EQ(s.Remaining(), 4);
    }
}

// Cuts the record after 0 to 31 bytes. Loading fails only when the size itself is incomplete;
// after that, whatever complete fields arrived are taken and the rest keep their earlier values,
// apart from the view position and the pixel code.
TEST(LnfData, TruncatedAtEveryOffset)
{
    const std::vector<uint8_t> full = HexBytes(kNodeRecord);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        TMemoryStream s = StreamOf(std::vector<uint8_t>(full.begin(), full.begin() + cut));
        TLnfData n;
        n.Column = 100;
        n.Row = 200;
        n.X = 1.5f;
        n.ViewX = 2.5f;
        n.ViewY = 3.5f;
        bool ok = n.LoadFromStream(s);
        EXPECT_EQ(ok, cut >= 4) << cut;
        size_t body = cut >= 4 ? cut - 4 : 0;
        EXPECT_EQ(n.Column, body >= 4 ? 5 : 100) << cut;
        EXPECT_EQ(n.Row, body >= 8 ? 7 : 200) << cut;
        // X and Y are taken as a pair: with 12 body bytes X is complete, yet it stays 1.5 until Y
        // has arrived too.
        EXPECT_EQ(n.X, body >= 16 ? 5.0f : 1.5f) << cut;
        // The view position is derived whenever the block holds none of its bytes.
        float expectedView = 2.5f;
        // Three outcomes: 24 or more body bytes hold the stored pair, 16 or fewer cause a derived
        // value, and 17 to 23 hold a partial pair, which leaves ViewX at 2.5. At 20 bytes ViewX is
        // complete but still not used.
        if (body >= 24 || (cut >= 4 && body <= 16 && body >= 4))
            expectedView = 60.0f;  // stored, or derived from column 5
        else if (cut >= 4 && body < 4)
            expectedView = 1010.0f;  // derived from the unchanged column 100
        EXPECT_EQ(n.ViewX, expectedView) << cut;
        // The longest cut still lacks one byte of the pixel code, so it is -1 for every cut that
        // has a full size.
        if (cut >= 4) {
            EXPECT_EQ(n.PixelCode, -1) << cut;
        }
        EXPECT_EQ(s.Remaining(), 0) << cut;
    }
}

TEST(LnfData, HostileBlockSizeDoesNotAllocateOrOverrun)
{
    std::vector<uint8_t> b = HexBytes(kNodeRecord);
    // The four bytes make the size 0x7FFFFFFF, while 28 bytes follow. The loader must go by what
    // the stream holds and still read every field.
    b[0] = 0xFF;
    b[1] = 0xFF;
    b[2] = 0xFF;
    b[3] = 0x7F;
    TMemoryStream s = StreamOf(b);
    TLnfData n;
    ASSERT_TRUE(n.LoadFromStream(s));
    EXPECT_EQ(n.Column, 5);
    EXPECT_EQ(n.PixelCode, 0x12);
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(LnfData, SnapPointOffsetAndViewScale)
{
    TLnfData n;
    n.X = 25.0f;
    n.Y = 35.0f;
    n.SnapToGrid(10, 10);
    EXPECT_EQ(n.Column, 2);  // 2.5 rounds to even
    EXPECT_EQ(n.Row, 4);     // 3.5 rounds to even
    QPoint p;
    // Passing true adds one to both coordinates, turning the zero-based point (2, 4) into (3, 5).
    n.GetPoint(true, p);
    EXPECT_EQ(p, QPoint(3, 5));
    n.GetPoint(false, p);
    EXPECT_EQ(p, QPoint(2, 4));
    EXPECT_TRUE(n.IsAt(2, 4));
    EXPECT_FALSE(n.IsAt(4, 2));
    n.Offset(-1, 3);
    EXPECT_TRUE(n.IsAt(1, 7));
    // Offset moves the grid point alone; the float position stays where it was.
    EXPECT_EQ(n.X, 25.0f);
    // The scale multiplies the grid point directly, 1 * 2.5 and 7 * 2.5, without the extra step
    // that loading adds when it derives a view position.
    n.SetViewScale(2.5f);
    EXPECT_EQ(n.ViewX, 2.5f);
    EXPECT_EQ(n.ViewY, 17.5f);
    // A zero step or a huge position stays in range instead of overflowing.
    n.SnapToGrid(0.0f, 1e-30f);
    EXPECT_EQ(n.Column, INT32_MAX);
    EXPECT_EQ(n.Row, INT32_MAX);
}

TEST(LnfData, CloneCopiesStoredFieldsAndSelection)
{
    TLnfData n;
    n.Column = 1;
    n.Row = 2;
    n.X = 3;
    n.Y = 4;
    n.ViewX = 5;
    n.ViewY = 6;
    n.PixelCode = 7;
    n.Selected = 1;
    n.Extra = 42;
    auto c = n.Clone();
    EXPECT_EQ(Saved(*c), Saved(n));
    EXPECT_EQ(c->Selected, 1);
    // Extra is not carried over: the clone has the default 1, not 42. Selected is copied although
    // the record leaves it out.
    EXPECT_EQ(c->Extra, 1);
}

namespace {

// Builds a list from column and row pairs. The other fields keep their defaults, so tests using it
// should rely on grid points only.
std::unique_ptr<TLnfDataList> ListAt(std::initializer_list<std::pair<int, int>> points)
{
    auto l = TLnfDataList::Create();
    for (auto [c, r] : points) {
        auto n = TLnfData::Create();
        n->Column = c;
        n->Row = r;
        l->Add(n);
    }
    return l;
}

}  // namespace

TEST(LnfDataList, Bounds)
{
    EXPECT_EQ(ListAt({})->CalcBoundsRect(), (TRect{0, 0, 0, 0}));
    EXPECT_EQ(ListAt({{5, 7}})->CalcBoundsRect(), (TRect{5, 7, 6, 8}));
    TRect r{1, 1, 1, 1};
    // Right and bottom are exclusive, one past the largest column and row: columns -2 to 5 give -2
    // and 6, rows 0 to 9 give 0 and 10.
    ListAt({{5, 7}, {-2, 9}, {3, 0}})->GetBounds(r);
    EXPECT_EQ(r, (TRect{-2, 0, 6, 10}));
}

TEST(LnfDataList, Reverse)
{
    // Covers the empty list, a single node, and both even and odd counts, where the middle node
    // must stay in place.
    for (int count : {0, 1, 2, 4, 5}) {
        auto l = TLnfDataList::Create();
        std::vector<TLnfData*> before;
        for (int i = 0; i < count; ++i) {
            auto n = TLnfData::Create();
            before.push_back(n.get());
            l->Add(n);
        }
        l->Reverse();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(l->GetItem(i).get(), before[static_cast<size_t>(count - 1 - i)]);
    }
}

TEST(LnfDataList, ReplacedNodeStaysAliveForOtherHolders)
{
    auto l = ListAt({{1, 1}, {2, 2}});
    TLnfDataPtr held = l->GetItem(0);
    l->SetItem(0, l->GetItem(0));  // the same node: nothing changes
    EXPECT_EQ(l->GetItem(0), held);
    l->SetItem(0, TLnfData::Create());
    // The list has let go of the replaced node, so the local pointer is its one remaining owner.
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(held->Column, 1);  // the editor's reference is still a live node
    l->Delete(0);
    l->Clear();
    EXPECT_EQ(l->Count(), 0);
}

TEST(LnfDataList, IndexErrors)
{
    auto l = ListAt({{1, 1}});
    EXPECT_THROW(l->GetItem(1), EListError);
    EXPECT_THROW(l->GetItem(-1), EListError);
    EXPECT_THROW(l->SetItem(1, TLnfData::Create()), EListError);
    EXPECT_THROW(l->Delete(3), EListError);
}

TEST(LnfDataList, AppendCopyClone)
{
    auto a = ListAt({{1, 2}, {3, 4}});
    auto b = TLnfDataList::CreateOwning(false);
    EXPECT_FALSE(b->OwnsObjects);
    // With false the list takes the same node pointers; with true, as below, it appends clones, so
    // entry 2 equals the first node of a in position but is a different object.
    b->AppendList(*a, false);
    EXPECT_EQ(b->GetItem(1), a->GetItem(1));
    b->AppendList(*a, true);
    EXPECT_EQ(b->Count(), 4);
    EXPECT_NE(b->GetItem(2), a->GetItem(0));
    EXPECT_TRUE(b->GetItem(2)->IsAt(1, 2));

    b->CopyFrom(nullptr);
    EXPECT_EQ(b->Count(), 4);
    // Unlike AppendList, this replaces the contents, so the count drops from 4 to 2, and the new
    // entries are clones.
    b->CopyFrom(a.get());
    EXPECT_EQ(b->Count(), 2);
    EXPECT_NE(b->GetItem(0), a->GetItem(0));
    EXPECT_TRUE(b->GetItem(1)->IsAt(3, 4));

    auto c = a->Clone();
    EXPECT_TRUE(c->OwnsObjects);
    EXPECT_EQ(c->Count(), 2);
    EXPECT_NE(c->GetItem(0), a->GetItem(0));

    a->AppendList(*a, false);  // onto itself: doubles, no dangling entries
    EXPECT_EQ(a->Count(), 4);
    EXPECT_EQ(a->GetItem(2), a->GetItem(0));
}

TEST(LnfDataList, OffsetAndViewScaleEveryNode)
{
    auto l = ListAt({{1, 2}, {3, 4}});
    l->Offset(10, -1);
    EXPECT_TRUE(l->GetItem(0)->IsAt(11, 1));
    EXPECT_TRUE(l->GetItem(1)->IsAt(13, 3));
    l->SetViewScale(10);
    EXPECT_EQ(l->GetItem(1)->ViewX, 130.0f);
    EXPECT_EQ(l->GetItem(1)->ViewY, 30.0f);
}

TEST(LnfDataList, ListRecordRoundTripAndAppend)
{
    auto l = ListAt({{1, 2}, {3, 4}});
    TMemoryStream s;
    l->SaveToStream(s);
    // Four bytes of count, then two records of 32 bytes, each a 4-byte size and a 28-byte body.
    ASSERT_EQ(s.Size(), 4 + 2 * 32);
    EXPECT_EQ(HexString(s.Memory(), 4), "02 00 00 00");
    s.SetPosition(0);
    auto m = ListAt({{9, 9}});
    m->LoadFromStream(s);
    ASSERT_EQ(m->Count(), 3);  // appended to what was there
    EXPECT_TRUE(m->GetItem(0)->IsAt(9, 9));
    EXPECT_TRUE(m->GetItem(2)->IsAt(3, 4));
}

TEST(LnfDataList, HostileAndMissingCounts)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    };
    std::vector<uint8_t> oneNode = HexBytes(kNodeRecord);
    // Puts any count in front of exactly one valid node record, so the claimed and the actual
    // number can disagree.
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &count, 4);
        b.insert(b.end(), oneNode.begin(), oneNode.end());
        return b;
    };
    const Case cases[] = {
        {"empty stream", {}, 0},
        {"half a count", HexBytes("05 00"), 0},
        {"zero", withCount(0), 0},
        {"negative", withCount(-5), 0},
        {"billion with one node", withCount(1000000000), 1},
        {"max with one node", withCount(INT32_MAX), 1},
    };
    for (const Case& c : cases) {
        TMemoryStream s = StreamOf(c.bytes);
        TLnfDataList l;
        // Reading ends at the first node that cannot be loaded, and that node is not added: a
        // count of a billion with one record gives one entry.
        l.LoadFromStream(s);
        EXPECT_EQ(l.Count(), c.expected) << c.name;
    }
}
