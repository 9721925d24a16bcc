/*
 * Exercises the layout editor's frame on small documents built in memory or in a temporary home
 * directory: its state and hit testing, the wiring file, and the layout file. Two hand-written hex
 * strings supply the file data; LayoutFixture joins them into an image of 255 bytes, and
 * ConfigFixture places that image behind a block of 8000 bytes. Several tests of refused input
 * call StartEditing first, so that the frame has something to lose, and compare Record before and
 * after the failed read. Offsets patched in the tests are counted on the fixture's bytes, so a
 * change to the hex strings must be carried into them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Line.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

// A layout file written by hand: a 16 x 8 canvas with one Spruce controller (model 18) whose one
// port of 1024 holds the nodes (2, 3) and (15, 7). The header carries bytes that no writer sets
// (offsets 10, 11, 15 and 28 to 35), layout kind 5 at offset 8, 3 at offset 12 and 7 at 14.
const char* const kLayoutHeader =
    "71 78 6C 00  01 00  01 00  05 00  AB CD  03 00  07  EE"
    "10 00 00 00  08 00 00 00  00 04 00 00  11 22 33 44 55 66 77 88";
// Blocks carry their length in front: 0x40 means 64 bytes, so with the 36-byte header the
// controller count starts at 36 + 68 = 104 and the controller's kind byte is at 108. A node takes
// 4 + 28 = 32 bytes: column, row, X and Y as floats, view X and view Y, and a last field of FF
// bytes. View positions are (index + 1) * 10, so node (2, 3) lies at (30, 40) and node (15, 7) at
// (160, 80).
const char* const kDocumentRecord =
    // head block: cell 10 x 10, grid 8 rows x 16 columns, reserved, view 8 x 16, colour order -1,
    // no channel pattern, chip/HDMI/address bytes, gains 1.0, maxima 255, floors 0, gain 1.0
    "40 00 00 00"
    "00 00 20 41  00 00 20 41  08 00 00 00  10 00 00 00  00 00 00 00  08 00 00 00  10 00 00 00"
    "FF FF FF FF  00 00 00 00  00  00  00"
    "00 00 80 3F  00 00 80 3F  00 00 80 3F  FF FF FF  00 00 00 00 00 00  00 00 80 3F"
    // one controller: kind 1, version 1, body of 25 bytes (model 18, expanded)
    "01 00 00 00"
    "01  01 00  19 00 00 00"
    "12 00  00 00 00 00  00  00 00 00 00  00  00 00 00 00 00 00 00 00  01  00  00  00  00"
    // port count 1, one port stored: 1024 pixels, current mark, enabled
    "01 00 00 00  01 00 00 00"
    "23 00 00 00  00 04 00 00  01  00 00 00 00  00 00 00 00  00  00  00 00 00 00  00 00 00 00"
    "00 00 00 00 00 00 00 00  01  00  00  00"
    // two nodes
    "02 00 00 00"
    "1C 00 00 00  02 00 00 00  03 00 00 00  00 00 00 40  00 00 40 40  00 00 F0 41  00 00 20 42  FF FF FF FF"
    "1C 00 00 00  0F 00 00 00  07 00 00 00  00 00 70 41  00 00 E0 40  00 00 20 43  00 00 A0 42  FF FF FF FF";

std::vector<uint8_t> LayoutFixture()
{
    // The record follows the header without padding, which is why tests can address it as offset
    // 36 plus a position in the record, or count back from the end to reach the nodes.
    std::vector<uint8_t> bytes = HexBytes(kLayoutHeader);
    std::vector<uint8_t> record = HexBytes(kDocumentRecord);
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// The wiring file of the fixture's document: one block for the Spruce (chip code 2), zeros to
// 8000, then the layout image.
std::vector<uint8_t> ConfigFixture()
{
    std::vector<uint8_t> bytes(8000, 0);
    // Byte 1 is the number of blocks and byte 3 the code of the first one; byte 2 between them
    // stays zero. The head must match what SaveConfig produces, because
    // SaveLoadSaveIsByteIdentical compares a whole file with this fixture.
    bytes[0] = 1;
    bytes[1] = 1;
    bytes[3] = 2;
    std::vector<uint8_t> image = LayoutFixture();
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

// Writes at most count bytes; the default SIZE_MAX is cut down to the size of the vector, and a
// smaller count produces a truncated file. ASSERT_TRUE needs a function returning void and leaves
// only this helper: the calling test records the failure but runs on.
void WriteFile(const QString& name, const std::vector<uint8_t>& bytes, size_t count = SIZE_MAX)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(std::min(count, bytes.size())));
}

// Yields an empty vector for a file that cannot be opened, the same result as for an empty file. A
// comparison of two read files therefore proves something only if one of them is also checked
// against known bytes.
std::vector<uint8_t> ReadFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

// Serialises the document so that two states can be compared with one ==. The comparison covers
// what SaveToStream writes; the selection, the current port and the undo list belong to the frame
// and need checks of their own.
std::vector<uint8_t> Record(const TLEDControlHelper& doc)
{
    TMemoryStream s;
    doc.SaveToStream(s);
    return s.Bytes();
}

TMemoryStream StreamOf(const std::vector<uint8_t>& bytes)
{
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Rewinds the stream, so that the code under test starts reading at the first byte instead of
    // behind the data just written.
    s.SetPosition(0);
    return s;
}

// Stands in for the window and records what the frame reports. The tests declare it before the
// frame that points to it, so it is destroyed after that frame.
struct TUndoRecordingView : ILineFrameView {
    std::vector<QString> errors;
    int undoUpdates = 0;
    void ShowError(const QString& caption, const QString& text) override
    {
        // Caption and text are joined by a bar, so one string comparison checks both.
        errors.push_back(caption + QLatin1Char('|') + text);
    }
    // The number of calls is kept, not just a flag, so a test can demand exactly one notification
    // for one opened file.
    void UndoActionsChanged() override { ++undoUpdates; }
};

// An editor in the middle of work: a 4 x 4 canvas, a plain controller of model 3 (4 x 512)
// with a point, its first port current, that point selected, one undo snapshot.
void StartEditing(TLineFrame& f)
{
    // The controller is moved into the document further down, but the raw port pointer stays
    // valid: moving a unique_ptr hands over the object without relocating it.
    auto c = std::make_unique<TSDControl>();
    c->SetModel(3);
    TCom* port = c->Coms().Get(0);
    auto node = TLnfData::Create();
    node->Column = 1;
    node->Row = 2;
    // Being selected is recorded twice, as this mark on the node and as an entry in the frame's
    // FSelection; the fixture has to set both.
    node->Selected = 1;
    port->Add(node);
    f.FDocument->AddControl(std::move(c));
    f.SetCanvasSize(4, 4, false);
    // The node was added straight to the port and the map is sized by SetCanvasSize, so the map is
    // rebuilt after both steps. It marks cell (1, 2) only while the frame's unique points are
    // switched on.
    f.RebuildOccupancyMap();
    f.SetCurrentPort(port);
    f.FSelection.Add(node);
    // An empty stream is enough here: the tests count the undo entries and do not restore this
    // one.
    f.FUndoList.push_back(std::make_unique<TMemoryStream>());
}

// Hands out a sub-controller without a master. Callers give up the unique_ptr with release() in
// the same expression that attaches the object through SetMaster.
std::unique_ptr<TSDFenControl> Sub(uint8_t model, int32_t chipIndex)
{
    auto s = std::make_unique<TSDFenControl>();
    s->SetModel(model);
    s->SetChipIndex(chipIndex);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State, canvas and hit testing

TEST(LineFrame, StartsWithTheEditorsDefaults)
{
    // Other tests build on these values: a plain controller of an unlisted code is expected to
    // leave family 5, format 1 and size mode 0, and refused files must leave layout kind 3.
    TLineFrame f;
    EXPECT_EQ(f.FModelFamily, 5);
    EXPECT_EQ(f.FPortFormat, 1);
    EXPECT_EQ(f.FPortSizeMode, 0);
    EXPECT_EQ(f.FPortLimit, 512);
    EXPECT_EQ(f.FLayoutKind, 3);
    EXPECT_EQ(f.FContentWidth, 100);
    EXPECT_EQ(f.FContentHeight, 200);
    EXPECT_TRUE(f.FUniquePoints);
    EXPECT_FALSE(f.FLoaded);
    EXPECT_FALSE(f.FReplyEvent.IsSet());
    EXPECT_EQ(f.FLayoutHeader.Bytes, (std::array<uint8_t, 36>{}));
}

TEST(LineFrame, SetCanvasSizeSizesDocumentMapAndContent)
{
    TLineFrame f;
    // A size is refused when either dimension is zero or negative, even if the other is fine; the
    // canvas keeps its initial width of 0.
    f.SetCanvasSize(0, 5, false);
    f.SetCanvasSize(5, -1, false);
    EXPECT_EQ(f.FCanvasWidth, 0);

    f.SetCanvasSize(30, 20, false);
    EXPECT_EQ(f.FCanvasWidth, 30);
    EXPECT_EQ(f.FCanvasHeight, 20);
    // The content is ten units per cell plus one margin of ten: 30 * 10 + 10 = 310 and 20 * 10 +
    // 10 = 210.
    EXPECT_EQ(f.FContentWidth, 310);
    EXPECT_EQ(f.FContentHeight, 210);
    EXPECT_EQ(f.FDocument->GridWidth, 30);
    EXPECT_EQ(f.FDocument->ViewHeight, 20);
    EXPECT_EQ(f.FDocument->CellWidth, 10.0f);
    EXPECT_EQ(f.FOccupancy.Width(), 30);
    EXPECT_EQ(f.FOccupancy.Height(), 20);
    EXPECT_EQ(f.FStatusText, QStringLiteral("W:30,H:20"));
    EXPECT_EQ(f.FWidthText, QStringLiteral("30"));
    EXPECT_EQ(f.FHeightText, QStringLiteral("20"));
    EXPECT_TRUE(f.FEditsEnabled);
}

TEST(LineFrame, HitGridNodeToleranceAndCanvasEdges)
{
    // Hit columns and rows count from 1, because node 1 lies at view position 10, while the Column
    // and Row stored in a point count from 0. The point with Column 2 has view X 30 and would be
    // hit as column 3.
    TLineFrame f;
    f.SetCanvasSize(5, 4, false);  // nodes at x 10..50, y 10..40; content 60 x 50
    struct Case {
        int x, y;
        bool hit;
        int col, row;
    };
    // A coordinate is rounded to the nearest multiple of ten and may be at most 3 away from it: 13
    // belongs to node 1, while 14 is 4 away and misses. The rounded index must also name a node,
    // so x = 57 is near 60 but fails, as column 6 does not exist on a canvas of five.
    const Case cases[] = {
        {10, 10, true, 1, 1},   {13, 10, true, 1, 1},  {14, 10, false, 0, 0}, {7, 10, true, 1, 1},
        {6, 10, false, 0, 0},   {10, 13, true, 1, 1},  {10, 14, false, 0, 0}, {13, 13, true, 1, 1},
        {15, 10, false, 0, 0},  // halfway rounds to the even node 2 and is 5 away
        {50, 40, true, 5, 4},   {53, 40, true, 5, 4},  {54, 40, false, 0, 0}, {50, 43, true, 5, 4},
        {50, 44, false, 0, 0},  {47, 37, true, 5, 4},
        // within 3 of a position in the margin: no node lies there
        {57, 10, false, 0, 0},  {60, 50, false, 0, 0}, {10, 48, false, 0, 0}, {2, 2, false, 0, 0},
        {-1, 10, false, 0, 0},  {61, 10, false, 0, 0}, {10, 51, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The row comes before the column in HitGridNode's arguments, the reverse of the point's x
        // and y. The start value -7 is no possible node, so a hit that forgets to set an output
        // shows up; after a miss the outputs are not checked.
        int32_t row = -7, col = -7;
        const bool hit = f.HitGridNode(QPoint(c.x, c.y), row, col);
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(col, c.col) << c.x << "," << c.y;
            EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        }
    }
}

TEST(LineFrame, CurrentPortMoveTheMark)
{
    TLineFrame f;
    // The ports are declared after the frame and so destroyed before it. Ending the test with
    // SetCurrentPort(nullptr) leaves the frame without a pointer to a dead port.
    TCom a, b;
    f.SetCurrentPort(&a);
    EXPECT_EQ(a.Selected, 1);
    // Choosing the current port again must not lose its mark, which would happen if the old port
    // were unmarked after the new one was marked.
    f.SetCurrentPort(&a);
    EXPECT_EQ(a.Selected, 1);
    f.SetCurrentPort(&b);
    EXPECT_EQ(a.Selected, 0);
    EXPECT_EQ(b.Selected, 1);
    f.SetCurrentPort(nullptr);
    EXPECT_EQ(b.Selected, 0);
    EXPECT_EQ(f.FCurrentPort, nullptr);
}

TEST(LineFrame, EditModesSetCursors)
{
    struct Recorder : ILineFrameView {
        std::vector<TLineCursor> cursors;
        void CursorChanged(TLineCursor c) override { cursors.push_back(c); }
    } view;
    TLineFrame f;
    f.SetView(&view);
    // Each of these six modes has its own cursor, and one notification is expected for every
    // change, including the first change to emSelect.
    const std::pair<uint8_t, TLineCursor> table[] = {
        {emSelect, TLineCursor::Arrow},        {emReverse, TLineCursor::ArrowDown},
        {emLink, TLineCursor::HandPoint},      {emDelete, TLineCursor::CrossOut},
        {emArraySelect, TLineCursor::StackedFrames}, {emAdd, TLineCursor::Cross},
    };
    for (const auto& [mode, cursor] : table) {
        f.SetEditMode(mode);
        EXPECT_EQ(f.FEditMode, mode);
        EXPECT_EQ(f.FCursor, cursor);
    }
    EXPECT_EQ(view.cursors.size(), 6u);

    f.SetEditMode(emDelete);
    f.FTempDelete = true;
    f.SetEditMode(emDelete);  // again: the temporary flag goes, the cursor stays
    EXPECT_FALSE(f.FTempDelete);
    EXPECT_EQ(f.FCursor, TLineCursor::CrossOut);
    // A mode without a cursor is still stored as the edit mode; the cursor on display is the one
    // left by emDelete.
    f.SetEditMode(2);  // no cursor of its own
    EXPECT_EQ(f.FEditMode, 2);
    EXPECT_EQ(f.FCursor, TLineCursor::CrossOut);
}

TEST(LineFrame, PortSizeModeSetsTheLimitOnlyForKnownModes)
{
    TLineFrame f;
    // Mode 1 raises the limit from 512 to 1024 points and mode 0 lowers it again. Mode 2 is stored
    // as the size mode but leaves the limit where mode 1 put it, so the order of the calls matters
    // to these expectations.
    f.SetPortSizeMode(1);
    EXPECT_EQ(f.FPortLimit, 1024);
    EXPECT_EQ(f.FPortLimitMax, 1024);
    f.SetPortSizeMode(2);
    EXPECT_EQ(f.FPortSizeMode, 2);
    EXPECT_EQ(f.FPortLimit, 1024);
    f.SetPortSizeMode(0);
    EXPECT_EQ(f.FPortLimit, 512);
}

TEST(LineFrame, OccupancyFollowsThePointsWhenSwitchedOn)
{
    TLineFrame f;
    // Switched off before StartEditing, so the rebuild in there leaves the map empty; switching it
    // on later must fill the map from points that already exist.
    f.SetUniquePoints(false);
    StartEditing(f);
    auto outside = TLnfData::Create();
    outside->Column = 9;  // beyond the map: ignored
    f.FDocument->GetCom(1)->Add(outside);
    EXPECT_EQ(f.FOccupancy.Value(1, 2), 0);
    f.SetUniquePoints(true);
    EXPECT_EQ(f.FOccupancy.Value(1, 2), 255);
    // The comparison adds 0 or 1 for each cell. A total of 1 proves that the point in column 9 was
    // dropped and not pushed onto an edge cell of the 4 x 4 map.
    int taken = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            taken += f.FOccupancy.Value(x, y) != 0;
    EXPECT_EQ(taken, 1);
}

TEST(LineFrame, TypeTestsOfTreeObjects)
{
    // A port's PixelCount is its capacity and may differ from the number of points it holds. With
    // capacity 2 the port cannot take three points; with exactly 3 it can.
    TCom small, big;
    small.PixelCount = 2;
    big.PixelCount = 1024;
    for (int i = 0; i < 3; ++i)
        big.Add(TLnfData::Create());
    EXPECT_FALSE(TLineFrame::isCom(&small, &big));  // small cannot take big's three points
    EXPECT_TRUE(TLineFrame::CanSwapPorts(&big, &big));
    small.PixelCount = 3;
    EXPECT_TRUE(TLineFrame::isCom(&small, &big));

    TMasterControl master;
    TSDFenControl* subs[3];
    // The loop variable is a reference to a pointer, so each new sub-controller is stored in the
    // array for the checks below.
    for (auto*& s : subs) {
        s = Sub(11, 0).release();
        s->SetMaster(&master);
    }
    TSDControl plain;
    // All three subs share one master and one model, yet only the pair of the second and third is
    // accepted here; the pair that starts with the first sub is refused.
    EXPECT_TRUE(TLineFrame::isMasterControl(subs[1], subs[2]));
    EXPECT_FALSE(TLineFrame::isMasterControl(subs[0], subs[1]));
    EXPECT_FALSE(TLineFrame::isMasterControl(subs[1], &plain));
    EXPECT_TRUE(TLineFrame::isOneTypeControlOrCom(&plain, &master));
    EXPECT_FALSE(TLineFrame::isOneTypeControlOrCom(&plain, &small));
    // An empty object and a typed null pointer are both answered with false, so callers may ask
    // before they know that something was found.
    EXPECT_FALSE(TLineFrame::isLEDControlOrCom(TLayoutObject{}));
    EXPECT_FALSE(TLineFrame::isLEDControlOrCom(static_cast<TCom*>(nullptr)));
}

TEST(LineFrame, UniformDocument)
{
    TLineFrame f;
    // An empty document does not count as uniform. Two masters of model 19 do, until a plain
    // controller of model 3 joins them.
    EXPECT_FALSE(f.IsUniformDocument());
    auto master = std::make_unique<TMasterControl>();
    master->SetModel(19);
    f.FDocument->AddControl(std::move(master));
    EXPECT_FALSE(f.IsUniformDocument());  // one controller that is no plain one
    auto second = std::make_unique<TMasterControl>();
    second->SetModel(19);
    f.FDocument->AddControl(std::move(second));
    EXPECT_TRUE(f.IsUniformDocument());
    auto third = std::make_unique<TSDControl>();
    third->SetModel(3);
    f.FDocument->AddControl(std::move(third));
    EXPECT_FALSE(f.IsUniformDocument());
}

TEST(LineFrame, ModelFromLayout)
{
    // Each case keeps a factory instead of a controller: a unique_ptr cannot be copied out of the
    // const table, while the document needs a controller it can own.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TLEDControl>()> make;
        int family, format, sizeMode;
    };
    // The captured code and sub-models are copyable, as std::function demands. The port list is
    // rebuilt once all subs are attached, so it is made from the complete set.
    auto masterOf = [](uint8_t code, std::vector<uint8_t> subModels) {
        return [code, subModels]() -> std::unique_ptr<TLEDControl> {
            auto m = std::make_unique<TMasterControl>();
            m->SetModel(code);
            for (uint8_t s : subModels)
                Sub(s, 0).release()->SetMaster(m.get());
            m->RebuildComList();
            return m;
        };
    };
    auto plain = [](uint8_t code) {
        return [code]() -> std::unique_ptr<TLEDControl> {
            auto c = std::make_unique<TSDControl>();
            c->SetModel(code);
            return c;
        };
    };
    // The numbers are family, port format and size mode. In the named cases format 0, 1 and 2 go
    // with 4, 8 and 16 ports, and size mode 1 with ports of 1024. For Alder the second sub
    // decides: without one the format is 0, with an 8-port one it is 1.
    const Case cases[] = {
        {"Alder one sub", masterOf(8, {11}), 2, 0, 0},
        {"Alder 8-port second sub", masterOf(8, {11, 15}), 2, 1, 0},
        {"Cedar 16 x 512", masterOf(19, {23}), 5, 2, 0},
        {"Cedar 8 x 1024", masterOf(19, {22}), 5, 1, 1},
        {"Cedar 8 x 512", masterOf(19, {21}), 5, 1, 0},
        {"Aspen", masterOf(25, {26}), 8, 1, 0},
        {"Larch 16 x 512", masterOf(28, {30}), 9, 2, 0},
        {"Larch without subs keeps the format", masterOf(28, {}), 9, 1, 0},
        {"plain 4 x 1024", plain(5), 0, 0, 1},
        {"plain 8 x 1024", plain(6), 0, 1, 1},
        {"Birch 8 x 512", plain(21), 7, 1, 0},
        {"Birch 8 x 1024", plain(22), 7, 1, 1},
        {"other plain code", plain(3), 5, 1, 0},
    };
    for (const Case& c : cases) {
        // A new frame per case matters, because some expectations are the untouched defaults:
        // Larch without subs keeps format 1, and the last plain code keeps all three values.
        TLineFrame f;
        f.FDocument->AddControl(c.make());
        f.UpdateModelFromLayout();
        EXPECT_EQ(f.FModelFamily, c.family) << c.name;
        EXPECT_EQ(f.FPortFormat, c.format) << c.name;
        EXPECT_EQ(f.FPortSizeMode, c.sizeMode) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Wiring file

TEST(LineConfig, ControllerBlockHeads)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TLEDControl>()> make;
        std::vector<uint8_t> head;  // bytes from offset 0; zeros follow up to 8000
    };
    // The model is set first, since the loop changes the ports that exist by then; SetModel
    // afterwards could replace them.
    auto plainWith = [](int32_t pixelsPerPort, int32_t chipIndex) {
        return [=]() -> std::unique_ptr<TLEDControl> {
            auto c = std::make_unique<TSDControl>();
            c->SetModel(5);
            c->SetChipIndex(chipIndex);
            for (TCom* p : c->Coms().Items())
                p->SetPixelCount(pixelsPerPort);
            return c;
        };
    };
    std::vector<uint8_t> forty = Bytes({0x01, 0x28, 0x00});
    forty.insert(forty.end(), 40, 0x09);
    std::vector<uint8_t> threeHundred = Bytes({0x01, 0x2C, 0x00});
    threeHundred.insert(threeHundred.end(), 44, 0x0A);
    // A plain controller needs one block for every 2048 pixels: 4 ports * 20480 / 2048 = 40 and 4
    // * 153600 / 2048 = 300. The count is stored in one byte, so 300 = 0x12C is written as 0x2C =
    // 44, and 44 codes follow. A master writes one code per sub instead: chip indexes 2, 4 and 9
    // give 3, 4 and 8.
    const Case cases[] = {
        {"3 blocks from three sub-controllers",
         [] {
             auto m = std::make_unique<TMasterControl>();
             m->SetModel(19);
             Sub(11, 2).release()->SetMaster(m.get());
             Sub(11, 4).release()->SetMaster(m.get());
             Sub(11, 9).release()->SetMaster(m.get());
             m->RebuildComList();
             return std::unique_ptr<TLEDControl>(std::move(m));
         },
         HexBytes("01 03 00 03 04 08")},
        {"40 blocks fill a buffer of 40", plainWith(20480, 13), forty},
        {"300 blocks: the count's low byte, 44 codes", plainWith(153600, 14), threeHundred},
    };
    for (const Case& c : cases) {
        TLineFrame f;
        f.FDocument->AddControl(c.make());
        ASSERT_EQ(c.head.size() >= 6, true);
        TMemoryStream s;
        f.WriteConfig(*f.FDocument->GetControl(0), s);
        // The short head is padded with zeros to the full block, so the comparison also catches a
        // stray byte written behind the last code.
        std::vector<uint8_t> expected(8000, 0);
        std::copy(c.head.begin(), c.head.end(), expected.begin());
        ASSERT_GT(s.Size(), 8000 + 36) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 8000), expected) << c.name;
        EXPECT_EQ(HexString(s.Memory() + 8000, 8), QStringLiteral("71 78 6C 00 01 00 01 00")) << c.name;
    }
}

TEST(LineConfig, ImageAfterTheBlockIsTheFramesOwnDocument)
{
    TLineFrame f;
    StartEditing(f);
    // Two documents are in play: the controller passed to WriteConfig decides the leading block,
    // while the layout behind it comes from the frame. Its four ports of 1024 make 4096 / 2048 = 2
    // blocks, and chip index 13 gives code 9.
    TLEDControlHelper other;
    auto c = std::make_unique<TSDControl>();
    c->SetModel(5);
    c->SetChipIndex(13);
    other.AddControl(std::move(c));

    TMemoryStream s;
    f.WriteConfig(*other.GetControl(0), s);
    EXPECT_EQ(s.Memory()[1], 2);  // the other controller's 4 x 1024 ports
    EXPECT_EQ(s.Memory()[3], 9);
    // 8036 is the block of 8000 plus the 36-byte layout header, so what remains is the bare
    // document record.
    std::vector<uint8_t> record(s.Bytes().begin() + 8036, s.Bytes().end());
    EXPECT_EQ(record, Record(*f.FDocument));
    // Header fields that come from the frame: canvas 4 x 4, the current port's 512 points.
    EXPECT_EQ(HexString(s.Memory() + 8016, 12), QStringLiteral("04 00 00 00 04 00 00 00 00 02 00 00"));
}

TEST(LineConfig, NoControllerWritesNothing)
{
    TempHome home;
    TLineFrame f;
    const QString name = home.File(QStringLiteral("empty.cfg"));
    // With no controller there is nothing to describe, and the target file must not even be
    // created.
    f.SaveConfig(name);
    EXPECT_FALSE(QFile::exists(name));
}

TEST(LineConfig, SmallFilesAreIgnoredAndTheImageIsReadFrom8000)
{
    TUndoRecordingView view;
    TLineFrame f;
    f.SetView(&view);
    StartEditing(f);
    const std::vector<uint8_t> before = Record(*f.FDocument);

    // A file must be longer than 8000 bytes to hold an image at all. At exactly 8000 the read
    // gives up before it moves the stream, which the unchanged position shows.
    for (size_t size : {size_t{0}, size_t{100}, size_t{8000}}) {
        TMemoryStream s = StreamOf(std::vector<uint8_t>(size, 0x71));
        EXPECT_FALSE(f.ReadConfig(s, *f.FDocument)) << size;
        EXPECT_EQ(s.GetPosition(), 0) << size;
    }
    // One byte past the block is looked at (it is no layout header).
    TMemoryStream one = StreamOf(std::vector<uint8_t>(8001, 0x71));
    EXPECT_FALSE(f.ReadConfig(one, *f.FDocument));
    EXPECT_EQ(one.GetPosition(), 8000);
    EXPECT_EQ(Record(*f.FDocument), before);
    EXPECT_NE(f.FCurrentPort, nullptr);
    EXPECT_TRUE(view.errors.empty());

    // The bytes before 8000 are never read: garbage there does not matter.
    std::vector<uint8_t> cfg = ConfigFixture();
    std::fill(cfg.begin(), cfg.begin() + 8000, 0xEE);
    TMemoryStream full = StreamOf(cfg);
    ASSERT_TRUE(f.ReadConfig(full, *f.FDocument));
    EXPECT_EQ(f.FDocument->GetControlCount(), 1);
    EXPECT_EQ(f.FCanvasWidth, 16);
    // A successful read destroys the old document, so the current port and the selection must be
    // dropped with it; after the failed reads above they had to survive.
    EXPECT_EQ(f.FCurrentPort, nullptr);
    EXPECT_TRUE(f.FSelection.IsEmpty());
    EXPECT_EQ(f.FOccupancy.Value(15, 7), 255);
    EXPECT_EQ(f.FLayoutHeader.Bytes[15], 0xEE);
}

TEST(LineConfig, VersionTwoInAWiringFileIsNoLayout)
{
    TUndoRecordingView view;
    TLineFrame f;
    f.SetView(&view);
    std::vector<uint8_t> cfg = ConfigFixture();
    // Offset 6 of the layout header, behind the 8000-byte block, holds the low byte of the
    // version.
    cfg[8006] = 2;
    TMemoryStream s = StreamOf(cfg);
    EXPECT_FALSE(f.ReadConfig(s, *f.FDocument));
    EXPECT_EQ(f.FDocument->GetControlCount(), 0);
    EXPECT_TRUE(view.errors.empty());  // handed on as an SCU image, not reported here
}

TEST(LineConfig, SaveLoadSaveIsByteIdentical)
{
    TempHome home;
    const QString vnt = home.File(QStringLiteral("a.vnt"));
    const QString first = home.File(QStringLiteral("first.cfg"));
    const QString second = home.File(QStringLiteral("second.cfg"));
    WriteFile(vnt, LayoutFixture());

    TLineFrame a;
    ASSERT_TRUE(a.OpenLayoutFile(vnt));
    a.SaveConfig(first);
    // Checking the first file against the fixture gives the later comparison of both files its
    // weight, because ReadFile would return equal empty vectors for two missing files.
    EXPECT_EQ(ReadFile(first), ConfigFixture());  // unknown header bytes travel along

    TLineFrame b;
    ASSERT_TRUE(b.LoadConfig(first));
    b.SaveConfig(second);
    EXPECT_EQ(ReadFile(second), ReadFile(first));
    // Written through a temporary file that is renamed: nothing else is left behind.
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files).size(), 3);
}

TEST(LineConfig, AWiringFileLargerThanAnyWiringIsRefusedUnread)
{
    TempHome home;
    const QString name = home.File(QStringLiteral("Tessivox.cfg"));
    const std::vector<uint8_t> wiring = ConfigFixture();
    // A good wiring followed by a 2 GB hole.
    testfiles::WriteSparseFile(name, QByteArray(reinterpret_cast<const char*>(wiring.data()), static_cast<qsizetype>(wiring.size())),
                               2ll << 30);
    // The file starts with a wiring that loads on its own, so only the size of 2 * 2^30 bytes can
    // be the reason for refusing it.
    TLineFrame f;
    EXPECT_FALSE(f.LoadConfig(name));
    EXPECT_EQ(f.FDocument->GetControlCount(), 0);
}

TEST(LineConfig, SaveCommandStampsLayoutKindAndPlacement)
{
    TempHome home;
    const QString vnt = home.File(QStringLiteral("a.vnt"));
    const QString out = home.File(QStringLiteral("out.cfg"));
    WriteFile(vnt, LayoutFixture());
    TLineFrame f;
    ASSERT_TRUE(f.OpenLayoutFile(vnt));
    EXPECT_EQ(f.FLayoutKind, 5);
    EXPECT_EQ(f.FLayoutHeader.Bytes[14], 7);
    // Unlike SaveConfig, which keeps the header as loaded, the export changes it: offset 12 goes
    // from 3 to the layout kind 5 and offset 14 from 7 to 0. The bytes at 10, 11 and 15 still pass
    // through.
    f.ExportFile(out, 1);
    const std::vector<uint8_t> bytes = ReadFile(out);
    ASSERT_GT(bytes.size(), 8036u);
    EXPECT_EQ(HexString(bytes.data() + 8008, 8), QStringLiteral("05 00 AB CD 05 00 00 EE"));

    // The second filter writes the layout as a drawing.
    f.ExportFile(home.File(QStringLiteral("drawing.dxf")), 2);
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("drawing.dxf"))));
}

TEST(LineConfig, AutoSavedWiringLoadsOncePerRun)
{
    TempHome home;
    TLineFrame missing;
    missing.LoadAutoSavedConfig();
    // FLoaded means that the load was tried, not that it worked. It is set even without a file, so
    // the file written below is ignored by this frame and read only by a new one.
    EXPECT_TRUE(missing.FLoaded);
    EXPECT_EQ(missing.FDocument->GetControlCount(), 0);

    WriteFile(home.File(QStringLiteral("Tessivox.cfg")), ConfigFixture());
    EXPECT_EQ(TLineFrame::AutoSavedConfigName(), home.File(QStringLiteral("Tessivox.cfg")));
    missing.LoadAutoSavedConfig();  // already looked for in this run
    EXPECT_EQ(missing.FDocument->GetControlCount(), 0);

    TLineFrame f;
    f.LoadAutoSavedConfig();
    EXPECT_TRUE(f.FLoaded);
    EXPECT_EQ(f.FDocument->GetControlCount(), 1);
    // The three values differ from the defaults 5, 0 and 1, so they show that the model was
    // derived from the loaded controller.
    EXPECT_EQ(f.FModelFamily, 3);  // the Spruce of the file
    EXPECT_EQ(f.FPortSizeMode, 1);
    EXPECT_EQ(f.FPortFormat, 0);
    EXPECT_TRUE(f.FTreeEvents);
    EXPECT_TRUE(f.FTreeRebuild);
}

TEST(LineConfig, TruncatedWiringFileChangesNothing)
{
    TUndoRecordingView view;
    TLineFrame f;
    f.SetView(&view);
    StartEditing(f);
    const std::vector<uint8_t> before = Record(*f.FDocument);
    const auto header = f.FLayoutHeader.Bytes;
    TCom* port = f.FCurrentPort;
    const std::vector<uint8_t> cfg = ConfigFixture();
    // Starts at 8001, the shortest length that is looked at. The ASSERT macros stop at the first
    // bad cut, since later cuts run on the same frame and would fail as a consequence.
    for (size_t cut = 8001; cut < cfg.size(); ++cut) {
        TMemoryStream s = StreamOf(std::vector<uint8_t>(cfg.begin(), cfg.begin() + static_cast<std::ptrdiff_t>(cut)));
        ASSERT_FALSE(f.ReadConfig(s, *f.FDocument)) << cut;
        ASSERT_EQ(Record(*f.FDocument), before) << cut;
        ASSERT_EQ(f.FCurrentPort, port) << cut;
        ASSERT_EQ(f.FSelection.Count(), 1) << cut;
        ASSERT_EQ(f.FLayoutHeader.Bytes, header) << cut;
    }
    // Cuts inside the header are no layout; every later cut is a damaged one.
    EXPECT_EQ(view.errors.size(), cfg.size() - 8036);
    EXPECT_EQ(view.errors.front(), QStringLiteral("警告|文件格式错误"));
}

// ---------------------------------------------------------------------------------------------
// Layout files

TEST(LineLayoutFile, OpenReplacesTheDocumentAndDropsOldReferences)
{
    TempHome home;
    const QString vnt = home.File(QStringLiteral("shape.VNT.bak"));  // found by ".vnt" in the name
    WriteFile(vnt, LayoutFixture());
    TUndoRecordingView view;
    TLineFrame f;
    f.SetView(&view);
    // Gives the frame old content to get rid of: the port, the selection, the undo entry and the
    // occupied cell (1, 2) must all be gone after the file is opened.
    StartEditing(f);
    f.FMarkerA = 4;

    ASSERT_TRUE(f.OpenLayoutFile(vnt));
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(f.FDocument->GetControlCount(), 1);  // no controller of the previous family added
    EXPECT_NE(dynamic_cast<TSDSpruceControl*>(f.FDocument->GetControl(0)), nullptr);
    EXPECT_EQ(f.FCurrentPort, nullptr);
    EXPECT_TRUE(f.FSelection.IsEmpty());
    EXPECT_EQ(f.FModelFamily, 3);
    EXPECT_EQ(f.FCanvasWidth, 16);
    EXPECT_EQ(f.FCanvasHeight, 8);
    EXPECT_EQ(f.FContentWidth, 170);
    EXPECT_EQ(f.FStatusText, QStringLiteral("W:16,H:8"));
    EXPECT_EQ(f.FOccupancy.Value(2, 3), 255);
    EXPECT_EQ(f.FOccupancy.Value(15, 7), 255);
    EXPECT_EQ(f.FOccupancy.Value(1, 2), 0);
    // The old snapshots belong to the replaced document, so opening clears them and tells the view
    // once.
    EXPECT_TRUE(f.FUndoList.empty());
    EXPECT_EQ(view.undoUpdates, 1);
    EXPECT_EQ(f.FMarkerA, -1);
    EXPECT_EQ(f.FLayoutKind, 5);
    EXPECT_EQ(f.FSpacingXText, QStringLiteral("10.00"));
    EXPECT_EQ(HexString(f.FLayoutHeader.Bytes.data(), 36), HexString(LayoutFixture().data(), 36));
}

TEST(LineLayoutFile, RefusedFilesAndOtherNamesChangeNothing)
{
    TempHome home;
    std::vector<uint8_t> v2 = LayoutFixture();
    v2[6] = 2;
    std::vector<uint8_t> badMagic = LayoutFixture();
    badMagic[3] = 'x';
    std::vector<uint8_t> badKind = LayoutFixture();
    badKind[36 + 68 + 4] = 2;  // the controller's kind byte
    std::vector<uint8_t> hugeCount = LayoutFixture();
    // Counted from the end: two nodes of 32 bytes, then the 4-byte count before them. Index 3 is
    // its high byte, so the count becomes 0x7F000002, far more nodes than the file has bytes for.
    hugeCount[hugeCount.size() - 2 * 32 - 4 + 3] = 0x7F;  // node count
    std::vector<uint8_t> hugeGrid = LayoutFixture();
    // Behind the header come the block length (4 bytes) and two cell sizes (8 bytes), then the
    // rows at offset 48 and the columns at 52, both little-endian.
    hugeGrid[36 + 4 + 8 + 3] = 0x40;  // grid height 0x40000008
    // 16384 x 8192: 2^27 cells, more than any frame (found by fuzzing with a memory limit).
    std::vector<uint8_t> largeGrid = LayoutFixture();
    largeGrid[36 + 4 + 8 + 0] = 0x00;
    largeGrid[36 + 4 + 8 + 1] = 0x20;
    largeGrid[36 + 4 + 12 + 0] = 0x00;
    largeGrid[36 + 4 + 12 + 1] = 0x40;
    std::vector<uint8_t> negativeGrid = LayoutFixture();
    negativeGrid[36 + 4 + 12 + 3] = 0xFF;  // grid width 0xFF000010 (found by fuzzing)
    struct Case {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        bool reported;
    };
    // The last two cases carry a good layout under another name, so the name alone decides, and no
    // message is expected.
    const Case cases[] = {
        {"version 2", "v2.vnt", v2, true},
        {"wrong magic", "magic.vnt", badMagic, true},
        {"unknown controller kind", "kind.vnt", badKind, true},
        {"node count beyond the file", "count.vnt", hugeCount, true},
        {"absurd grid", "grid.vnt", hugeGrid, true},
        {"grid of 2^27 cells", "large.vnt", largeGrid, true},
        {"negative grid", "negative.vnt", negativeGrid, true},
        {"neither layout nor SCU", "shape.cfg", LayoutFixture(), false},
        {"SCU files are not read", "shape.scu", LayoutFixture(), false},
    };
    for (const Case& c : cases) {
        TUndoRecordingView view;
        TLineFrame f;
        f.SetView(&view);
        StartEditing(f);
        const std::vector<uint8_t> before = Record(*f.FDocument);
        TCom* port = f.FCurrentPort;
        const QString name = home.File(QString::fromLatin1(c.file));
        WriteFile(name, c.bytes);
        EXPECT_FALSE(f.OpenLayoutFile(name)) << c.name;
        EXPECT_EQ(Record(*f.FDocument), before) << c.name;
        EXPECT_EQ(f.FCurrentPort, port) << c.name;
        EXPECT_EQ(f.FUndoList.size(), 1u) << c.name;
        // The file would bring layout kind 5 and a canvas of 16, so 3 and 4 prove that neither
        // header nor size was taken over before the refusal.
        EXPECT_EQ(f.FLayoutKind, 3) << c.name;
        EXPECT_EQ(f.FCanvasWidth, 4) << c.name;
        EXPECT_EQ(view.errors.size(), c.reported ? 1u : 0u) << c.name;
    }
}

TEST(LineLayoutFile, NodesFittedIntoTheGridStayPutOnTheNextLoad)
{
    // Nodes beyond the grid are scaled into it once, on the first load; the scaled positions
    // must then read as fitting, or every load and save would move them by a rounding step.
    const float farX[] = {40.0f, 16.000002f, 1.0e7f, 33.3f, 3.0e38f, 15.99f};
    // The values cover a position well outside the 16 columns, one just above 16, one near the
    // largest float, and 15.99, which is below 16 but past the last column 15.
    for (float x : farX) {
        std::vector<uint8_t> vnt = LayoutFixture();
        // The last node's 32 bytes are length, column, row, X and so on; X starts 12 bytes in,
        // which is 20 before the end. memcpy avoids writing a float through a byte pointer that
        // may not be aligned.
        std::memcpy(vnt.data() + vnt.size() - 20, &x, 4);  // the second node's X
        TLineFrame a;
        std::vector<uint8_t> config(8000, 0);
        config.insert(config.end(), vnt.begin(), vnt.end());
        TMemoryStream first = StreamOf(config);
        ASSERT_TRUE(a.ReadConfig(first, *a.FDocument)) << x;
        TMemoryStream saved;
        a.WriteLayout(saved, *a.FDocument);
        std::vector<uint8_t> again(8000, 0);
        again.insert(again.end(), saved.Bytes().begin(), saved.Bytes().end());
        TLineFrame b;
        TMemoryStream second = StreamOf(again);
        ASSERT_TRUE(b.ReadConfig(second, *b.FDocument)) << x;
        TMemoryStream resaved;
        b.WriteLayout(resaved, *b.FDocument);
        // Compares the second save with the first, not with the fixture: the first load may move
        // the node, the second must not.
        EXPECT_EQ(resaved.Bytes(), saved.Bytes()) << x;
    }
}

TEST(LineLayoutFile, TruncationAtEveryOffsetChangesNothing)
{
    TempHome home;
    const std::vector<uint8_t> vnt = LayoutFixture();
    const QString name = home.File(QStringLiteral("cut.vnt"));
    TUndoRecordingView view;
    TLineFrame f;
    f.SetView(&view);
    StartEditing(f);
    const std::vector<uint8_t> before = Record(*f.FDocument);
    for (size_t cut = 0; cut < vnt.size(); ++cut) {
        WriteFile(name, vnt, cut);
        ASSERT_FALSE(f.OpenLayoutFile(name)) << cut;
        ASSERT_EQ(Record(*f.FDocument), before) << cut;
        ASSERT_EQ(f.FCanvasWidth, 4) << cut;
        ASSERT_EQ(f.FSelection.Count(), 1) << cut;
        ASSERT_EQ(f.FLayoutHeader.Bytes, (std::array<uint8_t, 36>{})) << cut;
    }
    // Every cut is reported here, even an empty file and cuts inside the header, because the name
    // already says that a layout was expected. The wiring reader stays silent for such cuts.
    EXPECT_EQ(view.errors.size(), vnt.size());
    WriteFile(name, vnt);
    // Opening the whole file with the same frame shows that 255 refusals left nothing behind that
    // blocks a good load.
    EXPECT_TRUE(f.OpenLayoutFile(name));
}

#include "LayoutServices.h"

TEST(LineFrameProvider, FirstFrameServesTheOutputUntilItDies)
{
    // The provider is shared by the whole process, so this holds only if the frames of all tests
    // run before are destroyed. A leaked frame anywhere would make this test fail.
    ASSERT_EQ(glimora::LayoutProvider(), nullptr);
    {
        TLineFrame first;
        // Declared later and therefore destroyed first; a second frame neither takes over the
        // provider while the first lives nor is left in it afterwards.
        TLineFrame second;
        EXPECT_EQ(glimora::LayoutProvider(), &first);
        EXPECT_EQ(glimora::LayoutProvider()->Document(), first.Document());
    }
    EXPECT_EQ(glimora::LayoutProvider(), nullptr);
}
