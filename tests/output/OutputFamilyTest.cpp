/*
 * Runs the start function of each output family against a small document built in memory and
 * checks the converter and sender it returns, or the text with which it refuses. A start reads the
 * document and the settings, and Alder's also writes a repaired wait back into the settings. The
 * last two tests begin one step earlier, with a send mode number: one looks up the table entry
 * that names the start function, the other asks the mode itself what it supports. The start tests
 * build a fresh document for each case, so no case depends on another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "AlderOutput.h"
#include "AspenOutput.h"
#include "BirchOutput.h"
#include "LarchOutput.h"
#include "OutputFamily.h"
#include "PipelineFakes.h"

// Each family's start, called as the pipeline calls it but without threads: what it makes from a
// document of one master, or why it refuses.
TEST(OutputFamily, StartsMakeTheFamilysConverterAndSenderOrRefuse)
{
    // A case that succeeds names both types and leaves the refusal empty. A refused one has null
    // types and a period of 0, which the loop never reads.
    struct Case {
        const char* name;
        TOutputFamilyStart start;
        std::function<void(TLEDControlHelper&, TMainFrmSettings&)> arrange;
        const std::type_info* converter;
        const std::type_info* sender;
        int32_t minPeriod;
        QStringList hosts;
        QString refusal;
    };
    // A master that meets both of Alder's conditions, numbering on and an address present. It is
    // returned so that a refusal case can take away just one of them and prove which check
    // answered.
    auto alderMaster = [](TLEDControlHelper& doc, TMainFrmSettings&) {
        TMasterControl* m = AddMaster(doc, 8, 2, 512, 64, 64);
        m->SubsFromZero = 1;
        m->HasAddress = 1;
        // The lowest byte is the first octet: 0x7F gives 127, then 0 and 0, and the top byte gives
        // 1, which is the loopback host the Alder case expects.
        m->Address = 0x0100007F;
        return m;
    };
    // AddMaster gives the master no address, yet Aspen and Larch are still expected to name
    // exactly this one host.
    const QString subnet = QStringLiteral("192.168.1.255");
    const Case cases[] = {
        {"Birch", StartBirchOutput, [](auto& doc, auto&) { AddMaster(doc, 9, 2, 1024, 64, 64); },
         &typeid(TConvertDataBirch), &typeid(TSendDataBirch), 20, {}, {}},
        {"Birch old network", StartBirchOutput,
         [](auto& doc, auto& s) {
             AddMaster(doc, 9, 2, 1024, 64, 64);
             s.NetOldSended = true;
         },
         &typeid(TConvertDataBirchOldNet), &typeid(TSendDataBirch), 20, {},
         {}},
        {"Alder", StartAlderOutput, alderMaster, &typeid(TConvertDataAlder),
         &typeid(TSendDataAlder), 40, {QStringLiteral("127.0.0.1")}, {}},
        {"Alder without numbering", StartAlderOutput,
         [&](auto& doc, auto& s) { alderMaster(doc, s)->SubsFromZero = 0; }, nullptr, nullptr, 0, {},
         QStringLiteral("主控的IP地址编号未开启，无法输出")},
        {"Alder without address", StartAlderOutput, 
         [&](auto& doc, auto& s) {
             TMasterControl* m = alderMaster(doc, s);
             m->HasAddress = 0;
             m->DisplayName = QStringLiteral("North");
         },
         nullptr, nullptr, 0, {}, QStringLiteral("主控 North 没有IP地址，无法输出")},
        {"Aspen", StartAspenOutput, [](auto& doc, auto&) { AddMaster(doc, 25, 2, 512, 8, 64); },
         &typeid(TConvertDataAspen), &typeid(TSendDataAspen), 40, {subnet},
         {}},
        {"Larch", StartLarchOutput, [](auto& doc, auto&) { AddMaster(doc, 28, 2, 512, 64, 64); },
         &typeid(TConvertDataLarch), &typeid(TSendDataLarch), 40, {subnet},
         {}},
        {"Larch without sub-controller", StartLarchOutput,
         [](auto& doc, auto&) {
             // Built by hand because AddMaster always attaches a sub-controller, and this refusal
             // depends on there being none.
             auto m = std::make_unique<TMasterControl>();
             m->SetModel(28);
             doc.AddControl(std::move(m));
         },
         nullptr, nullptr, 0, {}, QStringLiteral("第一个主控没有分控，无法输出")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLEDControlHelper doc;
        doc.SetGridSize(64, 32, false);
        TMainFrmSettings settings;
        c.arrange(doc, settings);
        TOutputStart start = c.start(doc, settings);
        // Refused() and the text must agree: a refusal without a reason, or a reason beside a
        // working pair, fails here.
        EXPECT_EQ(start.Refused(), !c.refusal.isEmpty());
        EXPECT_EQ(start.Refusal, c.refusal);
        if (start.Refused()) {
            // A refusal must not leave half a pair behind, so both pointers are checked before the
            // case ends.
            EXPECT_EQ(start.Converter, nullptr);
            EXPECT_EQ(start.Sender, nullptr);
            continue;
        }
        // Bound as base references so that typeid below looks up the dynamic type of the object,
        // not the declared base type.
        const TConvertData& conv = *start.Converter;
        const TSendData& sender = *start.Sender;
        EXPECT_STREQ(typeid(conv).name(), c.converter->name());
        EXPECT_STREQ(typeid(sender).name(), c.sender->name());
        EXPECT_EQ(start.MinPeriod, c.minPeriod);
        // Both Birch cases leave the list empty, which here means that the hosts are not compared,
        // not that there must be none.
        if (!c.hosts.isEmpty()) {
            EXPECT_EQ(start.Sender->Hosts(), c.hosts);
        }
        EXPECT_GT(start.Sender->ControllerCount(), 0);
        // The two objects are made separately from the same document and have to agree on the
        // bytes per controller.
        EXPECT_EQ(start.Converter->ControllerBytes(), start.Sender->ControllerBytes());
    }
}

// A wait of zero or less is replaced by 300, while 1, the smallest value accepted, passes through
// unchanged.
TEST(OutputFamily, AlderFillsInAnInvalidPassWait)
{
    for (auto [setting, expected] : {std::pair{0, 300}, {-4, 300}, {1, 1}, {120, 120}}) {
        TLEDControlHelper doc;
        doc.SetGridSize(64, 32, false);
        TMasterControl* m = AddMaster(doc, 8, 2, 512, 64, 64);
        m->SubsFromZero = 1;
        m->HasAddress = 1;
        m->Address = 0x0100007F;
        TMainFrmSettings settings;
        settings.Alder = setting;
        TOutputStart start = StartAlderOutput(doc, settings);
        // The start hands out the base type, and PassWait is asked of the Alder sender. A null
        // result stops the test before it is dereferenced.
        auto* sender = dynamic_cast<TSendDataAlder*>(start.Sender.get());
        ASSERT_NE(sender, nullptr) << setting;
        EXPECT_EQ(sender->PassWait(), expected) << setting;
        // The repaired value is also stored in the settings: -4 goes in and 300 is found there
        // afterwards, so the caller sees the wait really in use.
        EXPECT_EQ(settings.Alder, expected) << setting;
    }
}

TEST(OutputFamily, SendModeTable)
{
    // One row for each mode looked up, with the two flags its table entry must carry.
    struct Case {
        int32_t mode;
        TOutputFamilyStart start;  // nullptr: no family sends the mode
        bool needsLampNodes;
        bool stretchBrightness;
    };
    const Case cases[] = {
        {smSerial, StartBirchOutput, false, true}, {smBirch, StartBirchOutput, false, true},
        {4, StartBirchOutput, false, true},        {8, StartBirchOutput, false, true},
        {smAlder, StartAlderOutput, true, false},  {smAspen, StartAspenOutput, true, false},
        {smLarch, StartLarchOutput, true, true},   {0, nullptr, false, false},
        {11, nullptr, false, false},               {-1, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const TSendModeEntry* e = FindSendMode(c.mode);
        // A mode without a family has no entry at all, so a caller must test for null before using
        // the result. Modes 0, 11 and -1 cover this.
        if (!c.start) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        // Compares function pointers: several Birch modes share one start, so the mode number has
        // to tell them apart later.
        EXPECT_EQ(e->Start, c.start);
        EXPECT_EQ(e->NeedsLampNodes, c.needsLampNodes);
        EXPECT_EQ(e->StretchItemBrightness, c.stretchBrightness);
    }
}

// Every mode's answer to every question, a mode no family sends included.
TEST(OutputFamily, SendModeQuestions)
{
    using P = TPolledUnits;
    // The expected answers of one mode, in the column order of the table below.
    struct Case {
        int32_t mode;
        bool serial, birch, birchNet, alder, aspen;
        bool keepsPercent, exportsOffline, offersExport, portStatus;
        int32_t blocks;  // 0: no mapping upload
        P polled;
    };
    // clang-format off
    const Case cases[] = {
        // mode  serial birch  net    alder  aspen  percent export offers status blocks polled
        {-1,     false, false, false, false, false, false,  false, true,  false, 0,  P::None},
        {0,      false, false, false, false, false, false,  false, true,  false, 0,  P::None},
        {1,      true,  true,  false, false, false, false,  true,  true,  false, 0,  P::None},
        {2,      false, true,  true,  false, false, false,  true,  true,  false, 48, P::SubsOfFirst},
        {3,      false, false, false, true,  false, true,   false, false, false, 0,  P::None},
        {4,      false, true,  true,  false, false, false,  true,  true,  false, 48, P::EveryController},
        {5,      false, true,  true,  false, false, false,  true,  true,  false, 96, P::EveryController},
        {6,      false, true,  true,  false, false, false,  true,  true,  false, 96, P::SubsOfFirst},
        {7,      false, true,  true,  false, false, false,  true,  true,  false, 96, P::None},
        {8,      false, true,  true,  false, false, false,  false, true,  false, 96, P::None},
        {9,      false, false, false, false, true,  false,  false, true,  true,  0,  P::None},
        {10,     false, false, false, false, false, false,  false, true,  false, 0,  P::None},
        {11,     false, false, false, false, false, false,  false, true,  false, 0,  P::None},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const TSendMode m(c.mode);
        EXPECT_EQ(m.Number(), c.mode);
        EXPECT_EQ(m.IsSerial(), c.serial);
        EXPECT_EQ(m.IsBirch(), c.birch);
        EXPECT_EQ(m.IsBirchNet(), c.birchNet);
        EXPECT_EQ(m.IsAlder(), c.alder);
        EXPECT_EQ(m.IsAspen(), c.aspen);
        EXPECT_EQ(m.KeepsPercentBrightness(), c.keepsPercent);
        EXPECT_EQ(m.CanExportOffline(), c.exportsOffline);
        // Offering the export is wider than being able to do it. Modes 0 and 9 offer it but cannot
        // export, and mode 3 alone does not even offer it.
        EXPECT_EQ(m.OffersOfflineExport(), c.offersExport);
        EXPECT_EQ(m.ReportsPortStatus(), c.portStatus);
        // Both outputs start at values that a successful answer must overwrite. They are read back
        // only when the mode has a mapping upload, since a false return promises nothing about
        // them.
        int32_t blocks = -1;
        bool small = false;
        EXPECT_EQ(m.MappingBlocks(blocks, small), c.blocks != 0);
        if (c.blocks != 0) {
            EXPECT_EQ(blocks, c.blocks);
            // The small flag goes with the 48-block upload of modes 2 and 4; the modes with 96
            // blocks must clear it.
            EXPECT_EQ(small, c.blocks == 48);
        }
        // Polling does not follow from the upload: mode 7 has 96 blocks and polls nothing, while
        // mode 5 has 96 and polls every controller.
        EXPECT_EQ(m.PolledUnits(), c.polled);
    }
}
