#include "SetupTools.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <memory>

#include "AppPaths.h"
#include "CommandUI.h"
#include "IDSetup.h"
#include "LayoutServices.h"
#include "Line.h"
#include "LineDetectBinding.h"
#include "LineForm.h"
#include "LineModelBar.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "NewsculptFrm.h"
#include "OutputPipeline.h"
#include "ParamUnit.h"
#include "PowerUnit.h"
#include "RGBPinData.h"
#include "SculptFrm.h"
#include "SetupDevice.h"
#include "StatusMapleUnit.h"
#include "sysTool.h"
#include "TestDialog.h"

namespace {

// A box of a setup command opens above the dialog that runs it: the modal window when one runs,
// else the dialog the operator works in. The parameter dialog stays on top of the other windows,
// so a box of the main form would open behind it.
QWidget* SetupBoxParent(TMainFrm& main)
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (auto* active = qobject_cast<QDialog*>(QApplication::activeWindow()))
        return active;
    if (TParamFrm* param = ParamFormInstance(); param && param->isVisible())
        return param;
    return main.isVisible() ? &main : nullptr;
}

// The main form as the setup dialogs see it, and what their device commands work on.
class TMainFrmSetupHost : public ISetupHost, public ISetupCommandTargets {
public:
    explicit TMainFrmSetupHost(TMainFrm& main)
        : m_main(main), m_ui([this](const QString& text, const QString& caption) {
              glimora::ShowMessageBox(SetupBoxParent(m_main), text, caption);
          })
    {
    }

    IMainForm& Main() override { return m_main; }
    ICommandUI& UI() override { return m_ui; }
    ISetupDevice& Device() override
    {
        if (!m_device)
            m_device = std::make_unique<TSetupDevice>(m_main, m_main.Shell()->Output(), m_ui, *this);
        return *m_device;
    }
    bool Aborted() override { return m_main.Shell() && m_main.Shell()->Output().Aborted(); }
    void SetAborted(bool value) override
    {
        if (m_main.Shell())
            m_main.Shell()->Output().SetAborted(value);
    }
    TIniFile* SettingsFile() override { return m_main.State().SettingsFile.get(); }
    void ReadSettings() override { m_main.ReadSettings(); }
    int32_t AddressDelay(int32_t chipIndex, int32_t which) override
    {
        int32_t* d = Delay(chipIndex, which);
        return d ? *d : 0;
    }
    void SetAddressDelay(int32_t chipIndex, int32_t which, int32_t value) override
    {
        if (int32_t* d = Delay(chipIndex, which)) {
            *d = value;
            m_main.SaveSettings();
        }
    }
    bool EditAddred() override { return m_main.State().MainSettings.EditAddred; }
    int32_t LanguageID() override { return m_main.GetLanguageID(); }
    TLEDControlHelper* Document() override
    {
        TLineFrame* frame = glimora::LineFrame();
        return frame ? frame->Document() : nullptr;
    }
    int32_t OutputMode() override
    {
        TLEDControlHelper* doc = Document();
        return doc ? doc->GetOutputMode() : 0;
    }
    TLineUdp* SharedUdp() override
    {
        TSculptFrm* form = SculptForm();
        return form && form->LineForm && form->LineForm->Detection ? &form->LineForm->Detection->Udp() : nullptr;
    }
    QStringList PresetNames() override
    {
        const TRGBPinData* presets = m_main.State().PinData.get();
        return presets ? presets->Names : QStringList();
    }
    std::vector<uint8_t> PresetBytes(const QString& name) override
    {
        std::vector<uint8_t> bytes;
        if (m_main.State().PinData)
            m_main.State().PinData->GetPresetBytes(name, bytes);
        return bytes;
    }
    TRGBPinData* PresetStore() override { return m_main.State().PinData.get(); }
    QString FirmwareFolder() override { return glimora::BesideProgram(QStringLiteral("FPGA")); }

    // The commands work on the document the output plays, and report to the parameter dialog the
    // output and the shell know.
    TLEDControlHelper* CommandDocument() override
    {
        ILayoutProvider* layout = glimora::LayoutProvider();
        return layout ? layout->Document() : nullptr;
    }
    IParamForm* ParamDialog() override { return glimora::ParamForm(); }
    ICommandProgress* IDDialog() override { return IDSetupInstance(); }
    // The actions the program installed at start-up.
    SystemActions& Actions() override { return glimora::HostActions(); }

private:
    // The radio order of the DMX page: 3G, UCS512C, SM1651X, UCS512, AP-N, 3H, MHDMX.
    int32_t* Delay(int32_t chipIndex, int32_t which)
    {
        TMainSettings& s = m_main.State().MainSettings;
        int32_t* const table[7][2] = {{&s.DMX3GTime1, &s.DMX3GTime2},   {&s.usc512Time1, &s.usc512Time2},
                                      {&s.SM1561XTime1, &s.SM1561XTime2}, {&s.usc512CTime1, &s.usc512CTime2},
                                      {&s.AP_NTime1, &s.AP_NTime2},     {&s.DMX3HTime1, &s.DMX3HTime2},
                                      {&s.MHDMXTime1, &s.MHDMXTime2}};
        if (chipIndex < 0 || chipIndex > 6 || which < 1 || which > 2)
            return nullptr;
        return table[chipIndex][which - 1];
    }

    TMainFrm& m_main;
    TSystemCommandUI m_ui;
    std::unique_ptr<TSetupDevice> m_device;
};

// One host for the main form, made with its first dialog. A main form made after another one
// (the suites make one per case) gets its own host; the dialogs of the one before are gone.
ISetupHost& HostOf(TMainFrm& main)
{
    static std::unique_ptr<TMainFrmSetupHost> host;
    static const TMainFrm* owner = nullptr;
    if (!host || owner != &main) {
        host = std::make_unique<TMainFrmSetupHost>(main);
        owner = &main;
    }
    return *host;
}

}  // namespace

void InstallSetupTools()
{
    SetupToolHooks().LayoutWindow = [](TMainFrm& main, TSculptFrm& form) {
        form.Actions.ParamDialog = [&main] { ShowParamDialogFromLayout(HostOf(main)); };
        form.Actions.IDDialog = [&main] { ShowIDSetupFromLayout(HostOf(main)); };
        if (form.LineForm && form.LineForm->ModelBar) {
            form.LineForm->ModelBar->OnPowerMonitor = [&main] { ShowPowerMonitor(HostOf(main)); };
            form.LineForm->ModelBar->OnPortStatusMonitor = [&main] { ShowPortStatusMonitor(HostOf(main)); };
            form.LineForm->ModelBar->UpdateButtons();
        }
        form.Actions.TestDialog = [&main] { ShowTestDialog(main); };
    };
    SetupToolHooks().NewLayoutDialog = [](TMainFrm& main, TNewsculptFrm& dialog) {
        dialog.OnPrepareParamDialog = [&main](bool chipTableMode) {
            PrepareParamDialogFromNewLayout(HostOf(main), chipTableMode);
        };
    };
}
