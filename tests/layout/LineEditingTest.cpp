/*
 * Plays scripted mouse and key events into a line editor and checks the wiring order, selection,
 * edit mode and undo entries they leave behind. Scripts are lists of Ev values, and
 * TEditorFixture::Play passes them to the editor one at a time. State such as the mode, the
 * selection and an open rectangle carries over between Play calls on one fixture, so the order of
 * the calls is part of a test. Events use view units, while Put and Nodes use grid coordinates:
 * node (c, r) lies at (10 * (c + 1), 10 * (r + 1)).
 */
#include <gtest/gtest.h>

#include "EditingFixture.h"
#include "LineEditing.h"

namespace {

// One event of the view: d press, m move, u release, k key press, K key release.
struct Ev {
    // The helpers below fill this struct by position, so the order of the fields must not change
    // without them. A key release has no helper and is written out where it is needed.
    char kind;
    int x = 0, y = 0;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    int key = 0;
};

Ev D(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) { return {'d', x, y, b, m}; }
Ev M(int x, int y) { return {'m', x, y}; }
Ev U(int x, int y, Qt::MouseButton b = Qt::LeftButton) { return {'u', x, y, b}; }
Ev K(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { return {'k', 0, 0, Qt::NoButton, m, key}; }
// A press and a release at one spot.
std::vector<Ev> Click(int x, int y, Qt::MouseButton b = Qt::LeftButton) { return {D(x, y, b), U(x, y, b)}; }
// Press, drag, release and press again: the rectangle between the two presses.
std::vector<Ev> Rect(int x0, int y0, int x1, int y1, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // The first release is away from the press and therefore leaves the rectangle open; the second
    // press closes it. Only the two presses carry the modifiers.
    return {D(x0, y0, Qt::LeftButton, m), M(x1, y1), U(x1, y1), D(x1, y1, Qt::LeftButton, m), U(x1, y1)};
}

// An editor on a canvas with one plain controller (4 ports of 512), screen = view units.
struct TEditorFixture {
    TLineFrame frame;
    TEditingView view;
    // Bound to frame when the fixture is constructed, so it has to be declared after it.
    TLineEditor editor{frame};

    explicit TEditorFixture(int w = 8, int h = 8)
    {
        frame.SetView(&view);
        editor.Undo.AutoSavePath.clear();
        // Family, port format and canvas size are set before the default controller is added, so
        // that it is created under these settings.
        frame.FModelFamily = 0;
        frame.FPortFormat = 0;
        frame.SetCanvasSize(w, h, false);
        editor.Place.AddDefaultController();
    }
    void Play(const std::vector<Ev>& events)
    {
        for (const Ev& e : events) {
            const QPoint p(e.x, e.y);
            switch (e.kind) {
            case 'd': editor.MouseDown(p, e.button, e.mods); break;
            // Moves are sent without a button, whatever the event's button field says; its default
            // is the left one.
            case 'm': editor.MouseMove(p, Qt::NoButton, e.mods); break;
            case 'u': editor.MouseUp(p, e.button, e.mods); break;
            case 'k': editor.KeyDown(e.key, e.mods); break;
            case 'K': editor.KeyUp(e.key, e.mods); break;
            default: break;
            }
        }
    }
    // at() throws for a port that does not exist. The pointer belongs to the document and must not
    // be kept across a Clear().
    TCom* Port(int i) const { return frame.FDocument->GetComs().at(static_cast<size_t>(i)); }
    void Put(int port, std::initializer_list<QPoint> nodes)
    {
        // Adds points without going through the mouse handling, which leaves no undo entry:
        // LinkingFromTheMiddleOfAPort puts six points and later expects a single entry for the
        // link.
        for (const QPoint& n : nodes)
            Port(port)->Add(editor.Place.NewGridPoint(n.x(), n.y()));
    }
    QString Nodes(int port) const { return TEditingFixture::Nodes(*Port(port)); }
};

TEST(LineEditing, FillRectWiringOrders)
{
    // Nodes (1..3, 1..2) lie at view (20..40, 20..30); the drags run between nodes.
    struct Drag {
        // Indexed by direction, and the corner pressed first is where the wiring starts: 0 is top
        // left, 1 top right, 2 bottom right and 3 bottom left.
        int x0, y0, x1, y1;
    } drags[4] = {{15, 15, 45, 35}, {45, 15, 15, 35}, {45, 35, 15, 15}, {15, 35, 45, 15}};
    struct Case {
        int direction;
        // byRows finishes a row before going to the next one, otherwise columns are finished
        // first. With snake every other line runs backwards: from (3,1) the wire goes on to (3,2),
        // while one way it returns to (1,2).
        bool byRows, snake;
        const char* order;
    } cases[] = {
        {0, true, true, "(1,1) (2,1) (3,1) (3,2) (2,2) (1,2)"},
        {0, true, false, "(1,1) (2,1) (3,1) (1,2) (2,2) (3,2)"},
        {0, false, true, "(1,1) (1,2) (2,2) (2,1) (3,1) (3,2)"},
        {0, false, false, "(1,1) (1,2) (2,1) (2,2) (3,1) (3,2)"},
        {1, true, true, "(3,1) (2,1) (1,1) (1,2) (2,2) (3,2)"},
        {1, true, false, "(3,1) (2,1) (1,1) (3,2) (2,2) (1,2)"},
        {1, false, true, "(3,1) (3,2) (2,2) (2,1) (1,1) (1,2)"},
        {1, false, false, "(3,1) (3,2) (2,1) (2,2) (1,1) (1,2)"},
        {2, true, true, "(3,2) (2,2) (1,2) (1,1) (2,1) (3,1)"},
        {2, true, false, "(3,2) (2,2) (1,2) (3,1) (2,1) (1,1)"},
        {2, false, true, "(3,2) (3,1) (2,1) (2,2) (1,2) (1,1)"},
        {2, false, false, "(3,2) (3,1) (2,2) (2,1) (1,2) (1,1)"},
        {3, true, true, "(1,2) (2,2) (3,2) (3,1) (2,1) (1,1)"},
        {3, true, false, "(1,2) (2,2) (3,2) (1,1) (2,1) (3,1)"},
        {3, false, true, "(1,2) (1,1) (2,1) (2,2) (3,2) (3,1)"},
        {3, false, false, "(1,2) (1,1) (2,2) (2,1) (3,2) (3,1)"},
    };
    for (const Case& c : cases) {
        TEditorFixture e;
        e.frame.FByRows = c.byRows;
        e.frame.FSnake = c.snake;
        const Drag& d = drags[c.direction];
        e.Play(Rect(d.x0, d.y0, d.x1, d.y1));
        EXPECT_EQ(e.Nodes(0), QString::fromLatin1(c.order))
            << "direction " << c.direction << (c.byRows ? " rows" : " columns") << (c.snake ? " snake" : " one way");
        // Six points make one undo entry, so a single undo covers the whole rectangle.
        EXPECT_EQ(e.frame.FUndoList.size(), 1u);
        EXPECT_FALSE(e.frame.FRubberBand);
    }
}

TEST(LineEditing, ClickAddsAtTheNearestNode)
{
    TEditorFixture e;
    // 14 / 10 - 1 = 0.4 is nearest to column 0 and 26 / 10 - 1 = 1.6 is nearest to row 2.
    e.Play(Click(14, 26));
    e.Play(Click(80, 80));  // the last node of the 8 x 8 canvas
    e.Play({D(30, 30), U(33, 30)});  // released elsewhere: nothing, the band follows the pointer
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,2) (7,7)"));
    EXPECT_TRUE(e.frame.FRubberBand);
    // A fresh editor, because the first one already holds points and could not show an empty port.
    TEditorFixture off;
    off.Play(Click(95, 95));  // beyond the last node: nothing
    EXPECT_TRUE(off.Port(0)->IsEmpty());
}

TEST(LineEditing, RightPressAddsARunFromTheLastPoint)
{
    struct Case {
        // With snake the nodes between the last point and the pressed one are filled in; without
        // it only the pressed node is added. From (0,0) to (4,2) the rows on the way are 0.5, 1
        // and 1.5, which end up as 0, 1 and 2.
        bool snake;
        QPoint from, to;
        const char* nodes;
    } cases[] = {
        {true, {0, 0}, {4, 2}, "(0,0) (1,0) (2,1) (3,2) (4,2)"},
        {true, {0, 0}, {0, 3}, "(0,0) (0,1) (0,2) (0,3)"},
        {false, {0, 0}, {0, 3}, "(0,0) (0,3)"},
        {true, {5, 1}, {2, 1}, "(5,1) (4,1) (3,1) (2,1)"},
        {true, {1, 1}, {1, 1}, "(1,1)"},
    };
    for (const Case& c : cases) {
        TEditorFixture e;
        e.frame.FSnake = c.snake;
        // Equal ends stand for a port that is still empty: nothing is put, and the press has no
        // last point to start from, so it adds one point.
        if (c.from != c.to)
            e.Put(0, {c.from});
        e.Play(Click((c.to.x() + 1) * 10, (c.to.y() + 1) * 10, Qt::RightButton));
        EXPECT_EQ(e.Nodes(0), QString::fromLatin1(c.nodes)) << c.to.x() << "," << c.to.y();
    }
}

TEST(LineEditing, RightPressOnAPointWithoutUniquePointsPassesItTwice)
{
    TEditorFixture e;
    e.frame.SetUniquePoints(false);
    e.Put(0, {{0, 0}, {1, 0}, {2, 0}});
    // The press hits node (1,0) in the middle of the port. The second pass is inserted next to the
    // existing point instead of at the end.
    e.Play(Click(20, 10, Qt::RightButton));
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (1,0) (1,0) (2,0)"));
}

TEST(LineEditing, LinkingFromTheMiddleOfAPort)
{
    TEditorFixture e;
    e.Put(0, {{0, 0}, {1, 0}});
    e.Put(1, {{0, 3}, {1, 3}, {2, 3}, {3, 3}});
    // The current port is the one that receives the points, so it is chosen before linking starts.
    e.frame.SetCurrentPort(e.Port(0));
    e.editor.ActionLink();
    // Hits (1,3), the second point of port 1. That point and those after it move to the end of
    // port 0 in their order, and the point before it stays.
    e.Play(Click(20, 40));
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (1,0) (1,3) (2,3) (3,3)"));
    EXPECT_EQ(e.Nodes(1), QStringLiteral("(0,3)"));
    EXPECT_EQ(e.frame.FUndoList.size(), 1u);
    EXPECT_EQ(e.frame.FEditMode, emLink);
    // A right press off the grid goes back to adding points.
    e.Play(Click(15, 15, Qt::RightButton));
    EXPECT_EQ(e.frame.FEditMode, emAdd);
}

// The two clicks name the ends of the stretch in either order: (2,0) then (0,0) turns the first
// three points round and leaves the rest. The same point twice, or a second click on node (1,4)
// where no point lies, changes nothing.
TEST(LineEditing, ReversingAStretch)
{
    struct Case {
        QPoint first, second;
        const char* nodes;
    } cases[] = {
        {{30, 10}, {10, 10}, "(2,0) (1,0) (0,0) (3,0) (4,0)"},
        {{20, 10}, {20, 10}, "(0,0) (1,0) (2,0) (3,0) (4,0)"},
        {{20, 10}, {20, 50}, "(0,0) (1,0) (2,0) (3,0) (4,0)"},
    };
    for (const Case& c : cases) {
        TEditorFixture e;
        e.Put(0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
        e.editor.ActionReverse();
        e.Play(Click(c.first.x(), c.first.y()));
        EXPECT_EQ(e.frame.FCursor, TLineCursor::ArrowUp);
        e.Play(Click(c.second.x(), c.second.y()));
        // The cursor goes back for the next stretch even when the second click found nothing to
        // reverse.
        EXPECT_EQ(e.frame.FCursor, TLineCursor::ArrowDown);
        EXPECT_EQ(e.Nodes(0), QString::fromLatin1(c.nodes));
    }
}

TEST(LineEditing, SelectDragAndDrop)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {5, 5}});
    e.editor.ActionSelect();
    // Press on the point, drag it two nodes right and one down, press on it again.
    e.Play({D(20, 20), M(40, 30), U(40, 30), D(40, 30)});
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(3,2) (5,5)"));
    EXPECT_EQ(e.Port(0)->GetItem(0)->ViewX, 40.0f);
    // A taken node holds 255 and a free one 0. The drop has to update both the old and the new
    // node, or later checks for occupied nodes would go wrong.
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(3, 2), 255);
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(1, 1), 0);
    // Onto an occupied node the move is undone.
    e.Play({D(40, 30), M(60, 60), D(60, 60)});
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(3,2) (5,5)"));
    EXPECT_EQ(e.Port(0)->GetItem(0)->ViewX, 40.0f);
    // Beyond the canvas the block is moved back onto it.
    e.Play({D(40, 30), M(200, 30), D(200, 30)});
    // The pointer at 200 would mean column 19; the block is pushed back to column 7, the last of
    // eight, and its row stays the same.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(7,2) (5,5)"));
}

TEST(LineEditing, ClickOnAPointSelectsItWithoutMovingIt)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {2, 1}});
    e.editor.ActionSelect();
    e.Play(Click(20, 20));
    EXPECT_FALSE(e.frame.FMovingSelection);
    EXPECT_EQ(e.frame.FSelection.Count(), 1);
    // The node is still marked as taken, so the click did not lift the point off the grid.
    EXPECT_EQ(e.frame.FOccupancy.GetClippedValue(1, 1), 255);
    e.Play({D(30, 20, Qt::LeftButton, Qt::ShiftModifier), U(30, 20)});
    EXPECT_EQ(e.frame.FSelection.Count(), 2);
    e.Play(Click(70, 70));  // off every point: the selection goes
    EXPECT_EQ(e.frame.FSelection.Count(), 0);
    // The flag in the point has to be cleared together with the selection list, since the two are
    // kept separately.
    EXPECT_EQ(e.Port(0)->GetItem(0)->Selected, 0);
}

TEST(LineEditing, DeleteKeyDeletesOnceAndOtherwiseEntersTheDeleteMode)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {2, 1}, {3, 1}});
    e.editor.ActionSelect();
    e.Play(Rect(15, 15, 35, 25));
    ASSERT_EQ(e.frame.FSelection.Count(), 2);
    // Taken after selecting, so the difference below counts the key alone. Two deleted points make
    // one entry.
    const size_t before = e.frame.FUndoList.size();
    e.Play({K(Qt::Key_Delete)});
    EXPECT_EQ(e.frame.FUndoList.size(), before + 1);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(3,1)"));
    EXPECT_TRUE(e.frame.FSelection.IsEmpty());

    // Adding points with nothing selected: the key turns on deleting by rectangle.
    e.editor.ActionInsert();
    e.Play({K(Qt::Key_Delete)});
    EXPECT_EQ(e.frame.FEditMode, emDelete);
    EXPECT_TRUE(e.frame.FTempDelete);
    e.Play(Rect(35, 15, 45, 25));
    EXPECT_TRUE(e.Port(0)->IsEmpty());
    EXPECT_EQ(e.frame.FEditMode, emDelete);
    // Deleting by rectangle stays on after a rectangle; a right press ends it and clears the
    // temporary flag with it.
    e.Play(Click(50, 50, Qt::RightButton));
    EXPECT_EQ(e.frame.FEditMode, emAdd);
    EXPECT_FALSE(e.frame.FTempDelete);
}

TEST(LineEditing, ShiftRectangleSelectsPointsOfHiddenPorts)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}});
    e.Put(1, {{2, 1}});
    // Port 1 is switched off, so the plain rectangle finds only the point of port 0 although both
    // points lie inside.
    e.Port(1)->Enabled = 0;
    e.editor.ActionSelect();
    e.Play(Rect(15, 15, 35, 25));
    EXPECT_EQ(e.frame.FSelection.Count(), 1);
    e.Play({K(Qt::Key_Shift, Qt::ShiftModifier)});
    e.Play(Rect(15, 15, 35, 25, Qt::ShiftModifier));
    EXPECT_EQ(e.frame.FSelection.Count(), 2);
    e.Play({{'K', 0, 0, Qt::NoButton, Qt::NoModifier, Qt::Key_Shift}});
    EXPECT_FALSE(e.frame.FShiftDown);
    // Ctrl takes points out of the selection again.
    e.Play(Rect(15, 15, 25, 25, Qt::ControlModifier));
    // The Ctrl rectangle covers only (1,1), so the hidden port's point (2,1) remains selected.
    EXPECT_EQ(e.frame.FSelection.Count(), 1);
}

TEST(LineEditing, CopyArmsTheNextRectangle)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {2, 1}});
    e.editor.ActionCopy();  // nothing selected yet
    EXPECT_EQ(e.frame.FEditMode, emSelect);
    e.Play(Rect(15, 15, 35, 25));
    EXPECT_EQ(e.frame.FEditMode, emAdd);
    // Both copied points belong to one port and so form one path.
    EXPECT_EQ(e.editor.Ports.FPastePaths.size(), 1u);
    e.editor.ActionPaste();
    EXPECT_TRUE(e.frame.FPastePending);
    e.Play({M(50, 50), D(50, 50)});
    // The first point lands on the pressed node (4,4) and the second keeps its distance of one
    // column. The copies join the end of the same port.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(1,1) (2,1) (4,4) (5,4)"));
    e.Play({D(50, 50, Qt::RightButton)});
    EXPECT_FALSE(e.frame.FPastePending);
}

TEST(LineEditing, ArrayToolSelectsByRectangleThenOpensTheDialog)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {2, 1}});
    int opened = 0;
    // Replaces the dialog with a counter, so the test can tell whether it would have been opened.
    e.editor.Hooks.OpenArray = [&] { ++opened; };
    e.editor.ActionArrayTool();
    EXPECT_EQ(e.frame.FEditMode, emArraySelect);
    EXPECT_EQ(e.frame.FCursor, TLineCursor::StackedFrames);
    e.Play(Rect(55, 55, 65, 65));  // nothing inside: no dialog
    EXPECT_EQ(opened, 0);
    e.Play(Rect(15, 15, 35, 25));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(e.frame.FSelection.Count(), 2);
    e.Play(Click(50, 50, Qt::RightButton));
    EXPECT_EQ(e.frame.FEditMode, emAdd);
}

TEST(LineEditing, GeneratedBlockFollowsClicksUntilARightPress)
{
    TEditorFixture e;
    e.editor.Place.FillGrid(2, 1, true, true, 0);
    // The block is two nodes wide and one high. It is placed at each of the two presses, at (0,0)
    // and at (0,2), and stays ready in between.
    e.Play({D(10, 10), U(10, 10), D(10, 30), U(10, 30)});
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0) (1,0) (0,2) (1,2)"));
    e.Play({K(Qt::Key_Space)});
    EXPECT_EQ(e.frame.FBlockTurns, 1);
    // Starts from the select mode, so the return to adding points below is caused by the right
    // press.
    e.editor.ActionSelect();
    e.editor.Place.FillGrid(2, 1, true, true, 0);
    e.Play({D(10, 10, Qt::RightButton)});
    EXPECT_FALSE(e.frame.FBlockPending);
    EXPECT_EQ(e.frame.FEditMode, emAdd);
}

TEST(LineEditing, MirrorKeys)
{
    TEditorFixture e;
    e.Put(0, {{1, 1}, {3, 2}});
    e.editor.ActionAll();
    e.Play({K(Qt::Key_H)});
    // Mirroring happens inside the box around the selection: columns 1 to 3 turn c into 4 - c, and
    // rows 1 to 2 turn r into 3 - r. The points keep their places in the wiring.
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(3,1) (1,2)"));
    e.Play({K(Qt::Key_V)});
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(3,2) (1,1)"));
    EXPECT_EQ(e.Port(0)->GetItem(0)->ViewY, 30.0f);
    EXPECT_EQ(e.frame.FUndoList.size(), 2u);
}

TEST(LineEditing, PressWithoutAPortAddsAController)
{
    TEditorFixture e;
    e.frame.FDocument->Clear();
    // The current port belonged to the cleared document, so the pointer is reset before the editor
    // can use it. The one click then creates the controller and also adds its point.
    e.frame.FCurrentPort = nullptr;
    e.Play(Click(10, 10));
    EXPECT_EQ(e.frame.FDocument->GetControlCount(), 1);
    EXPECT_EQ(e.Nodes(0), QStringLiteral("(0,0)"));
}

}  // namespace
