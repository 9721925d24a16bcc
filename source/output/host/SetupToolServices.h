#pragma once
// What the output and the device commands take from the controller setup and test tools: the
// parameter dialog's status line, gauge and fields, the ID dialog's gauge, and the test
// dialog's per-cycle hook.
//
// The tools live above this layer; their dialogs implement these interfaces. The parameter
// dialog registers itself here for the output and the shell; the device commands are handed the
// dialog they report to. Every call comes from the main thread.
#include <QString>
#include <cstdint>
#include <functional>

class TQvThread;

// A progress bar the device commands show, move and hide.
class IProgressGauge {
public:
    virtual ~IProgressGauge() = default;
    virtual void SetGaugeVisible(bool value) = 0;
    virtual void SetGaugeRange(int32_t maximum) = 0;
    virtual void SetGaugeProgress(int32_t value) = 0;
};

// Where a device command shows how far it has come: the status line and gauge of the dialog that
// issued it.
class ICommandProgress : public IProgressGauge {
public:
    virtual void SetStatusText(const QString& text) = 0;
};

// The parameter dialog: its status label, its gauge and the fields the commands read.
class IParamForm : public ICommandProgress {
public:
    // The IP address box: the base of the unit addresses, and the command target when the layout
    // document names none ("192.168.1.20" by default).
    virtual QString BaseAddress() const = 0;
    // Index in the channel-order list "RGB", "RBG", "GRB", "GBR", "BRG", "BGR".
    virtual int32_t ChannelOrderIndex() const = 0;
    // Index in the white-channel list "无", "白在后面".
    virtual int32_t WhiteChannelIndex() const = 0;
    // The first items of the layout-source and white lists chosen, the channel grid rebuilt, and
    // the dialog's texts in the current interface language.
    virtual void ResetSelections() = 0;
};

// The ID and firmware dialog: only its gauge, moved by the Aspen firmware upgrade.
class IIDSetupForm : public ICommandProgress {};

// Run by the conversion thread before the work of every cycle while the test dialog plays; its
// argument is the calling thread.
using TOutputCycleHook = std::function<void(TQvThread* thread)>;

namespace glimora {

// Created on first use and kept for the run; nullptr until registered.
IParamForm* ParamForm();
void SetParamForm(IParamForm* form);

}  // namespace glimora
