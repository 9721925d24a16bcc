// The setup and test dialogs as an operator goes through them: the new-layout path into the
// parameter dialog and on to a firmware send, the gamma rows it shows, and leaving the test
// dialog with Esc.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "ParamUnit.h"
#include "SetupFakes.h"
#include "TestDlgUnit.h"
#include "TestSupport.h"

namespace {

// The parameter dialog is created once per run; each test starts and ends without one.
struct ParamFormOfRun {
    ~ParamFormOfRun() { delete ParamFormInstance(); }
};

void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the test dialog asks of the main form, counted where Esc is concerned.
class EscTestHost : public ITestDlgHost {
public:
    RecordingMain Form;
    TLEDControlHelper Doc;
    TTestDlgSettings Values;
    int StopAndHides = 0;
    int ConsoleStores = 0;

    IMainForm& Main() override { return Form; }
    TTestDlgSettings Settings() override { return Values; }
    void StoreConsole(bool maxed, int32_t index, const std::vector<int32_t>& values) override
    {
        ++ConsoleStores;
        Values.ChannelMaxed = maxed;
        Values.ChannelIndex = index;
        Values.ChannelDatas = values;
    }
    void StoreChannelMaxed(bool maxed) override { Values.ChannelMaxed = maxed; }
    TLEDControlHelper* Document() override { return &Doc; }
    QSize OutputSize() override { return {16, 8}; }
    bool SetOutputWithHook(bool, int32_t, TOutputCycleHook, int32_t) override { return true; }
    void SetQuickStop(bool) override {}
    void SetOutputPeriod(int32_t) override {}
    void SetOutputBrightness(int32_t) override {}
    void SetExpandActive(bool) override {}
    void DrawExpand(const TBitmap32&) override {}
    void SetBlueToothActive(bool) override {}
    void DrawBlueTooth(TBitmap32&) override {}
    void ShowPlayWindow(bool) override {}
    bool PlayWindowVisible() override { return false; }
    void HidePlayWindow() override {}
    void StopAndHidePlayWindow() override { ++StopAndHides; }
    QString SaveParamFile(const QString&) override { return {}; }
    QString SaveOfflineConfig(const QString&) override { return {}; }
    int64_t GetBlockCount() override { return 1; }
    void ShowLocator() override {}
};

}  // namespace

TEST(SetupToolsScenario, TheNewLayoutPathLeavesTheFirmwareMenuFilledForTheSend)
{
    TempHome home;
    LoopbackPeer sink;
    FakeSetupHost host;
    host.Ini = std::make_unique<TIniFile>(home.File("settings.ini"));
    host.Folder = home.File("FPGA");
    host.Mode = 2;
    WriteBytes(host.Folder + "/SM-16703.bin", "fw");
    WriteBytes(home.File("CtrlType.ini"), "Group A:\nUCS1903,5\nWS2811,7\n");
    ParamFormOfRun run;
    TParamFrm& form = CreateParamFormOnce(host);
    form.Endpoints.DevicePort = sink.Port;
    form.ChipTableFile = home.File("CtrlType.ini");

    // OK in the new-layout dialog without "Cedar / Poplar": chip-table mode, the chip table's
    // menu on the chip button, its click naming the chip in "DMX512".
    PrepareParamDialogFromNewLayout(host, true);
    ASSERT_EQ(form.btnChip->menu(), form.pmChipTable);
    ASSERT_EQ(form.pmChipTable->actions().size(), 1);
    QMenu* group = form.pmChipTable->actions()[0]->menu();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Group A");
    ASSERT_EQ(group->actions().size(), 2);
    group->actions()[1]->trigger();
    EXPECT_EQ(form.edtDMX512->text(), "WS2811");

    // Then "发送数据" in the layout window: the firmware menu is there.
    ShowParamDialogFromLayout(host);
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.btnChip->menu(), form.pmChip);
    ASSERT_EQ(form.pmChip->actions().size(), 1);
    QMenu* maker = form.pmChip->actions()[0]->menu();
    ASSERT_NE(maker, nullptr);
    ASSERT_EQ(maker->actions().size(), 1);
    maker->actions()[0]->trigger();
    EXPECT_EQ(form.edtChip->text(), "16703");
    ASSERT_TRUE(form.chkIC->isChecked());

    QTest::mouseClick(form.btn5, Qt::LeftButton);
    ASSERT_EQ(host.Dev.Names(), QStringList{"UpgradeBirchICByNet"});
    EXPECT_TRUE(host.Dev.Calls[0].Args[0].endsWith("/SM-16703.bin"));
}

TEST(SetupToolsScenario, TheGammaRowsShowTheDocumentsGammaAndTwoPointTwoBeforeThereIsOne)
{
    TempHome home;
    FakeSetupHost host;
    host.Ini = std::make_unique<TIniFile>(home.File("settings.ini"));
    host.Folder = home.File("FPGA");
    TParamFrm form(host);
    // Before a document's values are loaded the rows stand at their own default.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(form.tbGamma[c]->value(), 22) << c;
        EXPECT_EQ(form.edtGamma[c]->text(), "2.2") << c;
    }
    // Document gamma (R, G, B) -> the texts the three rows show after loading.
    struct Case {
        float R, G, B;
        QStringList Shown;
    };
    const Case cases[] = {{1.0f, 1.0f, 1.0f, {"1.0", "1.0", "1.0"}},  // a new layout's gamma
                          {2.2f, 2.5f, 1.8f, {"2.2", "2.5", "1.8"}},
                          {2.24f, 2.96f, 1.05f, {"2.2", "3.0", "1.1"}}};
    for (const Case& k : cases) {
        host.Doc.GammaR = k.R, host.Doc.GammaG = k.G, host.Doc.GammaB = k.B;
        form.LoadSettings();
        QStringList shown;
        for (int c = 0; c < 3; ++c)
            shown << form.edtGamma[c]->text();
        EXPECT_EQ(shown, k.Shown) << k.R;
    }
}

TEST(SetupToolsScenario, EscLeavesTheTestDialogAsItsCloseButtonDoes)
{
    EscTestHost host;
    TTestDlgFrm dialog(host);
    dialog.PrepareShow();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(host.StopAndHides, 1);
    EXPECT_EQ(host.ConsoleStores, 1);
}
