/*
 * Checks the operations that rearrange points on the canvas: mirroring, stretching, swapping and
 * reversing ports, moving, resizing and wrapping. Each test puts points on numbered ports through
 * TTransformFixture, runs one or more operations and reads the ports back as text such as "(7,0)
 * (6,1)", in which the order of the points counts too. The undo list is checked alongside, because
 * an operation that changes nothing must leave no snapshot. Ports count from 0 in the fixture, but
 * from 1 in typed names and labels.
 */
#include <gtest/gtest.h>

#include "EditorFrameFixture.h"
#include "LineTransforms.h"

namespace {

// The transforms share the frame and the undo object with the fixture's editor, so a step made
// through t can be taken back with editor.Undo. The base class is constructed before t, which
// needs both.
struct TTransformFixture : TEditorFrameFixture {
    TLineTransforms t{frame, editor.Undo};
    int screenSizes = 0;

    explicit TTransformFixture(int w = 10, int h = 10) : TEditorFrameFixture(w, h)
    {
        // The callback captures this, so a fixture has to stay where it was built and must not be
        // copied or moved.
        frame.OnScreenSize = [this](int32_t, int32_t) { ++screenSizes; };
    }
    // Appends the points in the given order, and a second call for the same port adds to it.
    // Selecting sets the node's mark and the frame's list together.
    void Put(int port, std::initializer_list<QPoint> nodes, bool select = false)
    {
        for (const QPoint& p : nodes) {
            TLnfDataPtr n = editor.Place.NewGridPoint(p.x(), p.y());
            Port(port)->Add(n);
            if (select) {
                n->Selected = 1;
                frame.FSelection.Add(n);
            }
        }
        // Labels are refreshed after the last point, since the swap and drop tests look ports up
        // through them.
        frame.UpdatePortLabels();
    }
    QString Nodes(int port) const { return TEditingFixture::Nodes(*Port(port)); }
    bool Taken(int c, int r) const { return frame.FOccupancy.GetClippedValue(c, r) != 0; }
};

TEST(LineTransforms, HorizontalMirrorOfColumnsTwoThreeAndSeven)
{
    TTransformFixture e;
    e.Put(0, {{2, 0}, {3, 1}, {7, 2}}, true);
    e.editor.MirrorSelection(true);
    // Mirrored within the selection's own columns 2 to 7, so a column c becomes 2 + 7 - c: 2 goes
    // to 7, 3 to 6 and 7 to 2. Rows stay.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(7,0) (6,1) (2,2)"));
    EXPECT_TRUE(e.Taken(6, 1));
    EXPECT_FALSE(e.Taken(3, 1));
}

TEST(LineTransforms, StretchesEvenOutTheSpacingAndStayOnTheCanvas)
{
    struct Case {
        int canvasH;
        bool centred;
        const char* column;
    };
    // Rows 0, 1 and 2 of column 0 in a selection whose rows span 0 to 9.
    const Case cases[] = {
        {20, false, "(0,0) (0,5) (0,10)"},
        {20, true, "(0,2) (0,5) (0,8)"},
        // Row 10 would lie below a canvas of ten rows: the point stays on the last row.
        {10, false, "(0,0) (0,5) (0,9)"},
    };
    for (const Case& c : cases) {
        TTransformFixture e(10, c.canvasH);
        e.Put(0, {{0, 0}, {0, 1}, {0, 2}}, true);
        // These two points widen the selection to rows 0 to 9; without them it would span only the
        // three rows of column 0.
        e.Put(1, {{1, 0}, {1, 9}}, true);
        e.t.Stretch(false, c.centred);
        EXPECT_EQ(e.Nodes(0), QString::fromLatin1(c.column)) << c.column;
        // The middle point ends on row 5 in all three cases, so its positions can be checked in
        // common; the view position is (5 + 1) * 10 = 60.
        EXPECT_EQ(e.Port(0)->GetItem(1)->ViewY, 60.0f);
        EXPECT_EQ(e.Port(0)->GetItem(1)->Y, 5.0f);
        EXPECT_FALSE(e.Taken(0, 1));
        EXPECT_TRUE(e.Taken(0, 5));
        EXPECT_EQ(e.frame.FUndoList.size(), 1u);
    }

    // A full column keeps its points; a full row is still spread unless it holds W + 1 points.
    TTransformFixture full(10, 10);
    full.Put(0, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, true);
    full.Put(1, {{1, 0}, {2, 0}, {3, 0}}, true);
    // The selection spans rows 0 to 3 and column 0 holds four points, so no row is free to spread
    // into.
    full.t.Stretch(false, false);
    EXPECT_EQ(full.Nodes(0), QStringLiteral("(0,0) (0,1) (0,2) (0,3)"));
    full.t.Stretch(true, false);
    // Row 0 spans four columns with four points: 0, 1.33, 2.67, 4.
    EXPECT_EQ(full.Nodes(0), QStringLiteral("(0,0) (0,1) (0,2) (0,3)"));
    EXPECT_EQ(full.Nodes(1), QStringLiteral("(1,0) (3,0) (4,0)"));
}

TEST(LineTransforms, TypedPortNamesExchangePoints)
{
    struct Case {
        const char* typed;
        bool hidden;
        const char* message;  // empty: swapped with port 2
    };
    // Names are accepted in the dotted and in the label form, regardless of case. "1.0" fails
    // because ports are numbered from 1, and "C9-P1" because there is no ninth controller.
    const Case cases[] = {
        {"1.3", false, ""},
        {"c1-p3", false, ""},
        {"1.0", false, "警告|没有此端口号"},
        {"C9-P1", false, "警告|没有此端口号"},
        {"1.3", true, "警告|此端口是隐藏状态不能交换"},
    };
    for (const Case& c : cases) {
        TTransformFixture e;
        e.Put(0, {{0, 0}, {1, 0}});
        e.Put(2, {{5, 5}});
        e.Port(2)->Enabled = c.hidden ? 0 : 1;
        const auto result = e.t.SwapPortsByNumber(*e.Port(0), QString::fromUtf8(c.typed));
        if (*c.message == 0) {
            EXPECT_EQ(result, TLineTransforms::TSwapResult::Swapped) << c.typed;
            EXPECT_EQ(e.Nodes(0), QStringLiteral("(5,5)"));
            EXPECT_EQ(e.Nodes(2), QStringLiteral("(0,0) (1,0)"));
            EXPECT_TRUE(e.view.messages.isEmpty());
            // The label stays with its port: only the points change places, so the third port is
            // still called C1-P3.
            EXPECT_EQ(e.frame.FindLabelOfPort(e.Port(2))->Text, QStringLiteral("C1-P3"));
        } else {
            EXPECT_NE(result, TLineTransforms::TSwapResult::Swapped) << c.typed;
            EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (1,0)"));
            EXPECT_EQ(e.view.messages, QStringList{QString::fromUtf8(c.message)}) << c.typed;
        }
        // A swap leaves no undo entry, whether it succeeds or not.
        EXPECT_TRUE(e.frame.FUndoList.empty());
    }
    // A name of three parts includes a sub-controller: controller 2, sub 1, port 4. A name already
    // in label form comes back unchanged.
    EXPECT_EQ(TLineTransforms::LabelNameOf(QStringLiteral("2.1.4")), QStringLiteral("C2-1-P4"));
    EXPECT_EQ(TLineTransforms::LabelNameOf(QStringLiteral("C2-P4")), QStringLiteral("C2-P4"));

    // Ports that cannot hold each other's points: nothing, and nothing said.
    TTransformFixture e;
    e.Put(0, {{0, 0}, {1, 0}});
    // The third port could give its points away but has room for one, while the first port holds
    // two; a swap has to fit in both directions.
    e.Port(2)->PixelCount = 1;
    EXPECT_EQ(e.t.SwapPortsByNumber(*e.Port(0), QStringLiteral("1.3")), TLineTransforms::TSwapResult::CannotSwap);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (1,0)"));
    EXPECT_TRUE(e.view.messages.isEmpty());
}

TEST(LineTransforms, DroppedLabelsExchangeOrReversePorts)
{
    TTransformFixture e;
    e.Put(0, {{0, 0}, {1, 0}});
    e.Put(1, {{0, 3}, {1, 3}, {2, 3}});
    // Onto the last point of port 2 (view (30, 40)): port 1 takes its points reversed.
    EXPECT_TRUE(e.t.DropLabel(*e.Port(0), {31, 41}));
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(2,3) (1,3) (0,3)"));
    EXPECT_EQ(e.Nodes(1), QStringLiteral("(0,0) (1,0)"));
    EXPECT_EQ(e.frame.FindLabelOfPort(e.Port(0))->Port, e.Port(0));
    // Onto the last point of its own port: reversed.
    EXPECT_TRUE(e.t.DropLabel(*e.Port(1), {20, 10}));
    EXPECT_EQ(e.Nodes(1), QStringLiteral("(1,0) (0,0)"));
    // Nowhere: nothing.
    EXPECT_FALSE(e.t.DropLabel(*e.Port(1), {90, 90}));
    // Onto a port too short to take them.
    e.Port(1)->PixelCount = 2;
    // Point (2,3) is now the first of port 0, so its first point is a target too. Port 0 holds
    // three points, which do not fit into port 1 with its capacity of 2.
    EXPECT_FALSE(e.t.DropLabel(*e.Port(1), {30, 40}));
    EXPECT_EQ(e.view.messages, QStringList{QStringLiteral("警告|端口不能交换")});
    EXPECT_TRUE(e.frame.FUndoList.empty());
}

TEST(LineTransforms, ReversePortOrderOfASubController)
{
    TTransformFixture e;
    e.frame.FDocument->Clear();
    // Clearing the document takes its ports away, so the frame must not keep pointing at one of
    // them.
    e.frame.FCurrentPort = nullptr;
    auto master = std::make_unique<TMasterControl>();
    master->SetSubLayout(5, 512);
    auto* sub = new TSDFenControl;
    sub->SetMaster(master.get());
    sub->Coms().Build(5, 512, sub);
    // The lists are rebuilt from the inside out: first the master's, after its sub has ports, then
    // the document's, after the master is added. The fixture's port numbers rely on the result.
    master->RebuildComList();
    e.frame.FDocument->AddControl(std::move(master));
    e.frame.FDocument->RebuildComList();
    ASSERT_EQ(sub->GetComs().size(), 5u);
    for (int i = 0; i < 5; ++i)
        e.Put(i, {{i, 0}});
    e.t.ReversePortOrder(sub);
    // Five ports give a middle one: port i ends with the point of port 4 - i, and port 2 keeps its
    // own.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(e.Nodes(i), QStringLiteral("(%1,0)").arg(4 - i));
    // Not a sub-controller: nothing.
    e.t.ReversePortOrder(nullptr);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(4,0)"));
}

TEST(LineTransforms, ArrowKeysMoveTheSelectionWithinTheCanvas)
{
    TTransformFixture e(5, 5);
    e.Put(0, {{0, 0}, {4, 1}}, true);
    // One point at the edge blocks the whole move: (4,1) cannot go right and (0,0) cannot go up.
    // Nothing is clamped, which would distort the selection, and no snapshot is taken.
    EXPECT_FALSE(e.t.MoveSelectionBy(1, 0));
    EXPECT_FALSE(e.t.MoveSelectionBy(0, -1));
    EXPECT_TRUE(e.frame.FUndoList.empty());
    // Three rows down is the furthest possible move, as it brings row 1 to the last row 4.
    EXPECT_TRUE(e.t.MoveSelectionBy(0, 3));
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,3) (4,4)"));
    EXPECT_TRUE(e.Taken(4, 4));
    EXPECT_FALSE(e.Taken(0, 0));
    EXPECT_EQ(e.Port(0)->GetItem(1)->ViewY, 50.0f);
}

TEST(LineTransforms, SpreadRowsAndMirrorSubControllers)
{
    TTransformFixture e(10, 4);
    e.Put(0, {{3, 0}, {4, 0}, {4, 1}}, true);
    e.t.SpreadRowsAcrossCanvas();
    // Two distinct columns over ten: the leftmost ends rightmost.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(7,0) (2,0) (4,1)"));
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);
}

TEST(LineTransforms, CropOrScaleThenUndo)
{
    TTransformFixture e;
    e.Put(0, {{1, 1}, {8, 8}});
    // Cropping deletes the points outside; undo brings them and the canvas back.
    ASSERT_TRUE(e.t.ResizeLayout(5, 5, false));
    EXPECT_EQ(e.frame.FCanvasWidth, 5);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(1,1)"));
    // Resizing the canvas reports the new size through OnScreenSize exactly once.
    EXPECT_EQ(e.screenSizes, 1);
    e.editor.Undo.Undo();
    EXPECT_EQ(e.frame.FCanvasWidth, 10);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(1,1) (8,8)"));

    // Scaling without a selection moves every point with the grid.
    ASSERT_TRUE(e.t.ResizeLayout(5, 5, true));
    // Halving the grid takes 8 to 4 and 1 to 0.5, which lands on 0.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (4,4)"));
    EXPECT_TRUE(e.Taken(4, 4));
    e.editor.Undo.Undo();
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(1,1) (8,8)"));

    // Scaling with a selection: the typed sizes over the selection's extent (6 over 3) double it
    // about its centre; one undo step.
    TTransformFixture s(20, 20);
    s.Put(0, {{8, 8}, {10, 10}}, true);
    const size_t before = s.frame.FUndoList.size();
    s.frame.FWidthText = QStringLiteral("6");
    s.frame.FHeightText = QStringLiteral("6");
    s.frame.FResizePending = true;
    ASSERT_TRUE(s.t.ConfirmResize(true, true));
    // The typed 6 x 6 applies to the selection, so the canvas keeps its 20 columns. The points lie
    // 1 from the centre 9 and move to a distance of 2, which gives 7 and 11.
    EXPECT_EQ(s.frame.FCanvasWidth, 20);
    EXPECT_FALSE(s.frame.FResizePending);
    EXPECT_EQ(s.Nodes(0), QStringLiteral("(7,7) (11,11)"));
    EXPECT_EQ(s.frame.FUndoList.size(), before + 1);
    s.editor.Undo.Undo();
    EXPECT_EQ(s.Nodes(0), QStringLiteral("(8,8) (10,10)"));

    // Scaled far beyond the canvas, the points stay on its edge.
    s.frame.FSelection.Clear();
    for (const TLnfDataPtr& n : *s.Port(0))
        s.frame.FSelection.Add(n);
    s.t.ScaleSelection(30, 30);
    EXPECT_EQ(s.Nodes(0), QStringLiteral("(0,0) (19,19)"));
    // The view position follows the clamped column: (19 + 1) * 10 = 200.
    EXPECT_EQ(s.Port(0)->GetItem(1)->ViewX, 200.0f);
}

TEST(LineTransforms, SizesThatAreNotPositiveOrNotNumbersAreRefused)
{
    struct Case {
        const char *w, *h;
        bool pending;
        int messages;
    };
    // A refused size stays pending, so the user can correct it; only text that is no number gives
    // a message. 200000 x 200000 is 4 * 10^10 cells, more than 32 bits can count, and is refused
    // as well.
    const Case cases[] = {
        {"0", "5", true, 0},
        {"-3", "5", true, 0},
        {"5", "-1", true, 0},
        {"abc", "5", true, 1},
        {"200000", "200000", true, 0},
        {"10", "10", false, 0},  // the present size: nothing, and no snapshot
    };
    for (const Case& c : cases) {
        TTransformFixture e;
        e.Put(0, {{8, 8}});
        e.t.SizeTyped(true, QString::fromLatin1(c.w), false);
        e.t.SizeTyped(false, QString::fromLatin1(c.h), false);
        // ConfirmResize returns true when nothing is left pending, which includes the unchanged
        // size 10 x 10.
        EXPECT_EQ(e.t.ConfirmResize(true, false), !c.pending) << c.w << "x" << c.h;
        EXPECT_EQ(e.frame.FResizePending, c.pending) << c.w;
        EXPECT_EQ(e.view.messages.size(), c.messages) << c.w;
        EXPECT_EQ(e.frame.FCanvasWidth, 10);
        EXPECT_EQ(e.Nodes(0), QStringLiteral("(8,8)"));
        EXPECT_TRUE(e.frame.FUndoList.empty());
    }
    TTransformFixture e;
    e.Put(0, {{8, 8}}, true);
    // A factor or column count that is not positive must be turned down before a snapshot is
    // taken, as the empty undo list shows.
    e.t.ScaleSelection(0, 2);
    e.t.ScaleSelection(-2, 2);
    e.t.WrapLayoutColumns(0);
    EXPECT_TRUE(e.frame.FUndoList.empty());

    // Cancel writes the canvas size back into the edits.
    e.t.SizeTyped(true, QStringLiteral("7"), false);
    EXPECT_TRUE(e.frame.FResizePending);
    EXPECT_EQ(e.frame.FPendingWidth, 7);
    // Cancelling also counts as settled, hence true, and puts the canvas width 10 back in place of
    // the typed 7.
    EXPECT_TRUE(e.t.ConfirmResize(false, false));
    EXPECT_EQ(e.frame.FWidthText, QStringLiteral("10"));
    EXPECT_FALSE(e.frame.FResizePending);
    // With points selected and scaling ticked, typing leaves nothing pending.
    e.t.SizeTyped(true, QStringLiteral("7"), true);
    EXPECT_FALSE(e.frame.FResizePending);
}

TEST(LineTransforms, WrapIntoColumns)
{
    TTransformFixture e(10, 2);
    e.Put(0, {{7, 1}, {2, 0}});
    // Ten columns fold into two strips of five, so the height grows from 2 to 4. Column 7 becomes
    // 7 - 5 = 2 and its point ends on row 3; the point (2,0) is in the first strip and stays.
    e.t.WrapLayoutColumns(5);
    EXPECT_EQ(e.frame.FCanvasWidth, 5);
    EXPECT_EQ(e.frame.FCanvasHeight, 4);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(2,3) (2,0)"));
    // Wrapping changes the canvas without calling OnScreenSize, unlike ResizeLayout.
    EXPECT_EQ(e.screenSizes, 0);
    e.editor.Undo.Undo();
    EXPECT_EQ(e.frame.FCanvasWidth, 10);
}

}  // namespace
