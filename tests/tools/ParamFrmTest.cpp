/*
 * Drives a TParamFrm against a fake host and checks what it sends, stores and shows. A test sets
 * up the host and the form's controls, then calls a handler directly. It reads the outcome from
 * the recorded device calls, the message boxes, the document and the ini file. Recorded calls pile
 * up in host.Dev, so a test that clicks twice clears them in between. The step tests all go
 * through btn5Click, where host.Mode helps decide which device calls are made.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QApplication>

#include "DmxAddressPage.h"
#include "ParamUnit.h"
#include "RGBFrm.h"
#include "RGBPinData.h"
#include "SetupFakes.h"
#include "TestSupport.h"
#include "UiText.h"

// GoogleTest builds a new fixture for each test, so settings and recorded calls do not leak from
// one to the next. Members are destroyed in reverse order, so the form goes before the host it was
// built on and the temporary folder goes last.
class ParamFrmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The host gets its ini file and firmware folder before the form is built on it, so
        // whatever the form reads from them is already in place.
        host.Ini = std::make_unique<TIniFile>(home.File("settings.ini"));
        host.Folder = home.File("FPGA");
        form = std::make_unique<TParamFrm>(host);
        // The mode broadcast stays on a port nobody listens on.
        form->Endpoints.DevicePort = sink.Port;
    }
    // Keeps the order of the calls, so comparing the list checks both which calls were made and
    // their sequence.
    QStringList Names() const { return host.Dev.Names(); }

    TempHome home;
    LoopbackPeer sink;
    FakeSetupHost host;
    std::unique_ptr<TParamFrm> form;
};

TEST_F(ParamFrmTest, NoStepTickedOnlyClearsTheStatusAndClosesTheSerialPort)
{
    host.Mode = 1;
    form->SetStatusText("x");
    form->tbGamma[0]->setValue(25);
    // Must follow the slider move, because moving a gamma slider ticks its channel. Without this
    // the click would send gamma, and GammaR would become 2.5 instead of staying at 1.0.
    form->ClearStepChecks();
    form->btn5Click();
    EXPECT_EQ(Names(), QStringList{"CloseCommPort"});
    EXPECT_TRUE(form->lbl20->text().isEmpty());
    EXPECT_FLOAT_EQ(host.Doc.GammaR, 1.0f);
    // The same empty click in mode 2 makes no device call at all, so closing the port belongs to
    // the serial mode.
    host.Mode = 2;
    host.Dev.Calls.clear();
    form->btn5Click();
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(ParamFrmTest, ANetworkBatchRunsInOrderAndOnlyTheLastStepShowsSendOk)
{
    host.Mode = 4;
    form->cbb1->setCurrentIndex(4);  // BRG
    form->cbb5->setCurrentIndex(1);  // white last
    form->cbbClock->setCurrentText("16.7");
    form->tbBright->setValue(200);
    form->ClearStepChecks();
    // The boxes are ticked in a different order from the one the steps run in: address first, then
    // colour order, then clock.
    form->chk9->setChecked(true);
    form->chkRGB->setChecked(true);
    form->chkIP->setChecked(true);
    form->btn5Click();
    ASSERT_EQ(Names(), (QStringList{"SetBirchIPByNet", "SendParamsByNet", "SendParamsByNet"}));
    const auto& c = host.Dev.Calls;
    // BRG with white last gives colour code 9. The colour order call carries 10 as its divider;
    // only the clock call after it carries the 3 worked out from 16.7 (50 / 16.7 is about 2.99).
    // The one brightness slider fills all three last values.
    EXPECT_EQ(c[1].Args, (QStringList{"192.168.1.20", "9", "10", "200", "200", "200"}));
    EXPECT_EQ(c[2].Args, (QStringList{"192.168.1.20", "9", "3", "200", "200", "200"}));
    // The flag is recorded at the time of each call. Only the last call has it on, which is why
    // three successful calls give a single box.
    EXPECT_EQ((std::vector<bool>{c[0].ShowResult, c[1].ShowResult, c[2].ShowResult}),
              (std::vector<bool>{false, false, true}));
    ASSERT_EQ(host.Ui.Boxes.size(), 1u);
    EXPECT_EQ(host.Ui.Boxes[0], (std::pair<QString, QString>{"发送成功", "信息"}));
    EXPECT_EQ(host.MainForm.Armed.size(), 2u);  // each network step arms the self-closing box
    EXPECT_TRUE(host.MainForm.ShowResult);
    EXPECT_TRUE(form->btn5->isEnabled());
}

TEST_F(ParamFrmTest, ClosingDuringARunSkipsTheRemainingSteps)
{
    host.Mode = 2;
    form->chkIP->setChecked(true);
    form->chkSculpt->setChecked(true);
    form->chk9->setChecked(true);
    // The fake runs this inside the device call, so the form closes while the first step is still
    // under way. It still returns true, so the run ends because of the closing and not because of
    // a failed step.
    host.Dev.Result = [this](const QString& name) {
        if (name == "SetBirchIPByNet")
            form->close();
        return true;
    };
    form->btn5Click();
    EXPECT_EQ(Names(), QStringList{"SetBirchIPByNet"});
    // The first step ran with its result hidden and the last step was never reached, so nothing is
    // reported. The result switch must still be back on for later single sends.
    EXPECT_TRUE(host.Ui.Boxes.empty());
    EXPECT_TRUE(host.MainForm.ShowResult);
}

TEST_F(ParamFrmTest, AFailedStepInABatchStopsItAndSaysSo)
{
    host.Mode = 2;
    form->chkSculpt->setChecked(true);
    form->chkRGB->setChecked(true);
    // Fails the layout call only. The colour order step would succeed, so its absence from the
    // list shows that the batch stopped.
    host.Dev.Result = [](const QString& name) { return name != "SendMappingByNet"; };
    host.Doc.ViewWidth = 64;
    host.Doc.ViewHeight = 32;
    host.Doc.AddressText = "192.168.1.30";
    form->btn5Click();
    ASSERT_EQ(Names(), QStringList{"SendMappingByNet"});
    EXPECT_EQ(host.Dev.Calls[0].Args, (QStringList{"192.168.1.30", "64", "32"}));
    EXPECT_EQ(form->edt1->text(), "192.168.1.30");  // the document's address is written back
    ASSERT_EQ(host.Ui.Boxes.size(), 1u);
    // A step that is not the last keeps its own result hidden, so the batch has to report the
    // failure itself or it would end without a word.
    EXPECT_EQ(host.Ui.Boxes[0].first, "发送失败");
    EXPECT_TRUE(host.MainForm.ShowResult);
}

TEST_F(ParamFrmTest, SerialGammaSendsTickedChannelsAndStoresThemInTheDocument)
{
    host.Mode = 1;
    form->tbGamma[0]->setValue(25);  // ticks chk8
    form->tbGamma[2]->setValue(18);  // ticks chk2
    form->spnMax[0]->setValue(200);
    form->edtFloor[0]->setText("7");
    // With green unticked, the call carries a neutral 1 in its place and GammaG stays at 1.0.
    form->chk7->setChecked(false);
    form->btn5Click();
    ASSERT_EQ(Names(), (QStringList{"SendGammaByComm", "CloseCommPort"}));
    // Slider positions are tenths: 25 is sent as 2.5 and 18 as 1.8. The maximum and floor values
    // are not among these arguments and are checked in the document below.
    EXPECT_EQ(host.Dev.Calls[0].Args, (QStringList{"255", "2.5", "1", "1.8"}));
    EXPECT_FLOAT_EQ(host.Doc.GammaR, 2.5f);
    EXPECT_EQ(host.Doc.MaxR, 200);
    EXPECT_EQ(host.Doc.FloorR, 7);
    EXPECT_FLOAT_EQ(host.Doc.GammaG, 1.0f);
    EXPECT_FLOAT_EQ(host.Doc.GammaB, 1.8f);
    // A serial step is skipped while a firmware upgrade runs.
    host.Dev.Calls.clear();
    host.UpgradeRunning = true;
    form->ClearStepChecks();
    form->chkSculpt->setChecked(true);
    form->btn5Click();
    // Although the step was skipped, the click still ends by closing the port.
    EXPECT_EQ(Names(), QStringList{"CloseCommPort"});
}

TEST_F(ParamFrmTest, TheChipStepUpgradesWithTheFirmwareOfTheChosenMenuItem)
{
    QDir().mkpath(host.Folder);
    // The part before the dash chooses the maker's submenu and the rest becomes the item text. The
    // file must exist before LoadSettings, which builds the menu from this folder.
    QFile f(host.Folder + "/SM-16703.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("fw");
    f.close();
    host.Mode = 2;
    form->LoadSettings();
    ASSERT_EQ(form->pmChip->actions().size(), 1);
    QMenu* sm = form->pmChip->actions()[0]->menu();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->title(), "明微SM");
    // Cleared before the trigger, so that the tick on chkIC can only come from choosing the menu
    // item.
    form->ClearStepChecks();
    sm->actions()[0]->trigger();
    EXPECT_EQ(form->edtChip->text(), "16703");
    EXPECT_TRUE(form->chkIC->isChecked());
    // The maker's prefix is stored apart from the chip number; together they name the firmware
    // file SM-16703.
    EXPECT_EQ(host.Ini->ReadString("Newsculpt", "ICFactory", ""), "SM");
    bool runningDuring = false;
    // The comma operator stores the flag first and then yields true, so the step succeeds whatever
    // the flag was.
    host.Dev.Result = [&](const QString&) { return runningDuring = host.UpgradeRunning, true; };
    form->btn5Click();
    ASSERT_EQ(Names(), QStringList{"UpgradeBirchICByNet"});
    // The upgrade goes to the broadcast address and not to the address in the form.
    EXPECT_EQ(host.Dev.Calls[0].Args[1], "255.255.255.255");
    EXPECT_TRUE(host.Dev.Calls[0].Args[0].endsWith("/SM-16703.bin"));
    EXPECT_TRUE(runningDuring);
    // The flag has to drop again after the upgrade, since serial steps are skipped while it is
    // set.
    EXPECT_FALSE(host.UpgradeRunning);
    // An unknown chip sends nothing.
    host.Dev.Calls.clear();
    form->edtChip->setText("9999");
    form->btn5Click();
    EXPECT_TRUE(Names().isEmpty());
}

TEST_F(ParamFrmTest, SettingsLoadAndSave)
{
    struct Case {
        const char* stored;
        const char* docIP;
        const char* shown;
    };
    const Case cases[] = {{"0.0.0.0", "", "192.168.1.10"},
                          {"192.168.1.44", "", "192.168.1.44"},
                          {"192.168.1.44", "192.168.1.45", "192.168.1.45"},
                          {"", "192.168.1.45", "192.168.1.20"}};
    for (const Case& c : cases) {
        // A new form for each row keeps the previous row's address out. It is built before the ini
        // is written, so the values must arrive through LoadSettings.
        TParamFrm f(host);
        host.Ini->WriteString("Newsculpt", "IP", c.stored);
        host.Doc.AddressText = c.docIP;
        f.LoadSettings();
        EXPECT_EQ(f.edt1->text(), c.shown) << c.stored << " " << c.docIP;
    }
    host.Ini->WriteString("Newsculpt", "ICName", "1903");
    host.Ini->WriteInteger("Newsculpt", "RGB", 3);
    host.Doc.AddressText.clear();
    form->LoadSettings();
    EXPECT_EQ(form->edtChip->text(), "1903");
    EXPECT_EQ(form->cbb1->currentIndex(), 3);
    EXPECT_EQ(form->cbbPortChannels->currentIndex(), 0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test raises the
    // signal itself and then moves the index.
    form->cbb1->activated(2);
    form->cbb1->setCurrentIndex(2);
    form->SaveSettings();
    // The default of -1 is no valid index, so a key that was never written could not pass for a
    // saved one.
    EXPECT_EQ(host.Ini->ReadInteger("Newsculpt", "RGB", -1), 2);
    EXPECT_EQ(host.Ini->ReadString("Newsculpt", "IP", ""), form->edt1->text());
}

TEST_F(ParamFrmTest, PageChangesBroadcastTheModeAndPrepareShowClearsTheSteps)
{
    form->chkIP->setChecked(true);
    host.Presets = {"A", "B"};
    form->PrepareShow();
    EXPECT_FALSE(form->chkIP->isChecked());
    EXPECT_EQ(form->cbbCustom->currentText(), "A");
    auto packets = sink.ReceiveAll();
    // PrepareShow alone sends one burst of 20 packets.
    ASSERT_EQ(packets.size(), 20u);
    EXPECT_EQ(packets[0].size(), 773u);
    EXPECT_EQ(packets[0][0], 0x37);
    form->pc->setCurrentIndex(1);
    packets = sink.ReceiveAll();
    // The count is 20 again and not 40, so ReceiveAll hands over just the packets that came since
    // the last call. The first byte differs between the two pages.
    ASSERT_EQ(packets.size(), 20u);
    EXPECT_EQ(packets[19][0], 0x30);
}

TEST_F(ParamFrmTest, TheDmxPageChecksThePinFileAndGathersTheChannelGroups)
{
    std::vector<int> runs;
    // Each write adds three numbers to one flat list, so a second write would make it six long.
    form->Dmx->OnWriteAddresses = [&](int id, int start, int channels) { runs.insert(runs.end(), {id, start, channels}); };
    form->Dmx->rgChipType[6]->setChecked(true);  // MHDMX
    form->Dmx->WriteDmxAddresses();
    EXPECT_TRUE(runs.empty());
    // This chip type needs a pin file. Without one the write stops at the warning, before any
    // address goes out, and the button stays usable for another try.
    ASSERT_EQ(host.Ui.Boxes.size(), 1u);
    EXPECT_EQ(host.Ui.Boxes[0], (std::pair<QString, QString>{"脚位文件为空", "警告"}));
    EXPECT_TRUE(form->Dmx->btnWriteAddr->isEnabled());
    form->Dmx->edtPinFile->setText("a.pin");
    // "3,10" means 3 channels per chip and 10 chips. The unreadable line is dropped without
    // shifting the others, so the two result lists still match by index.
    form->Dmx->ChannelList = {"3,10", "bad", "4/2"};
    form->Dmx->FillChannelGrid();
    form->Dmx->WriteDmxAddresses();
    EXPECT_EQ(runs, (std::vector<int>{144, 1, 3}));
    EXPECT_EQ(form->Dmx->ChannelsPerChip, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(form->Dmx->ChipCounts, (std::vector<int32_t>{10, 2}));

    host.Delays[2][0] = 100;
    form->Dmx->rgChipType[2]->setChecked(true);  // SM1651X starts at 3000 at least
    EXPECT_EQ(form->Dmx->spnTime1->value(), 3000);
    // Editing a time writes it straight back to the row of the chosen chip type: row 2, second
    // column.
    form->Dmx->spnTime2->setValue(77);
    EXPECT_EQ(host.Delays[2][1], 77);
}

TEST_F(ParamFrmTest, TheBirchPageSavesAndOpensDataFiles)
{
    form->DataImage() = QByteArray(512, 'q');
    // Stands in for the file dialog. Saving and opening both get the same path, so the second call
    // reads what the first one wrote.
    form->AskFileName = [&](bool, const QString& filter) {
        EXPECT_EQ(filter, "*.DAT|*.DAT");
        return home.File("image.DAT");
    };
    form->SaveDataClick();
    // Emptied so that the comparison can only hold if the bytes came back from the file.
    form->DataImage().clear();
    form->OpenDataClick();
    EXPECT_EQ(form->DataImage(), QByteArray(512, 'q'));
}

TEST_F(ParamFrmTest, ThePresetButtonEditsTheSharedStoreAndRefreshesTheCustomOrderList)
{
    // Without a store the button does nothing (no dialog to wait for).
    form->btnPresets->click();

    TIniFile ini(home.File("presets.ini"));
    TRGBPinData store;
    store.SettingsFile = &ini;
    store.LoadPresets();
    ASSERT_TRUE(store.SetPreset("GRB", "G1R1B1"));
    host.Store = &store;
    host.Presets = store.Names;
    form->PrepareShow();
    ASSERT_EQ(form->cbbCustom->count(), 1);

    bool shown = false;
    // Must be queued before the click, which blocks in the modal dialog's own event loop. The
    // timer fires inside that loop, and reject ends it so that the click can return.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TRGBFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = true;
        EXPECT_EQ(dialog->ComboBox1->currentText(), "GRB");  // the store's names, first selected
        dialog->ComboBox1->setEditText("RGBW");
        dialog->edt2->setText("R1G1B1W1");
        // The preset goes into the store here, so it is kept even though the dialog is then
        // rejected.
        dialog->btn1Click();
        dialog->reject();
    });
    form->btnPresets->click();
    // Proves that the timer code found the dialog; a failed assertion in the lambda leaves only
    // the lambda.
    EXPECT_TRUE(shown);
    EXPECT_EQ(store.Names, (QStringList{"GRB", "RGBW"}));
    ASSERT_EQ(form->cbbCustom->count(), 2);
    EXPECT_EQ(form->cbbCustom->itemText(1), "RGBW");
    EXPECT_EQ(form->cbbCustom->currentText(), "GRB");  // the choice made before stays
}

TEST_F(ParamFrmTest, ALanguageSwitchRebuildsTheChipMenuWithTheMakersInTheNewLanguage)
{
    QDir().mkpath(host.Folder);
    // 9813 has no maker prefix, so it lands in the custom group, which comes first in the menu.
    for (const char* name : {"/UCS-512.bin", "/WS-2811.bin", "/9813.bin"}) {
        QFile f(host.Folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("fw");
    }
    host.Mode = 2;
    form->LoadSettings();
    // Reads the menu afresh on each call, because the actions are replaced when the menu is
    // rebuilt.
    const auto titles = [this] {
        QStringList t;
        for (QAction* a : form->pmChip->actions())
            t << a->menu()->title();
        return t;
    };
    ASSERT_EQ(titles(), QStringList({"自定义", "联芯科UCS", "华彩微WS"}));

    // The language manager answers as it does with the traditional texts loaded.
    const QHash<QString, QString> traditional{{"TParamFrm.#联芯科UCS", "聯芯科UCS"},
                                              {"TParamFrm.#华彩微WS", "華彩微WS"},
                                              {"TParamFrm.#自定义", "自定義"},
                                              {"TParamFrm.#当前造型", "當前造型"},
                                              {"TParamFrm.#参数设置", "參數設置"}};
    glimora::SetUiTextSource(this, [&](const QString& key) { return traditional.value(key); });
    host.Language = 2;
    // The new language takes effect here, so both the text source and host.Language must be set
    // first.
    form->ResetSelections();
    EXPECT_EQ(titles(), QStringList({"自定義", "聯芯科UCS", "華彩微WS"}));
    EXPECT_EQ(form->cbbSculpt->itemText(0), "當前造型");
    EXPECT_EQ(form->windowTitle(), "參數設置");

    // English shows the makers' own prefixes.
    glimora::SetUiTextSource(this, [](const QString&) { return QString(); });
    host.Language = 1;
    form->ResetSelections();
    EXPECT_EQ(titles(), QStringList({"CUSTOM", "UCS", "WS"}));

    // With the source removed and language 0 set, the built-in texts must return, which shows that
    // no translated text was kept as the new base.
    glimora::ClearUiTextSource(this);
    host.Language = 0;
    form->ResetSelections();
    EXPECT_EQ(titles(), QStringList({"自定义", "联芯科UCS", "华彩微WS"}));
    EXPECT_EQ(form->windowTitle(), "参数设置");
}
