// The serial sending card: frame bytes written by hand from the card's frame layout, the window
// the card is told to take, and whole transfers over a pseudo-terminal (the code opens the slave
// side as its COM port, the test reads the master side) with a fake clock running the waits.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "CommandFakes.h"
#include "ControllerCommands.h"
#include "Convert.h"
#include "ConvertSerial.h"
#include "LEDView.h"
#include "OutputPipeline.h"
#include "OutputTestUtil.h"
#include "ParamBlocks.h"
#include "PipelineFakes.h"
#include "PtyPair.h"
#include "SerialCommands.h"

namespace {

using Raw = std::vector<uint8_t>;

TSerialFrame Built(const std::function<void(TSerialFrame&)>& build)
{
    TSerialFrame f;
    build(f);
    return f;
}

// The frames of a transcript, cut by their length fields; a byte that starts no frame ends it.
std::vector<Raw> Frames(const Raw& t)
{
    std::vector<Raw> out;
    size_t at = 0;
    while (at + 6 <= t.size() && t[at] == 'q' && t[at + 1] == 'x' && t[at + 2] == 'j') {
        const size_t size = 6 + (size_t(t[at + 4]) << 8 | t[at + 5]) + 1;
        if (at + size > t.size())
            break;
        out.emplace_back(t.begin() + std::ptrdiff_t(at), t.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    EXPECT_EQ(at, t.size()) << "bytes that are no frame";
    return out;
}

uint8_t Check(const Raw& frameWithoutCheck)
{
    uint8_t sum = 0;
    for (uint8_t b : frameWithoutCheck)
        sum = uint8_t(sum + b);
    return uint8_t(~sum);
}

Raw Sealed(Raw f)
{
    f.push_back(Check(f));
    return f;
}

const Raw kStart18 = HexBytes("71 78 6A 12 00 02 EE EE BC");
const Raw kEnd19 = HexBytes("71 78 6A 13 00 02 FF FF 99");

Raw StartFrame(uint8_t command) { return Sealed({0x71, 0x78, 0x6A, command, 0x00, 0x02, 0xEE, 0xEE}); }
Raw EndFrame(uint8_t command) { return Sealed({0x71, 0x78, 0x6A, command, 0x00, 0x02, 0xFF, 0xFF}); }
// Command 18 or 19 carrying the first 280 bytes of a 512-byte record.
Raw DataFrame(uint8_t command, const Raw& record)
{
    return Sealed(Cat(Raw{0x71, 0x78, 0x6A, command, 0x01, 0x18}, Slice(record, 0, 280)));
}
// Command 6 to 255.255.255.255 with 260 data bytes.
Raw IPDataFrame(const Raw& data)
{
    return Sealed(Cat(HexBytes("71 78 6A 06 01 08 FF FF FF FF"), data));
}

}  // namespace

TEST(SerialFrames, BytesAsTheCardReadsThem)
{
    const Raw record = Pattern(512);
    struct Case {
        const char* what;
        TSerialFrame frame;
        Raw expected;
    } cases[] = {
        {"start of command 18", Built([](auto& f) { TCommSendData::BuildStartFrame(18, f); }), kStart18},
        {"end of command 19", Built([](auto& f) { TCommSendData::BuildEndFrame(19, f); }), kEnd19},
        {"window on a 1920 screen",
         Built([](auto& f) { TCommSendData::BuildWindowFrame(QPoint(100, 50), 256, f, true, 128, 1920); }),
         HexBytes("71 78 6A 03 00 0D  00 64 00 32 01 64 00 B2  01  04 00 03 00  E7")},
        {"window on a 1280 screen, no flag, sums wrap at 16 bits",
         Built([](auto& f) { TCommSendData::BuildWindowFrame(QPoint(65500, 0), 100, f, false, 10, 1280); }),
         Sealed(HexBytes("71 78 6A 03 00 0D  FF DC 00 00 00 40 00 0A  00  05 00 03 00"))},
        {"IP", Built([](auto& f) { TCommSendData::BuildIPFrame("192.168.1.20", f); }),
         HexBytes("71 78 6A 05 00 0B  66 88 C0 A8 01 14  C0 A8 01 14  45  6F")},
        {"parameter data", Built([&](auto& f) { TCommSendData::BuildDataFrame(18, record, f); }),
         DataFrame(18, record)},
        {"short data is zero-filled", Built([](auto& f) { TCommSendData::BuildDataFrame(19, HexBytes("AA BB"), f); }),
         Sealed(Padded(HexBytes("71 78 6A 13 01 18 AA BB"), 286))},
        {"IP and data", Built([](auto& f) { TCommSendData::BuildIPDataFrame("10.0.0.7", HexBytes("35 00"), f); }),
         Sealed(Padded(HexBytes("71 78 6A 06 01 08  0A 00 00 07  35 00"), 270))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.what;
    EXPECT_EQ(cases[5].frame.size(), 287u);
    EXPECT_EQ(cases[7].frame.size(), 271u);
    EXPECT_EQ(TCommSendData::Checksum(HexBytes("71 78 6A 12 00 02 EE EE")), 0xBC);
}

TEST(SerialFrames, GammaFrameCarriesThreeTablesLowByteFirst)
{
    TSerialFrame f;
    TCommSendData::BuildGammaFrame(200, true, f, 2.2f, 1.8f, 1.0f);
    ASSERT_EQ(f.size(), 1545u);
    EXPECT_EQ(Slice(f, 0, 6), HexBytes("71 78 6A 04 06 02"));
    // Blue at payload 0, green at 512, red at 1024, each entry low byte first.
    const float gammas[3] = {1.0f, 1.8f, 2.2f};
    for (int t = 0; t < 3; ++t) {
        TGammaTable16 table;
        BuildGammaTable(table, gammas[t]);
        for (int i = 0; i < 256; ++i) {
            const size_t at = 6 + 512 * t + 2 * i;
            ASSERT_EQ(f[at] | f[at + 1] << 8, table[i]) << t << " " << i;
        }
    }
    EXPECT_EQ(Slice(f, 6 + 2, 2), HexBytes("00 01"));  // blue is linear: entry 1 is 256
    EXPECT_EQ(f[6 + 1536], 200);                        // channel
    EXPECT_EQ(f[6 + 1537], 1);                          // flag
    EXPECT_EQ(f.back(), Check(Slice(f, 0, 1544)));
}

TEST(SerialFrames, WindowTheCardTakes)
{
    struct Case {
        const char* what;
        std::function<void(FakeMainForm&)> setup;
        QPoint topLeft;
        int32_t width, height;
    } cases[] = {
        {"the play window's place, the screen's size", [](FakeMainForm&) {}, {0, 0}, 250, 32},
        {"the screen record without a play window", [](FakeMainForm& m) { m.PlayWindow = nullptr; }, {30, 40}, 250, 32},
        {"HDMI offsets", [](FakeMainForm& m) { m.Settings().HDMIOffsetX = 1920, m.Settings().HDMIOffsetY = 5; },
         {1920, 5}, 250, 32},
        {"folded to 100 columns", [](FakeMainForm& m) { m.Settings().LineWidth = 100; }, {0, 0}, 100, 96},
        {"a negative fold width folds nothing", [](FakeMainForm& m) { m.Settings().LineWidth = -100; }, {0, 0}, 250,
         32},
        {"expanded to 64 columns from (0, 0)",
         [](FakeMainForm& m) {
             m.Settings().HDMIOffsetX = 7;
             m.Settings().Expanded = true;
             m.Settings().ExpandWidth = 64;
         },
         {0, 0}, 64, 125},
        {"expanded without a width stays as it is",
         [](FakeMainForm& m) { m.Settings().Expanded = true, m.Settings().ExpandWidth = 0; }, {0, 0}, 250, 32},
    };
    for (const Case& c : cases) {
        FakeMainForm main;
        TLEDView view;
        view.Rec.Left = 30, view.Rec.Top = 40, view.Rec.Width = 250, view.Rec.Height = 32;
        main.SetCurrentView(&view);
        c.setup(main);
        const TCommWindow w = CommWindowOf(main);
        EXPECT_EQ(w.TopLeft, c.topLeft) << c.what;
        EXPECT_EQ(w.Width, c.width) << c.what;
        EXPECT_EQ(w.Height, c.height) << c.what;
    }
}

// ----- transfers over a pseudo-terminal ------------------------------------------------------------

class SerialLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        main.Settings().COMName = pty.SlavePath();
        main.SetCurrentView(&view);
        view.Rec.Left = 16, view.Rec.Top = 8, view.Rec.Width = 64, view.Rec.Height = 32;
        // The line is read on every sleep, as the card would, so no write waits for room.
        ui.OnSleep = [this] { Drain(); };
    }

    void Drain()
    {
        const Raw more = pty.Take();
        line.insert(line.end(), more.begin(), more.end());
    }
    std::vector<Raw> Sent()
    {
        Drain();
        return Frames(line);
    }
    TLEDControlHelper& Doc() { return services.Layout.Doc; }
    // A master of model 19 with Subs sub-controllers of model 21 behind the card (HDMI): send
    // mode 1. Sub 0 has nodes at (0, 0) and (1, 0) on its first port.
    TMasterControl* CardLayout(int subs)
    {
        Doc().SetGridSize(64, 32, false);
        auto m = std::make_unique<TMasterControl>();
        m->SetModel(19);
        for (int i = 0; i < subs; ++i) {
            auto* sub = new TSDFenControl;
            sub->SetModel(21);
            sub->SetMaster(m.get());
        }
        for (int c = 0; c < 2; ++c) {
            auto node = TLnfData::Create();
            node->Column = c;
            m->Sub(0)->GetComs()[0]->Add(node);
        }
        TMasterControl* raw = m.get();
        Doc().AddControl(std::move(m));
        Doc().Hdmi = 1;
        EXPECT_EQ(Doc().GetOutputMode(), 1);
        return raw;
    }
    TParamSettings ParamSettings() { return ParamSettingsOf(&form, main.Settings()); }
    // The commands as the parameter dialog issues them: its fields and the main form's settings as
    // they stand at the call.
    TSerialCommands Commands() { return {main, output, ui, {&Doc(), ParamSettings(), &form, main.Settings()}}; }

    PtyPair pty;
    Raw line;
    RegisteredServices services;
    RecordingMainForm main;
    TLEDView view;
    ParamFormTrace form;
    FakeCommandUI ui;
    TOutputPipeline output{main};
};

TEST_F(SerialLinkTest, AFailedOpenIsReportedOnceInASelfClosingBox)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString port;
        bool holdPort, showError, alreadyShowing;
        QString box;
    } cases[] = {
        {"missing port", dir.filePath("ttyUSB7"), false, true, false, SNoCommPort},
        {"port held by another program", pty.SlavePath(), true, true, false, SCommPortInUse},
        {"no box asked for", dir.filePath("ttyUSB7"), false, false, false, QString()},
        {"a failure already being shown", dir.filePath("ttyUSB7"), false, true, true, QString()},
    };
    for (const Case& c : cases) {
        ui.Boxes.clear();
        main.Armed.clear();
        main.Settings().COMName = c.port;
        main.CommErrorShowing = c.alreadyShowing;
        TComPortSync other(57600);
        other.SetPortName(pty.SlavePath());
        if (c.holdPort) {
            ASSERT_TRUE(other.Open());
        }
        EXPECT_FALSE(Commands().OpenCommPort(c.showError)) << c.what;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(ui.Boxes.empty()) << c.what;
        } else {
            ASSERT_EQ(ui.Boxes.size(), 1u) << c.what;
            EXPECT_EQ(ui.Boxes[0], std::pair(c.box, SWarning)) << c.what;
            EXPECT_EQ(main.Armed, (std::vector<std::pair<QString, int32_t>>{{SWarning, 1000}})) << c.what;
        }
        EXPECT_EQ(main.CommErrorShowing, c.alreadyShowing) << c.what;
        if (!c.alreadyShowing) {
            EXPECT_EQ(main.CommSender()->GetLastError(), 0) << c.what;  // cleared after the report
        }
    }
    main.CommErrorShowing = false;

    // Sending switched off: nothing is opened and nothing is wrong.
    main.Settings().SendDataed = false;
    EXPECT_TRUE(Commands().OpenCommPort(true));
    EXPECT_FALSE(main.CommSender()->GetActive());
    main.Settings().SendDataed = true;
    main.Settings().COMName = pty.SlavePath();
    EXPECT_TRUE(Commands().OpenCommPort(true));
    EXPECT_TRUE(main.CommSender()->GetActive());
}

TEST_F(SerialLinkTest, ParameterTransferSendsStartFramesOneFramePerUnitAndTheEnd)
{
    TMasterControl* card = CardLayout(3);
    const TBlockBytes records = BuildParamBlock(Doc(), ParamSettings(), 16, 255, 10, 8);
    ASSERT_EQ(records.Bytes.size(), 3 * 512u);

    EXPECT_TRUE(Commands().SendParamsByComm("255.255.255.255", 255, 10));
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 7u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i], kStart18) << i;
    for (int u = 0; u < 3; ++u)
        EXPECT_EQ(frames[3 + u], DataFrame(18, Slice(records.Bytes, 512 * u, 512))) << u;
    EXPECT_EQ(frames[6], EndFrame(18));
    EXPECT_EQ(form.Status, SParamRGB + "[HDMI]");
    // 5 s and 1.5 s of progress, then half a second for the card.
    EXPECT_EQ(ui.Now, 5000 + 1500 + 500);
    EXPECT_EQ(form.Shown, (std::vector<bool>{true, false}));

    // A unit switched off gets no frame; the others keep their places.
    line.clear();
    card->Sub(1)->Enabled = 0;
    EXPECT_TRUE(Commands().SendParamsByComm("", 255, 10));
    const std::vector<Raw> again = Sent();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[3], DataFrame(18, Slice(records.Bytes, 0, 512)));
    EXPECT_EQ(again[4], DataFrame(18, Slice(records.Bytes, 1024, 512)));
}

TEST_F(SerialLinkTest, DataTransferRefusesAnAddressRangePastTheEnd)
{
    CardLayout(3);
    form.Address = "192.168.1.253";
    EXPECT_FALSE(Commands().SendDataByComm(HexBytes("00 02 01 00"), 255, 10));
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SIPMaxStr, SWarning}}));
    EXPECT_TRUE(Sent().empty());

    // In range, the given bytes are the parameter bytes of every record.
    form.Address = "192.168.1.20";
    EXPECT_TRUE(Commands().SendDataByComm(HexBytes("05 01 02"), 200, 9));
    const TBlockBytes records = BuildDataBlocks(Doc(), ParamSettings(), 16, 200, 9, HexBytes("05 01 02"), 8);
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[5], DataFrame(18, Slice(records.Bytes, 1024, 512)));
}

TEST_F(SerialLinkTest, MappingTransferGoesRoundByRoundThenTellsTheWindow)
{
    TMasterControl* card = CardLayout(2);
    const TBlockBytes mapping = BuildMappingStream(Doc(), ParamSettings());
    ASSERT_EQ(mapping.Bytes.size(), 96 * 512u);  // 48 blocks of 256 bytes for each of two units

    std::vector<int64_t> writesAt;
    EXPECT_TRUE(Commands().SendMappingByComm());
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 3 + 96 + 2u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i], StartFrame(19));
    // Round r carries block r of every unit: the records in the order they were built.
    for (int k = 0; k < 96; ++k)
        ASSERT_EQ(frames[3 + k], DataFrame(19, Slice(mapping.Bytes, 512 * k, 512))) << k;
    EXPECT_EQ(frames[99], kEnd19);
    // The window follows: the play window at (0, 0) with the screen's 64 x 32.
    EXPECT_EQ(frames[100], Sealed(HexBytes("71 78 6A 03 00 0D  00 00 00 00 00 40 00 20  01  04 00 03 00")));
    EXPECT_EQ(form.Status, SParamSculpt + "[HDMI]");
    // 5 s lead, 30 ms after every frame, 1.5 s after the first round, 20 ms after the window, 75
    // steps of progress.
    EXPECT_EQ(ui.Now, 5000 + 96 * 30 + 1500 + 20 + 75 * 20);

    // The window is read as it is sent: an HDMI offset set while the rounds go out reaches it
    // (the frame gives the left and the right edge).
    line.clear();
    ui.OnSleep = [this] {
        Drain();
        main.Settings().HDMIOffsetX = 16;
    };
    EXPECT_TRUE(Commands().SendMappingByComm());
    EXPECT_EQ(Sent().back(), Sealed(HexBytes("71 78 6A 03 00 0D  00 10 00 00 00 50 00 20  01  04 00 03 00")));
    ui.OnSleep = [this] { Drain(); };
    main.Settings().HDMIOffsetX = 0;

    // No unit has an address to go to (all switched off): the start and end frames only, then the
    // window; the card got no mapping, so the transfer failed.
    line.clear();
    card->Sub(0)->Enabled = 0;
    card->Sub(1)->Enabled = 0;
    EXPECT_FALSE(Commands().SendMappingByComm());
    EXPECT_EQ(Sent(), (std::vector<Raw>{StartFrame(19), StartFrame(19), StartFrame(19), kEnd19, frames[100]}));

    // A layout whose first controller is no master has no rounds: nothing is sent.
    line.clear();
    TLEDControlHelper plain;
    auto c = std::make_unique<TSDControl>();
    c->SetModel(21);
    Doc().Clear();
    Doc().AddControl(std::move(c));
    EXPECT_FALSE(Commands().SendMappingByComm());
    EXPECT_TRUE(output.Aborted());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SerialLinkTest, IPSettingTellsTheCardAndKeepsTheAddress)
{
    CardLayout(2);
    EXPECT_TRUE(Commands().SetBirchIPByComm("192.168.1.30"));
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i], StartFrame(1));
    EXPECT_EQ(frames[3], Sealed(HexBytes("71 78 6A 05 00 0B  66 88 C0 A8 01 1E  C0 A8 01 1E  45")));
    EXPECT_EQ(frames[4], EndFrame(1));
    EXPECT_TRUE(Doc().HasAddress);
    EXPECT_EQ(Doc().AddressText, "192.168.1.30");
    EXPECT_EQ(form.Status, SParamSetupIP + "[HDMI]");
    EXPECT_EQ(ui.Now, 750 * 20 + 500);
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SSetupIP, SInfo}}));
    EXPECT_EQ(main.Armed, (std::vector<std::pair<QString, int32_t>>{{SInfo, 2000}}));

    // The port goes away while the card passes the address on: the end frame cannot go out, so
    // the setting failed.
    ui.Boxes.clear();
    line.clear();
    int sleeps = 0;
    ui.OnSleep = [&] {
        Drain();
        if (++sleeps == 100)
            main.CommSender()->SetActive(false);
    };
    EXPECT_FALSE(Commands().SetBirchIPByComm("192.168.1.31"));
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SSetupIPFail, SInfo}}));
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(SerialLinkTest, FirmwareGoesInBlocksPaddedWithFF)
{
    CardLayout(2);
    QTemporaryDir dir;
    const QString file = dir.filePath("fw.bin");
    const Raw firmware = Pattern(300);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(firmware.data()), qint64(firmware.size()));
    }
    std::vector<std::pair<size_t, int64_t>> framesAt;  // frames on the line, time
    ui.OnSleep = [&] {
        Drain();
        framesAt.emplace_back(Frames(line).size(), ui.Now);
    };
    EXPECT_TRUE(Commands().UpgradeICByComm(file, "255.255.255.255"));
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 3 + 1 + 2 + 1 + 1u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i], StartFrame(1));
    EXPECT_EQ(frames[3], IPDataFrame(Padded(HexBytes("35 00"), 260)));
    EXPECT_EQ(frames[4], IPDataFrame(Cat(HexBytes("20 00 00 00"), Slice(firmware, 0, 256))));
    Raw second = Cat(HexBytes("20 00 01 00"), Slice(firmware, 256, 44));
    second.resize(260, 0xFF);
    EXPECT_EQ(frames[5], IPDataFrame(second));
    Raw closing(260, 0xFF);
    closing[0] = 0x20;
    EXPECT_EQ(frames[6], IPDataFrame(closing));
    EXPECT_EQ(frames[7], EndFrame(1));
    EXPECT_EQ(form.Status, SParamIC + "[HDMI]");
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SUpdateBirchICOK, SInfo}}));
    // 30 ms after the lead frame, 12 s for the erase, 1.5 s after block 0 (a 64 KiB boundary),
    // 30 ms after block 1, 30 ms and 500 ms after the closing frame, 500 ms after the box.
    EXPECT_EQ(ui.Now, 30 + 12000 + 1500 + 30 + 30 + 500 + 500);

    // Past the 16 MiB a 24-bit offset reaches: refused, nothing sent.
    line.clear();
    ui.Boxes.clear();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize((qint64(1) << 24) + 1));
    }
    EXPECT_FALSE(Commands().UpgradeICByComm(file, "255.255.255.255"));
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SUpdateBirchICFail, SInfo}}));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(Commands().UpgradeICByComm(dir.filePath("missing.bin"), "255.255.255.255"));
}

TEST_F(SerialLinkTest, ACancelIsKeptByTheLostPortCheck)
{
    CardLayout(3);
    // The user cancels while the card gets ready: the port stays open, the cancel holds.
    ui.OnMessages = [&] { output.SetAborted(true); };
    EXPECT_FALSE(Commands().SendParamsByComm("", 255, 10));
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 3 + 1 + 1u);  // the block under way, then the end
    EXPECT_EQ(frames.back(), EndFrame(18));
    EXPECT_TRUE(output.Aborted());
    EXPECT_TRUE(main.CommSender()->GetActive());
    EXPECT_TRUE(Commands().IsCommLost());  // an open port does not clear it

    // A cancel in the firmware's erase wait ends the upgrade without its end frame or a box.
    output.SetAborted(false);
    line.clear();
    QTemporaryDir dir;
    QFile f(dir.filePath("fw.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(600, 'x'));
    f.close();
    int rounds = 0;
    ui.OnMessages = [&] {
        if (++rounds == 50)
            output.SetAborted(true);
    };
    EXPECT_FALSE(Commands().UpgradeICByComm(f.fileName(), "255.255.255.255"));
    EXPECT_EQ(Sent().size(), 4u);  // start frames and the lead frame
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(SerialLinkTest, NoSecondTransferInsideARunningOne)
{
    CardLayout(2);
    std::vector<bool> inner;
    ui.OnMessages = [&] {
        if (inner.empty()) {
            inner.push_back(Commands().SendGammaByComm(255, 2.2f, 2.2f, 2.2f));
            inner.push_back(Commands().RefreshCommWindow(false));
            inner.push_back(Commands().SetBirchIPByComm("192.168.1.40"));
        }
    };
    EXPECT_TRUE(Commands().SetBirchIPByComm("192.168.1.30"));
    EXPECT_EQ(inner, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Sent().size(), 5u);  // only the IP setting's frames
    ui.OnMessages = {};

    // Afterwards they run.
    line.clear();
    EXPECT_TRUE(Commands().SendGammaByComm(255, 2.2f, 1.0f, 1.0f));
    TSerialFrame gamma;
    TCommSendData::BuildGammaFrame(255, true, gamma, 2.2f, 1.0f, 1.0f);
    EXPECT_EQ(Sent(), (std::vector<Raw>(3, gamma)));
    line.clear();
    EXPECT_TRUE(Commands().RefreshCommWindow(true));
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(SerialLinkTest, AWriteTheLineDoesNotTakeFailsTheTransfer)
{
    CardLayout(2);
    QTemporaryDir dir;
    QFile f(dir.filePath("fw.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(256 * 1024, 'x'));
    f.close();
    ui.OnSleep = {};  // nobody reads the line: it fills up
    EXPECT_FALSE(Commands().UpgradeICByComm(f.fileName(), "255.255.255.255"));
    EXPECT_EQ(ui.Boxes, (std::vector<std::pair<QString, QString>>{{SUpdateBirchICFail, SInfo}}));
    EXPECT_FALSE(main.CommSender()->GetActive());  // closed by the failed write
    EXPECT_TRUE(output.Aborted());
}

TEST_F(SerialLinkTest, ZeroTimingSettingsDivideNothingByZero)
{
    CardLayout(2);
    TMainFrmSettings& s = main.Settings();
    s.UpdateICStartms = 0, s.ClearRomms = 0, s.updateICms = 0;
    EXPECT_TRUE(Commands().SendParamsByComm("", 255, 10));
    EXPECT_TRUE(Commands().SendMappingByComm());
    s.UpdateICStartms = -5, s.ClearRomms = -5, s.updateICms = -5;
    EXPECT_TRUE(Commands().SendParamsByComm("", 255, 10));
    EXPECT_EQ(Sent().size(), 6u + (3 + 96 + 2) + 6u);
}

TEST_F(SerialLinkTest, SendModeOneTellsTheCardItsWindowAndRunsNoThreads)
{
    CardLayout(1);
    output.ThreadStartDelayMs = 0;
    ASSERT_TRUE(output.SetOutputActive(true)) << output.LastError().toStdString();
    EXPECT_EQ(output.ConvertThread(), nullptr);
    EXPECT_EQ(output.Converter(), nullptr);
    const std::vector<Raw> frames = Sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], Sealed(HexBytes("71 78 6A 03 00 0D  00 00 00 00 00 40 00 20  01  04 00 03 00")));
    EXPECT_TRUE(main.CommSender()->GetActive());
    output.SetOutputActive(false);
    EXPECT_FALSE(main.CommSender()->GetActive());

    // No port: the start is refused with the port's message.
    QTemporaryDir dir;
    main.Settings().COMName = dir.filePath("ttyUSB3");
    QString reported;
    output.OnOutputError = [&](const QString& m) { reported = m; };
    EXPECT_FALSE(output.SetOutputActive(true));
    EXPECT_EQ(reported, SNoCommPort);
    // Sending switched off: nothing to tell the card, and that is no failure.
    main.Settings().SendDataed = false;
    EXPECT_TRUE(output.SetOutputActive(true));
}
