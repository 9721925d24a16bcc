/*
 * Tests array copies, rectangle fills, module blocks and stored placement values on an editor
 * without widgets. A test places and selects a source block, runs one command and then reads the
 * nodes back from the ports, since their order there is the wiring order. Edits must reach the
 * undo list as one entry, and refused ones must leave it alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "EditorFrameFixture.h"
#include "IniFiles.h"
#include "LineArrays.h"

namespace {

// The base is constructed before the members, so editor exists when arrays takes it. Canvas sizes
// vary because clamping depends on them.
struct TArrayFixture : TEditorFrameFixture {
    TLineArrays arrays{editor};

    explicit TArrayFixture(int w = 10, int h = 10) : TEditorFrameFixture(w, h) {}
    // A block of w x h points at (col, row), wired by rows from port 0 on, and selected.
    void SelectBlock(int col, int row, int w, int h)
    {
        for (int r = row; r < row + h; ++r)
            for (int c = col; c < col + w; ++c)
                ASSERT_EQ(editor.Place.PlaceGridPoint(c, r), TPlaceResult::Placed);
        // Selection is held twice, as a flag on the node and in the frame's list, and both are set
        // here. The loop takes in each node of the document, so the block is expected to be the
        // first thing placed.
        for (const TCom* port : frame.FDocument->GetComs())
            for (const TLnfDataPtr& n : *port) {
                n->Selected = 1;
                frame.FSelection.Add(n);
            }
    }
    // The first point of every block of size points in port, after the source block.
    static QString CopyStarts(const TCom& port, int size)
    {
        QStringList starts;
        // Starting at size skips the source block. This relies on the copies lying in the same
        // port, one complete block after another.
        for (int i = size; i < port.Count(); i += size)
            starts << QStringLiteral("(%1,%2)").arg(port.GetItem(i)->Column).arg(port.GetItem(i)->Row);
        return starts.join(QLatin1Char(' '));
    }
};

TEST(LineArrays, CopiesAreVisitedLineByLineAndClampedToTheCanvas)
{
    // Corners count 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right, and the array grows
    // away from that corner. Style 0 snakes by rows, 1 snakes by columns, and 2 goes one way by
    // rows. Clamping works in whole blocks: on a canvas of 8 a block 2 wide fits 8 / 2 = 4 times,
    // which leaves three copies.
    struct Case {
        int col, row, corner, across, down, style;
        int canvas;
        const char* starts;
    };
    const Case cases[] = {
        // Snake by rows from the top-left: (2,0), (4,0), then back along the second row.
        {0, 0, 0, 3, 2, 0, 10, "(2,0) (4,0) (4,2) (2,2) (0,2)"},
        // From the bottom-right, snake by columns: up, down, up again.
        {8, 8, 3, 3, 3, 1, 10, "(8,6) (8,4) (6,4) (6,6) (6,8) (4,8) (4,6) (4,4)"},
        // One way by rows: every row starts at the source block's column.
        {0, 0, 0, 2, 2, 2, 10, "(2,0) (0,2) (2,2)"},
        // Ten across asked, four fit to the canvas edge.
        {0, 0, 0, 10, 1, 0, 8, "(2,0) (4,0) (6,0)"},
        // Leftwards from a block at columns 4-5: two more fit (columns 2-3 and 0-1).
        {4, 0, 1, 5, 1, 0, 10, "(2,0) (0,0)"},
        // Upwards from rows 2-3 of a block: one more fits.
        {0, 2, 2, 1, 9, 0, 10, "(0,0)"},
    };
    for (const Case& c : cases) {
        TArrayFixture e(c.canvas, c.canvas);
        // 2 x 2 points make the block size of 4 that CopyStarts is given. Even nine blocks, 36
        // points, stay within the 512 of port 0.
        e.SelectBlock(c.col, c.row, 2, 2);
        ASSERT_TRUE(e.arrays.ConfirmArray(c.across, c.down, c.corner, c.style, false));
        EXPECT_EQ(TArrayFixture::CopyStarts(*e.Port(0), 4), QString::fromLatin1(c.starts)) << c.starts;
        EXPECT_TRUE(e.frame.FSelection.IsEmpty());
        EXPECT_EQ(e.frame.FEditMode, emArraySelect);
        EXPECT_EQ(e.frame.FCurrentPort, e.Port(0));
        // Placing the source block adds no undo entry, so the single one belongs to the whole
        // array.
        EXPECT_EQ(e.frame.FUndoList.size(), 1u);
        for (const TCom* port : e.frame.FDocument->GetComs())
            for (const TLnfDataPtr& n : *port) {
                EXPECT_EQ(n->Selected, 0);
                EXPECT_LT(n->Column, c.canvas);
                EXPECT_LT(n->Row, c.canvas);
                EXPECT_GE(n->Column, 0);
                EXPECT_GE(n->Row, 0);
            }
    }
}

TEST(LineArrays, OnePortPerBlockStartsEveryCopyOnAFreshPort)
{
    TArrayFixture e;
    e.SelectBlock(0, 0, 2, 1);
    ASSERT_TRUE(e.arrays.ConfirmArray(3, 1, 0, 0, true));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(0,0) (1,0)"));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(1)), QStringLiteral("(2,0) (3,0)"));
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(2)), QStringLiteral("(4,0) (5,0)"));
    // Past the last port a controller is added.
    TArrayFixture f(20, 2);
    f.SelectBlock(0, 0, 2, 1);
    // Six blocks need ports 0 to 5, but a controller has four. The sixth block starts at column 5
    // * 2 = 10 on the second port of the new controller.
    ASSERT_TRUE(f.arrays.ConfirmArray(6, 1, 0, 0, true));
    EXPECT_EQ(f.frame.FDocument->GetControlCount(), 2);
    EXPECT_EQ(TEditingFixture::Nodes(*f.Port(5)), QStringLiteral("(10,0) (11,0)"));
}

TEST(LineArrays, NothingIsBuiltForOneBlockOrAnOversizedSelection)
{
    TArrayFixture e;
    e.SelectBlock(0, 0, 2, 2);
    // One block across and down is the source itself, and a count of 0 leaves nothing to build
    // either. Both must return before the selection is cleared.
    EXPECT_FALSE(e.arrays.ConfirmArray(1, 1, 0, 0, false));
    EXPECT_FALSE(e.arrays.ConfirmArray(1, 0, 0, 0, false));
    EXPECT_TRUE(e.frame.FUndoList.empty());
    EXPECT_EQ(e.frame.FSelection.Count(), 4);

    TArrayFixture big(40, 40);
    big.SelectBlock(0, 0, 33, 32);  // 1056 points, more than any port takes
    ASSERT_EQ(big.frame.FSelection.Count(), 1056);
    // BuildArray is called directly, so the limit is checked there and not only in ConfirmArray.
    // The block was placed across several ports, but a copy has to fit into one.
    big.arrays.BuildArray(0, 1, 2, true, true);
    EXPECT_TRUE(big.frame.FUndoList.empty());
    EXPECT_EQ(big.frame.FDocument->GetNodeCount(), 1056);
}

TEST(LineArrays, UndoTakesTheWholeArrayBack)
{
    TArrayFixture e;
    e.SelectBlock(0, 0, 2, 2);
    ASSERT_TRUE(e.arrays.ConfirmArray(2, 2, 0, 0, false));
    EXPECT_EQ(e.Port(0)->Count(), 16);
    e.editor.Undo.Undo();
    EXPECT_EQ(e.Port(0)->Count(), 4);
    // Undo has to restore the occupancy grid along with the ports; otherwise (2, 0), where the
    // first copy began, would still count as taken.
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(2, 0), 0);
}

TEST(LineArrays, RectangleDialogFillsFromTheMarkedNode)
{
    // The edge at the starting side is exclusive when the rectangle runs backwards: from column 5
    // leftwards over 3 columns gives Left 6 and Right 3, covering 5, 4 and 3. Left greater than
    // Right is what carries the direction.
    const TRect r = TLineArrays::LineSizeRect(5, 5, 3, 2, 1, false, false);
    EXPECT_EQ(r.Left, 6);
    EXPECT_EQ(r.Top, 5);
    EXPECT_EQ(r.Right, 3);
    EXPECT_EQ(r.Bottom, 7);
    EXPECT_EQ(TLineArrays::RectDirection(r), 1);
    // Direction numbers differ from corner numbers: corners 2 and 3 come back as 3 and 2.
    EXPECT_EQ(TLineArrays::RectDirection(TLineArrays::LineSizeRect(5, 5, 3, 2, 2, false, false)), 3);
    EXPECT_EQ(TLineArrays::RectDirection(TLineArrays::LineSizeRect(5, 5, 3, 2, 3, false, false)), 2);
    EXPECT_EQ(TLineArrays::RectDirection(TLineArrays::LineSizeRect(5, 5, 3, 2, 0, false, false)), 0);

    TArrayFixture e;
    // QPoint::isNull is true at (0, 0), so that value stands for no mark.
    e.frame.FMarkedNode = QPoint(6, 6);
    e.arrays.FillRectAt(r);
    EXPECT_EQ(TEditingFixture::Nodes(*e.Port(0)), QStringLiteral("(5,5) (4,5) (3,5) (3,6) (4,6) (5,6)"));
    EXPECT_TRUE(e.frame.FMarkedNode.isNull());
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);

    // Off the canvas: only the mark goes.
    e.frame.FMarkedNode = QPoint(1, 1);
    e.arrays.FillRectAt(TRect{-5, -5, -2, -2});
    EXPECT_TRUE(e.frame.FMarkedNode.isNull());
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);

    // The edits have no limits: the rectangle is cut to the canvas, a snake keeping its turns.
    TArrayFixture g;
    // 2 + INT32_MAX does not fit into 32 bits, yet the fill must cover columns 2 to 9, which is 8
    // points.
    g.arrays.FillRectAt(TLineArrays::LineSizeRect(2, 2, INT32_MAX, 1, 0, false, false));
    EXPECT_EQ(g.Port(0)->Count(), 8);
    TArrayFixture s;
    // The rows run from -3 to 1 and alternate in direction from the first one, so row 0, the
    // fourth, runs leftwards. Cutting the rectangle before building the snake would start row 0 at
    // the left.
    s.arrays.FillRectAt(TLineArrays::LineSizeRect(0, -3, 2, 5, 0, false, false));
    EXPECT_EQ(TEditingFixture::Nodes(*s.Port(0)), QStringLiteral("(1,0) (0,0) (0,1) (1,1)"));
}

TEST(LineArrays, ModuleBlockFollowsThePointer)
{
    TArrayFixture e;
    // Style 1 goes down the first column and up the second, 2 * 3 = 6 points, with offsets counted
    // from the block's own corner.
    e.arrays.ConfirmModule(2, 3, 0, 1, true);
    EXPECT_TRUE(e.frame.FBlockPending);
    EXPECT_EQ(e.frame.FPointsPerBlock, 6);
    EXPECT_EQ(TEditingFixture::Path(e.frame.FBlockPath), QStringLiteral("(0,0) (0,1) (0,2) (1,2) (1,1) (1,0)"));
    e.arrays.ConfirmModule(2, 2, 0, 0, false);
    EXPECT_EQ(e.frame.FPointsPerBlock, 0);
}

TEST(LineArrays, SettingsAreUsedOnlyWhenTheFileExists)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Glimora.ini"));
    TPlacementSettings settings(name);
    TPlacementValues v{16, 16, 0, 0};
    // The values are width, height, position and rcType. Without a file both calls return false,
    // and Load leaves the caller's defaults as they were.
    EXPECT_FALSE(settings.Save(TPlacementSettings::SPlaceSection, {4, 5, 2, 3}));
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_FALSE(settings.Load(TPlacementSettings::SPlaceSection, v));
    EXPECT_EQ(v.Width, 16);

    {
        // The scope closes the file, so its text is on disk before Save looks for it.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[place]\r\nWidth=8\r\n");
    }
    ASSERT_TRUE(settings.Save(TPlacementSettings::SPlaceSection, {4, 5, 2, 3}));
    EXPECT_TRUE(QFile::exists(name + QStringLiteral(".bak")));
    TPlacementValues back{16, 16, 0, 0};
    ASSERT_TRUE(settings.Load(TPlacementSettings::SPlaceSection, back));
    EXPECT_EQ(back.Width, 4);
    EXPECT_EQ(back.Height, 5);
    EXPECT_EQ(back.Position, 2);
    EXPECT_EQ(back.RcType, 3);

    // A stored 0 is never read back; nor is a corner or style no dialog can show.
    struct Case {
        int width, position, rcType;
        int expectWidth, expectPosition, expectRcType;
    };
    // The defaults are 16, 1 and 2, none of them 0, so a fallback is visible. Corner 0 is a valid
    // choice, but once stored it still reads back as the default. A width of 2000 passes, as only
    // values below 1 are refused here.
    const Case cases[] = {{0, 0, 0, 16, 1, 2}, {-3, 4, 9, 16, 1, 2}, {2000, 3, 1, 2000, 3, 1}};
    for (const Case& c : cases) {
        // ini is still open when Load reads the file, so the written values must be visible by
        // then.
        TIniFile ini(name);
        ini.WriteInteger(QStringLiteral("place"), QStringLiteral("Width"), c.width);
        ini.WriteInteger(QStringLiteral("place"), QStringLiteral("position"), c.position);
        ini.WriteInteger(QStringLiteral("place"), QStringLiteral("rcType"), c.rcType);
        TPlacementValues w{16, 16, 1, 2};
        ASSERT_TRUE(settings.Load(TPlacementSettings::SPlaceSection, w));
        EXPECT_EQ(w.Width, c.expectWidth) << c.width;
        EXPECT_EQ(w.Position, c.expectPosition) << c.position;
        EXPECT_EQ(w.RcType, c.expectRcType) << c.rcType;
    }
}

}  // namespace
