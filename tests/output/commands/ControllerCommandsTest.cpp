// Controller commands over real sockets: every datagram is redirected to 127.0.0.1, where a
// listener on the family's port takes it, while a fake clock runs the waits at once and stamps
// every packet with the time it went out.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "AspenWire.h"
#include "CedarWire.h"
#include "CommandFakes.h"
#include "ControllerCommands.h"
#include "Convert.h"
#include "MainFormServices.h"
#include "Numbers.h"
#include "OutputPipeline.h"
#include "OutputTestUtil.h"
#include "ParamBlocks.h"
#include "PipelineFakes.h"
#include "sysTool.h"

namespace {

struct Sent {
    int64_t At;
    QString Host;
    uint16_t Port;
    std::vector<uint8_t> Bytes;
};

class Transcript : public TPacketSink {
public:
    explicit Transcript(FakeCommandUI& ui) : m_ui(ui) {}
    std::vector<Sent> All;
    std::function<void(const Sent&)> OnPacket;
    void Packet(int, const QString& host, uint16_t port, std::span<const uint8_t> bytes) override
    {
        All.push_back({m_ui.Now, host, port, {bytes.begin(), bytes.end()}});
        if (OnPacket)
            OnPacket(All.back());
    }
    // The packets whose first byte is Command.
    std::vector<Sent> Of(uint8_t command) const
    {
        std::vector<Sent> r;
        for (const Sent& s : All)
            if (!s.Bytes.empty() && s.Bytes[0] == command)
                r.push_back(s);
        return r;
    }

private:
    FakeCommandUI& m_ui;
};

class IDFormTrace : public IIDSetupForm {
public:
    std::vector<int32_t> Progress;
    std::vector<bool> Shown;
    void SetGaugeVisible(bool v) override { Shown.push_back(v); }
    void SetGaugeRange(int32_t) override {}
    void SetGaugeProgress(int32_t v) override { Progress.push_back(v); }
    // The ID dialog has no status line.
    void SetStatusText(const QString&) override {}
};

// Output of a running program on the same port in a parallel suite is not ours.
bool FrameTraffic(const std::vector<uint8_t>& b)
{
    if (b.size() < 3)
        return true;
    return b[0] == birch::DataCommand || (b[0] == birch::ColourCommand && (b[2] == 1 || b[2] == 2 || b[2] == 4)) ||
           (b[0] == aspen::SyncCommand && (b[1] != 0 || b[2] != 0));
}

class ControllerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("GLIMORA_UDP_REDIRECT", "127.0.0.1");
        host.Interfaces = {{"eth0", 2, "192.168.1.5", "255.255.255.0", true, true, false}};
        // Held for every test, so no packet of ours reaches another suite's listener; read on
        // every sleep, since the fake clock sends faster than a socket buffer holds.
        ASSERT_TRUE(birchRx.Bound());
        ASSERT_TRUE(aspenRx.Bound());
        ui.OnSleep = [this] { Pump(); };
    }

    TLEDControlHelper& Doc() { return services.Layout.Doc; }
    void AddPlain(uint8_t model, int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<TSDControl>();
            c->SetModel(model);
            Doc().AddControl(std::move(c));
        }
    }
    void Pump()
    {
        for (auto [rx, got] : {std::pair{&birchRx, &birchGot}, std::pair{&aspenRx, &aspenGot}})
            for (PortListener::Datagram d = rx->Receive(0); !d.Bytes.empty(); d = rx->Receive(0))
                if (!FrameTraffic(d.Bytes))
                    got->push_back(std::move(d.Bytes));
    }
    // Everything that arrived on the family's port, in order, frame traffic of other suites left
    // out.
    std::vector<std::vector<uint8_t>> Received(bool aspen)
    {
        Pump();
        std::vector<std::vector<uint8_t>>& got = aspen ? aspenGot : birchGot;
        for (auto& d : (aspen ? aspenRx : birchRx).Drain(300))
            if (!FrameTraffic(d.Bytes))
                got.push_back(std::move(d.Bytes));
        return got;
    }
    static std::vector<std::vector<uint8_t>> BytesOf(const std::vector<Sent>& s)
    {
        std::vector<std::vector<uint8_t>> r;
        for (const Sent& p : s)
            r.push_back(p.Bytes);
        return r;
    }
    // Lead-in packets: Count of them, 40 ms apart, alternating Even and Odd, zero otherwise.
    void ExpectLeadIn(const std::vector<Sent>& s, size_t count, size_t size, uint8_t even, uint8_t odd,
                      const QString& hostText, uint16_t port)
    {
        ASSERT_GE(s.size(), count);
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(s[k].Bytes, Padded(Bytes({k % 2 ? odd : even}), size)) << k;
            EXPECT_EQ(s[k].At, s[0].At + static_cast<int64_t>(40 * k)) << k;
            EXPECT_EQ(s[k].Host, hostText);
            EXPECT_EQ(s[k].Port, port);
        }
    }
    static void ExpectGuard(const std::vector<uint8_t>& p)
    {
        EXPECT_EQ(Slice(p, 261, 4), HexBytes("F0 E1 C3 A5"));
    }

    PortListener birchRx{cedar::Port};
    PortListener aspenRx{aspen::Port};
    std::vector<std::vector<uint8_t>> birchGot, aspenGot;
    RegisteredServices services;
    TRecordingSystemActions host;
    RecordingMainForm main;
    TOutputPipeline output{main};
    FakeCommandUI ui;
    ParamFormTrace form;
    IDFormTrace idForm;
    Transcript sent{ui};

    // The parameter dialog issues the Birch commands, the ID dialog the Aspen upgrade; each run
    // is made with the main form's settings as they stand then.
    TControllerCommands Commands() { return Issued(form); }
    TControllerCommands AspenCommands() { return Issued(idForm); }
    TControllerCommands Issued(ICommandProgress& progress)
    {
        TControllerCommands c{main, output, ui, {&services.Layout.Doc, {}, &progress, main.Settings()}, host};
        c.Monitor = &sent;
        return c;
    }
};

}  // namespace

TEST_F(ControllerCommandsTest, ProgressStepsFromTheSettings)
{
    const TControllerCommands running = Commands();
    const TProgressSteps d = running.ProgressSteps();
    EXPECT_EQ(d.EraseSteps, 56);
    EXPECT_EQ(d.StartSteps, 195);
    EXPECT_EQ(d.ClearSteps, 37);
    EXPECT_EQ(d.LeadSteps, 251);
    main.Settings().ClearRomms = 1000;  // 1500 exactly: 37 steps
    main.Settings().UpdateICStartms = 0;
    EXPECT_EQ(Commands().ProgressSteps().EraseSteps, 37);
    EXPECT_EQ(Commands().ProgressSteps().LeadSteps, 37 + 70);
    // A command made before the change keeps the settings it was made with for its whole run.
    EXPECT_EQ(running.ProgressSteps().LeadSteps, 251);
}

TEST_F(ControllerCommandsTest, ParameterRequest)
{
    EXPECT_TRUE(Commands().SendParamRequest("255.255.255.255"));
    ASSERT_EQ(sent.All.size(), 1u);
    EXPECT_EQ(sent.All[0].Bytes, Padded(Bytes({55}), 773));
    EXPECT_EQ(sent.All[0].Host, "255.255.255.255");
    EXPECT_EQ(ui.Now, 1000);
    EXPECT_EQ(Received(false), BytesOf(sent.All));
}

TEST_F(ControllerCommandsTest, ParametersToOneController)
{
    AddPlain(2);
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56};
    EXPECT_TRUE(Commands().SendDataByNet("192.168.1.20", data, 10, 200, 150, 100));

    ExpectLeadIn(sent.All, 251, 773, 55, 51, "255.255.255.255", 61166);
    ASSERT_EQ(sent.All.size(), 252u);
    const Sent& p = sent.All.back();
    EXPECT_EQ(p.Host, "192.168.1.20");
    EXPECT_EQ(sent.All[0].At, 20);  // after the neighbour entries
    EXPECT_EQ(p.At, 20 + 251 * 40);
    // 49, 1, _, _, Data[0], Value1, 0 x4, byte 10 value, Value4 Value3 Value2, Data.
    EXPECT_EQ(Slice(p.Bytes, 0, 17), HexBytes("31 01 00 00 12 0A 00 00 00 00 08 64 96 C8 12 34 56"));
    ExpectGuard(p.Bytes);
    EXPECT_EQ(ui.Now, 20 + 251 * 40 + 1500);  // then ClearRomms
    // P = 87: the lead-in moves the gauge from 0 towards 87; the gauge is hidden at the end.
    EXPECT_EQ(form.Progress[1 + 250], glimora::MulDiv(250, 87, 251));
    EXPECT_EQ(form.Shown, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.Boxes.empty());
    // Neighbour entries were missing: flushed and set for the one controller.
    EXPECT_EQ(host.Lines().back(), "ip neigh replace 192.168.1.20 lladdr 66:88:c0:a8:01:14 dev eth0 nud permanent");
    EXPECT_EQ(Received(false), BytesOf(sent.All));
}

TEST_F(ControllerCommandsTest, ParametersToEveryUnit)
{
    AddPlain(21, 3);
    Doc().GetControl(1)->Enabled = 0;
    EXPECT_TRUE(Commands().SendParamsByNet("192.168.1.20", 2, 10, 255, 255, 255));
    EXPECT_EQ(form.Status, "发送RGB");
    const std::vector<Sent> params = sent.Of(49);
    ASSERT_EQ(params.size(), 2u);  // the disabled unit is skipped
    EXPECT_EQ(params[0].Host, "192.168.1.20");
    EXPECT_EQ(params[1].Host, "192.168.1.22");
    std::vector<uint8_t> order;
    BuildRGBParams(2, order);
    EXPECT_EQ(Slice(params[0].Bytes, 14, 29), order);
    EXPECT_EQ(params[0].Bytes[4], order[0]);
    ExpectGuard(params[1].Bytes);
    // Then ClearRomms div 20 progress rounds of 20 ms.
    EXPECT_EQ(ui.Now, 20 + 251 * 40 + 75 * 20);
    EXPECT_EQ(Received(false), BytesOf(sent.All));
}

TEST_F(ControllerCommandsTest, IPSetting)
{
    AddPlain(21, 3);
    Doc().GetControl(0)->Enabled = 0;
    host.Outputs["ip"] = "";
    EXPECT_TRUE(Commands().SetBirchIPByNet("192.168.1.30"));

    ExpectLeadIn(sent.All, 251, 773, 55, 51, "255.255.255.255", 61166);
    ASSERT_EQ(sent.All.size(), 251u + 1 + 10);
    const Sent& ip = sent.All[251];
    // The first enabled unit is the second: it gets .31.
    EXPECT_EQ(Slice(ip.Bytes, 0, 11), HexBytes("10 66 88 C0 A8 01 1F C0 A8 01 1F"));
    ExpectGuard(ip.Bytes);
    EXPECT_EQ(ip.Host, "255.255.255.255");
    // Ten closing packets of 0xFF with command 51, 40 ms apart, after ClearSteps progress rounds.
    for (int i = 0; i < 10; ++i) {
        const Sent& c = sent.All[252 + static_cast<size_t>(i)];
        std::vector<uint8_t> expected(773, 0xFF);
        expected[0] = 51;
        EXPECT_EQ(c.Bytes, expected);
        EXPECT_EQ(c.At, 251 * 40 + 37 * 20 + 20 + 40 * i);  // 20 ms for the neighbour entries
    }
    EXPECT_EQ(Doc().AddressText, "192.168.1.30");
    EXPECT_EQ(Doc().HasAddress, 1);
    EXPECT_EQ(form.Status, "设置IP");
    EXPECT_EQ(ui.Cursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(main.Armed, (std::vector<std::pair<QString, int32_t>>{{"信息", 2000}}));
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{"Birch IP 设置成功", "信息"}}));
    // Neighbour entries for the three units from the address as entered, without a flush.
    const QStringList lines = host.Lines();
    EXPECT_FALSE(lines.join('\n').contains("flush"));
    EXPECT_TRUE(lines.contains("ip neigh replace 192.168.1.32 lladdr 66:88:c0:a8:01:20 dev eth0 nud permanent"));
    EXPECT_EQ(Received(false), BytesOf(sent.All));
}

TEST_F(ControllerCommandsTest, MappingUploadInOutputMode4)
{
    Doc().SetGridSize(100, 50, false);
    AddPlain(21, 2);
    auto node = TLnfData::Create();
    node->Column = 7;
    node->Row = 1;
    Doc().GetControl(1)->GetComs()[0]->Add(node);
    ASSERT_EQ(Doc().GetOutputMode(), 4);
    EXPECT_TRUE(Commands().SendMappingByNet("192.168.1.20", 100, 50));

    const TBlockBytes mapping = BuildMappingData(Doc(), 1.0);
    const std::vector<Sent> blocks = sent.Of(50);
    ASSERT_EQ(blocks.size(), 96u);
    for (int b = 0; b < 48; ++b) {
        for (int j = 0; j < 2; ++j) {
            const Sent& s = blocks[static_cast<size_t>(2 * b + j)];
            EXPECT_EQ(s.Host, j ? "192.168.1.21" : "192.168.1.20");
            // Block b of unit j: offset b * 256 + j * 12288.
            EXPECT_EQ(Slice(s.Bytes, 0, 4), Bytes({50, 1, 0, b})) << b;
            EXPECT_EQ(Slice(s.Bytes, 4, 256), Slice(mapping.Bytes, static_cast<size_t>(b * 256 + j * 12288), 256));
            ExpectGuard(s.Bytes);
            // ClearRomms after block 0, updateICms after the others.
            EXPECT_EQ(s.At, 20 + 251 * 40 + (b ? 1500 + 30 * (b - 1) : 0));
        }
    }
    EXPECT_EQ(Slice(blocks[1].Bytes, 4, 3), HexBytes("00 00 6B"));  // row 1, column 7
    EXPECT_EQ(ui.DelayedUs, 20);
    EXPECT_EQ(form.Progress[form.Progress.size() - 2], 100);  // then hidden at 0
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{"参数设置成功", "信息"}}));
    EXPECT_EQ(Received(false), BytesOf(sent.All));
}

TEST_F(ControllerCommandsTest, BirchFirmware)
{
    AddPlain(21, 2);
    QTemporaryDir dir;
    const QString path = dir.filePath("ic.bin");
    const std::vector<uint8_t> file = Pattern(65537, 3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    }
    EXPECT_TRUE(Commands().UpgradeBirchICByNet(path, "255.255.255.255"));

    // T = (256 * 30 + 1500) div 40 = 229; P = MulDiv(251, 100, 480) = 52.
    ExpectLeadIn(sent.All, 251, 773, 55, 51, "255.255.255.255", 61166);
    const std::vector<Sent> blocks = sent.Of(32);
    ASSERT_EQ(blocks.size(), 257u + 1);
    const int64_t start = 251 * 40;
    for (size_t k = 0; k < 257; ++k) {
        const Sent& s = blocks[k];
        EXPECT_EQ(s.Host, "255.255.255.255");  // every unit enabled: broadcast
        EXPECT_EQ(Slice(s.Bytes, 1, 3), Bytes({int(k >> 8) & 0xFF, int(k) & 0xFF, 0}));
        ExpectGuard(s.Bytes);
        // Waits: ClearRomms after blocks 0 and 256, updateICms after the others.
        const int64_t at = k == 0 ? start : start + 1500 + 30 * static_cast<int64_t>(k - 1);
        EXPECT_EQ(s.At, at) << k;
    }
    EXPECT_EQ(Slice(blocks[1].Bytes, 4, 256), Slice(file, 256, 256));
    // The last block holds one file byte, then 0xFF.
    std::vector<uint8_t> last = Padded(Bytes({32, 1, 0, 0, file.back()}), 260);
    std::fill(last.begin() + 5, last.end(), 0xFF);
    EXPECT_EQ(Slice(blocks[256].Bytes, 0, 260), last);
    // The closing packet: 0xFF everywhere, no guard word.
    std::vector<uint8_t> closing(773, 0xFF);
    closing[0] = 32;
    EXPECT_EQ(blocks[257].Bytes, closing);
    EXPECT_EQ(blocks[257].At, start + 1500 + 255 * 30 + 1500);
    EXPECT_EQ(ui.Now, blocks[257].At + 60);
    EXPECT_EQ(form.Status, "发送IC文件");
    EXPECT_EQ(form.Progress[1 + 251], 52);  // block 0: P
    EXPECT_EQ(form.Progress.back(), 0);  // hidden at 0
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{"Birch IC升级成功", "信息"}}));
    EXPECT_EQ(main.Armed.size(), 1u);
    EXPECT_EQ(Received(false), BytesOf(sent.All));

    // With a unit switched off the blocks go to the enabled units one by one.
    sent.All.clear();
    Doc().GetControl(0)->Enabled = 0;
    EXPECT_TRUE(Commands().SendBirchICFileByNet(Pattern(300), "255.255.255.255"));
    const std::vector<Sent> units = sent.Of(32);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].Host, "192.168.1.21");  // the command target: the dialog's address box
    EXPECT_EQ(Slice(units[1].Bytes, 1, 3), HexBytes("00 01 00"));
}

TEST_F(ControllerCommandsTest, AspenFirmware)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("aspen.bin");
    const std::vector<uint8_t> file = Pattern(600, 5);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
    }
    // An Aspen installation: the firmware goes to the sync host, no unit list needed.
    AddMaster(Doc(), 25, 1, 512, 0, 1);
    EXPECT_TRUE(AspenCommands().UpgradeICByNet(path, "192.168.1.255"));

    ExpectLeadIn(sent.All, 251, 779, 15, 23, "192.168.1.255", 50000);
    const std::vector<Sent> blocks = sent.Of(34);
    ASSERT_EQ(blocks.size(), 3u + 1);
    for (const Sent& s : blocks) {
        EXPECT_EQ(s.Bytes.size(), 779u);
        EXPECT_EQ(s.Host, "192.168.1.255");
        EXPECT_EQ(s.Port, 50000);
    }
    EXPECT_EQ(Slice(blocks[2].Bytes, 0, 4), HexBytes("22 00 02 00"));
    EXPECT_EQ(Slice(blocks[2].Bytes, 4, 88), Slice(file, 512, 88));
    EXPECT_EQ(blocks[2].Bytes[4 + 88], 0xFF);
    ExpectGuard(blocks[2].Bytes);
    EXPECT_EQ(blocks[3].Bytes, [] {
        std::vector<uint8_t> c(779, 0xFF);
        c[0] = 34;
        return c;
    }());
    EXPECT_FALSE(idForm.Progress.empty());
    EXPECT_TRUE(form.Progress.empty());
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{" IC升级成功", "信息"}}));
    EXPECT_TRUE(main.Armed.empty());
    EXPECT_EQ(Received(true), BytesOf(sent.All));
}

// Failures end the command with its failure message and send nothing after the failure.
TEST_F(ControllerCommandsTest, FailuresAreNeverReportedAsSuccess)
{
    using Box = std::vector<std::pair<QString, QString>>;
    const Box mappingFailed{{"参数设置失败", "信息"}};

    // An address list that would run past .254.
    AddPlain(21, 3);
    EXPECT_FALSE(Commands().SendDataByNet("192.168.1.253", {}, 1, 2, 3, 4));
    EXPECT_EQ(ui.Boxes, (Box{{"最后一个数字超过254", "警告"}}));
    EXPECT_TRUE(sent.All.empty());
    ui.Boxes.clear();
    // The first enabled unit is the third: .254 would give it .256.
    Doc().GetControl(0)->Enabled = 0;
    Doc().GetControl(1)->Enabled = 0;
    EXPECT_FALSE(Commands().SetBirchIPByNet("192.168.1.254"));
    EXPECT_EQ(ui.Boxes, (Box{{"最后一个数字超过254", "警告"}}));
    EXPECT_TRUE(sent.All.empty());
    EXPECT_TRUE(Doc().AddressText.isEmpty());
    ui.Boxes.clear();

    // No address list: every unit switched off.
    for (int i = 0; i < 3; ++i)
        Doc().GetControl(i)->Enabled = 0;
    EXPECT_FALSE(Commands().SendMappingByNet("192.168.1.20", 10, 10));
    EXPECT_EQ(ui.Boxes, mappingFailed);
    EXPECT_TRUE(sent.All.empty());
    ui.Boxes.clear();
    for (int i = 0; i < 3; ++i)
        Doc().GetControl(i)->Enabled = 1;

    // A port-order mapping that does not fill whole blocks would lose its end.
    main.Settings().NetOldSended = true;
    TCom* port = Doc().GetControl(0)->GetComs()[0];
    port->Add(TLnfData::Create());
    for (TCom* com : Doc().GetComs())
        com->PixelCount = 10;
    EXPECT_FALSE(Commands().SendMappingByNet("192.168.1.20", 10, 10));
    EXPECT_EQ(ui.Boxes, mappingFailed);
    EXPECT_TRUE(sent.All.empty());
    ui.Boxes.clear();
    port->Clear();
    EXPECT_FALSE(Commands().SendMappingByNet("192.168.1.20", 10, 10));
    EXPECT_EQ(ui.Boxes, (Box{{"没有造型", "警告"}}));
    ui.Boxes.clear();
    main.Settings().NetOldSended = false;

    // No block count in the Alder family.
    Doc().Clear();
    AddMaster(Doc(), 8, 1, 512, 1, 1);
    ASSERT_EQ(Doc().GetOutputMode(), 3);
    EXPECT_FALSE(Commands().SendMappingByNet("192.168.1.20", 10, 10));
    EXPECT_EQ(ui.Boxes, mappingFailed);
    EXPECT_TRUE(sent.All.empty());
    ui.Boxes.clear();

    // Firmware past 24-bit offsets, and an empty file, are refused before anything is sent.
    EXPECT_FALSE(Commands().SendICFileByNet(std::vector<uint8_t>((16u << 20) + 1, 0), "192.168.1.255"));
    EXPECT_FALSE(Commands().SendICFileByNet({}, "192.168.1.255"));
    EXPECT_TRUE(sent.All.empty());

    // A send that fails (a target that is no address) after the lead-in.
    Doc().Clear();
    AddPlain(2);
    main.Settings().UpdateICStartms = 0;
    main.Settings().ClearRomms = 40;
    EXPECT_FALSE(Commands().SendDataByNet("controller", {}, 1, 2, 3, 4));
    EXPECT_EQ(ui.Boxes, (Box{{"发送失败", "信息"}}));
    EXPECT_TRUE(sent.Of(49).size() == 1u);

    // Without the show-result flag the box is armed but not shown.
    ui.Boxes.clear();
    main.ShowResult = false;
    EXPECT_FALSE(Commands().SendDataByNet("controller", {}, 1, 2, 3, 4));
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(ControllerCommandsTest, CancelsAreHonoured)
{
    using Box = std::vector<std::pair<QString, QString>>;
    AddPlain(21, 2);

    // During the lead-in of an IP setting: no IP packet, the document keeps its address.
    int leads = 0;
    sent.OnPacket = [&](const Sent& s) {
        if (s.Bytes[0] == 55 || s.Bytes[0] == 51)
            if (++leads == 10)
                output.SetAborted(true);
    };
    EXPECT_FALSE(Commands().SetBirchIPByNet("192.168.1.30"));
    EXPECT_EQ(sent.All.size(), 10u);
    EXPECT_TRUE(Doc().AddressText.isEmpty());
    EXPECT_EQ(ui.Boxes, (Box{{"Birch IP 设置失败", "信息"}}));

    // After the lead-in, during the closing packets: no success box.
    ui.Boxes.clear();
    sent.All.clear();
    sent.OnPacket = [&](const Sent& s) {
        if (s.Bytes[0] == 51 && s.Bytes[1] == 0xFF)
            output.SetAborted(true);
    };
    EXPECT_FALSE(Commands().SetBirchIPByNet("192.168.1.30"));
    EXPECT_EQ(ui.Boxes, (Box{{"Birch IP 设置失败", "信息"}}));

    // During the mapping blocks: nothing more is sent, and the abort flag is handed back.
    ui.Boxes.clear();
    sent.All.clear();
    sent.OnPacket = [&](const Sent& s) {
        if (s.Bytes[0] == 50 && s.Bytes[3] == 3)
            output.SetAborted(true);
    };
    EXPECT_FALSE(Commands().SendMappingByNet("192.168.1.20", 10, 10));
    EXPECT_EQ(sent.Of(50).size(), 8u);  // blocks 0..3 of both units
    EXPECT_FALSE(output.Aborted());
    EXPECT_EQ(ui.Boxes, (Box{{"参数设置失败", "信息"}}));

    // During a firmware transfer: no closing packet.
    ui.Boxes.clear();
    sent.All.clear();
    sent.OnPacket = [&](const Sent& s) {
        if (s.Bytes[0] == 32 && s.Bytes[2] == 1)
            output.SetAborted(true);
    };
    EXPECT_FALSE(Commands().SendBirchICFileByNet(Pattern(1024), "255.255.255.255"));
    const std::vector<Sent> blocks = sent.Of(32);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NE(blocks.back().Bytes[1], 0xFF);
}

TEST(CommandWaits, AbortableWaitAndProgressRun)
{
    FakeCommandUI ui;
    int sleeps = 0, messages = 0;
    ui.OnSleep = [&] { ++sleeps; };
    ui.OnMessages = [&] { ++messages; };
    bool aborted = false;
    // 30 sleeps of 10 ms, messages on the 1st, 11th and 21st, then the remaining 5 ms.
    EXPECT_TRUE(WaitAbortable(ui, [&] { return aborted; }, 305));
    EXPECT_EQ(ui.Now, 305);
    EXPECT_EQ(sleeps, 31);
    EXPECT_EQ(messages, 3);
    aborted = true;
    EXPECT_FALSE(WaitAbortable(ui, [&] { return aborted; }, 305));
    EXPECT_EQ(ui.Now, 305);

    IDFormTrace gauge;
    ProgressRun(ui, &gauge, 10, 50, 4);
    EXPECT_EQ(gauge.Progress, (std::vector<int32_t>{10, 23, 35, 48}));
    EXPECT_EQ(ui.Now, 305 + 80);
}
