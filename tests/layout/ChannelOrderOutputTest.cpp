#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "AlderOutput.h"
#include "IniFiles.h"
#include "Line.h"
#include "LineChips.h"
#include "MainFormServices.h"
#include "RGBFrm.h"
#include "RGBPinData.h"
#include "TestSupport.h"
#include "VrLEDChipHelper.h"

namespace {

class PacketLog : public TPacketSink {
public:
    void Packet(int, const QString&, uint16_t, std::span<const uint8_t> Bytes) override
    {
        Packets.emplace_back(Bytes.begin(), Bytes.end());
    }
    std::vector<std::vector<uint8_t>> Packets;
};

// An Alder master at 127.0.0.1 with one port of 512 pixels whose nodes sit at (0, 0), (1, 0) ...
TCom* AddAlderPort(TLEDControlHelper& doc, int nodes)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(8);
    m->SubsFromZero = 1;
    m->HasAddress = 1;
    m->Address = 0x0100007F;
    auto* sub = new TSDFenControl;
    sub->SetLayout(1, 512, false);
    sub->Coms().Clear();
    sub->Coms().Build(1, 512, sub);
    sub->SetMaster(m.get());
    TCom* port = sub->Coms().Get(0);
    for (int i = 0; i < nodes; ++i) {
        auto node = TLnfData::Create();
        node->Column = i;
        node->X = static_cast<float>(i);
        port->Add(node);
    }
    doc.AddControl(std::move(m));
    return port;
}

}  // namespace

// Orders of several pixels per chip, with and without white, saved in the pin dialog, chosen for
// a port from its "RGB自定义" menu and sent: the bytes of the Alder data packets. Pins name the
// pixel of the chip and its channel; each chip takes its pixels from the next nodes of the port.
TEST(ChannelOrderOutput, MultiPixelOrdersReachThePacketsInTheirChannels)
{
    // a, b, c, d on the first four nodes; with white, W is the smallest channel taken out of the
    // others: a = 100,50,0 + W 100, b = 0,10,20 + W 10, c = 0,10,20 + W 40, d = 0,1,2 + W 1.
    TBitmap32 frame(8, 1);
    frame.Clear(clBlack32);
    const TColor32 pixels[] = {Color32(200, 150, 100), Color32(10, 20, 30), Color32(40, 50, 60), Color32(1, 2, 3)};
    for (int x = 0; x < 4; ++x)
        frame.SetPixel(x, 0, pixels[x]);

    struct Case {
        const char* order;
        int pixelsPerChip;
        std::vector<uint8_t> head;  // the port's first bytes; the rest of its 1536 are 0
    };
    const Case cases[] = {
        {"R1G1B1R2G2B2", 2, {200, 150, 100, 10, 20, 30, 40, 50, 60, 1, 2, 3}},
        {"G1R1B1G2R2B2", 2, {150, 200, 100, 20, 10, 30, 50, 40, 60, 2, 1, 3}},
        {"B2G2R2B1G1R1", 2, {30, 20, 10, 100, 150, 200, 3, 2, 1, 60, 50, 40}},
        {"R1G1B1R2G2B2R3G3B3R4G4B4", 4, {200, 150, 100, 10, 20, 30, 40, 50, 60, 1, 2, 3}},
        {"G1R1B1W1", 1, {50, 100, 0, 100, 10, 0, 20, 10, 10, 0, 20, 40, 1, 0, 2, 1}},
        {"R1G1B1W1R2G2B2W2", 2, {100, 50, 0, 100, 0, 10, 20, 10, 0, 10, 20, 40, 0, 1, 2, 1}},
        {"W2B1G1R1", 2, {10, 0, 50, 100, 1, 20, 10, 0}},
        {"R1XG1B1", 1, {200, 0, 150, 100, 10, 0, 20, 30, 40, 0, 50, 60, 1, 0, 2, 3}},
        // A chip set to one pixel has no second pixel: those pins send 0.
        {"R1G1B1R2G2B2", 1, {200, 150, 100, 0, 0, 0, 10, 20, 30, 0, 0, 0, 40, 50, 60, 0, 0, 0, 1, 2, 3, 0, 0, 0}},
    };

    TempHome home;
    TIniFile ini(home.File(QStringLiteral("Tessivox.ini")));
    TLineFrame editor;
    editor.FPinData = std::make_shared<TRGBPinData>();
    editor.FPinData->SettingsFile = &ini;
    TCom* port = AddAlderPort(*editor.FDocument, 4);
    TRGBExFrm dialog;
    dialog.Frame = &editor;
    dialog.PinData = editor.FPinData.get();
    dialog.PrepareShow();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        dialog.ComboBox1->setEditText(QStringLiteral("order%1").arg(i));
        dialog.edt2->setText(QString::fromLatin1(cases[i].order));
        dialog.edt3->setText(QString::number(cases[i].pixelsPerChip));
        dialog.btn1Click();
    }
    ASSERT_EQ(editor.FDocument->RGBDatas.Count(), static_cast<int32_t>(std::size(cases)));

    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.order) + " / " + std::to_string(c.pixelsPerChip));
        TLineChips(editor).PortPattern(port, i);
        TMainFrmSettings settings;
        TOutputStart start = StartAlderOutput(*editor.FDocument, settings);
        ASSERT_FALSE(start.Refused()) << start.Refusal.toStdString();
        PacketLog log;
        start.Sender->SetPacketSink(&log);
        start.Converter->ConvertFrame(frame);
        const TMemoryStream& stream = start.Converter->Stream();
        start.Sender->PutFrame(std::span<const uint8_t>(stream.Memory(), static_cast<size_t>(stream.Size())));
        start.Sender->Send();

        std::vector<uint8_t> expected = c.head;
        expected.resize(1536, 0);
        std::vector<uint8_t> sent;
        int dataPackets = 0;
        for (const std::vector<uint8_t>& p : log.Packets) {
            if (p.empty() || p[0] != alder::DataCommand)
                continue;
            ++dataPackets;
            ASSERT_EQ(p.size(), alder::DataSize);
            EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 6), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0}));
            sent.insert(sent.end(), p.begin() + 6, p.end());
        }
        EXPECT_EQ(dataPackets, 2);
        EXPECT_EQ(sent, expected);
    }
}
