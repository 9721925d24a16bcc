#pragma once
// What the parameter dialog decides without its widgets: which send steps run and in what order,
// the colour code and the clock divider of the network parameter block, the firmware dictionary
// built from the "FPGA" folder, the chip menu made of it, the channel lines of the DMX page and
// the run of a batch of steps with its result-message switch.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The send steps, in the order a run takes them.
enum class TParamStep : uint8_t {
    SendIP,
    SendLayout,
    SendChipFirmware,
    SendColorOrder,
    SendCustomOrder,
    SendClockSettings,
    SendGamma,
};

// The step boxes of the page "常规".
struct TStepTicks {
    bool IP = false;          // chkIP
    bool Sculpt = false;      // chkSculpt
    bool IC = false;          // chkIC
    bool RGB = false;         // chkRGB
    bool Custom = false;      // chk4
    bool Clock = false;       // chk9
    bool Brightness = false;  // chk7
    bool GammaR = false;      // chk8
    bool GammaG = false;      // chk1
    bool GammaB = false;      // chk2
};

// The ticked steps in run order; the brightness and the three gamma boxes make one step.
std::vector<TParamStep> PlanSteps(const TStepTicks& ticks);

// The order index (0 RGB .. 5 BGR) plus 6 with white last; out of 0..11 it is 0. The controllers
// number GBR and BRG the other way round, with and without the white channel.
int32_t ColorCode(int32_t orderIndex, bool whiteLast);

// round(50 / MHz), halves to even; 10 for text that is no positive number or a divider below 1.
int32_t ClockDivider(const QString& megahertzText);
inline constexpr int32_t DefaultClockDivider = 10;

// The firmware files beside the program: upper-cased chip name -> full path.
class TFirmwareDictionary {
public:
    // Files of 460800 bytes or more are not firmware of these chips.
    static constexpr int64_t MaxFileBytes = 460800;

    // "*.bin" of folder, then of its subfolder "Hazel" (top level only, each when it exists); the
    // first file of a name (in either letter case) wins.
    void Load(const QString& folder);
    void Clear() { m_entries.clear(); }
    // The path for the maker prefix and chip name ("SM" + "16703" -> "SM-16703"; an empty
    // prefix looks up the bare name); empty when there is none.
    QString Lookup(const QString& prefix, const QString& chipName) const;
    QStringList Names() const;
    const std::map<QString, QString>& Entries() const { return m_entries; }

private:
    std::map<QString, QString> m_entries;
};

// The part before the first "-" (upper-cased; "CUSTOM" without a hyphen) and the part after it
// (the whole name without a hyphen).
void SplitChipName(const QString& name, QString& prefix, QString& item);

// One submenu of the chip menu.
struct TFirmwareGroup {
    QString Prefix;
    QString Caption;
    QString Hint;  // empty for "CUSTOM": those names are looked up bare
    QStringList Items;
};
// With small (512 port channels) the names without "K", else those with it; grouped by prefix in
// sorted order. Language 1 shows the prefixes as they are.
std::vector<TFirmwareGroup> BuildFirmwareMenu(const TFirmwareDictionary& dictionary, bool small, int32_t languageID);

// "channels,count" with any of blank , . / : ; \ between; both above 0.
bool ParseChannelLine(const QString& line, int32_t& channels, int32_t& count);

// Runs the steps of one "发送". A single step runs as it is. In a batch only the last step may
// show its result box: the switch is off for the others and on for the last. A step stops the
// batch when it fails or when the abort flag is set; the steps after it do not run. The switch is
// restored to what it was when the batch ends, however it ends.
class TParamStepRunner {
public:
    TParamStepRunner(std::atomic<bool>& resultMessages, std::function<bool()> aborted)
        : m_resultMessages(resultMessages), m_aborted(std::move(aborted))
    {
    }
    // Run returns false when a step failed. With SilentFailure set, a step that failed while the
    // switch was off is told there, so the operator learns the batch did not go through.
    bool Run(const std::vector<TParamStep>& steps, const std::function<bool(TParamStep)>& runStep);
    std::function<void(TParamStep)> SilentFailure;

private:
    std::atomic<bool>& m_resultMessages;
    std::function<bool()> m_aborted;
};

// Sets an atomic flag for a scope and puts the old value back however the scope ends.
class TFlagRestorer {
public:
    explicit TFlagRestorer(std::atomic<bool>& flag) : m_flag(flag), m_old(flag.load()) {}
    ~TFlagRestorer() { m_flag.store(m_old); }
    TFlagRestorer(const TFlagRestorer&) = delete;
    TFlagRestorer& operator=(const TFlagRestorer&) = delete;

private:
    std::atomic<bool>& m_flag;
    bool m_old;
};
