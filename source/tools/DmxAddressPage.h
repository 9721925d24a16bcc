#pragma once
// The DMX address page of the parameter and ID dialogs: chip type, start address, channels per
// chip, the writer's delays, the MHDMX pin file and the channel groups of "3H" and "MHDMX". It
// checks and gathers what the address writer needs and hands it on.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "EditAddrUnit.h"

class ISetupHost;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// A file name the user chooses (save or open) for a filter "text|pattern"; empty when cancelled.
using TAskFileName = std::function<QString(bool save, const QString& filter)>;
// The given answerer, else a file dialog.
QString AskForFile(QWidget* parent, const TAskFileName& ask, bool save, const QString& filter);

class TDmxAddressPage : public QWidget {
public:
    // Radio order of "类型".
    enum : int32_t { ct3G, ctUCS512C, ctSM1651X, ctUCS512, ctAPN, ct3H, ctMHDMX };
    static constexpr int32_t FirstTargetId = 138;
    static constexpr int32_t ChannelRows = 256;

    explicit TDmxAddressPage(ISetupHost& host, QWidget* parent = nullptr);
    ~TDmxAddressPage() override;

    // Shows the controls of the selected chip type and loads its delays.
    void Refresh() { SelectChipType(SelectedChipType()); }
    void ShowDelays(bool value);
    void SelectChipType(int32_t index);
    int32_t SelectedChipType() const;
    void FillChannelGrid();
    // The grid's header row in the current interface language.
    void ApplyLanguage();
    QStringList ChannelListFromGrid() const;
    void BuildChannelArrays(const QStringList& lines);
    // "编址": an MHDMX run without a pin file is refused; else the writer gets the target id
    // (radio index + 138), the start address and the channels per chip.
    void WriteDmxAddresses();
    // What "编址" runs unless replaced: the writer of the selected chip type with the delays of
    // the settings, on a worker. "编址" stays disabled until it ends; a failure is shown; closing
    // the dialog stops it between two packets.
    void RunWriter(int32_t targetId, int32_t start, int32_t channels, bool subnet, int32_t controllers);
    bool Writing() const { return m_job != nullptr; }
    void AbortWriting();
    // The chip type of the writer (1..7) for a radio index of "类型".
    static uint8_t WriterChipType(int32_t index);

    QStringList ChannelList;
    std::vector<int32_t> ChannelsPerChip, ChipCounts;
    std::function<void(int32_t targetId, int32_t start, int32_t channels)> OnWriteAddresses;
    TAskFileName AskFileName;
    // Where the writer sends in place of its transport's host and port; tests use loopback.
    QString DestinationHost;
    uint16_t DestinationPort = 0;
    // After each run, on this thread.
    std::function<void(TWriteResult)> OnWriteFinished;

    std::vector<QRadioButton*> rgChipType;
    QSpinBox *spnStart = nullptr, *spnChannels = nullptr, *spnTime1 = nullptr, *spnTime2 = nullptr,
             *spnPreRoll = nullptr;
    QLabel *lblTime1 = nullptr, *lblTime2 = nullptr;
    QLineEdit* edtPinFile = nullptr;
    QPushButton *btnOpenPin = nullptr, *btnPin = nullptr, *btnWriteAddr = nullptr;
    QTableWidget* sgChannels = nullptr;
    QPushButton *btnOpenChannels = nullptr, *btnSaveChannels = nullptr, *btnClearChannels = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void WriterFinished(int32_t run, TWriteResult result);
    void WatchWindow();
    void DelayChanged(int32_t which, int32_t value);
    QString Ask(bool save, const QString& filter) { return AskForFile(this, AskFileName, save, filter); }

    ISetupHost& m_host;
    bool m_loadingDelays = false;
    std::unique_ptr<TAddressJob> m_job;
    int32_t m_run = 0;
    QWidget* m_watchedWindow = nullptr;
};
