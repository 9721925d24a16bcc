#pragma once
// The power monitor: the three power supplies of every Birch-family controller of the layout,
// asked over the network and shown in a grid, three rows a controller.
#include <QWidget>
#include <memory>

#include "MonitorQuery.h"

class ISetupHost;
class QPushButton;
class QTableWidget;

class TPowerFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 16;
    static constexpr int AlarmColumn1 = 5, AlarmColumn2 = 6;

    // A null timer: a Qt timer of the form's own.
    explicit TPowerFrm(ISetupHost& host, IDetectTimer* timer = nullptr, QWidget* parent = nullptr);
    ~TPowerFrm() override;

    // Asks the controllers of the layout from the base address of the settings; the grid is
    // rebuilt when the query ends.
    void RunQuery();
    void BuildGrid();
    // Title, column headers and the rows in the current interface language.
    void ApplyLanguage();

    QPushButton* btnQuery = nullptr;  // "查询"
    QTableWidget* strngrd1 = nullptr;
    // Null while the layout editor has no receiver.
    std::unique_ptr<TPowerQuery> Query;

private:
    void FillRow(int row, int entry, int supply, const TPowerState& state);

    ISetupHost& m_host;
    std::unique_ptr<IDetectTimer> m_ownTimer;
    bool m_cursorSet = false;
};

// The layout editor's "反馈" outside send mode 9: the monitor made once, shown maximised, and
// its query started.
TPowerFrm& ShowPowerMonitor(ISetupHost& host);
