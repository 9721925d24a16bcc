/*
 * Checks how controller IDs, firmware and DMX addresses leave the setup dialog. The ID packets are
 * compared byte by byte, then sent to a loopback peer to see what arrives around the pause.
 * Firmware runs end in a fake device that records its calls, and address runs end in a callback
 * that records its arguments. A fake host supplies the document, clock and flags, so each test
 * builds its own host before the form that refers to it.
 */
#include <gtest/gtest.h>

#include <QSpinBox>

#include <QRadioButton>

#include "DmxAddressPage.h"
#include "IDSetup.h"
#include "SetupFakes.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

TEST(IDSetup, TheIDSequenceIsTwoHundredIdlePacketsTheIDAndOneIdle)
{
    const auto packets = BuildIDSequence(255);
    ASSERT_EQ(packets.size(), 202u);
    std::vector<uint8_t> idle(779, 0);
    idle[0] = 0x0F;
    // The first and last idle packets before the ID stand for all 200; the one after it must be
    // the same.
    for (size_t k : {size_t(0), size_t(199), size_t(201)})
        EXPECT_EQ(packets[k], idle) << k;
    std::vector<uint8_t> set(779, 0);
    set[0] = 0x11;
    set[4] = 0xFF;
    set[261] = 0xF0, set[262] = 0xE1, set[263] = 0xC3, set[264] = 0xA5;
    EXPECT_EQ(packets[200], set);
    EXPECT_EQ(BuildIDSequence(7)[200][4], 7);
}

TEST(IDSetup, TheDialogSendsTheSequenceWithItsPauseBeforeTheLastPacket)
{
    LoopbackPeer maple;
    FakeSetupHost host;
    TIDSetupFrm form(host);
    form.Endpoints.Port = maple.Port;
    form.spnID->setValue(42);
    int64_t before = -1;
    size_t arrivedBeforePause = 0;
    // The hook empties the peer during the pause, so the later read sees only what was sent
    // afterwards. A second pause would overwrite both values and fail the test.
    host.Ui.OnSleep = [&] {
        before = host.Ui.Now;
        arrivedBeforePause = maple.ReceiveAll().size();
    };
    ASSERT_TRUE(form.SendID(form.spnID->value()));
    EXPECT_EQ(before, 40);
    EXPECT_EQ(arrivedBeforePause, 201u);
    const auto last = maple.ReceiveAll();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0][0], 0x0F);
}

TEST(IDSetup, TheFirmwareRunShowsItsResultAndPutsTheSwitchBack)
{
    FakeSetupHost host;
    TIDSetupFrm form(host);
    host.MainForm.ShowResult = false;
    // An abort left over from an earlier run must be cleared, or it could still be set when this
    // one starts.
    host.AbortFlag = true;
    form.AskFileName = [](bool, const QString& filter) {
        EXPECT_EQ(filter, "*.bin|*.bin");
        return QStringLiteral("/fw/a.bin");
    };
    form.UpgradeClick();
    ASSERT_EQ(host.Dev.Names(), QStringList{"UpgradeICByNet"});
    EXPECT_EQ(host.Dev.Calls[0].Args, (QStringList{"/fw/a.bin", "192.168.1.255"}));
    EXPECT_TRUE(host.Dev.Calls[0].ShowResult);
    EXPECT_FALSE(host.AbortFlag);
    EXPECT_FALSE(host.MainForm.ShowResult);
    // Cancelled: nothing.
    host.Dev.Calls.clear();
    // An empty name is what a cancelled file dialog returns.
    form.AskFileName = [](bool, const QString&) { return QString(); };
    form.UpgradeClick();
    EXPECT_TRUE(host.Dev.Calls.empty());
}

TEST(IDSetup, AddressesGoToEverySubControllerOfAnAspenMaster)
{
    FakeSetupHost host;
    TIDSetupFrm form(host);
    std::vector<int> runs;
    form.OnWriteAddresses = [&](int id, int start, int ch, int controllers) {
        // Four values are added for each call, so comparing the whole list also shows that there
        // was exactly one call.
        runs.insert(runs.end(), {id, start, ch, controllers});
    };
    form.WriteDmxAddresses();
    EXPECT_EQ(runs, (std::vector<int>{138, 1, 3, 1}));  // no controller: 1

    auto master = std::make_unique<TMasterControl>();
    master->ModelCode = 25;
    for (int i = 0; i < 12; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetLayout(4, 512, false);
        sub->SetMaster(master.get());
    }
    host.Doc.AddControl(std::move(master));
    runs.clear();
    form.Dmx->rgChipType[TDmxAddressPage::ctMHDMX]->setChecked(true);
    form.WriteDmxAddresses();  // no pin file: refused
    EXPECT_TRUE(runs.empty());
    form.Dmx->rgChipType[TDmxAddressPage::ct3H]->setChecked(true);
    form.WriteDmxAddresses();
    EXPECT_EQ(runs, (std::vector<int>{143, 1, 3, 12}));
    // The form is not shown here; isVisibleTo tells whether the field would appear if its page
    // were.
    EXPECT_TRUE(form.Dmx->spnTime1->isVisibleTo(form.Dmx));
}
