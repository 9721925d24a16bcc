/*
 * Exercises TLineTree: the captions and check states from Build, drag-and-drop, selection and
 * check box handling, menu state and the timed highlight. Each test has its own TLineFrame, and
 * where controllers matter it fills that frame's FDocument before using the tree. Build, Drop and
 * the change handlers write into this shared state, so the tests read the document back as well as
 * the returned values. The drop decision, the menu state and the link colours come from static
 * functions and need no tree.
 */
#include <gtest/gtest.h>

#include "ControllerFixtures.h"
#include "LineTree.h"
#include "SendMode.h"

namespace {

// The model number decides how many ports the controller gets and how many points each holds, as
// with model 3 (4 x 512) and model 6 (8 x 1024) below. The caller owns the result until it passes
// it to AddControl.
std::unique_ptr<TSDControl> Plain(uint8_t model)
{
    auto c = std::make_unique<TSDControl>();
    c->SetModel(model);
    return c;
}

// Appends n new nodes whose columns run from 0 to n - 1, so the port's point count grows by n;
// zero adds nothing.
void Fill(TCom& port, int n)
{
    for (int i = 0; i < n; ++i) {
        auto node = TLnfData::Create();
        node->Column = i;
        port.Add(node);
    }
}

// A timer with a hand-driven clock, so the highlight test needs no real waiting. Enabling it while
// it is already on keeps the first start time. It does not switch itself off after firing; the
// OnTimer handler has to do that.
class FakeTimer : public ITreeTimer {
public:
    void SetEnabled(bool enabled) override
    {
        if (!enabled)
            m_on = false;
        else if (!m_on) {
            m_on = true;
            m_started = now;
        }
    }
    bool Enabled() const override { return m_on; }
    void Advance(int64_t ms)
    {
        now += ms;
        // The limit is inclusive and OnTimer may be unset. A timer left on would fire again on
        // every later Advance.
        if (m_on && now - m_started >= TLineTree::HighlightMs && OnTimer)
            OnTimer();
    }
    int64_t now = 0;

private:
    bool m_on = false;
    // Has a meaning only while m_on is true; switching on from the off state sets it afresh.
    int64_t m_started = 0;
};

}  // namespace

TEST(LineTree, CaptionsNumberControllersSubControllersAndPorts)
{
    TLineFrame f;
    TLEDControlHelper& doc = *f.FDocument;
    doc.AddControl(Plain(6));
    TMasterControl* alder = layouttest::AddMasterWithSubs(doc, 8, 11, 3);
    TMasterControl* cedar = layouttest::AddMasterWithSubs(doc, 19, 21, 3);
    // GetComs on the document lists the ports of all controllers in order, so index 0 is the first
    // port of the plain controller.
    TCom* port = doc.GetComs()[0];
    Fill(*port, 300);
    port->ColorOrder = 2;
    port->WhiteMode = 1;

    TLineTree tree(f);
    const TLineTreeBuild b = tree.Build();
    ASSERT_EQ(b.Roots.size(), 3u);
    EXPECT_EQ(b.Roots[0].Caption, QStringLiteral("控制器1[%1]").arg(doc.GetControl(0)->GetCaptionText()));
    EXPECT_EQ(b.Roots[0].Children.size(), 8u);
    EXPECT_EQ(b.Roots[0].Children[0].Caption, QStringLiteral("端口1共300个点 GRB W"));
    // Plain controllers and masters share one running number, so the master in second place is
    // number 2.
    EXPECT_EQ(b.Roots[1].Caption, QStringLiteral("主控2[%1]").arg(alder->GetCaptionText()));

    const QString alderSub = alder->Sub(0)->GetCaptionText();
    ASSERT_EQ(b.Roots[1].Children.size(), 3u);
    // Under this master the first sub-controller shows its bare caption and numbering starts with
    // the second one. Under the other master, of model 19, all three are numbered from 1.
    EXPECT_EQ(b.Roots[1].Children[0].Caption, alderSub);
    EXPECT_EQ(b.Roots[1].Children[1].Caption, QStringLiteral("分控1[%1]").arg(alderSub));
    EXPECT_EQ(b.Roots[1].Children[2].Caption, QStringLiteral("分控2[%1]").arg(alderSub));
    const QString cedarSub = cedar->Sub(0)->GetCaptionText();
    ASSERT_EQ(b.Roots[2].Children.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b.Roots[2].Children[static_cast<size_t>(i)].Caption, QStringLiteral("分控%1[%2]").arg(i + 1).arg(cedarSub));
    EXPECT_EQ(b.Roots[1].Children[0].Children.size(), 4u);  // model 11: four ports
}

TEST(LineTree, RebuildTakesTheMarkedPortAsCurrentAndDisablesUnitsWithoutVisiblePorts)
{
    TLineFrame f;
    f.FDocument->AddControl(Plain(3));
    f.FDocument->AddControl(Plain(3));
    // Clear every mark first, so that the one set below is the only candidate for the current
    // port.
    for (TCom* port : f.FDocument->GetComs())
        port->Selected = 0;
    TCom* marked = f.FDocument->GetComs()[2];
    marked->Selected = 1;
    // Two controllers of 4 ports each give indices 0 to 7, so 4 to 7 are all the ports of the
    // second controller.
    for (int i = 4; i < 8; ++i)
        f.FDocument->GetComs()[static_cast<size_t>(i)]->Enabled = 0;
    TLineTree tree(f);
    const TLineTreeBuild b = tree.Build();
    EXPECT_EQ(f.FCurrentPort, marked);
    // The path holds the root index and then the child index: document port 2 is the third port of
    // the first controller.
    EXPECT_EQ(b.SelectPath, (std::vector<int>{0, 2}));
    EXPECT_EQ(f.FDocument->GetControl(0)->Enabled, 1);
    // Build itself writes this into the document: with all four ports off, the controller is
    // disabled too.
    EXPECT_EQ(f.FDocument->GetControl(1)->Enabled, 0);
    EXPECT_TRUE(b.Roots[1].Checked);  // the box keeps the state it had
    EXPECT_FALSE(b.Roots[1].Children[0].Checked);
}

TEST(LineTree, DropDecisionTable)
{
    TLineFrame f;
    TLEDControlHelper& doc = *f.FDocument;
    doc.AddControl(Plain(3));  // 4 x 512
    doc.AddControl(Plain(6));  // 8 x 1024
    TMasterControl* m1 = layouttest::AddMasterWithSubs(doc, 19, 21, 3);
    TMasterControl* m2 = layouttest::AddMasterWithSubs(doc, 19, 21, 1);
    TCom* p512 = doc.GetControl(0)->GetComs()[0];
    TCom* p1024a = doc.GetControl(1)->GetComs()[0];
    TCom* p1024b = doc.GetControl(1)->GetComs()[1];
    TCom* hidden = doc.GetControl(1)->GetComs()[2];
    hidden->Enabled = 0;
    // The fill levels decide the first two rows. Swapping 300 and 600 points would put 600 into a
    // port that holds 512, so it is refused; 600 and 0 points both fit into 1024.
    Fill(*p512, 300);
    Fill(*p1024a, 600);
    TLEDControl* c0 = doc.GetControl(0);
    TLEDControl* c1 = doc.GetControl(1);
    TLEDControl* s0 = m1->Sub(0);
    TLEDControl* s1 = m1->Sub(1);
    TLEDControl* s2 = m1->Sub(2);
    TLEDControl* other = m2->Sub(0);
    struct Case {
        const char* what;
        // One type stands for a port, a controller or nothing, so a single table covers mixed
        // pairs. Masters are cast to TLEDControl* first, to be passed as controllers.
        TLayoutObject s, t;
        TDropAction expected;
    } cases[] = {
        {"300 points onto a port of 600 in 1024", p512, p1024a, TDropAction::None},
        {"two 1024 ports", p1024a, p1024b, TDropAction::SwapPorts},
        {"onto a hidden port", p1024a, hidden, TDropAction::HiddenPort},
        {"first sub-controller", s0, s1, TDropAction::None},
        {"onto the first sub-controller", s1, s0, TDropAction::None},
        {"two later sub-controllers", s1, s2, TDropAction::SwapSubControls},
        {"sub-controllers of two masters", s1, other, TDropAction::None},
        {"two plain controllers", c0, c1, TDropAction::SwapControls},
        {"two masters", static_cast<TLEDControl*>(m1), static_cast<TLEDControl*>(m2), TDropAction::SwapControls},
        {"plain onto master", c0, static_cast<TLEDControl*>(m1), TDropAction::None},
        {"port onto controller", p1024a, c1, TDropAction::None},
        {"nothing", TLayoutObject{}, c1, TDropAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TLineTree::DecideDrop(c.s, c.t), c.expected);
    }
    // The hover check looks at a pair before any drop: a controller may be dragged over a
    // controller, a port may not.
    EXPECT_TRUE(TLineTree::CanDragOver(s1, c0));
    EXPECT_FALSE(TLineTree::CanDragOver(p512, c0));
}

TEST(LineTree, DropsChangeTheDocumentAfterOneSnapshot)
{
    TLineFrame f;
    TLEDControlHelper& doc = *f.FDocument;
    doc.AddControl(Plain(6));
    TMasterControl* m = layouttest::AddMasterWithSubs(doc, 19, 21, 3);
    TCom* a = doc.GetComs()[0];
    TCom* b = doc.GetComs()[1];
    TCom* hidden = doc.GetComs()[2];
    hidden->Enabled = 0;
    Fill(*a, 3);
    // Keep the node itself, to tell a moved point from a copied one after the swap.
    const TLnfDataPtr first = a->GetItem(0);
    int snapshots = 0;
    TLineTree tree(f);
    tree.OnSnapshot = [&] { ++snapshots; };

    // A refused drop must not take a snapshot, or the user would get an undo step that changes
    // nothing.
    EXPECT_EQ(tree.Drop(a, hidden), TDropAction::HiddenPort);
    EXPECT_EQ(snapshots, 0);
    EXPECT_EQ(a->Count(), 3);

    EXPECT_EQ(tree.Drop(a, b), TDropAction::SwapPorts);
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(a->Count(), 0);
    ASSERT_EQ(b->Count(), 3);
    EXPECT_EQ(b->GetItem(0), first);  // the same node moved

    // Indices 1 and 2 are used because the first sub-controller takes no part in swaps.
    TSDFenControl* s1 = m->Sub(1);
    TSDFenControl* s2 = m->Sub(2);
    EXPECT_EQ(tree.Drop(static_cast<TLEDControl*>(s1), static_cast<TLEDControl*>(s2)), TDropAction::SwapSubControls);
    // The objects trade places in the master and stay alive, so pointers taken before the drop
    // remain usable.
    EXPECT_EQ(m->Sub(1), s2);
    EXPECT_EQ(m->Sub(2), s1);
    EXPECT_EQ(snapshots, 2);
}

TEST(LineTree, SelectionAndCheckBoxesWriteIntoTheDocument)
{
    TLineFrame f;
    f.FDocument->AddControl(Plain(3));
    TLEDControl* unit = f.FDocument->GetControl(0);
    TCom* p0 = unit->GetComs()[0];
    TCom* p1 = unit->GetComs()[1];
    Fill(*p0, 2);
    TLineTree tree(f);

    // A controller node: its first port becomes current without the current mark.
    tree.SelectionChanged(unit, false);
    EXPECT_EQ(f.FCurrentPort, p0);
    EXPECT_EQ(p0->Selected, 0);
    EXPECT_EQ(unit->Selected, 1);
    tree.SelectionChanged(p1, false);
    EXPECT_EQ(f.FCurrentPort, p1);
    EXPECT_EQ(p1->Selected, 1);

    // Unticking a port without selected points keeps the selection; with one it clears it.
    const TLnfDataPtr node = p0->GetItem(0);
    // A selected point is recorded twice, in its own flag and in FSelection; clearing the
    // selection has to reset both.
    node->Selected = 1;
    f.FSelection.Add(node);
    tree.CheckChanged(p1, false);
    EXPECT_EQ(p1->Enabled, 0);
    EXPECT_EQ(f.FSelection.Count(), 1);
    tree.CheckChanged(p0, false);
    EXPECT_EQ(f.FSelection.Count(), 0);
    EXPECT_EQ(node->Selected, 0);
    // A controller's box passes on to all its ports.
    tree.CheckChanged(unit, true);
    EXPECT_EQ(unit->Enabled, 1);
    for (TCom* port : unit->GetComs())
        EXPECT_EQ(port->Enabled, 1);

    // While the editor refills the document, selections are not acted on.
    f.FTreeEvents = false;
    // The port p1 is still current from the earlier selection, so a handler that ignored the flag
    // would show up as p0 here.
    tree.SelectionChanged(p0, false);
    EXPECT_EQ(f.FCurrentPort, p1);
}

TEST(LineTree, MenusFollowTheOutputMode)
{
    TLineFrame f;
    TMasterControl* alder = layouttest::AddMasterWithSubs(*f.FDocument, 8, 11, 1);
    alder->SubsFromZero = 0;
    alder->CopyMode = 2;
    alder->WhiteMode = 3;
    alder->ColorOrder = 9;
    f.FDocument->Hdmi = 1;
    const TTreeMenuState m = TLineTree::ControllerMenu(*f.FDocument, *alder);
    EXPECT_TRUE(m.HdmiVisible);
    EXPECT_TRUE(m.HdmiChecked);
    EXPECT_EQ(m.CopyModeChecked, 2);
    EXPECT_EQ(m.WhiteModeChecked, 3);
    // A colour order of 9 matches no menu entry, so -1 reports that none is ticked.
    EXPECT_EQ(m.ColorOrderChecked, -1);
    // The expectation is derived from the document's own output mode, so it does not depend on
    // which mode a new document starts with.
    EXPECT_EQ(m.ChipEntriesVisible, !TSendMode(f.FDocument->GetOutputMode()).IsBirch());
    EXPECT_EQ(TLineTree::LinkStateColor(0), QColor(228, 228, 228));
    EXPECT_EQ(TLineTree::LinkStateColor(1), QColor(0, 255, 0));
    EXPECT_EQ(TLineTree::LinkStateColor(2), QColor(255, 0, 0));
}

TEST(LineTree, HighlightEndsFifteenSecondsAfterItWasFirstSwitchedOn)
{
    TLineFrame f;
    TLineTree tree(f);
    FakeTimer timer;
    tree.SetTimer(&timer);
    tree.SetTreeHighlight(true);
    timer.Advance(10000);
    tree.SetTreeHighlight(true);  // a second detection does not restart the 15 s
    EXPECT_TRUE(tree.Highlight());
    // 10000 + 4999 = 14999 ms since the first switch-on, one short of the limit; the next
    // millisecond reaches 15000 and fires.
    timer.Advance(4999);
    EXPECT_TRUE(tree.Highlight());
    timer.Advance(1);
    EXPECT_FALSE(tree.Highlight());
    // The tree must have stopped the timer in its handler, since the fake one keeps running after
    // it fires.
    EXPECT_FALSE(timer.Enabled());
}
