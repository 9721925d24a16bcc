/*
 * Checks the parameter logic without a form or a device. Ticks become an ordered list of steps,
 * and a runner carries out such a list while switching result messages on and off around each
 * step. Other tests cover the values those steps send and the firmware files they pick. The
 * firmware dictionary has to be loaded from a folder before lookups or menus can use it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "ParamLogic.h"
#include "TestSupport.h"

TEST(ParamLogic, StepsRunInTheirFixedOrderWithTheGammaBoxesAsOneStep)
{
    TStepTicks all;
    // Ten ticks give seven steps: the three gamma boxes fold into one, and brightness adds no step
    // of its own beside the clock.
    all.IP = all.Sculpt = all.IC = all.RGB = all.Custom = all.Clock = all.Brightness = all.GammaR = all.GammaG =
        all.GammaB = true;
    EXPECT_EQ(PlanSteps(all),
              (std::vector<TParamStep>{TParamStep::SendIP, TParamStep::SendLayout, TParamStep::SendChipFirmware,
                                       TParamStep::SendColorOrder, TParamStep::SendCustomOrder,
                                       TParamStep::SendClockSettings, TParamStep::SendGamma}));
    TStepTicks some;
    // Set in the reverse of the run order to show that the plan does not depend on it. One gamma
    // channel is enough to bring in the gamma step.
    some.GammaG = true;
    some.Clock = true;
    some.IP = true;
    EXPECT_EQ(PlanSteps(some),
              (std::vector<TParamStep>{TParamStep::SendIP, TParamStep::SendClockSettings, TParamStep::SendGamma}));
    EXPECT_TRUE(PlanSteps(TStepTicks{}).empty());
}

// White last adds 6 to the plain code: order 3 gives 4 and then 10, order 4 gives 3 and then 9. An
// order outside 0 to 5 gives 0, even with white.
TEST(ParamLogic, ColourCodeSwapsGbrAndBrgWithAndWithoutWhite)
{
    struct Case {
        int order;
        bool white;
        int code;
    };
    // White last mirrors the plain codes: GBR+W takes BRG's slot and BRG+W takes GBR's (9).
    const Case cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {3, false, 4}, {4, false, 3}, {5, false, 5},
                          {0, true, 6},  {2, true, 8},  {3, true, 10}, {4, true, 9},  {5, true, 11}, {-1, false, 0},
                          {6, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorCode(c.order, c.white), c.code) << c.order << " " << c.white;
}

TEST(ParamLogic, ClockDividerRoundsFiftyOverMegahertz)
{
    // 50 / 8.3 is about 6.02 and gives 6. Text that is not a number, zero and negative values fall
    // back to 10. So does 200, because 50 / 200 is 0.25 and would round to a divider of 0.
    const std::pair<const char*, int> cases[] = {{"50", 1},  {"25", 2},    {"16.7", 3}, {"12.5", 4}, {"8.3", 6},
                                                 {"0.2", 250}, {"abc", 10}, {"", 10},    {"0", 10},    {"-5", 10},
                                                 {"200", 10},  {"20", 2}};  // 2.5 rounds to even
    for (const auto& [text, divider] : cases)
        EXPECT_EQ(ClockDivider(QString::fromLatin1(text)), divider) << text;
}

TEST(ParamLogic, ChannelLinesTakeTwoPositiveNumbers)
{
    // Exactly two numbers above zero, parted by one separator, are accepted. A comma and a space
    // each work alone, but "3, 2" is refused.
    const std::tuple<const char*, bool, int, int> cases[] = {
        {"3,10", true, 3, 10}, {"4 2", true, 4, 2},  {"12/7", true, 12, 7}, {"5\\1", true, 5, 1},
        {"3;2", true, 3, 2},   {"3,0", false, 0, 0}, {"3,2,1", false, 0, 0}, {"a,2", false, 0, 0},
        {"", false, 0, 0},     {"3, 2", false, 0, 0}};
    for (const auto& [line, ok, ch, n] : cases) {
        int32_t channels = 0, count = 0;
        EXPECT_EQ(ParseChannelLine(QString::fromLatin1(line), channels, count), ok) << line;
        // The outputs are checked only for accepted lines; nothing is promised about them after a
        // refusal.
        if (ok) {
            EXPECT_EQ(channels, ch);
            EXPECT_EQ(count, n);
        }
    }
}

namespace {
// Only the size matters to the tests, not the content. ASSERT_TRUE needs a void function and
// leaves just this helper, so the calling test goes on after a failure.
void WriteFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}
}  // namespace

TEST(ParamLogic, FirmwareDictionaryTakesTheMainFolderFirstAndSkipsLargeFiles)
{
    TempHome home;
    const QString fpga = home.File("FPGA");
    QDir().mkpath(fpga + "/Hazel");
    WriteFile(fpga + "/sm-16703.bin", 100);
    WriteFile(fpga + "/Hazel/SM-16703.BIN", 100);  // not "*.bin" on a case-sensitive system
    // Same name as the file in the main folder. The lookup below must return the main folder's
    // path, not this one.
    WriteFile(fpga + "/Hazel/sm-16703.bin", 100);
    WriteFile(fpga + "/Hazel/UCS-1903K.bin", 100);
    WriteFile(fpga + "/MYCHIP.bin", 100);
    // A file of exactly MaxFileBytes is already too large, so the limit itself is excluded.
    WriteFile(fpga + "/TM-1814.bin", TFirmwareDictionary::MaxFileBytes);
    WriteFile(fpga + "/readme.txt", 10);

    TFirmwareDictionary d;
    d.Load(fpga);
    // Names are kept in upper case without the extension, so sm-16703.bin is listed as SM-16703.
    EXPECT_EQ(d.Names(), (QStringList{"MYCHIP", "SM-16703", "UCS-1903K"}));
    EXPECT_EQ(d.Lookup("SM", "16703"), QFileInfo(fpga + "/sm-16703.bin").absoluteFilePath());
    // An empty prefix looks for the bare name without a dash, and case does not matter.
    EXPECT_EQ(d.Lookup("", "mychip"), QFileInfo(fpga + "/MYCHIP.bin").absoluteFilePath());
    EXPECT_TRUE(d.Lookup("TM", "1814").isEmpty());
    EXPECT_TRUE(d.Lookup("", "").isEmpty());

    // The flag splits one dictionary into two menus: true gives MYCHIP and 16703, false gives
    // 1903K, and no chip is in both. The last argument is the language, where 1 shows the bare
    // prefix as caption.
    const auto small = BuildFirmwareMenu(d, true, 0);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].Prefix, "CUSTOM");
    EXPECT_EQ(small[0].Caption, "自定义");
    // The hint matches the prefix that Lookup takes: empty for MYCHIP, "SM" for 16703. The word
    // CUSTOM is not part of a file name.
    EXPECT_EQ(small[0].Hint, "");
    EXPECT_EQ(small[0].Items, QStringList{"MYCHIP"});
    EXPECT_EQ(small[1].Caption, "明微SM");
    EXPECT_EQ(small[1].Hint, "SM");
    EXPECT_EQ(small[1].Items, QStringList{"16703"});
    const auto large = BuildFirmwareMenu(d, false, 1);
    ASSERT_EQ(large.size(), 1u);
    EXPECT_EQ(large[0].Caption, "UCS");
    EXPECT_EQ(large[0].Items, QStringList{"1903K"});
    EXPECT_EQ(BuildFirmwareMenu(d, true, 1)[0].Caption, "CUSTOM");

    TFirmwareDictionary none;
    // A folder that does not exist gives an empty dictionary and no exception.
    none.Load(home.File("missing"));
    EXPECT_TRUE(none.Names().isEmpty());
}

TEST(ParamStepRunner, OnlyTheLastStepOfABatchShowsItsResultAndTheSwitchIsRestored)
{
    struct Case {
        const char* name;
        std::vector<TParamStep> steps;
        int failAt;   // index of the step that fails, -1 none
        int abortAt;  // the abort flag is set while this step runs
        int throwAt;
        std::vector<bool> shown;  // the switch as each step saw it
        bool silentFailure;
    };
    using S = TParamStep;
    // In the abort row the first step finishes, the other two are skipped and Run still returns
    // true. A silent failure is reported only when the failing step is not the last, because the
    // last one runs with its result shown.
    const Case cases[] = {
        {"one step", {S::SendIP}, -1, -1, -1, {true}, false},
        {"batch", {S::SendIP, S::SendColorOrder, S::SendClockSettings}, -1, -1, -1, {false, false, true}, false},
        {"abort skips the rest and the last", {S::SendIP, S::SendColorOrder, S::SendGamma}, -1, 0, -1, {false}, false},
        {"failure stops the batch", {S::SendIP, S::SendColorOrder, S::SendGamma}, 1, -1, -1, {false, false}, true},
        {"failure of the last", {S::SendIP, S::SendGamma}, 1, -1, -1, {false, true}, false},
        {"a step that raises", {S::SendIP, S::SendGamma}, -1, -1, 0, {false}, false},
    };
    for (const Case& c : cases) {
        std::atomic<bool> showResult{true};
        bool aborted = false;
        std::vector<bool> shown;
        bool silent = false;
        TParamStepRunner runner(showResult, [&] { return aborted; });
        runner.SilentFailure = [&](TParamStep) { silent = true; };
        int index = 0;
        const auto step = [&](TParamStep) {
            const int i = index++;
            // Reads the switch while the step runs, which is the moment a real step would decide
            // whether to show its result.
            shown.push_back(showResult);
            if (i == c.abortAt)
                aborted = true;
            if (i == c.throwAt)
                throw std::runtime_error("lost port");
            return i != c.failAt;
        };
        // An exception must pass through Run to the caller, and the switch must be restored on
        // that path too.
        if (c.throwAt >= 0)
            EXPECT_THROW(runner.Run(c.steps, step), std::runtime_error) << c.name;
        else
            EXPECT_EQ(runner.Run(c.steps, step), c.failAt < 0) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(silent, c.silentFailure) << c.name;
        EXPECT_TRUE(showResult) << c.name;
    }
    // A switch that was off before stays off.
    std::atomic<bool> off{false};
    TParamStepRunner runner(off, [] { return false; });
    // Run has to put back the value it found; simply setting the switch to true at the end would
    // fail here.
    runner.Run({S::SendIP, S::SendGamma}, [](TParamStep) { return true; });
    EXPECT_FALSE(off);
}
