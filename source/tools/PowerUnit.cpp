/*
 * Shows the state of the layout's power supplies in a grid that a network query fills. RunQuery
 * reads the base address from the settings and the unit count from the layout document, then
 * starts the query. When it finishes, its callback calls BuildGrid, which empties the table and
 * has FillRow write one row per supply. A language change also rebuilds the rows, from the results
 * the query object still holds, without asking the controllers again.
 */
#include "PowerUnit.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "IniFiles.h"
#include "MonitorGrid.h"
#include "ResourceStrings.h"
#include "SetupDevice.h"
#include "UiText.h"

namespace {

QString PowerText(const char* text) { return glimora::UiText("TPowerFrm", QString::fromUtf8(text)); }

// The order is the grid's column order: the first three captions belong to the numbers FillRow
// makes itself, the rest to PowerFieldTexts. AlarmColumn1 and AlarmColumn2 (5 and 6, counted from
// 0) must keep pointing at the two alarm captions.
QStringList PowerHeaders()
{
    QStringList headers;
    for (const char* text : {"序号", "控制器", "电源序号", "输出电压", "输出电流", "报警1", "报警2", "运行时间", "输出功率",
                             "输入功率", "输入电压", "输入电流", "输入频率", "实时效率", "输出限流", "环境温度"})
        headers << PowerText(text);
    return headers;
}

}  // namespace

TPowerFrm::TPowerFrm(ISetupHost& host, IDetectTimer* timer, QWidget* parent) : QWidget(parent, Qt::Window), m_host(host)
{

    // The size it has where the window system does not maximise it.
    resize(1200, 600);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    top->addWidget(btnQuery);
    top->addStretch(1);
    v->addLayout(top);
    strngrd1 = MakeMonitorGrid(this, PowerHeaders());
    v->addWidget(strngrd1, 1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { RunQuery(); });
    // Needs the grid to exist already. Query is still null here, so the BuildGrid call inside
    // leaves an empty table.
    ApplyLanguage();
    connect(glimora::UiLanguage(), &glimora::TUiLanguage::Changed, this, &TPowerFrm::ApplyLanguage);

    if (!timer) {
        m_ownTimer = std::make_unique<TQtDetectTimer>();
        timer = m_ownTimer.get();
    }
    if (TLineUdp* udp = m_host.SharedUdp()) {
        Query = std::make_unique<TPowerQuery>(*udp, *timer);
        Query->OnBusyChanged = [this](bool busy) { SetBusyCursor(m_cursorSet, busy); };
        Query->OnFinished = [this] { BuildGrid(); };
    }
}

void TPowerFrm::ApplyLanguage()
{
    setWindowTitle(PowerText("电源状态反馈"));
    SetMonitorHeaders(*strngrd1, PowerHeaders());
    BuildGrid();
}

TPowerFrm::~TPowerFrm()
{
    // Members are destroyed in reverse order of declaration, which would end m_ownTimer before the
    // query that was given a reference to it. Resetting the query first keeps that reference
    // valid.
    Query.reset();
    SetBusyCursor(m_cursorSet, false);
}

void TPowerFrm::RunQuery()
{
    if (!Query) {
        BuildGrid();
        return;
    }
    // A click or a repeated ShowPowerMonitor during a running query is dropped, so the running one
    // is not restarted.
    if (Query->Busy())
        return;
    TIniFile* ini = m_host.SettingsFile();
    const QString ip = ini ? ini->ReadString(QStringLiteral("Newsculpt"), QStringLiteral("IP"), QString()) : QString();
    Query->Start(ip, TPowerQuery::UnitCount(m_host.Document()));
}

// Row, entry and supply count from 0 and are shown from 1: row 5 is entry 1, supply 2, and reads
// 6, controller 2, supply 3. For the shading, rows 0 to 2 give remainders 1, 2, 3 and stay plain,
// while rows 3 to 5 give 4, 5, 0 and are shaded.
void TPowerFrm::FillRow(int row, int entry, int supply, const TPowerState& state)
{
    QStringList texts{QString::number(row + 1), PowerText("控制器%1").arg(entry + 1),
                      PowerText("第%1台电源").arg(supply + 1)};
    texts << PowerFieldTexts(state);
    // Three rows a controller: successive controllers alternate between the two shades.
    const bool shaded = (row + 1) % 6 == 0 || (row + 1) % 6 > 3;
    for (int c = 0; c < texts.size(); ++c) {
        // The alarm test compares displayed text, so PowerFieldTexts has to deliver the same
        // Snormal resource string for a supply without alarm.
        const bool alarm = (c == AlarmColumn1 || c == AlarmColumn2) && texts[c] != glimora::ResString(rs::Snormal);
        SetMonitorCell(*strngrd1, row, c, texts[c], shaded, alarm);
    }
}

void TPowerFrm::BuildGrid()
{
    const std::vector<TBirchPowers> none;
    const auto& powers = Query ? Query->Powers : none;
    strngrd1->clearContents();
    strngrd1->setRowCount(static_cast<int>(powers.size() * birch::power::Supplies));
    for (size_t e = 0; e < powers.size(); ++e)
        for (size_t k = 0; k < birch::power::Supplies; ++k)
            FillRow(static_cast<int>(e * birch::power::Supplies + k), static_cast<int>(e), static_cast<int>(k), powers[e][k]);
}

TPowerFrm& ShowPowerMonitor(ISetupHost& host)
{
    // QPointer turns null when the window is deleted, so the next call makes a new one. An
    // existing window keeps the host it was made with.
    static QPointer<TPowerFrm> slot;
    if (!slot)
        slot = new TPowerFrm(host);
    slot->showMaximized();
    slot->raise();
    slot->activateWindow();
    slot->RunQuery();
    return *slot;
}
