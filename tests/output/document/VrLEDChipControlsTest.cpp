/*
 * Exercises the controller classes through their setters and a byte-level save and read cycle,
 * with fixture records as the reference. Small helpers turn a controller into bytes and back, so a
 * test can compare whole records, patch single bytes or cut a record short. Setters on a master
 * flow down to its sub-controllers and on to their ports, and the master keeps a joined port list
 * that has to follow each change of its sub list. Chip names and codes depend on one process-wide
 * chip table, so tests that touch it free it themselves. The last tests cover the conversion,
 * stepping and listing of IPv4 addresses.
 */
#include "VrLEDChipControls.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "OutputTestUtil.h"
#include "TestSupport.h"
#include "VrLEDChipUnit.h"

namespace {

// The whole record as it stands in a stream: the kind byte, two version bytes, a four-byte body
// size, the body, then the part of the class. In this layout the body starts at byte 7, which the
// tests that patch single bytes rely on.
std::vector<uint8_t> Saved(const TLEDControl& c)
{
    TMemoryStream s;
    c.SaveToStream(s);
    return s.Bytes();
}

// Only the body, without the seven bytes in front of it and without the ports or sub-controllers
// that follow, so its size can be checked on its own.
std::vector<uint8_t> Body(const TLEDControl& c)
{
    glimora::rec::TBlockWriter w;
    c.WriteBody(w);
    return w.Bytes();
}

// Takes the kind byte off first, because ReadControlRecord gets it as an argument and reads on
// from the version. With no bytes at all, kind stays 0, which is a refused kind, so the result is
// null. When rest is given it receives a copy of what the reader left unread; an empty rest means
// the record was consumed to its end.
std::unique_ptr<TLEDControl> Read(const std::vector<uint8_t>& bytes, TMemoryStream* rest = nullptr)
{
    TMemoryStream s = StreamOf(bytes);
    uint8_t kind = 0;
    s.Read(&kind, 1);
    auto c = ReadControlRecord(s, kind);
    if (rest)
        *rest = StreamOf(std::vector<uint8_t>(s.Memory() + s.GetPosition(), s.Memory() + s.Size()));
    return c;
}

// The layout also picks the model code: 4 x 512 becomes 11, 8 x 512 becomes 15, 4 x 1024 becomes 5
// and 1 x 1024 becomes 2. The caller owns the pointer until SetMaster or a successful
// InsertSubControl hands it to a master.
TSDFenControl* NewSub(int ports, int pixels)
{
    auto* sub = new TSDFenControl;
    sub->SetLayout(ports, pixels, false);
    return sub;
}

}  // namespace

// Ties each code to its ports, pixels and block count. In these rows the blocks are ports times
// pixels divided by 2048, rounded down but at least 1: 12 x 1024 = 12288 gives 6, and 1 x 1024
// still gives 1. Codes 26, 27, 29 and 30 give 1 whatever their size. Codes without ports also
// count as one block.
TEST(ModelCodes, LayoutsAndBlocks)
{
    struct Case {
        int code, ports, pixels, blocks;
    };
    const Case cases[] = {
        {1, 1, 2048, 1},  {13, 1, 2048, 1}, {2, 1, 1024, 1},   {18, 1, 1024, 1}, {3, 4, 512, 1},   {11, 4, 512, 1},
        {4, 2, 1024, 1},  {12, 2, 1024, 1}, {5, 4, 1024, 2},   {16, 4, 1024, 2}, {6, 8, 1024, 4},  {17, 8, 1024, 4},
        {22, 8, 1024, 4}, {27, 8, 1024, 1}, {7, 12, 1024, 6},  {14, 8, 512, 2},  {15, 8, 512, 2},  {20, 8, 512, 2},
        {21, 8, 512, 2},  {26, 8, 512, 1},  {29, 8, 512, 1},   {23, 16, 512, 4}, {30, 16, 512, 1}, {24, 0, 0, 1},
        {0, 0, 0, 1},     {31, 0, 0, 1},    {255, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TSDControl sd;
        sd.SetModel(static_cast<uint8_t>(c.code));
        EXPECT_EQ(sd.Coms().Count(), c.ports) << c.code;
        if (c.ports) {
            EXPECT_EQ(sd.Coms().Get(0)->PixelCount, c.pixels) << c.code;
        }
        EXPECT_EQ(sd.GetBlockCount(), c.blocks) << c.code;
        EXPECT_EQ(ModelLayout(static_cast<uint8_t>(c.code)).PortCount, c.ports);
    }
    // Masters have no ports of their own in the layout table; theirs come from the
    // sub-controllers.
    for (int code : {8, 9, 10, 19, 25, 28}) {
        EXPECT_TRUE(IsMasterModel(static_cast<uint8_t>(code)));
        EXPECT_EQ(ModelLayout(static_cast<uint8_t>(code)).PortCount, 0);
    }
    // 3 x 1024 pixels is one whole block.
    TSDControl three;
    // Built by hand, since none of the codes above has this shape: 3072 pixels divided by 2048
    // shows that a started second block is not counted.
    three.Coms().Build(3, 1024, &three);
    EXPECT_EQ(three.GetBlockCount(), 1);
}

// Being a master is not enough: 9, 10 and 19 are master codes as well but not network masters. The
// code is written straight to the field, so the answer depends on ModelCode alone, and a null
// pointer gives false.
TEST(ModelCodes, NetworkMasters)
{
    for (int code = 0; code < 32; ++code) {
        TMasterControl m;
        m.ModelCode = static_cast<uint8_t>(code);
        EXPECT_EQ(IsNetworkMaster(&m), code == 8 || code == 25 || code == 28) << code;
    }
    EXPECT_FALSE(IsNetworkMaster(nullptr));
}

// Defaults matter beyond this test, because a record with a foreign version or an empty body
// leaves fields at them. A plain controller starts enabled and expanded, a master neither; the
// later check on passing Expanded down depends on the master starting at 0.
TEST(Controls, NewControllers)
{
    TSDControl sd;
    EXPECT_EQ(sd.Kind, 1);
    EXPECT_EQ(sd.Version, 1);
    EXPECT_EQ(sd.Enabled, 1);
    EXPECT_EQ(sd.Expanded, 1);
    TMasterControl m;
    EXPECT_EQ(m.Kind, 3);
    EXPECT_EQ(m.Enabled, 0);
    EXPECT_EQ(m.Expanded, 0);
    EXPECT_EQ(m.SubPortCount, 4);
    EXPECT_EQ(m.SubPixelsPerPort, 512);
    EXPECT_EQ(m.SubsFromZero, 1);
    TLEDControl plain;
    EXPECT_EQ(plain.Kind, 0);
    EXPECT_TRUE(plain.GetComs().empty());
}

// SetModel builds the ports as well as storing the code: captions count from 1, each port points
// back to its controller, and the first one alone is selected. After ClearComSelection the
// selected port is null, so callers have to expect that.
TEST(Controls, SetModel14BuildsEightPorts)
{
    TSDControl sd;
    sd.SetModel(14);
    ASSERT_EQ(sd.GetComs().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        TCom* c = sd.GetComs()[static_cast<size_t>(i)];
        EXPECT_EQ(c->PixelCount, 512);
        EXPECT_EQ(c->Caption, QString("端口%1").arg(i + 1));
        EXPECT_EQ(c->Owner, &sd);
        EXPECT_EQ(c->Selected, i == 0);
    }
    EXPECT_EQ(sd.GetSelectedCom(), sd.GetComs()[0]);
    EXPECT_EQ(sd.GetBlockCount(), 2);
    sd.ClearComSelection();
    EXPECT_EQ(sd.GetSelectedCom(), nullptr);
}

// The port size and the model code move together: above 512 the code changes to its 1024-pixel
// partner, and at 512 it changes back. Shrinking looks at each port separately, so ports of one
// controller can end up with different sizes.
TEST(Controls, SetPixelsPerPortChangesCodes)
{
    TSDControl sd;
    sd.SetModel(14);
    // 700 nodes fit in 1024 pixels but not in 512, so this port can follow the step up and must
    // refuse the step down.
    for (int i = 0; i < 700; ++i)
        sd.GetComs()[1]->Add(TLnfData::Create());
    sd.GetComs()[2]->PixelCount = 2000;
    sd.SetPixelsPerPort(1024);
    EXPECT_EQ(sd.ModelCode, 6);
    EXPECT_EQ(sd.GetComs()[0]->PixelCount, 1024);
    EXPECT_EQ(sd.GetComs()[1]->PixelCount, 1024);
    EXPECT_EQ(sd.Coms().PixelsPerPort, 1024);
    sd.SetPixelsPerPort(512);
    EXPECT_EQ(sd.ModelCode, 14);
    EXPECT_EQ(sd.GetComs()[0]->PixelCount, 512);
    EXPECT_EQ(sd.GetComs()[1]->PixelCount, 1024);  // holds 700 nodes: not lowered below them

    // Each pair is walked both ways. 513 is the smallest size that needs the larger code, so the
    // step lies between 512 and 513. The pairs stay apart: 11 goes to 16 and returns to 11, not to
    // 3, although both small codes have the same layout.
    const std::pair<int, int> grow[] = {{3, 5}, {11, 16}, {14, 6}, {15, 17}};
    for (auto [small, large] : grow) {
        TSDControl c;
        c.ModelCode = static_cast<uint8_t>(small);
        c.SetPixelsPerPort(513);
        EXPECT_EQ(c.ModelCode, large);
        c.SetPixelsPerPort(512);
        EXPECT_EQ(c.ModelCode, small);
    }
    // Code 7 has no partner of another port size, so the request leaves the code alone.
    TSDControl other;
    other.ModelCode = 7;
    other.SetPixelsPerPort(100);
    EXPECT_EQ(other.ModelCode, 7);
}

// Requests are rounded up to a layout that exists: 2 to 4 ports become 4, 5 to 8 become 8, and the
// pixels become 512 or 1024. So 5 x 300 builds 8 x 512 with code 15. The alt flag chooses 16
// instead of 5 for 4 x 1024. Nine ports, zero, negative numbers or more than 1024 pixels build
// nothing and leave the code as it was.
TEST(Controls, SetLayout)
{
    struct Case {
        int ports, pixels;
        bool alt;
        int code, builtPorts, builtPixels;
    };
    const Case cases[] = {
        {4, 512, false, 11, 4, 512}, {3, 100, false, 11, 4, 512},  {2, 1, false, 11, 4, 512},
        {8, 512, false, 15, 8, 512}, {5, 300, false, 15, 8, 512},  {4, 1024, false, 5, 4, 1024},
        {4, 600, true, 16, 4, 1024}, {8, 513, false, 6, 8, 1024},  {1, 1024, false, 2, 1, 1024},
        {1, 512, false, 99, 1, 512},  // one port of 512 has no code: the old one stays
        {9, 512, false, 99, 0, 0},   {0, 512, false, 99, 0, 0},    {4, 0, false, 99, 0, 0},
        {4, 1025, false, 99, 0, 0},  {-4, 512, false, 99, 0, 0},
    };
    for (const Case& c : cases) {
        TSDFenControl sub;
        // 99 is none of the codes SetLayout assigns in this table, so finding it afterwards proves
        // that the code was left untouched.
        sub.ModelCode = 99;
        sub.SetLayout(c.ports, c.pixels, c.alt);
        EXPECT_EQ(sub.ModelCode, c.code) << c.ports << "x" << c.pixels;
        EXPECT_EQ(sub.Coms().Count(), c.builtPorts) << c.ports << "x" << c.pixels;
        if (c.builtPorts) {
            EXPECT_EQ(sub.Coms().Get(0)->PixelCount, c.builtPixels);
        }
    }
}

// The pin list is the variable part of a body: without pins it takes no bytes, with pins it adds a
// four-byte count and four bytes per pin. Three pins give 25 + 4 + 12 = 41. A master's body is
// five bytes longer than a plain one.
TEST(Controls, BodySizes)
{
    TSDControl sd;
    sd.SetModel(3);
    EXPECT_EQ(Body(sd).size(), 25u);
    sd.SetPins({0, 1, 2});
    std::vector<uint8_t> body = Body(sd);
    ASSERT_EQ(body.size(), 41u);
    // The count and the values start at body byte 12, each as a 32-bit number with the low byte
    // first.
    EXPECT_EQ(HexString(body.data() + 12, 16), "03 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00");
    TMasterControl m;
    EXPECT_EQ(Body(m).size(), 30u);
}

// Compares in both directions: the setters must produce the fixture, and reading the fixture must
// restore the fields and write the same bytes again. A field lost on reading would show in the
// second save even if no check names it.
TEST(Controls, ControllerRecordBytes)
{
    TSDControl sd;
    sd.SetModel(2);
    sd.SetColorOrder(2);
    sd.SetChipIndex(5);
    sd.GetComs()[0]->ColorOrder = 0;  // the fixture's port keeps its own order
    EXPECT_EQ(Saved(sd), HexBytes(kControl));

    auto read = Read(HexBytes(kControl));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ModelCode, 2);
    EXPECT_EQ(read->ColorOrder, 2);
    EXPECT_EQ(read->ChipIndex, 5);
    ASSERT_EQ(read->GetComs().size(), 1u);
    EXPECT_EQ(read->GetComs()[0]->Caption, "端口1");
    EXPECT_EQ(read->GetComs()[0]->Owner, read.get());
    EXPECT_EQ(dynamic_cast<TCustomSDControl*>(read.get())->Coms().PixelsPerPort, 0);
    EXPECT_EQ(Saved(*read), HexBytes(kControl));
}

// Each sub-controller has one port with one node, which is the smallest master that uses every
// level of the nesting. The second half checks what reading has to rebuild: the sub-controllers'
// names, their link to the master, the display name with the address, and the joined port list.
TEST(Controls, MasterRecordWithSubControllers)
{
    TMasterControl m;
    m.SetModel(8);
    m.SetAddress(IPStrToInt("192.168.1.10"));
    for (int i = 0; i < 2; ++i) {
        TSDFenControl* sub = NewSub(1, 1024);
        auto n = TLnfData::Create();
        n->Column = 5;
        n->Row = 7;
        n->X = 5;
        n->Y = 7;
        n->ViewX = 60;
        n->ViewY = 80;
        sub->GetComs()[0]->Add(n);
        sub->SetMaster(&m);
    }
    EXPECT_EQ(m.Number, 33);
    EXPECT_EQ(Saved(m), MasterFixture());

    // Nothing may be left over, as a following record would otherwise be read from the wrong
    // position.
    TMemoryStream rest;
    auto read = Read(MasterFixture(), &rest);
    ASSERT_TRUE(read);
    EXPECT_EQ(rest.Size(), 0);
    auto* rm = dynamic_cast<TMasterControl*>(read.get());
    ASSERT_TRUE(rm);
    EXPECT_EQ(rm->SubsFromZero, 1);
    EXPECT_EQ(rm->Number, 33);
    EXPECT_EQ(rm->GetAddressText(), "192.168.1.10");
    EXPECT_TRUE(rm->DisplayName.endsWith(" [192.168.1.10]")) << rm->DisplayName.toStdString();
    ASSERT_EQ(rm->SubCount(), 2);
    EXPECT_EQ(rm->Sub(0)->Name, "1");
    EXPECT_EQ(rm->Sub(1)->Name, "2");
    EXPECT_EQ(rm->Sub(1)->Master, rm);
    EXPECT_EQ(rm->Sub(1)->GetIndex(), 1);
    ASSERT_EQ(rm->GetComs().size(), 2u);
    // The joined list holds the very same port objects as the sub-controllers, not copies, so a
    // change made through one list is seen through the other.
    EXPECT_EQ(rm->GetComs()[1], rm->Sub(1)->GetComs()[0]);
    EXPECT_EQ(Saved(*rm), MasterFixture());
}

TEST(Controls, SubsFromZeroOnlyForModel8)
{
    for (int code : {8, 25, 28, 19}) {
        std::vector<uint8_t> b = MasterFixture();
        // Byte 7 is the first byte of the body, the model code. The rest of the record still
        // describes the same master, so a different SubsFromZero can only come from the code.
        b[7] = static_cast<uint8_t>(code);
        auto read = Read(b);
        ASSERT_TRUE(read);
        EXPECT_EQ(dynamic_cast<TMasterControl*>(read.get())->SubsFromZero, code == 8 ? 1 : 0) << code;
    }
}

// The class itself has to survive the round trip, since WriteFrame gives its own output here: a
// port of 1024 pixels fills 3072 bytes and as many zeros follow.
TEST(Controls, SpruceIsReadBackAsItself)
{
    TSDSpruceControl sp;
    sp.SetModel(TSDSpruceControl::Model);
    sp.GetComs()[0]->Add(TLnfData::Create());
    auto read = Read(Saved(sp));
    auto* rsp = dynamic_cast<TSDSpruceControl*>(read.get());
    ASSERT_TRUE(rsp);
    EXPECT_EQ(rsp->GetComs()[0]->Owner, rsp);
    EXPECT_EQ(Saved(*rsp), Saved(sp));
    TFrameData frame(1, 1);
    TMemoryStream out;
    rsp->WriteFrame(frame, out);
    EXPECT_EQ(out.Size(), 3072 + 3072);  // the port's buffer and the trailer of zeros

    // Model 2 of the same shape stays a plain controller.
    TSDControl plain;
    plain.SetModel(2);
    auto p = Read(Saved(plain));
    EXPECT_TRUE(dynamic_cast<TSDControl*>(p.get()));
    EXPECT_FALSE(dynamic_cast<TSDSpruceControl*>(p.get()));
}

// Of the kind bytes tried elsewhere in these tests, 1 gives a plain controller and 3 a master.
// Others give null instead of an object of a guessed class.
TEST(Controls, UnknownKindBytesAreRefused)
{
    for (uint8_t kind : {0, 2, 4, 255}) {
        TMemoryStream s = StreamOf(HexBytes(kControl));
        // Skips the kind byte, as the reader expects to start at the version.
        s.SetPosition(1);
        EXPECT_EQ(ReadControlRecord(s, kind), nullptr);
    }
}

TEST(Controls, OtherVersionsKeepDefaults)
{
    std::vector<uint8_t> b = HexBytes(kControl);
    // The low byte of the version. The body size stays valid, which lets the reader step over a
    // body it does not interpret and still find the ports.
    b[1] = 2;
    auto read = Read(b);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Version, 2);
    EXPECT_EQ(read->ModelCode, 0);
    EXPECT_EQ(read->ColorOrder, 0);
    EXPECT_EQ(read->GetComs().size(), 1u);  // the class part still follows the body
}

// The body size decides how many fields are read. Six bytes hold the model (0E = 14) and the
// colour order (3), and Expanded keeps its default of 1. A size of zero and a negative one (F0 FF
// FF FF is -16) both count as no body. The eight zero bytes after the body are the class part,
// with no ports.
TEST(Controls, ShortAndEmptyBodies)
{
    // A body of 6 bytes: model and colour order only.
    auto shortBody = Read(Cat(HexBytes("01 01 00 06 00 00 00 0E 00 03 00 00 00"), HexBytes("00 00 00 00 00 00 00 00")));
    ASSERT_TRUE(shortBody);
    EXPECT_EQ(shortBody->ModelCode, 14);
    EXPECT_EQ(shortBody->ColorOrder, 3);
    EXPECT_EQ(shortBody->Expanded, 1);
    for (const char* size : {"00 00 00 00", "F0 FF FF FF"}) {
        auto empty = Read(Cat(Cat(HexBytes("01 01 00"), HexBytes(size)), HexBytes("00 00 00 00 00 00 00 00")));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->ModelCode, 0);
        EXPECT_EQ(empty->LinkState, 0);
    }
}

// Cuts the fixture after every possible byte. The kind and the two version bytes are the minimum
// for an object; from three bytes on the reader returns a master with whatever was complete
// enough. The bounds of two sub-controllers and one node per port are those of the full fixture.
TEST(Controls, TruncatedMasterAtEveryOffset)
{
    const std::vector<uint8_t> full = MasterFixture();
    for (size_t cut = 1; cut < full.size(); ++cut) {
        TMemoryStream rest;
        auto c = Read(Head(full, cut), &rest);
        EXPECT_EQ(rest.Size(), 0) << cut;
        if (cut < 3) {
            EXPECT_EQ(c, nullptr) << cut;
            continue;
        }
        ASSERT_TRUE(c) << cut;
        auto* m = dynamic_cast<TMasterControl*>(c.get());
        ASSERT_TRUE(m);
        EXPECT_LE(m->SubCount(), 2) << cut;
        size_t ports = 0;
        for (TSDFenControl* sub : m->Subs())
            ports += sub->GetComs().size();
        // Holds for partly read sub-controllers too: the joined list must be rebuilt even when the
        // stream ends early.
        EXPECT_EQ(m->GetComs().size(), ports) << cut;
        for (TCom* com : m->GetComs())
            EXPECT_LE(com->Count(), 1) << cut;
        Saved(*m);  // whatever was read can be written again
    }
}

// Counts and sizes in a record are claims that the reader has to check against the bytes present,
// or a single patched number could demand billions of entries. A count that is too high yields the
// entries that exist, a negative one yields none.
TEST(Controls, HostileCounts)
{
    // Works on its own copy of the record, so the cases do not affect each other. memcpy is used
    // because the offset need not be aligned for a 32-bit write.
    auto patched = [](std::vector<uint8_t> b, size_t at, int32_t value) {
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    const std::vector<uint8_t> master = MasterFixture();
    // The number of sub-controllers is the last four bytes of the master's head, directly before
    // the first sub-controller.
    const size_t subCountAt = HexBytes(kMasterHead).size() - 4;
    // Seven bytes before the body, 25 of body without pins and four more bytes come before the
    // port count.
    const size_t portCountAt = 7 + 25 + 4;
    struct Case {
        const char* name;
        // In the rows below, -1 for subs marks a plain controller, for which portsOfFirst is the
        // expected number of ports. The oversized body gives 0 there because it takes in the bytes
        // of the port as well. The last row sets the pin flag at body byte 11 and claims
        // 2147483647 pins in a body that ends right after the count.
        std::vector<uint8_t> bytes;
        int subs, portsOfFirst;
    };
    const Case cases[] = {
        {"sub count max", patched(master, subCountAt, INT32_MAX), 2, 1},
        {"sub count negative", patched(master, subCountAt, -7), 0, 0},
        {"port count billion", patched(HexBytes(kControl), portCountAt, 1000000000), -1, 1},
        {"body size max", patched(HexBytes(kControl), 3, INT32_MAX), -1, 0},
        {"pin count in body", Cat(HexBytes("01 01 00 10 00 00 00 02 00 00 00 00 00 00 00 00 00 00 01 FF FF FF 7F"),
                                  HexBytes("00 00 00 00 00 00 00 00")),
         -1, 0},
    };
    for (const Case& c : cases) {
        auto read = Read(c.bytes);
        ASSERT_TRUE(read) << c.name;
        if (c.subs >= 0) {
            EXPECT_EQ(dynamic_cast<TMasterControl*>(read.get())->SubCount(), c.subs) << c.name;
            if (c.subs) {
                EXPECT_EQ(dynamic_cast<TMasterControl*>(read.get())->Sub(0)->GetComs().size(), 1u);
            }
        } else {
            EXPECT_EQ(read->GetComs().size(), static_cast<size_t>(c.portsOfFirst)) << c.name;
        }
        EXPECT_TRUE(read->Pins.empty()) << c.name;
    }
}

// Names are put together again by the setters, from the designation, the colour order and, on a
// master, the address. With white mode 4 the colour order plus one is appended: order 1 gives "RBG
// 2", and the caption repeats the number in brackets.
TEST(Controls, DisplayNamesAndCaptions)
{
    TSDControl sd;
    sd.SetModel(14);
    EXPECT_EQ(sd.DisplayName, "GV-14 8x512");
    sd.SetColorOrder(2);
    EXPECT_EQ(sd.DisplayName, "GV-14 8x512 GRB");
    EXPECT_EQ(sd.GetCaptionText(), "GV-14 8x512 GRB");
    sd.SetWhiteMode(4);
    sd.SetColorOrder(1);
    EXPECT_EQ(sd.DisplayName, "GV-14 8x512 RBG 2");
    EXPECT_EQ(sd.GetCaptionText(), "GV-14 8x512 RBG 2 (D 2)");
    // Codes without a designation keep the previous one; the name does not grow.
    sd.SetModel(24);
    // Called once more on purpose: if the old name were used as the base, each call would append
    // the suffix again.
    sd.UpdateDisplayName();
    EXPECT_EQ(sd.DisplayName, "GV-14 8x512 RBG 2");
    for (int code = 1; code <= 30; ++code)
        EXPECT_EQ(ModelDesignation(static_cast<uint8_t>(code)).isEmpty(), code == 24) << code;

    TMasterControl m;
    m.SetModel(25);
    m.SetAddress(IPStrToInt("10.0.0.7"));
    EXPECT_EQ(m.DisplayName, "GV-25 Aspen [10.0.0.7]");
    m.SetAddress(0);
    EXPECT_EQ(m.HasAddress, 0);
    EXPECT_EQ(m.GetAddressText(), "");
    EXPECT_EQ(m.DisplayName, "GV-25 Aspen");
}

// Chip names come from the chip file; a percent sign in one is text, not a placeholder.
TEST(Controls, CaptionKeepsPercentSignsOfChipNames)
{
    TempHome home;
    {
        // The inner block closes the file before the table is loaded; otherwise the line could
        // still sit in the write buffer.
        QFile f(home.File("CtrlType.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("IC%1,5\n");
    }
    ASSERT_TRUE(LoadChipTableFrom(home.File("CtrlType.ini")).FileFound);
    TSDControl sd;
    sd.SetModel(14);
    sd.SetShowChipName(1);
    sd.SetWhiteMode(4);
    sd.SetChipKey(GetChipKey(QStringLiteral("IC%1")));
    sd.SetColorOrder(2);
    EXPECT_EQ(sd.DisplayName, "GV-14 8x512  IC%1 GRB 3");
    EXPECT_EQ(sd.GetCaptionText(), "GV-14 8x512  IC%1 GRB 3 (D 3)");
    // The table is shared by the whole process, so it must not stay behind for tests that expect
    // none.
    FreeChipTable();
}

// One byte is written per block, not per port: model 6 has four blocks and gives four codes. A
// master writes those of its sub-controllers one after another, here 2 blocks for 8 x 512 and 2
// for 4 x 1024.
TEST(Controls, ChipCodes)
{
    // A table left loaded by another test could resolve the key 12345 used below and change the
    // expected code.
    FreeChipTable();
    TSDControl sd;
    sd.SetModel(6);
    sd.ChipIndex = 2;
    EXPECT_EQ(sd.GetDefaultChipCode(), 3);
    EXPECT_EQ(sd.GetChipCode(), 3);  // key 0: the index default
    sd.ChipIndex = 0;
    EXPECT_EQ(sd.GetChipCode(), 2);
    sd.ChipKey = 12345;  // no table: code 2
    TMemoryStream s;
    sd.WriteChipCodes(s);
    EXPECT_EQ(HexString(s.Memory(), static_cast<size_t>(s.Size())), "02 02 02 02");

    TMasterControl m;
    TSDFenControl* a = NewSub(8, 512);
    TSDFenControl* b = NewSub(4, 1024);
    a->SetMaster(&m);
    b->SetMaster(&m);
    m.SetChipIndex(2);
    m.SetChipKey(0);
    TMemoryStream ms;
    m.WriteChipCodes(ms);
    EXPECT_EQ(HexString(ms.Memory(), static_cast<size_t>(ms.Size())), "03 03 03 03");
}

// Shows how far each setter reaches. On a master, values go through the sub-controllers to the
// ports, and an empty pin list clears HasPins on both. HasColorOrder is true only while the
// sub-controllers agree, so one differing sub-controller turns it false; with none at all there is
// nothing to disagree.
TEST(Controls, SettingsReachPortsAndSubControllers)
{
    TMasterControl m;
    TSDFenControl* a = NewSub(4, 512);
    TSDFenControl* b = NewSub(4, 512);
    a->SetMaster(&m);
    b->SetMaster(&m);
    m.SetColorOrder(3);
    m.SetInvert(1);
    m.SetGamma(1);
    m.SetCopyMode(2);
    m.SetWhiteMode(1);
    m.SetOption(7);
    m.SetChipKey(0x77);
    m.SetChipIndex(9);
    m.SetPins({2, 1, 0});
    for (TCom* c : m.GetComs()) {
        EXPECT_EQ(c->ColorOrder, 3);
        EXPECT_EQ(c->Invert, 1);
        EXPECT_EQ(c->Gamma, 1);
        EXPECT_EQ(c->CopyMode, 2);
        EXPECT_EQ(c->WhiteMode, 1);
        EXPECT_EQ(c->Option, 7);
        EXPECT_EQ(c->ChipKey, 0x77);
        EXPECT_EQ(c->ChipIndex, 9);
        EXPECT_EQ(c->Pins, (TPinofArray{2, 1, 0}));
    }
    EXPECT_EQ(b->ColorOrder, 3);
    EXPECT_TRUE(m.HasChip());
    EXPECT_TRUE(m.HasColorOrder());
    b->SetColorOrder(0);
    EXPECT_FALSE(m.HasColorOrder());
    m.SetPins({});
    EXPECT_EQ(a->HasPins, 0);
    EXPECT_EQ(a->GetComs()[0]->HasPins, 0);

    // A stand-alone controller keeps its ports' chip settings.
    TSDControl sd;
    sd.SetModel(3);
    sd.SetChipIndex(4);
    sd.SetChipKey(99);
    EXPECT_EQ(sd.GetComs()[0]->ChipIndex, 0);
    EXPECT_EQ(sd.GetComs()[0]->ChipKey, 0);

    // Expanded passes on only when it changes; Enabled always.
    m.SetExpanded(0);
    a->Expanded = 1;
    m.SetExpanded(0);
    EXPECT_EQ(a->Expanded, 1);
    m.SetExpanded(1);
    EXPECT_EQ(b->Expanded, 1);
    m.SetEnabled(1);
    EXPECT_EQ(a->Enabled, 1);
    m.SetShowChipName(1);
    EXPECT_EQ(b->ShowChipName, 1);

    TMasterControl empty;
    EXPECT_TRUE(empty.HasChip());
    EXPECT_TRUE(empty.HasColorOrder());
}

// Every setting a master passes down, set once on the master, reaches every sub-controller and
// every port of each; settings the ports do not carry stop at the sub-controllers.
TEST(Controls, MasterSettingsReachEveryPortOfEverySub)
{
    using TControlCheck = std::function<bool(const TLEDControl&)>;
    using TPortCheck = std::function<bool(const TCom&)>;
    struct Case {
        const char* name;
        std::function<void(TLEDControl&)> set;
        TControlCheck controller;  // nullptr: the controllers keep no such value
        TPortCheck port;           // nullptr: ports carry no such value
    };
    const Case cases[] = {
        {"colour order", [](TLEDControl& c) { c.SetColorOrder(3); },
         [](const TLEDControl& c) { return c.ColorOrder == 3; }, [](const TCom& p) { return p.ColorOrder == 3; }},
        {"invert", [](TLEDControl& c) { c.SetInvert(1); }, [](const TLEDControl& c) { return c.Invert == 1; },
         [](const TCom& p) { return p.Invert == 1; }},
        {"gamma", [](TLEDControl& c) { c.SetGamma(1); }, [](const TLEDControl& c) { return c.Gamma == 1; },
         [](const TCom& p) { return p.Gamma == 1; }},
        {"copy mode", [](TLEDControl& c) { c.SetCopyMode(2); }, [](const TLEDControl& c) { return c.CopyMode == 2; },
         [](const TCom& p) { return p.CopyMode == 2; }},
        {"white mode", [](TLEDControl& c) { c.SetWhiteMode(1); },
         [](const TLEDControl& c) { return c.WhiteMode == 1; }, [](const TCom& p) { return p.WhiteMode == 1; }},
        {"option", [](TLEDControl& c) { c.SetOption(7); }, [](const TLEDControl& c) { return c.Option == 7; },
         [](const TCom& p) { return p.Option == 7; }},
        {"chip index", [](TLEDControl& c) { c.SetChipIndex(9); },
         [](const TLEDControl& c) { return c.ChipIndex == 9; }, [](const TCom& p) { return p.ChipIndex == 9; }},
        {"chip key", [](TLEDControl& c) { c.SetChipKey(0x77); },
         [](const TLEDControl& c) { return c.ChipKey == 0x77; }, [](const TCom& p) { return p.ChipKey == 0x77; }},
        {"pins", [](TLEDControl& c) { c.SetPins({2, 1, 0}); },
         [](const TLEDControl& c) { return c.HasPins == 1 && c.Pins == TPinofArray{2, 1, 0}; },
         [](const TCom& p) { return p.HasPins == 1 && p.Pins == TPinofArray{2, 1, 0}; }},
        {"pixels per port", [](TLEDControl& c) { c.SetPixelsPerPort(1024); }, nullptr,
         [](const TCom& p) { return p.PixelCount == 1024; }},
        {"show chip name", [](TLEDControl& c) { c.SetShowChipName(1); },
         [](const TLEDControl& c) { return c.ShowChipName == 1; }, nullptr},
        {"enabled", [](TLEDControl& c) { c.SetEnabled(0); }, [](const TLEDControl& c) { return c.Enabled == 0; },
         nullptr},
    };
    for (const Case& k : cases) {
        // A fresh master for each case, so that a value left by an earlier setter cannot make a
        // later check pass. The master has Enabled 0 from the start, which means the last case
        // sets an unchanged value and still expects it further down.
        TMasterControl m;
        NewSub(4, 512)->SetMaster(&m);
        NewSub(8, 512)->SetMaster(&m);
        k.set(m);
        if (k.controller) {
            EXPECT_TRUE(k.controller(m)) << k.name;
        }
        for (const TSDFenControl* s : m.Subs()) {
            if (k.controller) {
                EXPECT_TRUE(k.controller(*s)) << k.name << ", sub-controller " << s->GetIndex();
            }
            // Without this, a sub-controller with no ports would skip the inner loop and pass
            // unchecked.
            ASSERT_FALSE(s->GetComs().empty());
            for (const TCom* p : s->GetComs()) {
                if (k.port) {
                    EXPECT_TRUE(k.port(*p)) << k.name << ", sub-controller " << s->GetIndex() << ", "
                                            << p->Caption.toStdString();
                }
            }
        }
    }
}

// Follows one sub list through adding, inserting, swapping, moving and removing. After each step
// the joined port list has to match the order of the sub-controllers, and OnChange must fire with
// the master as sender.
TEST(Controls, MasterSubListChanges)
{
    TMasterControl m;
    int changes = 0;
    m.OnChange = [&](TLEDControl* sender) {
        EXPECT_EQ(sender, &m);
        ++changes;
    };
    TSDFenControl* a = NewSub(4, 512);
    TSDFenControl* b = NewSub(8, 512);
    a->SetMaster(&m);
    b->SetMaster(&m);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(m.GetComs().size(), 12u);
    EXPECT_TRUE(m.IsFirstSubControl(a));
    EXPECT_FALSE(m.IsFirstSubControl(b));

    TSDFenControl* c = NewSub(4, 1024);
    // Inserts before the given sub-controller, so the order is a, c, b. The ports of c start at
    // index 4 of the joined list, after the four of a.
    EXPECT_TRUE(m.InsertSubControl(b, c));
    EXPECT_EQ(c->Master, &m);
    EXPECT_EQ(c->GetIndex(), 1);
    EXPECT_EQ(m.GetComs()[4], c->GetComs()[0]);
    EXPECT_FALSE(m.InsertSubControl(nullptr, c));
    TSDFenControl stranger;
    auto* d = NewSub(4, 512);
    EXPECT_FALSE(m.InsertSubControl(&stranger, d));
    delete d;  // refused: still ours

    m.ExchangeSubControls(a, b);
    EXPECT_TRUE(m.IsFirstSubControl(b));
    EXPECT_EQ(m.GetComs()[0], b->GetComs()[0]);
    int before = changes;
    m.ExchangeSubControls(a, &stranger);  // not both listed: only the list is rebuilt
    EXPECT_TRUE(m.IsFirstSubControl(b));
    EXPECT_EQ(changes, before + 1);

    // Moving a sub-controller to another master leaves no second owner behind.
    TMasterControl other;
    // SetMaster takes the sub-controller out of its old master first. That leaves b and c with 8 +
    // 4 = 12 ports, the same total as at the start but from other sub-controllers.
    a->SetMaster(&other);
    EXPECT_EQ(m.SubCount(), 2);
    EXPECT_EQ(other.SubCount(), 1);
    EXPECT_EQ(m.GetComs().size(), 12u);
    m.RemoveSubControl(c);
    EXPECT_EQ(m.SubCount(), 1);

    m.RenumberComs();
    EXPECT_EQ(b->GetComs()[7]->Caption, "端口8");
}

// A node placed by coordinates has to be snapped to a grid cell before a frame can be sampled for
// it. Halves go to the even number: 25 / 10 = 2.5 becomes 2, and 35 / 10 = 3.5 becomes 4.
TEST(Controls, SnapAndFrames)
{
    TSDControl sd;
    sd.SetModel(3);
    auto n = TLnfData::Create();
    n->X = 25;
    n->Y = 35;
    sd.GetComs()[1]->Add(n);
    sd.SnapNodes(10, 10);
    EXPECT_TRUE(n->IsAt(2, 4));

    TFrameData frame(5, 5);
    frame.SetPixel(4, 2, 0x0000FF);
    TMemoryStream out;
    sd.WriteFrame(frame, out);
    ASSERT_EQ(out.Size(), 4 * 1536);
    // Ports are written one after another at full size, 512 pixels of 3 bytes each, so port 1
    // starts at byte 1536 although port 0 has no nodes. The low byte of the pixel value comes
    // first.
    EXPECT_EQ(HexString(out.Memory() + 1536, 3), "FF 00 00");
    TFrameData* layers[] = {&frame};
    TMemoryStream out2;
    sd.WriteLayers({layers[0]}, {ptRW}, out2);
    EXPECT_EQ(out2.Size(), 4 * 1536);
    EXPECT_EQ(out2.Memory()[1536], 0xFF);
    sd.FreeBuffers();
    EXPECT_TRUE(sd.GetComs()[1]->Buffer.empty());
}

// The first part of the address sits in the lowest byte: 192 is C0 and 20 is 14 at the top. Two
// kinds of bad input are told apart: a wrong number of parts returns 0, while four parts with one
// that is empty, not a number or outside 0 to 255 throw. Spaces around the parts are accepted.
TEST(Addresses, IPStrToIntAndBack)
{
    EXPECT_EQ(static_cast<uint32_t>(IPStrToInt("192.168.1.20")), 0x1401A8C0u);
    EXPECT_EQ(IPStrToInt(" 192 . 168.1 .20 "), IPStrToInt("192.168.1.20"));
    EXPECT_EQ(IPStrToInt("192.168.1"), 0);
    EXPECT_EQ(IPStrToInt("1.2.3.4.5"), 0);
    EXPECT_EQ(IPStrToInt(""), 0);
    for (const char* bad : {"a.b.c.d", "1.2.3.x", "-1.-1.-1.-1", "256.1.1.1", "1.2.3.", "1.2.3.999"})
        EXPECT_THROW(IPStrToInt(bad), EConvertError) << bad;
    EXPECT_EQ(IntToIPStr(0x1401A8C0), "192.168.1.20");
    EXPECT_EQ(IntToIPStr(-1), "255.255.255.255");
    QString t;
    IntToIPStr(0, t);
    EXPECT_EQ(t, "0.0.0.0");
}

TEST(Addresses, IncIPStr)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"192.168.1.255", 1, "192.168.2.0"}, {"192.168.1.10", 5, "192.168.1.15"},
        {"192.168.1.0", -1, "192.168.0.255"}, {"10.0.255.255", 1, "10.1.0.0"},
        {"192.168.1.10", 0, "192.168.1.10"},
    };
    for (auto [base, offset, expected] : cases)
        EXPECT_EQ(IncIPStr(base, offset), expected) << base << " + " << offset;
}

TEST(Addresses, MakeIPList)
{
    auto l = MakeIPList("192.168.1.10", 3);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l, (QStringList{"192.168.1.10", "192.168.1.11", "192.168.1.12"}));
    auto wrap = MakeIPList("192.168.1.254", 4);
    ASSERT_TRUE(wrap);
    EXPECT_EQ(*wrap, (QStringList{"192.168.1.254", "192.168.1.255", "192.168.2.0", "192.168.2.1"}));
    auto top = MakeIPList("255.255.255.254", 3);
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, (QStringList{"255.255.255.254", "255.255.255.255", ""}));
    EXPECT_EQ(MakeIPList("192.168.1.10", 0)->size(), 0);
    for (const char* bad : {"192.168.1", "", "a.b.c.d", "-1.-1.-1.-1", "192.168.1.300"})
        EXPECT_EQ(MakeIPList(bad, 3), nullptr) << bad;
}
