/*
 * Checks how a frame builds, converts, extends and deletes controllers, and how it keeps family,
 * port format and size mode in step with them. Most tests start from NewLayout or PlainDocument,
 * run one command, then read the document's controllers, units and ports. The current port decides
 * which master a command fills, and OnSnapshot counts the undo steps. A recording view collects
 * error messages; the last test covers the timed wait for a reply on the event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <optional>

#include "Line.h"

namespace {

// Records what the frame asks of its widgets.
struct TRecordingView : ILineFrameView {
    // Caption and text joined by a bar, so one string comparison checks both.
    QStringList Errors;
    int Trees = 0;
    int Expanded = 0;
    int ModelButtons = 0;
    void ShowError(const QString& caption, const QString& text) override { Errors << caption + u'|' + text; }
    void RebuildTree() override { ++Trees; }
    void ExpandTree(bool value) override { Expanded += value ? 1 : 0; }
    void ModelButtonsChanged() override { ++ModelButtons; }
};

// Gives null for a plain controller, which callers use to tell the two kinds apart.
TMasterControl* MasterAt(TLineFrame& f, int32_t i) { return dynamic_cast<TMasterControl*>(f.FDocument->GetControl(i)); }

// Plain controllers of code 3 (4 x 512) with a point in every port up to ports in all.
void PlainDocument(TLineFrame& f, int32_t ports, int32_t pointsInPort3 = 1)
{
    f.SetCanvasSize(100, 100, false);
    // Rounds up to whole controllers: 20 ports need five of them, and 9 ports would need three.
    for (int32_t c = 0; c * 4 < ports; ++c) {
        auto unit = std::make_unique<TSDControl>();
        unit->SetModel(3);
        f.FDocument->AddControl(std::move(unit));
    }
    const TComList& coms = f.FDocument->GetComs();
    for (int32_t p = 0; p < ports; ++p) {
        // Index 2 is the port shown to users as number 3; only its point count can be varied, to
        // push it past a size limit.
        const int32_t n = p == 2 ? pointsInPort3 : 1;
        for (int32_t k = 0; k < n; ++k) {
            auto node = TLnfData::Create();
            node->Column = k % 100;
            // The row records the port a point started in, so a test can still recognise it after
            // a conversion.
            node->Row = p;
            coms[static_cast<size_t>(p)]->Add(node);
        }
    }
    // A new frame starts with another family, so the fields are set by hand to describe the plain
    // controllers just built.
    f.FModelFamily = 0;
    f.FPortFormat = 0;
    f.SetPortSizeMode(0);
}

int32_t PointsOf(const TLEDControlHelper& doc)
{
    // Compared before and after a command, the total shows whether points were lost or doubled.
    int32_t n = 0;
    for (const TCom* c : doc.GetComs())
        n += c->Count();
    return n;
}

std::vector<int32_t> PortCountsOfUnits(TMasterControl& m)
{
    // Ports per unit in unit order, so a test sees how a conversion split them, such as 4, 8, 8.
    std::vector<int32_t> counts;
    for (int32_t s = 0; s < m.SubCount(); ++s)
        counts.push_back(static_cast<int32_t>(m.Sub(s)->GetComs().size()));
    return counts;
}

}  // namespace

TEST(LineModels, NewLayoutChoosesFamilyFormatAndSizeMode)
{
    // The first two numbers are the choice passed to NewLayout and the next three the fields it
    // must set. Format 2 of type 0 sets port format 1 with size mode 2, so the format is not
    // simply copied.
    struct Case {
        int32_t type, format, family, portFormat, sizeMode;
        uint8_t master, firstUnit;  // master 0: a plain controller
    };
    const Case cases[] = {
        {0, 0, 5, 1, 0, 19, 21}, {0, 2, 5, 1, 2, 19, 23}, {1, 1, 7, 1, 1, 0, 22},
        {3, 0, 2, 0, 0, 8, 11},  {3, 1, 2, 1, 0, 8, 11},  {3, 2, 2, 0, 1, 8, 11},
        {5, 1, 8, 1, 0, 25, 26}, {5, 2, 8, 1, 1, 25, 27}, {7, 1, 9, 1, 0, 28, 29},
        {7, 2, 9, 2, 0, 28, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " format " << c.format);
        TLineFrame f;
        int32_t screenW = 0, screenH = 0;
        f.OnScreenSize = [&](int32_t w, int32_t h) { screenW = w; screenH = h; };
        // Chip key, address and undo list get contents beforehand, to show that a new layout
        // clears the first and the last but keeps the address.
        f.FChipKey = 7;
        f.FMasterIP = QStringLiteral("192.168.1.5");
        f.FUndoList.push_back(std::make_unique<TMemoryStream>());
        f.NewLayout(64, 32, c.type, c.format);
        EXPECT_EQ(f.FModelFamily, c.family);
        EXPECT_EQ(f.FPortFormat, c.portFormat);
        EXPECT_EQ(f.FPortSizeMode, c.sizeMode);
        EXPECT_EQ(f.FCanvasWidth, 64);
        EXPECT_EQ(screenW, 64);
        EXPECT_EQ(screenH, 32);
        EXPECT_EQ(f.FChipKey, 0);
        EXPECT_EQ(f.FMasterIP, QStringLiteral("192.168.1.5"));
        EXPECT_TRUE(f.FUndoList.empty());
        ASSERT_EQ(f.FDocument->GetControlCount(), 1);
        TLEDControl* first = f.FDocument->GetControl(0);
        if (c.master) {
            auto* m = dynamic_cast<TMasterControl*>(first);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->ModelCode, c.master);
            ASSERT_EQ(m->SubCount(), 1);
            EXPECT_EQ(m->Sub(0)->ModelCode, c.firstUnit);
            // Only masters of model 8 number their units from zero, which later shows in messages
            // that name a unit.
            EXPECT_EQ(m->SubsFromZero, c.master == 8 ? 1 : 0);
        } else {
            EXPECT_EQ(first->ModelCode, c.firstUnit);
        }
        ASSERT_NE(f.FCurrentPort, nullptr);
        EXPECT_EQ(f.FCurrentPort, f.FDocument->GetComs().front());
    }
    // Alder with 4 x 1024 ports: the master's first unit still has 512 points a port, the
    // capacity is 1024.
    TLineFrame f;
    f.NewLayout(10, 10, 3, 2);
    EXPECT_EQ(f.GetPortCapacity(), 1024);
    // A choice the table does not list keeps the fields.
    f.NewLayout(10, 10, 5, 0);
    // These are still the values of the Alder layout before it, family 2 with size mode 1.
    EXPECT_EQ(f.FModelFamily, 2);
    EXPECT_EQ(f.FPortSizeMode, 1);
}

TEST(LineModels, AlderUnitsFillTheCurrentMasterThenOverflowIntoANewOne)
{
    TLineFrame f;
    f.SetCanvasSize(50, 50, false);
    f.FModelFamily = 2;
    f.FPortFormat = 1;
    f.SetPortSizeMode(0);
    // The first call creates the master with a 4-port unit, the second adds an 8-port unit to it,
    // which makes 12 ports in one controller.
    f.AddDefaultController();
    f.AddDefaultController();
    ASSERT_EQ(f.FDocument->GetControlCount(), 1);
    TMasterControl* m = MasterAt(f, 0);
    ASSERT_EQ(m->SubCount(), 2);
    EXPECT_EQ(m->Sub(0)->ModelCode, 11);
    EXPECT_EQ(m->Sub(1)->ModelCode, 15);
    EXPECT_EQ(f.FCurrentPort, m->Sub(1)->GetComs().front());
    // For a port inside a unit the current controller is the owning master, not the unit.
    EXPECT_EQ(f.GetCurrentController(), m);
    EXPECT_EQ(f.FDocument->GetComs().size(), 12u);

    // 32 blocks in the master (16 units of 8 x 512), 2 more would pass 33: a new master.
    TLineFrame g;
    g.FModelFamily = 2;
    g.FPortFormat = 1;
    g.FChipKey = 99;
    g.FColorOrder = 3;
    auto full = std::make_unique<TMasterControl>();
    full->SetModel(8);
    // The first octet is in the lowest byte: C0 is 192, A8 is 168, 01 is 1 and 5A is 90.
    full->SetAddress(0x5A01A8C0);  // 192.168.1.90
    for (int i = 0; i < 16; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetModel(15);
        sub->SetMaster(full.get());
    }
    // The units were attached one by one, so the master's port list is rebuilt before anything
    // reads it.
    full->RebuildComList();
    ASSERT_EQ(full->GetBlockCount(), 32);
    TMasterControl* first = full.get();
    g.FDocument->AddControl(std::move(full));
    // New units go to the master of the current port; the last port makes that the full one.
    g.SetCurrentPort(g.FDocument->GetComs().back());
    // An 8-port unit is asked for, but the new master starts with the 4-port model 11. It also
    // gets the frame's chip key and colour order, and the old master's address plus one.
    ASSERT_TRUE(g.AddController(0, 1, 2));
    ASSERT_EQ(g.FDocument->GetControlCount(), 2);
    EXPECT_EQ(first->SubCount(), 16);
    TMasterControl* second = MasterAt(g, 1);
    ASSERT_EQ(second->SubCount(), 1);
    EXPECT_EQ(second->Sub(0)->ModelCode, 11);
    EXPECT_EQ(second->Sub(0)->ChipKey, 99);
    EXPECT_EQ(second->Sub(0)->ColorOrder, 3);
    EXPECT_EQ(second->GetAddressText(), QStringLiteral("192.168.1.91"));
    EXPECT_EQ(g.FCurrentPort, second->Sub(0)->GetComs().front());
}

TEST(LineModels, TheAddButtonStartsAFreshMasterWithTheNextAddress)
{
    TLineFrame f;
    int snapshots = 0;
    f.OnSnapshot = [&] { ++snapshots; };
    f.NewLayout(20, 20, 3, 0);
    MasterAt(f, 0)->SetAddress(0x5A01A8C0);
    // Starts a new master even though the current one has room for more units, unlike the command
    // tried further down.
    f.AddControllerCommand();
    ASSERT_EQ(f.FDocument->GetControlCount(), 2);
    EXPECT_EQ(MasterAt(f, 1)->GetAddressText(), QStringLiteral("192.168.1.91"));
    EXPECT_EQ(snapshots, 1);
    // The family itself stays the filling one.
    EXPECT_EQ(f.FModelFamily, 2);
    // The tree's add entry fills the current (second) master.
    f.AddSubControllerCommand();
    EXPECT_EQ(f.FDocument->GetControlCount(), 2);
    EXPECT_EQ(MasterAt(f, 1)->SubCount(), 2);
    EXPECT_EQ(snapshots, 2);
    // .255 wraps to .0 in the last octet only.
    TLineFrame g;
    g.NewLayout(20, 20, 3, 0);
    // The top byte FF is octet 255. The literal is too large for a signed 32-bit value, hence the
    // unsigned suffix and the cast.
    MasterAt(g, 0)->SetAddress(static_cast<int32_t>(0xFF01A8C0u));
    g.AddControllerCommand();
    EXPECT_EQ(MasterAt(g, 1)->GetAddressText(), QStringLiteral("192.168.1.0"));
}

TEST(LineModels, PairsWithoutAModelBuildNothingAndCedarSixteenPortsGetsUnitsOf16)
{
    TLineFrame f;
    f.SetCanvasSize(10, 10, false);
    struct Case {
        int32_t size, format, family;
        uint8_t code;
    };
    // Code 0 marks a combination without a unit model.
    const Case cases[] = {{0, 0, 8, 0}, {0, 2, 0, 0}, {0, 0, 9, 0}, {2, 0, 2, 0}, {0, 0, 4, 0},
                          {0, 2, 5, 23}, {0, 1, 5, 21}, {2, 1, 7, 23}, {1, 0, 0, 5}, {0, 2, 9, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.format << "/" << c.family);
        EXPECT_EQ(TLineFrame::UnitModelCode(c.size, c.format, c.family), c.code);
        // Read again for each row, because the frame keeps the controllers that earlier rows
        // added.
        const int32_t before = f.FDocument->GetControlCount();
        EXPECT_EQ(f.AddController(c.size, c.format, c.family), c.code != 0);
        // The count is compared only when nothing was built, since a successful call may add a
        // unit to an existing master and leave the count alone.
        if (c.code == 0) {
            EXPECT_EQ(f.FDocument->GetControlCount(), before);
        }
    }
    // A loaded Cedar master of 16-port units, then one unit more: again 16 x 512.
    TLineFrame g;
    g.NewLayout(10, 10, 0, 2);
    // NewLayout left port format 1 with size mode 2; deriving from the units gives format 2 with
    // mode 0 instead. The next unit must come out as model 23 either way.
    g.UpdateModelFromLayout();
    EXPECT_EQ(g.FModelFamily, 5);
    EXPECT_EQ(g.FPortFormat, 2);
    EXPECT_EQ(g.FPortSizeMode, 0);
    g.AddDefaultController();
    ASSERT_EQ(MasterAt(g, 0)->SubCount(), 2);
    EXPECT_EQ(MasterAt(g, 0)->Sub(1)->ModelCode, 23);
    EXPECT_EQ(MasterAt(g, 0)->Sub(1)->GetComs().size(), 16u);
}

TEST(LineModels, ConversionsKeepThePointListsOfEveryPort)
{
    // portsPerUnit lists the units of the first master, or the plain controllers one by one.
    // Twenty ports in units of eight need three units, so 8, 8, 8 leaves four spare ports.
    struct Case {
        int32_t ports, size, format, family;
        int32_t controls;
        std::vector<int32_t> portsPerUnit;  // of the first master, or of each plain controller
    };
    const Case cases[] = {
        {20, 0, 1, 7, 3, {8, 8, 8}},       // Birch 8 x 512
        {20, 2, 1, 7, 3, {16, 16, 16}},    // Birch 16 x 512: still 8 lists a unit
        {20, 0, 1, 2, 1, {4, 8, 8}},       // Alder 8 x 512
        {16, 0, 1, 2, 1, {4, 8, 8}},       // 16 lists: 2 units and the extra one
        {20, 0, 2, 9, 1, {16, 16}},        // Larch 16 x 512: units of one master
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ports << " ports to " << c.size << "/" << c.format << "/" << c.family);
        TLineFrame f;
        int snapshots = 0;
        f.OnSnapshot = [&] { ++snapshots; };
        PlainDocument(f, c.ports);
        ASSERT_TRUE(f.ChangeControllerModel(c.size, c.format, c.family));
        // The whole conversion is a single undo step, however many controllers it replaces.
        EXPECT_EQ(snapshots, 1);
        EXPECT_EQ(f.FModelFamily, c.family);
        EXPECT_EQ(f.FPortSizeMode, c.size);
        EXPECT_EQ(f.FDocument->GetControlCount(), c.controls);
        // A master means the new units sit below it; otherwise each plain controller is checked by
        // itself.
        if (auto* m = MasterAt(f, 0)) {
            EXPECT_EQ(PortCountsOfUnits(*m), c.portsPerUnit);
        } else {
            for (int32_t i = 0; i < c.controls; ++i)
                EXPECT_EQ(f.FDocument->GetControl(i)->GetComs().size(), static_cast<size_t>(c.portsPerUnit[i]));
        }
        const TComList& coms = f.FDocument->GetComs();
        for (size_t p = 0; p < coms.size(); ++p) {
            // Ports beyond the original number must be empty, and each earlier one must hold the
            // point whose row equals its index. Together this rules out lost, doubled and
            // reordered lists.
            ASSERT_EQ(coms[p]->Count(), p < static_cast<size_t>(c.ports) ? 1 : 0) << "port " << p;
            if (p < static_cast<size_t>(c.ports)) {
                EXPECT_EQ(coms[p]->GetItem(0)->Row, static_cast<int32_t>(p));
            }
        }
    }
}

TEST(LineModels, TrailingEmptyPortsAreDroppedAndInnerOnesKept)
{
    TLineFrame f;
    PlainDocument(f, 12);
    const TComList& before = f.FDocument->GetComs();
    // Port 3 becomes a gap between filled ports, while ports 9 to 11 are emptied at the end.
    before[3]->Clear();
    for (size_t p = 9; p < 12; ++p)
        before[p]->Clear();
    ASSERT_TRUE(f.ChangeControllerModel(0, 1, 7));
    ASSERT_EQ(f.FDocument->GetControlCount(), 2);  // 9 lists kept: 8 + 1
    const TComList& after = f.FDocument->GetComs();
    // The gap has to keep its place; if it were closed, the point of row 4 would move to port 3.
    EXPECT_EQ(after[3]->Count(), 0);
    EXPECT_EQ(after[4]->GetItem(0)->Row, 4);
    EXPECT_EQ(after[8]->GetItem(0)->Row, 8);
    EXPECT_EQ(after[9]->Count(), 0);
}

TEST(LineModels, PortsOver512PointsStopConversionsTo512PointPorts)
{
    struct Case {
        int32_t size, format, family;
        bool message;
    };
    // Size modes 0 and 2 both give 512-point ports; the Alder 4 x 1024 refusal is silent.
    const Case cases[] = {{0, 1, 7, true}, {2, 1, 5, true}, {0, 0, 2, true}, {1, 0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.format << "/" << c.family);
        TLineFrame f;
        TRecordingView view;
        f.SetView(&view);
        int snapshots = 0;
        f.OnSnapshot = [&] { ++snapshots; };
        // The third port gets 600 points, which fits 1024-point ports but not 512-point ones.
        PlainDocument(f, 8, 600);
        f.FModelFamily = 0;
        // PlainDocument leaves size mode 0, so the mode is raised to suit the 600 points.
        f.SetPortSizeMode(1);
        TLEDControl* first = f.FDocument->GetControl(0);
        EXPECT_FALSE(f.ChangeControllerModel(c.size, c.format, c.family));
        // The same object at index 0, the old family and no snapshot show that the refusal comes
        // before anything is changed.
        EXPECT_EQ(f.FDocument->GetControl(0), first);
        EXPECT_EQ(f.FModelFamily, 0);
        EXPECT_EQ(snapshots, 0);
        if (c.message) {
            // Both numbers count from 1, so index 2 of the first controller is reported as port 3.
            EXPECT_EQ(view.Errors, QStringList{QStringLiteral("警告|控制器1-端口3")});
        } else {
            EXPECT_TRUE(view.Errors.isEmpty());
        }
        // The view is declared after the frame and is destroyed first, so it is detached before
        // the frame could hold a dangling pointer.
        f.SetView(nullptr);
    }
    // In a master the unit is named too, from 0 where the master numbers from 0.
    TLineFrame f;
    TRecordingView view;
    f.SetView(&view);
    f.NewLayout(700, 10, 3, 1);
    f.AddDefaultController();
    f.SetPortSizeMode(1);
    TCom* port = MasterAt(f, 0)->Sub(1)->GetComs()[1];
    // 513 points are one more than a 512-point port can take.
    for (int i = 0; i < 513; ++i)
        port->Add(TLnfData::Create());
    EXPECT_FALSE(f.ChangeControllerModel(0, 1, 7));
    // Master and port are counted from 1 but the unit from 0, so unit index 1 stays 1 while port
    // index 1 becomes 2.
    EXPECT_EQ(view.Errors, QStringList{QStringLiteral("警告|主控1-分控1-端口2")});
    f.SetView(nullptr);
}

TEST(LineModels, AConversionWhoseUnitsCannotTakeEveryListChangesNothing)
{
    // Alder masters fill up at 33 blocks and then start again with a 4-port unit, so a large
    // layout needs more units than the count foreseen.
    TLineFrame f;
    TRecordingView view;
    f.SetView(&view);
    PlainDocument(f, 1200);
    // Taken before the attempt, to compare with the total after the cancelled conversion.
    const int32_t points = PointsOf(*f.FDocument);
    const bool converted = f.ChangeControllerModel(0, 1, 2);
    ASSERT_FALSE(converted);
    // Point total, port count, first model and family must all be the old ones; a half-converted
    // document would fail at least one of these checks.
    EXPECT_EQ(PointsOf(*f.FDocument), points);
    EXPECT_EQ(f.FDocument->GetComs().size(), 1200u);
    EXPECT_EQ(f.FDocument->GetControl(0)->ModelCode, 3);
    EXPECT_EQ(f.FModelFamily, 0);
    EXPECT_EQ(view.Errors, QStringList{QStringLiteral("警告|新控制器的端口不够，转换已取消")});
    f.SetView(nullptr);
}

TEST(LineModels, ModelIsDerivedFromTheFirstController)
{
    struct Case {
        uint8_t master;        // 0: plain
        uint8_t unit;          // model of the units
        int32_t units;
        int32_t family, format, sizeMode;
    };
    // A master with units 11 and 15 gives format 1, while one with a single unit 11 gives format
    // 0. The last row ends with the values a new frame starts with.
    const Case cases[] = {
        {8, 11, 1, 2, 0, 0},  {8, 15, 2, 2, 1, 0},  {19, 23, 1, 5, 2, 0}, {19, 21, 1, 5, 1, 0},
        {25, 26, 1, 8, 1, 0}, {28, 30, 1, 9, 2, 0}, {0, 5, 1, 0, 0, 1},   {0, 6, 1, 0, 1, 1},
        {0, 18, 1, 3, 0, 1},  {0, 21, 1, 7, 1, 0},  {0, 22, 1, 7, 1, 1},  {0, 3, 1, 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.master) << "/" << int(c.unit));
        TLineFrame f;  // starts with family 5, format 1, size mode 0
        if (c.master) {
            auto m = std::make_unique<TMasterControl>();
            m->SetModel(c.master);
            for (int i = 0; i < c.units; ++i) {
                auto* sub = new TSDFenControl;
                // A model 8 master begins with unit 11 whatever the row says, so the row's own
                // model appears from the second unit on.
                sub->SetModel(i == 0 && c.master == 8 ? 11 : c.unit);
                sub->SetMaster(m.get());
            }
            // Units were attached directly, so the port list must be rebuilt before the master
            // joins the document.
            m->RebuildComList();
            f.FDocument->AddControl(std::move(m));
        } else {
            auto u = c.unit == 18 ? std::make_unique<TSDSpruceControl>() : std::make_unique<TSDControl>();
            u->SetModel(c.unit);
            f.FDocument->AddControl(std::move(u));
        }
        f.UpdateModelFromLayout();
        EXPECT_EQ(f.FModelFamily, c.family);
        EXPECT_EQ(f.FPortFormat, c.format);
        EXPECT_EQ(f.FPortSizeMode, c.sizeMode);
    }
    // A master port over 512 points gives size mode 1.
    TLineFrame f;
    f.NewLayout(700, 10, 0, 1);
    // The units have 512-point ports by model, so only the 600 points in the first port can lead
    // to size mode 1.
    for (int i = 0; i < 600; ++i)
        f.FDocument->GetComs()[0]->Add(TLnfData::Create());
    f.UpdateModelFromLayout();
    EXPECT_EQ(f.FPortSizeMode, 1);
}

TEST(LineModels, InsertAndDeleteFollowTheSelectedNode)
{
    TLineFrame f;
    int snapshots = 0;
    f.OnSnapshot = [&] { ++snapshots; };
    f.NewLayout(20, 20, 0, 0);  // one Cedar master
    TMasterControl* cedar = MasterAt(f, 0);
    // Before a Cedar master: a whole Alder master.
    f.InsertControllerCommand(static_cast<TLEDControl*>(cedar));
    ASSERT_EQ(f.FDocument->GetControlCount(), 2);
    TMasterControl* alder = MasterAt(f, 0);
    EXPECT_EQ(alder->ModelCode, 8);
    ASSERT_EQ(alder->SubCount(), 1);
    EXPECT_EQ(alder->Sub(0)->ModelCode, 11);
    EXPECT_EQ(f.FDocument->GetComs().size(), 4u + 8u);
    // The current port stays where it was.
    EXPECT_EQ(f.FCurrentPort, cedar->Sub(0)->GetComs().front());
    // Ports of an inserted master keep the document's port list in step.
    f.FModelFamily = 2;
    f.FPortFormat = 0;
    f.SetPortSizeMode(0);
    f.SetCurrentPort(alder->Sub(0)->GetComs().front());
    f.AddDefaultController();
    ASSERT_EQ(alder->SubCount(), 2);
    EXPECT_EQ(f.FDocument->GetComs().size(), 4u + 4u + 8u);
    // Insert before a later unit of a master; the first unit takes nothing before it.
    f.InsertControllerCommand(static_cast<TLEDControl*>(alder->Sub(0)));
    EXPECT_EQ(alder->SubCount(), 2);
    // The new unit goes between the two others, and the document's port list grows by its four
    // ports.
    f.InsertControllerCommand(static_cast<TLEDControl*>(alder->Sub(1)));
    EXPECT_EQ(alder->SubCount(), 3);
    EXPECT_EQ(f.FDocument->GetComs().size(), 4u + 4u + 4u + 8u);

    // Delete: a point in a port, a later unit, the first of several, a master with one unit.
    TCom* port = alder->Sub(2)->GetComs()[0];
    port->Add(TLnfData::Create());
    // The point is selected as well, so deleting it from the port must also take it out of the
    // selection.
    f.FSelection.Add(port->GetItem(0));
    const int before = snapshots;
    f.DeleteCommand(port);
    EXPECT_EQ(port->Count(), 0);
    EXPECT_EQ(f.FSelection.Count(), 0);
    f.DeleteCommand(static_cast<TLEDControl*>(alder->Sub(2)));
    EXPECT_EQ(alder->SubCount(), 2);
    // After a unit is deleted, the last port of the remaining master becomes current.
    EXPECT_EQ(f.FCurrentPort, alder->AllComs().back());
    // The first of several units cannot be removed this way, so two units stay, yet the command
    // still counts as the third snapshot.
    f.DeleteCommand(static_cast<TLEDControl*>(alder->Sub(0)));
    EXPECT_EQ(alder->SubCount(), 2);
    EXPECT_EQ(snapshots, before + 3);
    // This is the only unit of the Cedar master, so the master goes with it and the eight Alder
    // ports remain.
    f.DeleteCommand(static_cast<TLEDControl*>(cedar->Sub(0)));
    ASSERT_EQ(f.FDocument->GetControlCount(), 1);
    EXPECT_EQ(f.FDocument->GetComs().size(), 8u);
    // A plain node gone: the document's last port becomes current.
    f.DeleteCommand(static_cast<TLEDControl*>(alder));
    EXPECT_EQ(f.FDocument->GetControlCount(), 0);
    EXPECT_EQ(f.FCurrentPort, nullptr);
    // Without a node only the current port goes.
    f.DeleteCommand(TLayoutObject{});
    // The two controller deletions bring the count from 3 to 5. With no ports left there is no
    // current port either, so the last command takes no snapshot.
    EXPECT_EQ(snapshots, before + 5);
}

TEST(LineModels, MasterAddressesFromTextAndFromTheIPDialog)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // Numbers wrap at 256, so 300 becomes 44. Empty parts are skipped, letters count as 0, fewer
    // than four parts keep the old address, and all zeros remove it.
    const Case cases[] = {
        {"192.168.1.300", "192.168.1.44"}, {"10.0..1.2", "10.0.1.2"}, {" 10. 1.2.3", "10.1.2.3"},
        {"192.168.1", "1.2.3.4"},          {"", "1.2.3.4"},           {"a.b.1.2", "0.0.1.2"},
        {"0.0.0.0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TMasterControl m;
        m.SetModel(8);
        m.SetAddress(0x04030201);
        TLineFrame::SetMasterIP(&m, QString::fromUtf8(c.text));
        EXPECT_EQ(m.GetAddressText(), QString::fromUtf8(c.shown));
    }

    TLineFrame f;
    f.NewLayout(10, 10, 3, 0);
    TMasterControl* m = MasterAt(f, 0);
    // A port or a unit is enough to find the master; the octets wrap just as they do in text.
    EXPECT_TRUE(f.SetSelectedMasterIP(m->Sub(0)->GetComs()[2], 192, 168, 1, 300));
    EXPECT_EQ(m->GetAddressText(), QStringLiteral("192.168.1.44"));
    EXPECT_TRUE(f.SetSelectedMasterIP(static_cast<TLEDControl*>(m->Sub(0)), 0, 0, 0, 0));
    EXPECT_EQ(m->HasAddress, 0);
    TLineFrame g;
    g.NewLayout(10, 10, 1, 0);
    // A plain controller has no master to take an address, so the call reports false.
    EXPECT_FALSE(g.SetSelectedMasterIP(g.FDocument->GetComs()[0], 1, 2, 3, 4));
}

TEST(LineModels, ChipSettingsReachEveryUnitAndTheAlderMasters)
{
    TLineFrame f;
    f.NewLayout(10, 10, 3, 0);
    // With two masters the test can tell settings applied to all from settings applied only to the
    // current one.
    f.AddControllerCommand();
    f.ApplyChipSettings(QStringLiteral("192.168.1.20"), 2, 1234);
    EXPECT_EQ(f.FColorOrder, 2);
    EXPECT_EQ(f.FChipKey, 1234);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(MasterAt(f, i)->GetAddressText(), QStringLiteral("192.168.1.20"));
        EXPECT_EQ(MasterAt(f, i)->Sub(0)->ChipKey, 1234);
        EXPECT_EQ(MasterAt(f, i)->Sub(0)->ColorOrder, 2);
    }
    // New Alder units take them too; the next new layout forgets chip and order but not the IP.
    f.AddDefaultController();
    // The unit was added after the settings were applied, so its chip key comes from the frame's
    // stored value.
    EXPECT_EQ(MasterAt(f, 1)->Sub(1)->ChipKey, 1234);
    f.NewLayout(10, 10, 0, 0);
    EXPECT_EQ(f.FChipKey, 0);
    EXPECT_EQ(f.FMasterIP, QStringLiteral("192.168.1.20"));
    // The frame still remembers the address, but the new Cedar master does not receive it.
    EXPECT_EQ(MasterAt(f, 0)->HasAddress, 0);
}

TEST(LineModels, PortLimitBoxConvertsBetween512And1024)
{
    TLineFrame f;
    f.NewLayout(10, 10, 1, 0);  // Birch 8 x 512
    // 800 does not fit a 512-point port, so the controller is converted from model 21 to 22, its
    // 1024-point counterpart.
    EXPECT_EQ(f.PortLimitEntered(800), 800);
    EXPECT_EQ(f.FPortSizeMode, 1);
    EXPECT_EQ(f.FDocument->GetControl(0)->ModelCode, 22);
    // Back to 512 converts only for the Spruce family.
    EXPECT_EQ(f.PortLimitEntered(300), 300);
    EXPECT_EQ(f.FPortSizeMode, 1);
    f.FModelFamily = 3;
    f.FPortFormat = 0;
    // Entering 0 comes back as 1024, while the size mode still drops to 0 for this family.
    EXPECT_EQ(f.PortLimitEntered(0), 1024);
    EXPECT_EQ(f.FPortSizeMode, 0);
}

TEST(LineModels, WaitForReplyRunsOnTheMainLoopInSlices)
{
    TLineFrame f;
    bool called = false, result = true;
    // With a timeout of 0 the callback runs before the call returns and reports no reply.
    f.WaitForReply(0, [&](bool r) { called = true; result = r; });
    EXPECT_TRUE(called);
    EXPECT_FALSE(result);

    auto run = [&](int32_t timeout, int32_t signalAfterMs, int32_t& elapsed) {
        // The wait leaves the event as it found it, so a signal from an earlier run has to be
        // cleared first.
        f.SetReplyEvent(false);
        QEventLoop loop;
        std::optional<bool> got;
        QElapsedTimer clock;
        clock.start();
        // The callback writes to locals by reference, which works because loop.exec below keeps
        // this scope alive while the wait is running.
        f.WaitForReply(timeout, [&](bool r) {
            got = r;
            elapsed = static_cast<int32_t>(clock.elapsed());
            loop.quit();
        });
        // The wait has only armed a timer: nothing was decided yet.
        EXPECT_FALSE(got.has_value());
        // A negative delay means that no signal is sent, so the wait can only end by its timeout.
        if (signalAfterMs >= 0)
            QTimer::singleShot(signalAfterMs, [&] { f.SetReplyEvent(true); });
        // Ends the loop after five seconds if the callback does not come, leaving the result empty
        // instead of hanging the test. With the loop as context object, the timer is dropped once
        // the loop is gone.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        return got;
    };
    int32_t elapsed = 0;
    auto none = run(30, -1, elapsed);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(*none);
    // A timeout of 30 ms is rounded up to 40 ms; the bound is a little lower to allow for timer
    // inaccuracy.
    EXPECT_GE(elapsed, 38);  // two slices of 20 ms
    auto seen = run(2000, 5, elapsed);
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(*seen);
    // The signal comes after about 5 ms, so the wait must end long before its timeout of 2000 ms.
    EXPECT_LT(elapsed, 1000);
    // The wait does not reset the event.
    EXPECT_TRUE(f.FReplyEvent.IsSet());

    // A frame gone during the wait tells nobody.
    bool late = false;
    {
        TLineFrame g;
        // The frame is destroyed at the end of this block, while its 20 ms wait is still pending.
        g.WaitForReply(20, [&](bool) { late = true; });
    }
    QEventLoop loop;
    // 60 ms is well past the 20 ms wait, so a timer that outlived the frame would have fired by
    // then.
    QTimer::singleShot(60, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(late);
}
