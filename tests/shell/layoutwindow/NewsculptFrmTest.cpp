/*
 * Runs the dialog for a new layout against a settings file in a temporary home and a bare line
 * frame, with no main window. The tests tick its boxes or call its handlers, then look at what
 * came out: the dialog's own fields, the layout that OK builds in the frame, and the settings as a
 * second reader of the same file sees them. In the address test the dialog's Actions are swapped
 * for a recording object, so that commands are compared as text. The box clicks build on each
 * other within a test, so their order matters.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "HostNetwork.h"
#include "IniFiles.h"
#include "Line.h"
#include "NewsculptFrm.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"
#include "sysTool.h"

namespace {

// Members are built top down and destroyed bottom up. The home has to exist before the ini names a
// file in it, and dlg goes first at the end because it holds pointers to ini and frame.
struct Dialog {
    TempHome home;
    TIniFile ini{home.File(QStringLiteral("Tessivox.ini"))};
    TLineFrame frame;
    TNewsculptFrm dlg;
    Dialog()
    {
        dlg.Settings = &ini;
        dlg.Frame = &frame;
    }
};

}  // namespace

// A stored ControlType of 1 ticks two boxes, the family box chk2 and the option chk12 under it.
// Only the options of the ticked family are enabled, hence chk12 but not chk5. OK then turns the
// pair into model family 7 with a single controller of code 21.
TEST(NewsculptFrm, ASavedBirchChoiceReopensAndGivesABirchLayout)
{
    Dialog d;
    d.ini.WriteInteger(QStringLiteral("Newsculpt"), QStringLiteral("ControlType"), 1);
    d.ini.WriteInteger(QStringLiteral("Newsculpt"), QStringLiteral("Width"), 48);
    d.ini.WriteInteger(QStringLiteral("Newsculpt"), QStringLiteral("Height"), -5);
    d.dlg.LoadSettings();
    EXPECT_TRUE(d.dlg.chk2->isChecked());
    EXPECT_TRUE(d.dlg.chk12->isChecked());
    EXPECT_FALSE(d.dlg.chk8->isChecked());
    EXPECT_TRUE(d.dlg.chk12->isEnabled());
    EXPECT_FALSE(d.dlg.chk5->isEnabled());
    EXPECT_EQ(d.dlg.ColSpinEdit->value(), 48);
    EXPECT_EQ(d.dlg.RowSpinEdit->value(), 200);  // not positive: kept
    bool chipTable = false;
    d.dlg.OnPrepareParamDialog = [&](bool mode) { chipTable = mode; };
    d.dlg.btn1->click();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(chipTable);  // the Cedar family box is ticked
    EXPECT_EQ(d.frame.FModelFamily, 7);
    EXPECT_EQ(d.frame.FCanvasWidth, 48);
    ASSERT_EQ(d.frame.FDocument->GetControlCount(), 1);
    EXPECT_EQ(d.frame.FDocument->GetControl(0)->ModelCode, 21);
    EXPECT_EQ(d.frame.FDocument->Hdmi, 0);

    // What OK wrote comes back in a dialog of the next run.
    TIniFile again(d.ini.FileName());
    // The fallbacks differ from the expected values (-1 against 1, 0 and 48, true against false),
    // so a key that OK failed to write cannot pass as a correct one.
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Newsculpt"), QStringLiteral("ControlType"), -1), 1);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Newsculpt"), QStringLiteral("Slave"), -1), 0);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Newsculpt"), QStringLiteral("Width"), -1), 48);
    EXPECT_FALSE(again.ReadBool(QStringLiteral("Newsculpt"), QStringLiteral("HMDI"), true));
}

TEST(NewsculptFrm, FamilyAndOptionBoxesActAsRadioGroupsAndCarryTheFormat)
{
    Dialog d;
    d.dlg.chk4->click();  // Alder
    EXPECT_EQ(d.dlg.FControlType, 3);
    EXPECT_TRUE(d.dlg.chk5->isEnabled());
    EXPECT_FALSE(d.dlg.chk8->isEnabled());
    d.dlg.chk6->click();  // 8 x 512
    EXPECT_EQ(d.dlg.FChosenFormat, 1);
    EXPECT_FALSE(d.dlg.chk5->isChecked());
    // Cedar without touching its options keeps the format: Cedar with 8 x 1024 units.
    d.dlg.chk2->click();
    // Changing the family unticks the previous one and disables its options, but FChosenFormat is
    // left at 1. That 1 reaches the frame as FPortSizeMode when OK is clicked.
    EXPECT_FALSE(d.dlg.chk4->isChecked());
    EXPECT_FALSE(d.dlg.chk6->isEnabled());
    EXPECT_EQ(d.dlg.FChosenFormat, 1);
    d.dlg.btn1->click();
    EXPECT_EQ(d.frame.FModelFamily, 5);
    EXPECT_EQ(d.frame.FPortSizeMode, 1);
    // For this family the first control is a master that holds the units as subs, so the model
    // code to check is on Sub(0), not on the control itself.
    auto* master = dynamic_cast<TMasterControl*>(d.frame.FDocument->GetControl(0));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Sub(0)->ModelCode, 22);
    EXPECT_EQ(d.frame.FDocument->Hdmi, 1);
    // An option of the Cedar group resets the format.
    d.dlg.chk10->click();
    EXPECT_EQ(d.dlg.FChosenFormat, 0);
    EXPECT_TRUE(d.dlg.chk10->isChecked());
    EXPECT_FALSE(d.dlg.chk8->isChecked());
    // Aspen takes the format of its ticked box.
    d.dlg.chk1->click();
    // Here the family click alone moves the format from 0 back to 1, unlike the click on chk2
    // above, which left it untouched.
    EXPECT_EQ(d.dlg.FControlType, 5);
    EXPECT_EQ(d.dlg.FChosenFormat, 1);
    // A settings file not written yet leaves the dialog's own defaults.
    Dialog fresh;
    fresh.dlg.LoadSettings();
    EXPECT_FALSE(fresh.dlg.chk2->isChecked());
    EXPECT_TRUE(fresh.dlg.chk8->isChecked());
    // chk8 is ticked from the start, but it stays disabled as long as chk2 is unticked.
    EXPECT_FALSE(fresh.dlg.chk8->isEnabled());
    // Without a settings file nothing is read or written, and the dialog still works.
    TLineFrame frame;
    TNewsculptFrm bare;
    bare.Frame = &frame;
    bare.LoadSettings();
    bare.btn1->click();
    EXPECT_EQ(frame.FModelFamily, 5);
}

TEST(NewsculptFrm, AddressControlsShowOnlyOutsideHdmiMode)
{
    Dialog d;
    // Qt reports a child as not visible while its window is hidden, so the dialog has to be on
    // screen for the isVisible checks to mean anything.
    d.dlg.show();
    d.dlg.chk2->click();
    EXPECT_TRUE(d.dlg.chk8->isChecked());
    EXPECT_FALSE(d.dlg.edtIP->isVisible());
    EXPECT_TRUE(d.dlg.btn4->isVisible());
    d.dlg.chk10->click();
    EXPECT_TRUE(d.dlg.edtIP->isVisible());
    EXPECT_TRUE(d.dlg.btn3->isVisible());
    EXPECT_FALSE(d.dlg.btn4->isVisible());
    d.dlg.chk16->click();
    EXPECT_TRUE(d.dlg.lbl3->isVisible());
    d.dlg.hide();
}

TEST(NewsculptFrm, TheTitleBarCloseLeavesTheLayoutAlone)
{
    Dialog d;
    d.frame.NewLayout(30, 30, 3, 0);
    TLEDControl* before = d.frame.FDocument->GetControl(0);
    bool aborted = false;
    d.dlg.OnAbort = [&] { aborted = true; };
    // A choice is changed before closing, so there is something that could wrongly reach the
    // frame. The control must still be the same object afterwards, not an equal one built anew.
    d.dlg.chk16->click();
    d.dlg.btpnl14Click();
    EXPECT_TRUE(aborted);
    EXPECT_EQ(d.dlg.result(), QDialog::Rejected);
    EXPECT_EQ(d.frame.FDocument->GetControl(0), before);
    EXPECT_EQ(d.frame.FModelFamily, 2);
}

TEST(NewsculptFrm, SettingThePCsAddressRunsOneFixedCommandAfterValidation)
{
    // The test keeps its own share of the recorder, so it can change Interfaces and read Calls
    // after the dialog has been given it.
    auto host = std::make_shared<TRecordingSystemActions>();
    Dialog d;
    d.dlg.Actions = host;
    d.dlg.btn3->click();  // no interface: nothing
    EXPECT_TRUE(host->Calls.empty());
    TLocalInterface eth;
    eth.Name = QStringLiteral("eth0");
    eth.Index = 2;
    eth.Address = QStringLiteral("10.0.0.5");
    eth.Netmask = QStringLiteral("255.0.0.0");
    eth.Up = eth.Running = true;
    host->Interfaces = {eth};
    d.dlg.edtIP->SetText(QStringLiteral("192.168.7.20"));
    d.dlg.btn3->click();
    EXPECT_EQ(host->Lines(), QStringList{QStringLiteral("ip address replace 192.168.7.20/24 dev eth0")});

    struct Case {
        const char* name;
        const char* ip;
        const char* mask;
        bool runs;
    };
    const Case cases[] = {
        {"eth0", "192.168.1.2", "255.255.255.0", true},  {"eth0", "192.168.1.0", "255.255.255.0", false},
        {"eth0", "192.168.1.255", "255.255.255.0", false}, {"eth0", "127.0.0.2", "255.255.255.0", false},
        {"eth0", "224.1.1.1", "255.255.255.0", false},   {"eth0", "192.168.1.2", "255.0.255.0", false},
        {"eth0", "192.168.1.2;reboot", "255.255.255.0", false}, {"-x", "192.168.1.2", "255.255.255.0", false},
        {"eth0 up", "192.168.1.2", "255.255.255.0", false}, {"enp3s0", "10.1.2.3", "255.255.0.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ip);
        host->Calls.clear();
        EXPECT_EQ(
            SetStaticAddress(*host, QString::fromUtf8(c.name), QString::fromUtf8(c.ip), QString::fromUtf8(c.mask)),
            c.runs);
        // A refused case must also leave no call behind; returning false is not enough.
        EXPECT_EQ(host->Calls.size(), c.runs ? 1u : 0u);
    }
    EXPECT_EQ(MaskPrefixLength(QStringLiteral("255.255.255.0")), 24);
    EXPECT_EQ(MaskPrefixLength(QStringLiteral("255.255.254.0")), 23);
    EXPECT_EQ(MaskPrefixLength(QStringLiteral("255.255.255.1")), -1);
    // The display settings start only a program of the fixed list, never with outside text.
    host->Calls.clear();
    d.dlg.btn4->click();
    for (const auto& call : host->Calls) {
        bool known = false;
        // The recorded program may carry a path, so only its end is compared, while the arguments
        // must equal the rest of the entry exactly.
        for (const QStringList& entry : DisplaySettingsPrograms())
            known = known || (call.Program.endsWith(entry.front()) && call.Arguments == entry.mid(1));
        EXPECT_TRUE(known) << call.Line().toStdString();
    }
}

// SetSize stores the size at once, without OK: the second reader finds 120 in the file while the
// dialog is still open.
TEST(NewsculptFrm, SetSizeProposesTheNextCanvas)
{
    Dialog d;
    d.dlg.SetSize(640, 120);
    EXPECT_EQ(d.dlg.ColSpinEdit->value(), 640);
    TIniFile again(d.ini.FileName());
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Newsculpt"), QStringLiteral("Height"), 0), 120);
}
