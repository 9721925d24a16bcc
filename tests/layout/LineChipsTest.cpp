/*
 * Checks how chips, colour orders, white modes, copy modes and custom channel patterns get from a
 * text table or a menu entry into controllers, ports and points. Tests of the command class call
 * it directly on a frame and compare both the stored fields and the tree refresh it asks for. The
 * last test goes through the form instead: it builds the context menus, compares captions, tags
 * and ticks, then triggers entries and reads the same fields. Steps within a test build on the
 * state left by earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>

#include "ControllerFixtures.h"
#include "LineChips.h"
#include "LineForm.h"
#include "TestSupport.h"
#include "TextCodec.h"
#include "VrLEDChipUnit.h"

namespace {

TSDControl* AddPlain(TLEDControlHelper& doc, uint8_t model)
{
    auto c = std::make_unique<TSDControl>();
    c->SetModel(model);
    // Taken before the move: afterwards c is empty and the document owns the control, so the
    // pointer is good only while the control stays in the document.
    TSDControl* raw = c.get();
    doc.AddControl(std::move(c));
    return raw;
}

std::shared_ptr<TLnfData> AddPoint(TCom& port, int32_t code, bool selected)
{
    auto node = TLnfData::Create();
    node->PixelCode = code;
    node->Selected = selected ? 1 : 0;
    // The port and the caller share the node, so a test can read the code after a command has
    // changed it.
    port.Add(node);
    return node;
}

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    // A failed ASSERT leaves this helper only; the calling test runs on and fails later at the
    // missing file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes reach the disk when f is destroyed at the end of the function, before the caller
    // reads the file.
    f.write(bytes);
}

// Looks at direct entries only and skips one that has the caption but no submenu; null if nothing
// matches.
QMenu* SubMenu(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text && a->menu())
            return a->menu();
    return nullptr;
}

// caption=tag of every entry, and which are ticked.
QStringList Entries(QMenu& menu)
{
    QStringList out;
    // An unticked entry ends in a space, so expected strings need it: "GRB=2*" when ticked, "GRB=2
    // " when not. An entry without data would show as 0.
    for (QAction* a : menu.actions())
        out << a->text() + u'=' + QString::number(a->data().toInt()) + (a->isChecked() ? u'*' : u' ');
    return out;
}

}  // namespace

TEST(LineChips, ChipTableGivesGroupsOfChips)
{
    // Covers the loose spots of the format: a chip without a tag gets 0, an empty line is skipped,
    // both colons go from a caption, and a trailing carriage return does not spoil the 17.
    TChipMenuTable t = ParseChipMenu({"常用芯片:", "WS2811,5", "UCS1903", "", "其它::", "TM1814,17\r"});
    ASSERT_EQ(t.Groups.size(), 2u);
    EXPECT_EQ(t.Groups[0].Caption, QStringLiteral("常用芯片"));
    EXPECT_EQ(t.Groups[0].Chips, (std::vector<std::pair<QString, int32_t>>{{"WS2811", 5}, {"UCS1903", 0}}));
    EXPECT_EQ(t.Groups[1].Caption, QStringLiteral("其它"));
    EXPECT_EQ(t.Groups[1].Chips, (std::vector<std::pair<QString, int32_t>>{{"TM1814", 17}}));
    EXPECT_TRUE(t.Error.isEmpty());

    // A chip before the first group is read but shows nowhere.
    t = ParseChipMenu({"SK6812,3", "A:", "WS2811,5"});
    ASSERT_EQ(t.Groups.size(), 1u);
    EXPECT_EQ(t.Groups[0].Chips.size(), 1u);

    // A tag that is no number ends the build there.
    t = ParseChipMenu({"A:", "WS2811,5", "UCS1903,x", "TM1814,17"});
    // The group keeps WS2811, read before the bad line; TM1814 after it is not reached.
    ASSERT_EQ(t.Groups.size(), 1u);
    EXPECT_EQ(t.Groups[0].Chips.size(), 1u);
    EXPECT_FALSE(t.Error.isEmpty());

    // The fresh folder holds no table, so the result is an empty menu with an error naming the
    // file.
    TempHome home;
    t = ReadChipMenu(home.File(QStringLiteral("CtrlType.ini")));
    EXPECT_TRUE(t.Groups.empty());
    EXPECT_TRUE(t.Error.contains(QStringLiteral("CtrlType.ini")));
}

TEST(LineChips, ChipTableFollowsTheLanguage)
{
    TempHome home;
    // The Chinese table is stored as GBK, so a match on the caption also proves the decoding. The
    // two files differ in chip count, which shows which one was read.
    WriteFile(home.File(QStringLiteral("CtrlType.ini")), glimora::UnicodeToGbk(QStringLiteral("常用:\r\nWS2811,5\r\n")));
    WriteFile(home.File(QStringLiteral("CtrlTypeEnu.ini")), "Common:\r\nWS2811,5\r\nUCS1903,7\r\n");
    TLineFrame f;
    TLineChips chips(f);
    bool reread = false;
    EXPECT_EQ(chips.ChipMenu(0, &reread).Groups.at(0).Caption, QStringLiteral("常用"));
    EXPECT_TRUE(reread);
    // Same language again: the table already held is used. Switching to 1 below forces a new read.
    chips.ChipMenu(0, &reread);
    EXPECT_FALSE(reread);
    EXPECT_EQ(chips.ChipMenu(1, &reread).Groups.at(0).Chips.size(), 2u);
    EXPECT_TRUE(reread);
}

TEST(LineChips, ControllerAndPortCommands)
{
    TLineFrame f;
    TLineChips chips(f);
    TLEDControlHelper& doc = *f.FDocument;
    TSDControl* plain = AddPlain(doc, 21);
    TMasterControl* master = layouttest::AddMasterWithSubs(doc, 8, 21, 2);
    TCom* port = plain->GetComs().at(0);

    // Nothing selected: nothing happens.
    EXPECT_EQ(chips.ControllerColorOrder(TLayoutObject{}, 2), TTreeRefresh::None);
    // A controller passed where a port is expected counts as nothing selected.
    EXPECT_EQ(chips.PortColorOrder(TLayoutObject{plain}, 2), TTreeRefresh::None);

    EXPECT_EQ(chips.ChipClick(plain, QStringLiteral("WS2811")), TTreeRefresh::NodeText);
    EXPECT_EQ(plain->ChipKey, GetChipKey(QStringLiteral("WS2811")));
    EXPECT_EQ(f.FChipKey, plain->ChipKey);
    EXPECT_EQ(plain->ShowChipName, 1);
    EXPECT_EQ(doc.ChipAssigned, 1);
    // True only for a mixed document: plain has a chip and master has none. Once master gets one
    // too, it turns false, as it does not mean "any chip at all".
    EXPECT_TRUE(chips.SomeChipsAssigned());
    EXPECT_EQ(chips.ChipClick(master, QStringLiteral("WS2811")), TTreeRefresh::Rebuild);
    EXPECT_FALSE(chips.SomeChipsAssigned());  // all carry one now
    EXPECT_EQ(chips.ClearChips(), TTreeRefresh::Rebuild);
    EXPECT_EQ(doc.ChipAssigned, 0);
    // No chip is -1, not 0.
    EXPECT_EQ(plain->ChipKey, -1);
    EXPECT_EQ(plain->ShowChipName, 0);

    // The order is handed down to the controller's port, and the document default becomes -2 while
    // a specific order is in use; choosing 0 below brings it back to 0.
    EXPECT_EQ(chips.ControllerColorOrder(plain, 2), TTreeRefresh::NodeText);
    EXPECT_EQ(port->ColorOrder, 2);
    EXPECT_EQ(doc.DefaultColorOrder, -2);
    EXPECT_EQ(f.FColorOrder, 2);
    EXPECT_TRUE(chips.SomeOrdersAssigned());
    chips.ControllerColorOrder(plain, 0);  // "默认"
    EXPECT_EQ(plain->ColorOrder, 0);
    EXPECT_EQ(doc.DefaultColorOrder, 0);
    EXPECT_EQ(chips.ControllerColorOrder(master, 6), TTreeRefresh::Rebuild);

    EXPECT_EQ(chips.PortColorOrder(port, 5), TTreeRefresh::NodeText);
    EXPECT_EQ(port->ColorOrder, 5);
    EXPECT_EQ(doc.DefaultColorOrder, -2);

    // White mode asks for a full rebuild even on a plain controller, where colour order and copy
    // mode need just the node's text.
    EXPECT_EQ(chips.ControllerWhiteMode(plain, 1), TTreeRefresh::Rebuild);
    EXPECT_EQ(port->WhiteMode, 1);
    EXPECT_EQ(chips.PortWhiteMode(port, 3), TTreeRefresh::NodeText);
    EXPECT_EQ(port->WhiteMode, 3);
    EXPECT_EQ(chips.ControllerCopyMode(plain, 2), TTreeRefresh::NodeText);
    EXPECT_EQ(port->CopyMode, 2);
    EXPECT_EQ(chips.ControllerCopyMode(master, 1), TTreeRefresh::Rebuild);
    chips.SetHdmi(true);
    EXPECT_EQ(doc.Hdmi, 1);

    // Custom patterns: an index gives white mode 4 and that index as the order, "无" takes it off.
    EXPECT_EQ(chips.ControllerPattern(plain, 1), TTreeRefresh::Rebuild);
    EXPECT_EQ(port->WhiteMode, 4);
    EXPECT_EQ(port->ColorOrder, 1);
    chips.ControllerPattern(plain, -1);
    EXPECT_EQ(plain->WhiteMode, 0);
    EXPECT_EQ(port->ColorOrder, 0);
    EXPECT_EQ(chips.PortPattern(port, 2), TTreeRefresh::NodeText);
    EXPECT_EQ(port->WhiteMode, 4);
    EXPECT_EQ(port->ColorOrder, 2);
}

TEST(LineChips, PointMenuBits)
{
    TLineFrame f;
    TLineChips chips(f);
    TCom* port = AddPlain(*f.FDocument, 21)->GetComs().at(0);
    auto own = AddPoint(*port, 2, true);
    auto portCode = AddPoint(*port, -1, true);
    auto unselected = AddPoint(*port, 2, false);

    const struct {
        bool order;  // the "RGB" entries, else "W 模式"
        int32_t tag;
        // The first two belong to the point with its own code, the third to the selected point
        // that starts at -1.
        int32_t before, after, afterPortCode;
    } cases[] = {
        {false, TLineChips::pwW, 2, 0x12, -1},      // a point on its port's code keeps it
        {false, TLineChips::pwWY, 0x12, 0x212, -1},
        {false, TLineChips::pwNone, 0x212, 0x202, -1},
        {true, 0, 0x12, 0, 0},                    // "RGB" drops the white bit
        {true, -1, 5, -1, -1},                    // "default": the port's code
        {true, 5, 0, 5, 5},
    };
    // Both codes are reset per case, so no row depends on the one before. White mode works on
    // bits: 2 with 0x10 gives 0x12, adding 0x200 gives 0x212, and pwNone takes off 0x10 alone,
    // leaving 0x202. A colour order replaces the whole code, which is why it also reaches the
    // point at -1.
    for (const auto& c : cases) {
        own->PixelCode = c.before;
        portCode->PixelCode = -1;
        if (c.order)
            chips.PointsColorOrder(c.tag);
        else
            chips.PointsWhiteMode(c.tag);
        EXPECT_EQ(own->PixelCode, c.after) << c.order << ' ' << c.tag;
        EXPECT_EQ(portCode->PixelCode, c.afterPortCode) << c.order << ' ' << c.tag;
        EXPECT_EQ(unselected->PixelCode, 2);
    }
}

TEST(LineChips, ChannelPatternsOfTheDocument)
{
    TLineFrame f;
    TLineChips chips(f);
    EXPECT_TRUE(TLineChips::PatternMenu(*f.FDocument).empty());
    EXPECT_TRUE(chips.AddChannelPattern(QStringLiteral("R1XG1B1"), QStringLiteral("Lamp"), 2));
    // Names are compared without regard to case, so this is refused although its order differs
    // from the first.
    EXPECT_FALSE(chips.AddChannelPattern(QStringLiteral("R1G1B1"), QStringLiteral("LAMP"), 1));
    const TRGBData* entry = f.FDocument->RGBDatas.Find(QStringLiteral("lamp"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Order, QStringLiteral("R1XG1B1"));
    // X puts 255 in its place and uses up no number: the letters around it still get 0, 1 and 2.
    EXPECT_EQ(entry->PinBytes, (std::vector<uint8_t>{0, 255, 1, 2}));
    EXPECT_EQ(entry->PixelCount, 2);
    chips.AddChannelPattern(QStringLiteral("G1R1B1"), QStringLiteral("Strip"), 1);
    // Strip has index 1, so the refused LAMP took no slot. The "无" entry appears only once there
    // is a pattern; the empty document above gave an empty menu.
    EXPECT_EQ(TLineChips::PatternMenu(*f.FDocument),
              (std::vector<std::pair<QString, int32_t>>{{"无", -1}, {"Lamp", 0}, {"Strip", 1}}));
}

TEST(LineChipMenus, ControllerPortAndPointMenus)
{
    TempHome home;
    WriteFile(home.File(QStringLiteral("CtrlType.ini")), "Common:\r\nWS2811,5\r\nUCS1903\r\n");
    TLineFrame f;
    TLineFrameForm form(f);
    TSDControl* plain = AddPlain(*f.FDocument, 21);
    TCom* port = plain->GetComs().at(0);
    // The controller went straight into the document, so the tree has no item for it until this
    // rebuild.
    form.RebuildTree(false);
    form.tv1->setCurrentItem(form.tv1->topLevelItem(0));

    QMenu pm1;
    ASSERT_TRUE(form.BuildNodeMenu(pm1, plain));
    QStringList top;
    for (QAction* a : pm1.actions())
        top << a->text();
    EXPECT_EQ(top.mid(0, 7), (QStringList{"RGB", "复制模式", "W模式", "HDMI", "IC", "清除 IC", "RGB自定义"}));
    // Here RGB has tag 6, because 0 stands for "默认". The point menu further down differs: RGB is 0
    // and the default is -1.
    EXPECT_EQ(Entries(*SubMenu(pm1, "RGB")),
              (QStringList{"RGB=6 ", "RBG=1 ", "GRB=2 ", "GBR=3 ", "BRG=4 ", "BGR=5 ", "默认=0*"}));
    EXPECT_EQ(Entries(*SubMenu(pm1, "复制模式")), (QStringList{"无=0*", "水平复制=1 ", "竖直复制=2 "}));
    EXPECT_EQ(Entries(*SubMenu(pm1, "W模式")), (QStringList{"无=0*", "W模式=1 ", "W在前=2 ", "WY=3 "}));
    // In this menu "W在前" cannot be ticked; in the port's menu it can, and "WY" cannot.
    EXPECT_FALSE(layouttest::FindAction(*SubMenu(pm1, "W模式"), "W在前")->isCheckable());
    QMenu* ic = SubMenu(pm1, "IC");
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(Entries(*SubMenu(*ic, "Common")), (QStringList{"WS2811=5 ", "UCS1903=0 "}));

    layouttest::FindAction(*SubMenu(pm1, "RGB"), "GRB")->trigger();
    EXPECT_EQ(plain->ColorOrder, 2);
    // The entry sits one level down, under "Common", so FindAction has to search submenus too.
    layouttest::FindAction(*ic, "UCS1903")->trigger();
    EXPECT_EQ(plain->ChipKey, GetChipKey(QStringLiteral("UCS1903")));

    // A temporary command object will do, since the pattern is kept in the frame's document. It
    // must be added before pm3 is built to be listed there.
    TLineChips(f).AddChannelPattern(QStringLiteral("R1G1B1"), QStringLiteral("Lamp"), 1);
    QMenu pm3;
    ASSERT_TRUE(form.BuildNodeMenu(pm3, port));
    // The tick on GRB comes from the order triggered on the controller above, which reached this
    // port.
    EXPECT_EQ(Entries(*SubMenu(pm3, "RGB")),
              (QStringList{"RGB=6 ", "RBG=1 ", "GRB=2*", "GBR=3 ", "BRG=4 ", "BGR=5 ", "默认=0 "}));
    EXPECT_EQ(Entries(*SubMenu(pm3, "RGB自定义")), (QStringList{"无=-1 ", "Lamp=0 "}));
    EXPECT_FALSE(layouttest::FindAction(*SubMenu(pm3, "W模式"), "WY")->isCheckable());
    EXPECT_TRUE(layouttest::FindAction(*SubMenu(pm3, "W模式"), "W在前")->isCheckable());
    // Lamp is index 0, so the port's order drops from 2 to 0 and white mode 4 marks it as a
    // pattern.
    layouttest::FindAction(*SubMenu(pm3, "RGB自定义"), "Lamp")->trigger();
    EXPECT_EQ(port->WhiteMode, 4);
    EXPECT_EQ(port->ColorOrder, 0);

    QMenu none;
    EXPECT_FALSE(form.BuildNodeMenu(none, TLayoutObject{}));

    auto point = AddPoint(*port, 2, true);
    QMenu pm4;
    form.BuildPointMenu(pm4);
    EXPECT_EQ(Entries(*SubMenu(pm4, "RGB")),
              (QStringList{"RGB=0 ", "RBG=1 ", "GRB=2 ", "GBR=3 ", "BRG=4 ", "BGR=5 ", "default=-1 "}));
    EXPECT_EQ(Entries(*SubMenu(pm4, "W 模式")), (QStringList{"无=0 ", "W=1 ", "WY=2 "}));
    // The point starts at 2, so W makes it 0x12; RGB then overwrites the code with 0, white bit
    // included.
    layouttest::FindAction(*SubMenu(pm4, "W 模式"), "W")->trigger();
    EXPECT_EQ(point->PixelCode, 0x12);
    layouttest::FindAction(*SubMenu(pm4, "RGB"), "RGB")->trigger();
    EXPECT_EQ(point->PixelCode, 0);
}
