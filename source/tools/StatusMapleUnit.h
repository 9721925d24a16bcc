#pragma once
// The port-status monitor: for every receiver behind an Aspen master, the state of its eight
// output ports, its temperature, voltage and current, asked over the network and shown one row a
// receiver.
#include <QWidget>
#include <memory>
#include <random>

#include "MonitorQuery.h"

class ISetupHost;
class QPushButton;
class QTableWidget;

class TStatusMapleFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 12;
    static constexpr int SampleEntries = 10;

    // A null timer: a Qt timer of the form's own.
    explicit TStatusMapleFrm(ISetupHost& host, IDetectTimer* timer = nullptr, QWidget* parent = nullptr);
    ~TStatusMapleFrm() override;

    // "查询": asks the receivers of a send-mode-9 layout; the grid is rebuilt when it ends.
    void RunQuery();
    // "随机": ten sample entries, every port working, without asking anyone.
    void FillSamples();
    void BuildGrid();
    // Title, column headers and the rows in the current interface language.
    void ApplyLanguage();

    QPushButton* btnQuery = nullptr;   // "查询"
    QPushButton* btnRandom = nullptr;  // "随机"
    QTableWidget* sgState = nullptr;
    // Null while the layout editor has no receiver.
    std::unique_ptr<TPortStatusQuery> Query;
    std::mt19937 Random{std::random_device{}()};

private:
    void FillRow(int row, const TStateMaple& state);

    ISetupHost& m_host;
    std::unique_ptr<IDetectTimer> m_ownTimer;
    std::vector<TStateMaple> m_samples;
    bool m_cursorSet = false;
};

// The layout editor's "反馈" in send mode 9: the monitor made once and shown.
TStatusMapleFrm& ShowPortStatusMonitor(ISetupHost& host);
