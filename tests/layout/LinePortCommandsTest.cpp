/*
 * Tests the layout clipboard format and the port commands that copy, paste, turn, reverse, cut,
 * insert and delete. A command is run on an editing frame, and the test then compares points,
 * paste state, undo entries or raw clipboard bytes with values worked out by hand. CopySelection
 * fills both the clipboard and the paste buffer, so PasteAt can follow it directly, while
 * PasteFromClipboard rebuilds that buffer from the clipboard bytes. The clipboard is shared by the
 * whole process, so a test that reads it first puts its own content there. PasteAt starts at the
 * frame's current port, which therefore has to be set beforehand.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

#include "EditingFixture.h"
#include "LineClipboard.h"
#include "LinePortCommands.h"

namespace {

// The commands object works on the frame, undo list and placement helper of the base fixture,
// which C++ constructs before this member.
struct TPortFixture : TEditingFixture {
    TLinePortCommands ports{frame, undo, place};

    // controllers x 4 ports of 512 on a 60 x 60 canvas.
    explicit TPortFixture(int controllers = 1) : TEditingFixture(60, 60)
    {
        // Starts at 1 because the base fixture already brings the first controller: with 4, three
        // are added and the ports run from 0 to 15.
        for (int i = 1; i < controllers; ++i)
            place.AddDefaultController();
        frame.SetCurrentPort(Port(0));
    }
    // Sets the flag on the point and also enters it in the frame's selection list, so that the two
    // agree as they would after a selection in the editor.
    void Select(TCom* port, int from, int count)
    {
        for (int i = from; i < from + count; ++i) {
            const TLnfDataPtr& n = port->GetItem(i);
            n->Selected = 1;
            frame.FSelection.Add(n);
        }
    }
    // Lays points left to right and starts a new row after 40: 300 points take seven full rows and
    // 20 points of an eighth. They go straight into the port, so no undo entry is made and a test
    // can count just the entries of its commands.
    void Fill(TCom* port, int col, int row, int count)
    {
        for (int i = 0; i < count; ++i)
            port->Add(place.NewGridPoint(col + i % 40, row + i / 40));
    }
};

// Writes the low byte first whatever the byte order of the machine. The cast to unsigned keeps the
// shift well defined for negative values: -1 becomes four bytes of 0xFF.
void Le32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// Copies the bit pattern rather than converting the number, so the expected bytes match a float
// stored unchanged.
void LeFloat(std::vector<uint8_t>& out, float f)
{
    int32_t v;
    std::memcpy(&v, &f, 4);
    Le32(out, v);
}

// Gives an empty vector when the clipboard holds no layout block, so callers must assert the size
// before they index or take begin() + 8.
std::vector<uint8_t> ClipboardBytes()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(SLayoutClipboardFormat))
        return {};
    const QByteArray a = mime->data(SLayoutClipboardFormat);
    return std::vector<uint8_t>(a.begin(), a.end());
}

TEST(LineClipboard, BlockHeaderOfAThousandByteRecord)
{
    const std::vector<uint8_t> data(1000, 0x5A);
    PutClipboardBuffer(TClipRecord::LayoutKind, data);
    const std::vector<uint8_t> block = ClipboardBytes();
    ASSERT_EQ(block.size(), 1008u);
    // The header is the kind and then the data length, each 32 bits with the low byte first. 1000
    // is 0x3E8, hence E8 03 00 00; the length leaves out the 8 header bytes.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8), (std::vector<uint8_t>{1, 0, 0, 0, 0xE8, 0x03, 0, 0}));
    EXPECT_TRUE(HasClipboardKind(1));
    EXPECT_FALSE(HasClipboardKind(2));
    std::vector<uint8_t> back;
    ASSERT_TRUE(GetClipboardData(1, back));
    EXPECT_EQ(back, data);
}

TEST(LineClipboard, RecordBytesOfAThousandCopiedPoints)
{
    TPortFixture e;
    // 40 x 25 points from (5, 3), their float positions off the grid by a quarter.
    for (int i = 0; i < 1000; ++i) {
        TLnfDataPtr n = e.place.NewGridPoint(5 + i % 40, 3 + i / 40);
        n->X += 0.25f;
        e.Port(0)->Add(n);
    }
    e.Select(e.Port(0), 0, 1000);
    e.ports.CopySelection();

    std::vector<uint8_t> expected;
    for (int v : {0, 0, 40, 25})
        Le32(expected, v);
    Le32(expected, 1);  // one path
    Le32(expected, 1000);
    for (int i = 0; i < 1000; ++i) {
        Le32(expected, i % 40);
        Le32(expected, i / 40);
    }
    Le32(expected, 1);  // one port offset
    Le32(expected, 0);
    Le32(expected, 1000);
    for (int i = 0; i < 1000; ++i) {
        // Length of the node block that follows: seven 4-byte values. Column, row and view
        // position count from the block's corner, but the float position stays absolute: the first
        // point is at column 0 with X = 5.25.
        Le32(expected, 28);
        Le32(expected, i % 40);
        Le32(expected, i / 40);
        LeFloat(expected, static_cast<float>(5 + i % 40) + 0.25f);
        LeFloat(expected, static_cast<float>(3 + i / 40));
        LeFloat(expected, static_cast<float>(i % 40 * 10));
        LeFloat(expected, static_cast<float>(i / 40 * 10));
        Le32(expected, -1);
    }
    const std::vector<uint8_t> block = ClipboardBytes();
    ASSERT_EQ(block.size(), expected.size() + 8);
    // The record has 40036 bytes (0x9C64), so the length bytes are 64 9C 00 00. The last one can
    // be written as a plain 0 because the size stays below 2^24.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8),
              (std::vector<uint8_t>{1, 0, 0, 0, static_cast<uint8_t>(expected.size()), static_cast<uint8_t>(expected.size() >> 8),
                                    static_cast<uint8_t>(expected.size() >> 16), 0}));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + 8));
}

TEST(LineClipboard, CopyWithNothingSelectedLeavesTheClipboard)
{
    TPortFixture e;
    // Kind 7 is a marker: it would be gone if a copy without a selection wrote even an empty
    // record.
    PutClipboardBuffer(7, {1, 2, 3});
    e.ports.CopySelection();
    EXPECT_TRUE(HasClipboardKind(7));
}

TEST(LineClipboard, DamagedRecordsChangeNothing)
{
    // A sound record: bounds 2 x 1, one path (0,0) (1,0), offset 0, two preview points.
    const auto sound = [] {
        std::vector<uint8_t> r;
        // These thirteen values fill bytes 0 to 51: bounds from 0, path count at 16, path length
        // at 20, path points from 24, port count at 40, port offset at 44, point count at 48. Two
        // nodes of 12 bytes follow from 52, 76 bytes in all. The offsets in the cases below depend
        // on this layout.
        for (int v : {0, 0, 2, 1, 1, 2, 0, 0, 1, 0, 1, 0, 2})
            Le32(r, v);
        for (int c = 0; c < 2; ++c) {
            Le32(r, 8);
            Le32(r, c);
            Le32(r, 0);
        }
        return r;
    };
    struct Case {
        const char* what;
        size_t at;      // byte offset of the 32-bit value to replace
        int32_t value;  // replacement
        size_t cut;     // or: keep only this many bytes (0: keep all)
    } cases[] = {
        {"cut inside the bounds", 0, 0, 10},
        {"empty width", 8, 0, 0},
        {"huge width", 8, 0x7FFFFFFF, 0},
        {"path count beyond the bytes", 16, 1000, 0},
        {"negative path count", 16, -1, 0},
        {"path length beyond the bytes", 20, 100000, 0},
        {"path point right of the block", 24, 2, 0},
        {"path point above the block", 28, -1, 0},
        {"port count unlike path count", 40, 2, 0},
        {"first port offset not 0", 44, 3, 0},
        {"point count beyond the bytes", 48, 50, 0},
        {"node block beyond the bytes", 52, 400, 0},
        {"node outside the bounds", 56, 9, 0},
        {"cut inside the points", 0, 0, 60},
    };
    TClipRecord good;
    ASSERT_TRUE(good.Read(sound().data(), sound().size()));
    ASSERT_EQ(good.Paths.size(), 1u);
    ASSERT_EQ(good.Points.size(), 2u);
    // The nodes here carry only column and row (8 bytes), so the view position is derived: column
    // 1 gives (1 + 1) x 10 = 20.
    EXPECT_EQ(good.Points[1]->ViewX, 20.0f);  // a short node block gives the grid view position
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = sound();
        if (c.cut)
            bytes.resize(c.cut);
        else
            std::memcpy(bytes.data() + c.at, &c.value, 4);
        // Reads into a record that is already filled, which shows that a failed Read leaves the
        // earlier paths and points in place.
        TClipRecord r = good;
        EXPECT_FALSE(r.Read(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(r.Paths, good.Paths) << c.what;
        EXPECT_EQ(r.Points.size(), 2u) << c.what;
    }
    // Offsets must grow and stay within reach.
    TClipRecord two;
    two.Bounds = {0, 0, 1, 1};
    two.Paths = {{{0, 0}}, {{0, 0}}};
    // The first list fails to grow from one path to the next; the second goes one past the largest
    // offset allowed.
    for (const std::vector<int32_t>& offsets :
         {std::vector<int32_t>{0, 0}, std::vector<int32_t>{0, TClipRecord::MaxPortOffset + 1}}) {
        two.Ports = offsets;
        const std::vector<uint8_t> bytes = two.Write();
        TClipRecord r;
        EXPECT_FALSE(r.Read(bytes.data(), bytes.size())) << offsets[1];
    }
    // A damaged block length is refused.
    const uint8_t block[] = {1, 0, 0, 0, 9, 0, 0, 0, 1, 2};
    const uint8_t* data = nullptr;
    size_t length = 0;
    EXPECT_FALSE(ClipBlockData(block, sizeof block, 1, data, length));
}

TEST(LinePortCommands, PasteGoesOntoConsecutivePortsFromTheMarkedOne)
{
    TPortFixture e(4);
    e.Fill(e.Port(3), 0, 0, 2);
    e.Fill(e.Port(5), 0, 5, 3);
    e.Select(e.Port(3), 0, 2);
    e.Select(e.Port(5), 0, 3);
    e.ports.CopySelection();
    // Offsets count from the first source port: ports 3 and 5 give 0 and 2. Pasting at port 10
    // therefore fills 10 and 12 and leaves 11 empty.
    EXPECT_EQ(e.ports.FPastePorts, (std::vector<int32_t>{0, 2}));
    ASSERT_TRUE(e.ports.PasteFromClipboard());
    EXPECT_EQ(e.ports.FPastePorts, (std::vector<int32_t>{0, 2}));

    e.frame.SetCurrentPort(e.Port(10));
    e.ports.PasteAt(10, 20);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(10)), QStringLiteral("(10,20) (11,20)"));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(12)), QStringLiteral("(10,25) (11,25) (12,25)"));
    // Both ports were filled by one paste, so a single undo step takes it back.
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);

    // Port 12 full: both paths move on to the next pair that takes them.
    e.frame.FPortLimit = 4;
    e.frame.SetCurrentPort(e.Port(10));
    e.ports.PasteAt(30, 30);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(11)), QStringLiteral("(30,30) (31,30)"));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(13)), QStringLiteral("(30,35) (31,35) (32,35)"));
    EXPECT_EQ(e.frame.FCurrentPort, e.Port(11));
}

TEST(LinePortCommands, PasteChecksEachPortsOwnLimit)
{
    TPortFixture e;
    e.frame.FPortLimit = 1024;  // the box allows more than these 512-point ports hold
    e.Fill(e.Port(0), 0, 0, 300);
    e.Fill(e.Port(1), 0, 20, 300);
    e.Select(e.Port(1), 0, 300);
    e.ports.CopySelection();
    e.frame.SetCurrentPort(e.Port(0));
    e.ports.PasteAt(0, 40);
    // 300 + 300 = 600 is under the box's 1024 but over the 512 a port holds, so the paste passes
    // ports 0 and 1 and lands on the empty port 2.
    EXPECT_EQ(e.Port(0)->Count(), 300);
    EXPECT_EQ(e.Port(1)->Count(), 300);
    EXPECT_EQ(e.Port(2)->Count(), 300);
}

TEST(LinePortCommands, PasteStopsWhenNoPortCanTakeThePath)
{
    TPortFixture e;
    e.Fill(e.Port(0), 0, 0, 300);
    e.Select(e.Port(0), 0, 300);
    e.ports.CopySelection();
    e.frame.FModelFamily = 4;  // adds no controller
    // Port 0 already has its 300 points and gets none here. With 300 in each of the four ports,
    // another 300 fits nowhere, and the total must stay at 1200.
    for (int p = 0; p < 4; ++p)
        e.Fill(e.Port(p), 0, 10 + p, p == 0 ? 0 : 300);
    e.frame.SetCurrentPort(e.Port(0));
    e.ports.PasteAt(0, 30);
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|没有能放下300个点的端口")});
    EXPECT_EQ(e.frame.FDocument->GetNodeCount(), 1200);
}

TEST(LinePortCommands, TurningThePastedBlockFourTimes)
{
    TPortFixture e;
    e.Fill(e.Port(0), 2, 2, 3);
    e.Fill(e.Port(1), 2, 3, 1);
    e.Select(e.Port(0), 0, 3);
    e.Select(e.Port(1), 0, 1);
    e.ports.CopySelection();
    const QString points = TEditingFixture::Nodes(e.frame.FPasteBuffer);
    e.ports.TurnPasteBlock();
    // A quarter turn clockwise makes the 3 x 2 block 2 x 3 and swings its bounds to the left of
    // the origin. Paths still count from the block's corner: (x, y) becomes (1 - y, x), so (2, 0)
    // goes to (1, 2).
    EXPECT_EQ(e.frame.FPasteBounds, (TRect{-2, 0, 0, 3}));
    EXPECT_EQ(TEditingFixture::Path(e.ports.FPastePaths[0]), QStringLiteral("(1,0) (1,1) (1,2)"));
    EXPECT_EQ(TEditingFixture::Path(e.ports.FPastePaths[1]), QStringLiteral("(0,0)"));
    // The turned block went to the clipboard and reads back.
    ASSERT_TRUE(e.ports.PasteFromClipboard());
    EXPECT_EQ(e.frame.FPasteBounds, (TRect{-2, 0, 0, 3}));
    // Three more turns complete the circle, which must restore points and bounds exactly, with no
    // drift from rounding or from the trip through the clipboard.
    for (int i = 0; i < 3; ++i)
        e.ports.TurnPasteBlock();
    EXPECT_EQ(TEditingFixture::Nodes(e.frame.FPasteBuffer), points);
    EXPECT_EQ(e.frame.FPasteBounds, (TRect{0, 0, 3, 2}));
}

TEST(LinePortCommands, ReversingIsUndoable)
{
    TPortFixture e;
    e.Fill(e.Port(0), 0, 0, 3);
    e.ports.ReversePort(e.Port(0));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(2,0) (1,0) (0,0)"));
    e.undo.Undo();
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(0,0) (1,0) (2,0)"));
    e.Fill(e.Port(1), 5, 5, 1);
    e.ports.ReversePort(e.Port(1));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(1)), QStringLiteral("(5,5)"));
}

TEST(LinePortCommands, PortCutTakesThePointsAway)
{
    TPortFixture e;
    e.Fill(e.Port(1), 0, 0, 3);
    e.ports.PortCut(e.Port(1));
    EXPECT_TRUE(e.Port(1)->IsEmpty());
    // The cut must also free the grid cells, or the node would still count as occupied.
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(1, 0), 0);
    ASSERT_TRUE(e.ports.PasteFromClipboard());
    EXPECT_EQ(TEditingFixture::Path(e.ports.FPastePaths[0]), QStringLiteral("(0,0) (1,0) (2,0)"));
    // Copying an empty port leaves the clipboard alone, so the three points cut before can still
    // be read back.
    e.ports.PortCopy(e.Port(0));  // empty: nothing
    ASSERT_TRUE(e.ports.PasteFromClipboard());
    EXPECT_EQ(e.ports.FPastePaths[0].size(), 3u);
}

TEST(LinePortCommands, InsertAndDeletePorts)
{
    TPortFixture e;
    for (int p = 0; p < 4; ++p)
        e.Fill(e.Port(p), 0, p, p + 1);
    // Insert: the last port holds points, so a controller is added and everything moves up one.
    e.ports.PortInsert(e.Port(1));
    // The ports held 1, 2, 3 and 4 points. With an empty one put in at index 1 they hold 1, 0, 2,
    // 3 and 4, which needs a fifth port and so a second controller of four.
    ASSERT_EQ(e.PortCount(), 8);
    EXPECT_TRUE(e.Port(1)->IsEmpty());
    EXPECT_EQ(e.Port(2)->Count(), 2);
    EXPECT_EQ(e.Port(4)->Count(), 4);
    // Delete: the port's points go, the ones after move down, the last port stays and is empty.
    e.ports.PortDelete(e.Port(0));
    EXPECT_EQ(e.PortCount(), 8);
    EXPECT_TRUE(e.Port(0)->IsEmpty());
    EXPECT_EQ(e.Port(1)->Count(), 2);
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(0, 0), 0);
    e.ports.PortDelete(e.Port(7));
    EXPECT_EQ(e.PortCount(), 8);
    EXPECT_TRUE(e.Port(7)->IsEmpty());
    // One entry for the insert, including the controller it added, and one for each delete, even
    // that of the empty last port.
    EXPECT_EQ(e.frame.FUndoList.size(), 3u);
}

TEST(LinePortCommands, MasterPortDeleteKeepsLargePortsOffTheFirstUnit)
{
    TEditingFixture e(60, 60);
    e.frame.FDocument->Clear();
    // Clearing the document removes its ports, so the current port must not go on pointing at one
    // of them.
    e.frame.FCurrentPort = nullptr;
    e.frame.FModelFamily = 5;
    e.frame.FPortFormat = 1;
    e.frame.SetPortSizeMode(1);  // Cedar units of 8 x 1024
    TLinePortCommands ports(e.frame, e.undo, e.place);
    e.place.AddDefaultController();
    auto* master = dynamic_cast<TMasterControl*>(e.frame.FDocument->GetControl(0));
    ASSERT_NE(master, nullptr);
    TCom* port5 = master->AllComs()[5];
    // Only the number matters here, so the points get no grid position.
    for (int i = 0; i < 600; ++i)
        port5->Add(TLnfData::Create());
    ports.DeleteMasterPortAt(master->AllComs()[2]);  // port 5 would move onto port 3
    // A refused delete has to be turned down before anything moves: the points stay where they are
    // and no undo entry appears.
    EXPECT_EQ(port5->Count(), 600);
    EXPECT_TRUE(e.frame.FUndoList.empty());
    ports.DeleteMasterPortAt(master->AllComs()[3]);  // only port 4, empty, moves onto the first unit
    EXPECT_EQ(master->AllComs()[4]->Count(), 600);
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);
}

}  // namespace
