/*
 * Exercises an LED document end to end through TLEDControlHelper: byte images are loaded, the
 * fields, controllers and flat port list are inspected, and the document is saved again and
 * compared byte for byte. Small helpers turn a document into bytes and back, and build masters
 * with sub-controllers and nodes at given points. The stored sequence is head, controller count,
 * controller records, and the tests on damaged input patch or cut it. Others cover channel
 * patterns, grid changes, settings pushed down to the ports and network addresses. The last two
 * tests deal with the custom mapping records that the head carries.
 */
#include "VrLEDChipHelper.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ControlFixtures.h"
#include "OutputTestUtil.h"
#include "TestSupport.h"

namespace {

// Head block of a new document: 64 bytes.
const char* kNewHead =
    "40 00 00 00"
    "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
    "FF FF FF FF  00 00 00 00  00  00  00"
    "00 00 80 3F  00 00 80 3F  00 00 80 3F  FF FF FF  00 00 00 00 00 00  00 00 80 3F";

// Cell 10 x 10, grid 101 x 51, view 101 x 51, order 2, pattern G1R1B1, chip assigned, address
// 192.168.1.10, gamma 2.2 / 1 / 1, maxima 255 / 128 / 255, floors 1 / 2 / 3, gain 1, and one
// custom mapping "rgbx" (3 pixels, pins 0 1 2 255, order R1G1B1X).
const char* kHead =
    "6F 00 00 00"
    "00 00 20 41  00 00 20 41  33 00 00 00  65 00 00 00  00 00 00 00  33 00 00 00  65 00 00 00"
    "02 00 00 00  06 00 00 00  47 00 31 00 52 00 31 00 42 00 31 00  01  00  01  C0 A8 01 0A"
    "CD CC 0C 40  00 00 80 3F  00 00 80 3F  FF 80 FF  01 00 02 00 03 00  00 00 80 3F"
    "01 00 00 00  17 00 00 00  03 00  04 00 00 01 02 FF  07 00 52 31 47 31 42 31 58"
    "04 00 72 67 62 78";

// Serialises into a fresh stream, so two documents can be compared by their whole byte image,
// including fields without a check of their own.
std::vector<uint8_t> Saved(const TLEDControlHelper& d)
{
    TMemoryStream s;
    d.SaveToStream(s);
    return s.Bytes();
}

// Returns the head with its leading 4-byte size, so a 64-byte head comes back as 68 bytes. The
// two-argument Head used in TruncatedAtEveryOffset is a different overload, taking a byte vector
// and a length.
std::vector<uint8_t> Head(const TLEDControlHelper& d)
{
    TMemoryStream s;
    d.WriteHead(s);
    return s.Bytes();
}

// Loads into a document the caller already has, so a test can set values beforehand and see
// whether loading replaces them.
void Load(TLEDControlHelper& d, const std::vector<uint8_t>& bytes)
{
    TMemoryStream s = StreamOf(bytes);
    d.LoadFromStream(s);
}

// Head, two controllers: the stand-alone one and the master with two sub-controllers.
std::vector<uint8_t> DocumentFixture()
{
    // The count 2 between head and records must match the number of records appended. Other tests
    // compute their patch offsets from this order, so a change here shifts them.
    return Cat(Cat(Cat(HexBytes(kHead), HexBytes("02 00 00 00")), HexBytes(kControl)), MasterFixture());
}

// Builds a master with the given number of sub-controllers, which share one model. SetMaster
// receives the plain pointer; it stays valid when the caller moves the unique_ptr into a document,
// because the move does not relocate the object.
std::unique_ptr<TMasterControl> Master(uint8_t model, int subs, uint8_t subModel = 21)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(model);
    for (int i = 0; i < subs; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetModel(subModel);
        sub->SetMaster(m.get());
    }
    return m;
}

TLnfDataPtr NodeAt(TCom* com, float x, float y)
{
    auto n = TLnfData::Create();
    n->X = x;
    n->Y = y;
    n->Column = static_cast<int32_t>(x);
    n->Row = static_cast<int32_t>(y);
    com->Add(n);
    return n;
}

}  // namespace

TEST(Document, NewDocument)
{
    TLEDControlHelper d;
    EXPECT_EQ(d.DefaultColorOrder, -1);
    EXPECT_EQ(d.GammaG, 1.0f);
    EXPECT_EQ(d.MaxB, 255);
    EXPECT_EQ(d.GainAll, 1.0f);
    EXPECT_EQ(d.GetOutputMode(), 1);
    EXPECT_EQ(d.GetPortNames(), nullptr);
    // The four zero bytes after the head are the controller count of an empty document.
    EXPECT_EQ(Saved(d), Cat(HexBytes(kNewHead), HexBytes("00 00 00 00")));
    ASSERT_EQ(d.ChannelPatterns.size(), 9u);
    // The lookup respects case and gives -1 for a miss. Index 8 is the last of the nine built-in
    // patterns.
    EXPECT_EQ(d.ChannelPatternIndex("G1R1B1"), 2);
    EXPECT_EQ(d.ChannelPatternIndex("R1G1B1W1Y1"), 8);
    EXPECT_EQ(d.ChannelPatternIndex("g1r1b1"), -1);

    TLEDControlHelper e;
    // A value other than the stored 0, so the check after loading proves that the stream replaced
    // it.
    e.GridWidth = 7;
    Load(e, Saved(d));
    EXPECT_EQ(e.GridWidth, 0);
    EXPECT_EQ(e.DefaultColorOrder, -1);
    EXPECT_EQ(e.GetControlCount(), 0);
    EXPECT_EQ(e.GetOutputMode(), 1);
    EXPECT_EQ(Saved(e), Saved(d));
}

TEST(Document, HeadWithAddressIs68Bytes)
{
    TLEDControlHelper d;
    d.HasAddress = 1;
    d.AddressText = "192.168.1.10";
    std::vector<uint8_t> head = Head(d);
    // The size field does not count itself: 4 bytes of size, then 64 bytes plus 4 for the address,
    // and 0x44 is 68.
    ASSERT_EQ(head.size(), 4u + 68u);
    EXPECT_EQ(HexString(head.data(), 4), "44 00 00 00");
    // Offset 39 inside the head is seven 4-byte fields (28), colour order (4), pattern length (4,
    // with an empty pattern) and three single bytes. The address bytes stand in dotted order, 192
    // first.
    EXPECT_EQ(HexString(head.data() + 4 + 39, 4), "C0 A8 01 0A");
    // Text that is no address is stored as none instead of failing the save.
    d.AddressText = "not.an.ip.addr";
    EXPECT_EQ(Head(d).size(), 4u + 64u);
}

TEST(Document, HeadFixture)
{
    TLEDControlHelper d;
    Load(d, Cat(HexBytes(kHead), HexBytes("00 00 00 00")));
    EXPECT_EQ(d.CellWidth, 10.0f);
    EXPECT_EQ(d.GridWidth, 101);
    EXPECT_EQ(d.GridHeight, 51);
    EXPECT_EQ(d.ViewWidth, 101);
    EXPECT_EQ(d.DefaultColorOrder, 2);
    EXPECT_EQ(d.ChannelPattern(), "G1R1B1");
    EXPECT_TRUE(d.Pins().empty());  // the pattern is stored as read; pins are not rebuilt
    EXPECT_EQ(d.ChipAssigned, 1);
    EXPECT_EQ(d.HasAddress, 1);
    EXPECT_EQ(d.AddressText, "192.168.1.10");
    EXPECT_FLOAT_EQ(d.GammaR, 2.2f);
    EXPECT_EQ(d.MaxG, 128);
    EXPECT_EQ(d.FloorB, 3);
    ASSERT_EQ(d.RGBDatas.Count(), 1);
    // The stored name is "rgbx", so finding it as "RGBX" also shows that the lookup ignores case.
    TRGBData* m = d.RGBDatas.Find("RGBX");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->PixelCount, 3);
    EXPECT_EQ(m->PinBytes, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(m->Order, "R1G1B1X");
    // The order R1G1B1X has four places but no W, so four pins alone do not make a mapping count
    // as white.
    EXPECT_FALSE(m->HasWhite());
    // Writing the loaded head must give back the same bytes, which also covers the fields not
    // checked above.
    EXPECT_EQ(Head(d), HexBytes(kHead));
}

TEST(Document, MappingListAbsentWhenEmpty)
{
    // A head that ends after GainAll loads with an empty mapping list, and writes the same.
    TLEDControlHelper d;
    // An entry put in beforehand: without it, a load that forgot to clear the list would pass
    // unnoticed.
    d.RGBDatas.Add(std::make_unique<TRGBData>());
    Load(d, Cat(HexBytes(kNewHead), HexBytes("00 00 00 00")));
    EXPECT_EQ(d.RGBDatas.Count(), 0);
    EXPECT_EQ(Head(d), HexBytes(kNewHead));
}

TEST(Document, FullDocumentRoundTrip)
{
    TLEDControlHelper d;
    Load(d, DocumentFixture());
    ASSERT_EQ(d.GetControlCount(), 2);
    EXPECT_EQ(d.GetControl(0)->Name, "C1");
    EXPECT_EQ(d.GetControl(1)->Name, "C2");
    // One port from the stand-alone controller and one from each of the two sub-controllers.
    EXPECT_EQ(d.GetComs().size(), 3u);
    EXPECT_EQ(d.GetNodeCount(), 2);
    EXPECT_EQ(d.GetOutputMode(), 1);  // the first controller is a plain one of model 2
    auto names = d.GetPortNames();
    ASSERT_TRUE(names);
    // A stand-alone controller's port is named controller-port, a sub-controller's port
    // controller-sub-port. Sub numbers start at 0 here while port numbers start at 1.
    EXPECT_EQ(*names, (QStringList{"C1-P1", "C2-0-P1", "C2-1-P1"}));
    EXPECT_EQ(Saved(d), DocumentFixture());

    // Loading again replaces everything.
    Load(d, DocumentFixture());
    EXPECT_EQ(d.GetControlCount(), 2);
    EXPECT_EQ(Saved(d), DocumentFixture());
}

// Model 4 contributes two ports, and the two subs of model 2 contribute one each, which makes four
// names. With SubsFromZero cleared the sub numbers shift up by one, so the last name changes from
// C2-1-P1 to C2-2-P1.
TEST(Document, PortNamesOfTwoPortController)
{
    TLEDControlHelper d;
    auto c = Plain(4);
    d.AddControl(std::move(c));
    auto m = Master(25, 2, 2);
    d.AddControl(std::move(m));
    auto names = d.GetPortNames();
    EXPECT_EQ(*names, (QStringList{"C1-P1", "C1-P2", "C2-0-P1", "C2-1-P1"}));  // a new master counts from 0
    dynamic_cast<TMasterControl*>(d.GetControl(1))->SubsFromZero = 0;
    EXPECT_EQ(d.GetPortNames()->at(3), "C2-2-P1");
}

// Cuts the fixture before each of its bytes in turn. A short stream is not an error: loading keeps
// what it could read, uses up the stream and does not throw, unlike an unknown kind byte, which
// raises EReadError.
TEST(Document, TruncatedAtEveryOffset)
{
    const std::vector<uint8_t> full = DocumentFixture();
    for (size_t cut = 0; cut < full.size(); ++cut) {
        TLEDControlHelper d;
        TMemoryStream s = StreamOf(Head(full, cut));
        ASSERT_NO_THROW(d.LoadFromStream(s)) << cut;
        EXPECT_EQ(s.Remaining(), 0) << cut;
        EXPECT_LE(d.GetControlCount(), 2) << cut;
        EXPECT_LE(d.GetNodeCount(), 2) << cut;
        // The result is not compared; the call shows that a partly loaded document can still be
        // written without an exception.
        Saved(d);
    }
}

TEST(Document, UnknownKindLeavesDocumentUnchanged)
{
    TLEDControlHelper d;
    Load(d, DocumentFixture());
    const std::vector<uint8_t> before = Saved(d);
    std::vector<uint8_t> bad = DocumentFixture();
    // Skips the head and the 4-byte controller count, which lands on the kind byte of the first
    // record.
    bad[HexBytes(kHead).size() + 4] = 2;  // the first kind byte
    TMemoryStream s = StreamOf(bad);
    EXPECT_THROW(d.LoadFromStream(s), EReadError);
    // The throw must not leave a half-loaded document: the saved bytes equal those from before,
    // and the flat port list still has its three entries.
    EXPECT_EQ(Saved(d), before);
    EXPECT_EQ(d.GetComs().size(), 3u);
}

TEST(Document, HostileCounts)
{
    // Takes the vector by value, so each case damages its own copy of the fixture and doc itself
    // stays intact.
    auto patched = [](std::vector<uint8_t> b, size_t at, int32_t value) {
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const std::vector<uint8_t> doc = DocumentFixture();
    // Includes the 4-byte size field, so the controller count starts exactly at this offset.
    const size_t headSize = HexBytes(kHead).size();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int controls;
    };
    // Offsets after the size field: pattern length at 32, mapping count at 80, size of the first
    // mapping at 84. Damage inside the head still yields 2 controllers, because the head's own
    // size tells where they start. A huge head size swallows the rest and yields 0. A huge
    // controller count ends with the data after 2, and a negative one reads none.
    const Case cases[] = {
        {"controller count max", patched(doc, headSize, INT32_MAX), 2},
        {"controller count negative", patched(doc, headSize, -1), 0},
        {"head size max", patched(doc, 0, INT32_MAX), 0},
        {"pattern length max", patched(doc, 4 + 32, INT32_MAX), 2},
        {"mapping count max", patched(doc, 4 + 80, INT32_MAX), 2},
        {"mapping size max", patched(doc, 4 + 84, INT32_MAX), 2},
    };
    for (const Case& c : cases) {
        TLEDControlHelper d;
        TMemoryStream s = StreamOf(c.bytes);
        ASSERT_NO_THROW(d.LoadFromStream(s)) << c.name;
        EXPECT_EQ(d.GetControlCount(), c.controls) << c.name;
        // The fixture holds one mapping, so a count of INT32_MAX must not produce more entries
        // than the bytes provide.
        EXPECT_LE(d.RGBDatas.Count(), 1) << c.name;
    }
}

TEST(Document, SendModes)
{
    struct Case {
        const char* name;
        std::function<void(TLEDControlHelper&)> build;
        int mode;
    };
    // The mode depends on the controller's model, and for masters 19, 9 and 10 on the model of
    // their subs too: 19 gives 6 with subs of model 22, but 2 with no sub. The Hdmi flag overrides
    // that choice, as 19 with subs of model 22 falls from 6 to 1 once it is set, while 28 gives
    // 10.
    const Case cases[] = {
        {"none", [](TLEDControlHelper&) {}, 1},
        {"plain 21", [](TLEDControlHelper& d) { d.AddControl(Plain(21)); }, 4},
        {"plain 22", [](TLEDControlHelper& d) { d.AddControl(Plain(22)); }, 5},
        {"plain 23", [](TLEDControlHelper& d) { d.AddControl(Plain(23)); }, 7},
        {"plain 14", [](TLEDControlHelper& d) { d.AddControl(Plain(14)); }, 1},
        {"master 8", [](TLEDControlHelper& d) { d.AddControl(Master(8, 1)); }, 3},
        {"master 25", [](TLEDControlHelper& d) { d.AddControl(Master(25, 1)); }, 9},
        {"master 28 with HDMI", [](TLEDControlHelper& d) { d.AddControl(Master(28, 1)); d.Hdmi = 1; }, 10},
        {"master 19 with HDMI", [](TLEDControlHelper& d) { d.AddControl(Master(19, 1, 22)); d.Hdmi = 1; }, 1},
        {"master 19 empty", [](TLEDControlHelper& d) { d.AddControl(Master(19, 0)); }, 2},
        {"master 19 sub 22", [](TLEDControlHelper& d) { d.AddControl(Master(19, 2, 22)); }, 6},
        {"master 9 sub 23", [](TLEDControlHelper& d) { d.AddControl(Master(9, 1, 23)); }, 8},
        {"master 10 sub 21", [](TLEDControlHelper& d) { d.AddControl(Master(10, 1, 21)); }, 2},
    };
    for (const Case& c : cases) {
        // A new document for each case, so neither controllers nor the Hdmi flag carry over.
        TLEDControlHelper d;
        c.build(d);
        EXPECT_EQ(d.GetOutputMode(), c.mode) << c.name;
    }
}

TEST(Document, ChannelPatternParsing)
{
    // A token is a pending character followed by its digits. X is the exception and forms a token
    // without digits, whereas the G at the end of "R1G" is lost.
    const std::pair<const char*, QStringList> tokens[] = {
        {"R1G1B1", {"R1", "G1", "B1"}},
        {"G1R1B1X", {"G1", "R1", "B1", "X"}},
        {"1R2", {"R2"}},          // a run without a pending letter is dropped
        {"R1G", {"R1"}},          // a pending letter at the end is dropped
        {"R1 2", {"R1", " 2"}},   // a blank is a pending letter too
        {"r1G1", {"G1"}},         // lower case letters are no delimiters
        {"", {}},
    };
    for (const auto& [text, expected] : tokens)
        EXPECT_EQ(TLEDControlHelper::ParseChannelPattern(text), expected) << text;

    // The number picks a group of three and the letter a place in it, so R2 is (2 - 1) * 3 + 0 =
    // 3. X gives -1. "R2G2B2" has three tokens but six places, the spare ones filled with -1. Y
    // takes 3 when there is no W and 4 after one.
    const std::pair<const char*, TPinofArray> maps[] = {
        {"R1G1B1", {0, 1, 2}},
        {"G1R1B1", {1, 0, 2}},
        {"R1G1B1W1", {0, 1, 2, 3}},
        {"R1G1B1Y1", {0, 1, 2, 3}},
        {"R1G1B1W1Y1", {0, 1, 2, 3, 4}},
        {"G1R1B1X", {1, 0, 2, -1}},
        {"R1G1B1R2G2B2", {0, 1, 2, 3, 4, 5}},
        {"R2G2B2", {3, 4, 5, -1, -1, -1}},
        {"X", {-1}},
        {"", {}},
    };
    for (const auto& [text, expected] : maps)
        EXPECT_EQ(TLEDControlHelper::BuildPinMap(text), expected) << text;
    // A number that is missing, zero, negative or far too large raises an error instead of giving
    // a wrong index or a huge map.
    for (const char* bad : {"R1Ga", "R0", "R99999999", "R99999999999999999999", "R-1"})
        EXPECT_THROW(TLEDControlHelper::BuildPinMap(bad), EConvertError) << bad;
    // The size follows the highest group: one token, but 1024 * 3 = 3072 places.
    EXPECT_EQ(TLEDControlHelper::BuildPinMap("R1024").size(), 3072u);
}

TEST(Document, SetChannelPatternReachesEveryPort)
{
    TLEDControlHelper d;
    d.AddControl(Plain(3));
    d.AddControl(Master(19, 2, 11));
    d.SetChannelPattern("G1R1B1");
    EXPECT_EQ(d.Pins(), (TPinofArray{1, 0, 2}));
    EXPECT_EQ(d.GetControl(0)->Pins, (TPinofArray{1, 0, 2}));
    // Four ports of the model 3 controller plus four for each of the two subs of model 11.
    ASSERT_EQ(d.GetComs().size(), 12u);
    for (TCom* c : d.GetComs()) {
        EXPECT_EQ(c->Pins, (TPinofArray{1, 0, 2}));
        EXPECT_EQ(c->HasPins, 1);
    }
    // A pattern that does not parse changes nothing.
    EXPECT_THROW(d.SetChannelPattern("R0G1"), EConvertError);
    EXPECT_EQ(d.ChannelPattern(), "G1R1B1");
    EXPECT_EQ(d.GetComs()[5]->Pins, (TPinofArray{1, 0, 2}));
    // This pattern leads to an empty pin map, and the ports must then drop their HasPins flag as
    // well, or they would still announce a map they no longer have.
    d.SetChannelPattern("W1");
    EXPECT_TRUE(d.Pins().empty());
    for (TCom* c : d.GetComs())
        EXPECT_EQ(c->HasPins, 0);
    // Sets the pins without a pattern text; index 11 is the last port of the last sub, so the
    // change has to travel the whole way down.
    d.SetPinsFromArray({2, 1, 0});
    EXPECT_EQ(d.GetComs()[11]->Pins, (TPinofArray{2, 1, 0}));
}

TEST(Document, WrapCropAndScale)
{
    {
        TLEDControlHelper d;
        d.AddControl(Plain(2));
        d.SetGridSize(8, 1, false);
        TLnfDataPtr n = NodeAt(d.GetCom(0), 6.0f, 0.0f);
        // Column 6 wrapped at 4 becomes column 6 - 4 = 2 in the next row, and eight columns now
        // need two rows. The view position is one cell further on at 10 units a cell: (2 + 1) * 10
        // = 30 and (1 + 1) * 10 = 20.
        d.WrapColumns(4);
        EXPECT_EQ(d.GridWidth, 4);
        EXPECT_EQ(d.GridHeight, 2);
        EXPECT_EQ(d.ViewWidth, 4);
        EXPECT_EQ(d.ViewHeight, 2);
        EXPECT_EQ(n->X, 2.0f);
        EXPECT_EQ(n->Y, 1.0f);
        EXPECT_TRUE(n->IsAt(2, 1));
        EXPECT_EQ(n->ViewX, 30.0f);
        EXPECT_EQ(n->ViewY, 20.0f);
        // A width of 0 cannot be wrapped to and is ignored, so the grid keeps its 4 columns.
        d.WrapColumns(0);
        EXPECT_EQ(d.GridWidth, 4);
    }
    {
        TLEDControlHelper d;
        d.AddControl(Plain(2));
        d.SetGridSize(20, 20, false);
        TLnfDataPtr keep = NodeAt(d.GetCom(0), 9, 3);
        TLnfDataPtr gone = NodeAt(d.GetCom(0), 10, 3);
        TLnfDataPtr low = NodeAt(d.GetCom(0), 2, 10);
        // The new size is an exclusive bound: column 9 stays, while column 10 and row 10 are
        // dropped.
        d.SetGridSizeCropped(10, 10);
        EXPECT_EQ(d.GetCom(0)->Count(), 1);
        EXPECT_EQ(d.GetCom(0)->GetItem(0), keep);
        EXPECT_EQ(gone->Column, 10);  // the editor's own reference stays valid
        EXPECT_EQ(d.ViewWidth, 10);
        // One side of 0 rejects the whole call, so the valid height of 5 is not applied either.
        d.SetGridSizeCropped(0, 5);
        EXPECT_EQ(d.GridHeight, 10);
    }
    {
        TLEDControlHelper d;
        d.AddControl(Plain(2));
        d.SetGridSize(101, 51, false);
        TLnfDataPtr n = NodeAt(d.GetCom(0), 30.5f, 7.25f);
        // The ratio is taken between the last grid points: (201 - 1) / (101 - 1) = 2 and (101 - 1)
        // / (51 - 1) = 2. That maps 30.5 to 61 and 7.25 to 14.5. ViewY comes from the rounded row,
        // (14 + 1) * 10 = 150, not from 14.5.
        d.ResizeGridScaled(201, 101);
        EXPECT_EQ(n->X, 61.0f);
        EXPECT_EQ(n->Y, 14.5f);
        EXPECT_EQ(n->Column, 61);
        EXPECT_EQ(n->Row, 14);  // 14.5 to even
        EXPECT_EQ(n->ViewX, 620.0f);
        EXPECT_EQ(n->ViewY, 150.0f);
        EXPECT_EQ(d.ViewWidth, 201);
        // An old size of 0 means no scaling. An old size of 1 would divide by 0, so the divisor
        // becomes 1 and the ratio is 9 / 1.
        EXPECT_EQ(TLEDControlHelper::ScaleRatio(0, 10), 1.0f);
        EXPECT_EQ(TLEDControlHelper::ScaleRatio(1, 10), 9.0f);
    }
}

TEST(Document, FitNodesIntoGrid)
{
    TLEDControlHelper d;
    d.AddControl(Plain(2));
    TLnfDataPtr a = NodeAt(d.GetCom(0), 0, 0);
    TLnfDataPtr b = NodeAt(d.GetCom(0), 40, 10);
    d.SetGridSize(20, 20, false);
    // The X span of 40 exceeds the grid, and then both axes are fitted: X is divided by 40 / 20 =
    // 2, and Y by 10 / 20 = 0.5, which stretches it. Below, a grid of 600 that already holds the
    // nodes leaves X at 500, so fitting does not enlarge by itself.
    d.FitNodesIntoGrid();
    EXPECT_EQ(b->X, 20.0f);  // span 40 into 20
    EXPECT_EQ(b->Y, 20.0f);  // 10 / 0.5
    EXPECT_EQ(b->ViewX, 200.0f);
    EXPECT_EQ(b->Column, 40);  // grid points stay
    // A grid side of 0 gives no usable ratio, so the nodes stay where they are.
    d.SetGridSize(0, 20, false);
    b->X = 500;
    d.FitNodesIntoGrid();
    EXPECT_EQ(b->X, 500.0f);
    d.SetGridSize(600, 600, false);
    d.FitNodesIntoGrid();
    EXPECT_EQ(b->X, 500.0f);
    // A negative grid is damage: nothing is mirrored into it.
    d.SetGridSize(-20, 20, false);
    d.FitNodesIntoGrid();
    EXPECT_EQ(b->X, 500.0f);
    // Fitted once, the nodes fit from then on, though their span lies a rounding step above.
    b->X = 33.3f;
    d.SetGridSize(7, 20, false);
    d.FitNodesIntoGrid();
    // Kept as computed instead of compared with 7, since the division may round; what counts is
    // that a second call changes nothing.
    const float fitted = b->X;
    d.FitNodesIntoGrid();
    EXPECT_EQ(b->X, fitted);
}

TEST(Document, SettingsForAll)
{
    TLEDControlHelper d;
    d.AddControl(Plain(3));
    d.AddControl(Master(19, 1, 11));
    // The controllers store order 6 as 0, while the document's default keeps the 6.
    d.ApplySettingsToAll(1, 6, 0x55, 1);
    for (int i = 0; i < 2; ++i) {
        TLEDControl* c = d.GetControl(i);
        EXPECT_EQ(c->ColorOrder, 0);
        EXPECT_EQ(c->ChipKey, 0x55);
        EXPECT_EQ(c->ShowChipName, 1);
        EXPECT_EQ(c->Invert, 1);
    }
    EXPECT_EQ(d.DefaultColorOrder, 6);
    EXPECT_EQ(d.GetComs().back()->Gamma, 1);
    // Here a chip key of -1 means leave as it is, so 0x55 survives. SetChipKeyForAll below does
    // store -1 and switches the chip name off.
    d.ApplySettingsToAll(0, 3, -1, 0);
    EXPECT_EQ(d.GetComs().back()->ColorOrder, 3);
    EXPECT_EQ(d.GetControl(0)->ChipKey, 0x55);
    EXPECT_EQ(d.GetChipState(), 2);
    EXPECT_EQ(d.GetColorOrderState(), 2);
    d.SetChipKeyForAll(-1);
    EXPECT_EQ(d.GetControl(0)->ShowChipName, 0);
    EXPECT_EQ(d.GetControl(0)->ChipKey, -1);
    d.SetChipKeyForAll(0);
    EXPECT_EQ(d.GetChipState(), 0);
    d.GetControl(0)->SetColorOrder(0);
    // The order state was 2 after order 3 went to both controllers; it becomes 1 once the first
    // one differs from the second.
    EXPECT_EQ(d.GetColorOrderState(), 1);
}

TEST(Document, ControllerListAndSelection)
{
    TLEDControlHelper d;
    EXPECT_EQ(d.GetSelectedCom(), nullptr);
    d.AddControl(Plain(3));
    auto m = Master(19, 1, 11);
    // Taken before the move, since m is null afterwards and the test goes on working with this
    // master.
    TMasterControl* master = m.get();
    d.AddControl(std::move(m));
    EXPECT_EQ(d.GetComs().size(), 8u);
    // A master's change of sub-controllers reaches the document's flat list.
    auto* extra = new TSDFenControl;
    extra->SetModel(11);
    extra->SetMaster(master);
    EXPECT_EQ(d.GetComs().size(), 12u);

    d.GetControl(0)->ClearComSelection();
    master->ClearComSelection();
    // With nothing selected, the call falls back to the first port and marks it selected, so it is
    // a getter that changes state.
    TCom* first = d.GetSelectedCom();
    EXPECT_EQ(first, d.GetCom(0));
    EXPECT_EQ(first->Selected, 1);
    // A port index out of range gives nullptr, whereas GetControl and InsertControl throw
    // EListError for a bad index.
    EXPECT_EQ(d.GetCom(12), nullptr);
    EXPECT_EQ(d.GetCom(-1), nullptr);

    TLEDControl* plain = d.GetControl(0);
    // The flat port list must follow the controller order, so port 0 now belongs to the master.
    d.ExchangeControls(plain, master);
    EXPECT_EQ(d.IndexOfControl(master), 0);
    EXPECT_EQ(d.GetCom(0), master->GetComs()[0]);
    d.InsertControl(1, Plain(2));
    EXPECT_EQ(d.GetControlCount(), 3);
    EXPECT_EQ(d.GetComs().size(), 13u);
    EXPECT_THROW(d.InsertControl(9, Plain(2)), EListError);
    EXPECT_THROW(d.GetControl(3), EListError);
    d.RemoveControl(plain);
    EXPECT_EQ(d.GetControlCount(), 2);
    EXPECT_EQ(d.IndexOfControl(plain), -1);
    // The removed model 3 controller takes its four ports along: 13 - 4 = 9.
    EXPECT_EQ(d.GetComs().size(), 9u);
    EXPECT_TRUE(d.AllPortsEmpty());
    EXPECT_FALSE(d.AllPortsWithin512());  // the inserted model 2 has 1024
    NodeAt(d.GetCom(3), 1, 1);
    EXPECT_FALSE(d.AllPortsEmpty());
    d.ClearControlStates();
    d.RenumberAll();
    // So does an inserted master's: the flat list never keeps the ports of a freed unit.
    auto inserted = Master(19, 2, 11);
    TMasterControl* second = inserted.get();
    d.InsertControl(0, std::move(inserted));
    EXPECT_EQ(d.GetComs().size(), 17u);
    // 9 ports plus 8 of the inserted master make 17, and dropping one sub with four ports leaves
    // 13.
    second->RemoveSubControl(second->Sub(1));
    EXPECT_EQ(d.GetComs().size(), 13u);
    d.Clear();
    EXPECT_EQ(d.GetControlCount(), 0);
    EXPECT_TRUE(d.GetComs().empty());
    // Clear sets the default order to 0, which differs from the -1 of a newly created document.
    EXPECT_EQ(d.DefaultColorOrder, 0);
}

TEST(Document, NetworkAddressing)
{
    {
        TLEDControlHelper d;
        d.AddControl(Master(19, 3, 11));
        auto* m = dynamic_cast<TMasterControl*>(d.GetControl(0));
        m->Sub(0)->Enabled = 0;
        EXPECT_EQ(d.GetNetDeviceCount(), 3);
        EXPECT_FALSE(d.AllEnabled());
        EXPECT_EQ(d.GetFirstEnabledIndex(), 1);
        // Each address is the base plus the sub's index. The disabled sub 0 gets an empty entry
        // but still uses up .254, and the step after .255 carries into the third byte, giving
        // 192.168.2.0.
        auto list = d.GetIPList("192.168.1.254");
        ASSERT_TRUE(list);
        EXPECT_EQ(*list, (QStringList{"", "192.168.1.255", "192.168.2.0"}));
        EXPECT_EQ(d.GetIPList("bad"), nullptr);
        for (TSDFenControl* s : m->Subs())
            s->Enabled = 0;
        EXPECT_EQ(d.GetIPList("192.168.1.10"), nullptr);
        // With no sub enabled the index is one past the end, equal to the device count, and not
        // -1.
        EXPECT_EQ(d.GetFirstEnabledIndex(), 3);
        // The master address list depends on SubsFromZero: with the flag cleared there is no list
        // at all.
        EXPECT_EQ(d.GetMasterAddressList()->size(), 1);  // a new master numbers from zero
        m->SubsFromZero = 0;
        EXPECT_EQ(d.GetMasterAddressList(), nullptr);
    }
    {
        TLEDControlHelper d;
        d.AddControl(Plain(22));
        d.AddControl(Plain(22));
        EXPECT_EQ(d.GetNetDeviceCount(), 2);
        EXPECT_TRUE(d.AllEnabled());
        EXPECT_EQ(d.GetFirstEnabledIndex(), 0);
        EXPECT_EQ(*d.GetIPList("10.0.0.1"), (QStringList{"10.0.0.1", "10.0.0.2"}));
    }
    {
        TLEDControlHelper d;
        EXPECT_EQ(d.GetNetDeviceCount(), 0);
        EXPECT_TRUE(d.AllEnabled());
        EXPECT_EQ(d.GetIPList("10.0.0.1"), nullptr);
        // A model 14 controller is no network device, so the document has a controller and still
        // no address to hand out.
        d.AddControl(Plain(14));
        EXPECT_EQ(d.GetNetDeviceCount(), 0);
        EXPECT_EQ(d.GetIPList("10.0.0.1"), nullptr);
    }
    {
        TLEDControlHelper d;
        auto m = Master(8, 1);
        m->SetAddress(IPStrToInt("192.168.1.30"));
        d.AddControl(std::move(m));
        d.AddControl(Plain(14));
        auto list = d.GetMasterAddressList();
        ASSERT_TRUE(list);
        // A controller without a master address gets an empty entry, which keeps list positions
        // equal to controller indexes.
        EXPECT_EQ(*list, (QStringList{"192.168.1.30", ""}));
    }
}

TEST(RGBDatas, NamesAreUniqueWithoutCase)
{
    TRGBDatas list;
    auto a = std::make_unique<TRGBData>();
    a->Name = "Chip";
    a->Order = "R1G1B1W1";
    EXPECT_TRUE(a->HasWhite());
    EXPECT_TRUE(list.Add(std::move(a)));
    auto b = std::make_unique<TRGBData>();
    b->Name = "CHIP";
    // A refused entry leaves the list as it was: the first "Chip" keeps its order and its
    // spelling.
    EXPECT_FALSE(list.Add(std::move(b)));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Find("chip")->Order, "R1G1B1W1");
    EXPECT_EQ(list.Find("other"), nullptr);
    EXPECT_EQ(list.GetNames(), (QStringList{"Chip"}));
    // Removing an unknown name does nothing and raises no error.
    list.Remove("nothing");
    EXPECT_EQ(list.Count(), 1);
    list.Remove("cHiP");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.GetNames().isEmpty());
    EXPECT_EQ(TRGBData().PixelCount, 1);
}

TEST(RGBDatas, RecordBytesAndAnsiStrings)
{
    TRGBData e;
    e.PixelCount = 2;
    e.PinBytes = {1, 0};
    e.Order = "GR";
    e.Name = "灯";
    TMemoryStream s;
    e.SaveToStream(s);
    // The size 0x0E is 14: pixel count (2), pin count (2), two pins, then order and name, each
    // with a 2-byte length and 2 bytes of text. The single Chinese character takes two bytes, and
    // the length counts bytes, not characters.
    EXPECT_EQ(HexString(s.Memory(), static_cast<size_t>(s.Size())),
              "0E 00 00 00 02 00 02 00 01 00 02 00 47 52 02 00 B5 C6");

    TMemoryStream t;
    WriteAnsiString16(t, "芯片A");
    // Two double-byte characters and one ASCII letter make a length of 5.
    EXPECT_EQ(HexString(t.Memory(), static_cast<size_t>(t.Size())), "05 00 D0 BE C6 AC 41");
    t.SetPosition(0);
    QString back;
    ReadAnsiString16(t, back);
    EXPECT_EQ(back, "芯片A");
    // Short input replaces the old text instead of leaving it. The last case promises 5 bytes but
    // has one, and that one is kept; its hex text is 8 characters long, which is how the check
    // below picks it out.
    for (const char* bytes : {"", "00", "00 00", "05 00 41"}) {
        TMemoryStream u = StreamOf(HexBytes(bytes));
        QString text = "old";
        ReadAnsiString16(u, text);
        EXPECT_EQ(text, QString(std::strlen(bytes) == 8 ? "A" : "")) << bytes;
    }
}
