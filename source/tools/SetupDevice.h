#pragma once
// The device commands the setup dialogs run, behind one interface so that the dialogs' logic can
// be driven against a recording double, and what the dialogs take from the main form.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class ICommandOutput;
class ICommandProgress;
class ICommandUI;
class IMainForm;
class IParamForm;
class SystemActions;
class TIniFile;
class TLEDControlHelper;
class TLineUdp;
class TRGBPinData;

// Serial sending card (send mode 1) and Birch family over UDP; each returns true only when the
// command went out whole.
class ISetupDevice {
public:
    virtual ~ISetupDevice() = default;
    virtual bool SetBirchIPByComm(const QString& ip) = 0;
    virtual bool SetBirchIPByNet(const QString& ip) = 0;
    virtual bool SendMappingByComm() = 0;
    virtual bool SendMappingByNet(const QString& ip, int32_t width, int32_t height) = 0;
    virtual bool UpgradeICByComm(const QString& fileName, const QString& host) = 0;
    virtual bool UpgradeBirchICByNet(const QString& fileName, const QString& host) = 0;
    virtual bool UpgradeICByNet(const QString& fileName, const QString& host) = 0;
    virtual bool SendParamsByComm(const QString& host, int32_t value1, int32_t value2) = 0;
    virtual bool SendParamsByNet(const QString& host, int32_t index, int32_t v1, int32_t v2, int32_t v3, int32_t v4) = 0;
    virtual bool SendDataByComm(std::span<const uint8_t> data, int32_t value1, int32_t value2) = 0;
    virtual bool SendDataByNet(const QString& host, std::span<const uint8_t> data, int32_t v1, int32_t v2, int32_t v3,
                               int32_t v4) = 0;
    virtual bool SendGammaByComm(uint8_t brightness, float r, float g, float b) = 0;
    virtual bool SendParamRequest(const QString& host) = 0;
    // Closes the serial sender's port.
    virtual void CloseCommPort() = 0;
};

// What TSetupDevice's commands work on, asked for as each command starts; the program's host
// answers with its layout document and dialogs.
class ISetupCommandTargets {
public:
    virtual ~ISetupCommandTargets() = default;
    // The layout document; null without a layout editor.
    virtual TLEDControlHelper* CommandDocument() = 0;
    // The parameter dialog, whose fields the commands read and which shows their progress; null
    // while it does not exist.
    virtual IParamForm* ParamDialog() = 0;
    // The ID dialog, which shows the progress of the Aspen firmware upgrade it starts; null while
    // it does not exist.
    virtual ICommandProgress* IDDialog() = 0;
    // What the network commands change on the machine (its neighbour table) goes through these.
    virtual SystemActions& Actions() = 0;
};

// The network and serial command classes of the output over the main form's objects; each
// command is made for its run with the scope the targets give.
class TSetupDevice : public ISetupDevice {
public:
    TSetupDevice(IMainForm& main, ICommandOutput& output, ICommandUI& ui, ISetupCommandTargets& targets);
    ~TSetupDevice() override;
    bool SetBirchIPByComm(const QString& ip) override;
    bool SetBirchIPByNet(const QString& ip) override;
    bool SendMappingByComm() override;
    bool SendMappingByNet(const QString& ip, int32_t width, int32_t height) override;
    bool UpgradeICByComm(const QString& fileName, const QString& host) override;
    bool UpgradeBirchICByNet(const QString& fileName, const QString& host) override;
    bool UpgradeICByNet(const QString& fileName, const QString& host) override;
    bool SendParamsByComm(const QString& host, int32_t value1, int32_t value2) override;
    bool SendParamsByNet(const QString& host, int32_t index, int32_t v1, int32_t v2, int32_t v3, int32_t v4) override;
    bool SendDataByComm(std::span<const uint8_t> data, int32_t value1, int32_t value2) override;
    bool SendDataByNet(const QString& host, std::span<const uint8_t> data, int32_t v1, int32_t v2, int32_t v3,
                       int32_t v4) override;
    bool SendGammaByComm(uint8_t brightness, float r, float g, float b) override;
    bool SendParamRequest(const QString& host) override;
    void CloseCommPort() override;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// What the setup dialogs take from the main form and the layout editor. The program's main form
// serves it; tests give a double.
class ISetupHost {
public:
    virtual ~ISetupHost() = default;
    virtual IMainForm& Main() = 0;
    virtual ICommandUI& UI() = 0;
    virtual ISetupDevice& Device() = 0;
    virtual bool Aborted() = 0;
    virtual void SetAborted(bool value) = 0;
    // The settings file, null when none is open.
    virtual TIniFile* SettingsFile() = 0;
    virtual void ReadSettings() = 0;
    // The main form's address-writing delays of a chip type (radio index of "类型"; which 1 or
    // 2); setting one saves the main form's settings.
    virtual int32_t AddressDelay(int32_t chipIndex, int32_t which) = 0;
    virtual void SetAddressDelay(int32_t chipIndex, int32_t which, int32_t value) = 0;
    // The switch that shows the delay spins of the DMX page.
    virtual bool EditAddred() = 0;
    virtual int32_t LanguageID() = 0;
    // The layout document; null without a layout editor.
    virtual TLEDControlHelper* Document() = 0;
    // The send mode of the layout (its first controller's family); 0 without a document.
    virtual int32_t OutputMode() = 0;
    // The layout editor's shared UDP receiver; null without one.
    virtual TLineUdp* SharedUdp() = 0;
    // The channel-order presets and the bytes of one.
    virtual QStringList PresetNames() = 0;
    virtual std::vector<uint8_t> PresetBytes(const QString& name) = 0;
    // The store the preset dialog edits; null where the program has none.
    virtual TRGBPinData* PresetStore() { return nullptr; }
    // Folder of the firmware files ("FPGA" beside the program).
    virtual QString FirmwareFolder() = 0;
    // Set while a chip firmware upgrade runs; serial steps are skipped meanwhile.
    std::atomic<bool> UpgradeRunning{false};
};
