/*
 * Routes each setup command to the serial or the network command class. Every call builds a fresh
 * command object from the main form, the output, the UI and a scope gathered at that moment, runs
 * one method on it and returns its result. No command state is kept between calls, so changed
 * dialog fields or a newly opened document take effect with the next command.
 */
#include "SetupDevice.h"

#include "ControllerCommands.h"
#include "ConvertSerial.h"
#include "MainFormServices.h"
#include "ParamBlocks.h"
#include "SerialCommands.h"
#include "SetupToolServices.h"

// Holds references only, so the four objects must outlive the device.
struct TSetupDevice::TImpl {
    IMainForm& Main;
    ICommandOutput& Output;
    ICommandUI& UI;
    ISetupCommandTargets& Targets;

    // The parameter dialog's fields and the main form's settings are read when the command
    // starts, as the operator left them.
    TCommandScope ParamScope() const
    {
        // May be null while the dialog does not exist; the null is then passed on both to
        // ParamSettingsOf and in the scope.
        IParamForm* param = Targets.ParamDialog();
        return {Targets.CommandDocument(), ParamSettingsOf(param, Main.Settings()), param, Main.Settings()};
    }
    // The object returned is a temporary that lives until the end of the calling expression, just
    // long enough for the one command run on it.
    TControllerCommands Net() const { return {Main, Output, UI, ParamScope(), Targets.Actions()}; }
    TSerialCommands Comm() const { return {Main, Output, UI, ParamScope()}; }
    // The Aspen upgrade is started by the ID dialog and shows its progress there.
    TControllerCommands AspenNet() const
    {
        // Only the progress target is replaced; the document and the settings stay those of
        // ParamScope, so the parameter dialog's fields still count for this upgrade.
        TCommandScope scope = ParamScope();
        scope.Progress = Targets.IDDialog();
        return {Main, Output, UI, scope, Targets.Actions()};
    }
};

TSetupDevice::TSetupDevice(IMainForm& main, ICommandOutput& output, ICommandUI& ui, ISetupCommandTargets& targets)
    : m_impl(std::make_unique<TImpl>(TImpl{main, output, ui, targets}))
{
}

// Defined here, where TImpl is complete, because unique_ptr cannot delete the type that the header
// merely declares.
TSetupDevice::~TSetupDevice() = default;

bool TSetupDevice::SetBirchIPByComm(const QString& ip) { return m_impl->Comm().SetBirchIPByComm(ip); }
bool TSetupDevice::SetBirchIPByNet(const QString& ip) { return m_impl->Net().SetBirchIPByNet(ip); }
bool TSetupDevice::SendMappingByComm() { return m_impl->Comm().SendMappingByComm(); }
bool TSetupDevice::SendMappingByNet(const QString& ip, int32_t width, int32_t height)
{
    return m_impl->Net().SendMappingByNet(ip, width, height);
}
bool TSetupDevice::UpgradeICByComm(const QString& fileName, const QString& host)
{
    return m_impl->Comm().UpgradeICByComm(fileName, host);
}
bool TSetupDevice::UpgradeBirchICByNet(const QString& fileName, const QString& host)
{
    return m_impl->Net().UpgradeBirchICByNet(fileName, host);
}
// Goes through AspenNet, unlike UpgradeBirchICByNet, so that progress appears in the ID dialog.
bool TSetupDevice::UpgradeICByNet(const QString& fileName, const QString& host)
{
    return m_impl->AspenNet().UpgradeICByNet(fileName, host);
}
bool TSetupDevice::SendParamsByComm(const QString& host, int32_t value1, int32_t value2)
{
    return m_impl->Comm().SendParamsByComm(host, value1, value2);
}
bool TSetupDevice::SendParamsByNet(const QString& host, int32_t index, int32_t v1, int32_t v2, int32_t v3, int32_t v4)
{
    return m_impl->Net().SendParamsByNet(host, index, v1, v2, v3, v4);
}
bool TSetupDevice::SendDataByComm(std::span<const uint8_t> data, int32_t value1, int32_t value2)
{
    return m_impl->Comm().SendDataByComm(data, value1, value2);
}
bool TSetupDevice::SendDataByNet(const QString& host, std::span<const uint8_t> data, int32_t v1, int32_t v2, int32_t v3,
                                 int32_t v4)
{
    // The casts keep the low byte of each value: 255 passes unchanged, 256 becomes 0 and 300
    // becomes 44. Callers have to stay within 0 to 255.
    return m_impl->Net().SendDataByNet(host, data, static_cast<uint8_t>(v1), static_cast<uint8_t>(v2),
                                       static_cast<uint8_t>(v3), static_cast<uint8_t>(v4));
}
bool TSetupDevice::SendGammaByComm(uint8_t brightness, float r, float g, float b)
{
    return m_impl->Comm().SendGammaByComm(brightness, r, g, b);
}
bool TSetupDevice::SendParamRequest(const QString& host) { return m_impl->Net().SendParamRequest(host); }
void TSetupDevice::CloseCommPort()
{
    // Without a serial sender there is no port to close, and the call does nothing.
    if (TCommSendData* sender = m_impl->Main.CommSender())
        sender->SetActive(false);
}
