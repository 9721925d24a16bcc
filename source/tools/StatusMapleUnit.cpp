/*
 * Fills a table, rebuilt as a whole each time, from one of two sources: random samples held by the
 * form, or the States of a network query. Both buttons do nothing while a query is busy; otherwise
 * they drop the old samples first, and BuildGrid picks the source. The query reports back through
 * two callbacks set in the constructor, one for the busy cursor and one that rebuilds the grid.
 */
#include "StatusMapleUnit.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MonitorGrid.h"
#include "ResourceStrings.h"
#include "SetupDevice.h"
#include "UiText.h"

namespace {

// Cells are written by position, so these twelve captions have to stay in the order in which
// FillRow lists its texts.
QStringList Headers()
{
    QStringList h{glimora::ResString(rs::SNo)};
    for (int p = 1; p <= 8; ++p)
        h << QStringLiteral("%1%2").arg(glimora::ResString(rs::SPort)).arg(p);
    h << QStringLiteral("%1 (C)").arg(glimora::ResString(rs::Stemp))
      << QStringLiteral("%1 (V)").arg(glimora::ResString(rs::Svoltage))
      << QStringLiteral("%1 (mA)").arg(glimora::ResString(rs::Scurrent));
    return h;
}

}  // namespace

TStatusMapleFrm::TStatusMapleFrm(ISetupHost& host, IDetectTimer* timer, QWidget* parent)
    : QWidget(parent, Qt::Window), m_host(host)
{

    // The size it has where the window system does not maximise it.
    resize(1200, 600);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnRandom = new QPushButton(QStringLiteral("随机"), this);
    top->addWidget(btnQuery);
    top->addWidget(btnRandom);
    top->addStretch(1);
    v->addLayout(top);
    sgState = MakeMonitorGrid(this, Headers());
    v->addWidget(sgState, 1);
    connect(btnQuery, &QPushButton::clicked, this, [this] { RunQuery(); });
    connect(btnRandom, &QPushButton::clicked, this, [this] { FillSamples(); });
    setWindowTitle(glimora::UiText("TStatusMapleFrm", QStringLiteral("端口状态反馈")));
    connect(glimora::UiLanguage(), &glimora::TUiLanguage::Changed, this, &TStatusMapleFrm::ApplyLanguage);

    if (!timer) {
        m_ownTimer = std::make_unique<TQtDetectTimer>();
        timer = m_ownTimer.get();
    }
    // Without a shared UDP line Query stays null; the form then still shows samples, and code that
    // uses Query has to test it first.
    if (TLineUdp* udp = m_host.SharedUdp()) {
        Query = std::make_unique<TPortStatusQuery>(*udp, *timer);
        Query->OnBusyChanged = [this](bool busy) { SetBusyCursor(m_cursorSet, busy); };
        Query->OnFinished = [this] {
            m_samples.clear();
            BuildGrid();
        };
    }
}

void TStatusMapleFrm::ApplyLanguage()
{
    setWindowTitle(glimora::UiText("TStatusMapleFrm", QStringLiteral("端口状态反馈")));
    SetMonitorHeaders(*sgState, Headers());
    BuildGrid();
}

TStatusMapleFrm::~TStatusMapleFrm()
{
    // Members are destroyed in reverse order of declaration, so m_ownTimer would go before Query,
    // which was built on it. The reset ends the query while its timer still exists.
    Query.reset();
    SetBusyCursor(m_cursorSet, false);
}

void TStatusMapleFrm::RunQuery()
{
    if (Query && Query->Busy())
        return;
    // A language change can rebuild the grid during the query, and BuildGrid would then still
    // prefer these samples.
    m_samples.clear();
    if (!Query) {
        BuildGrid();
        return;
    }
    Query->Start(TPortStatusQuery::UnitCount(m_host.Document()));
}

void TStatusMapleFrm::FillSamples()
{
    if (Query && Query->Busy())
        return;
    m_samples.clear();
    for (int i = 0; i < SampleEntries; ++i) {
        TStateMaple s;
        s.Ports.fill(1);
        // The distribution is drawn as int because the standard does not allow it for 8-bit types;
        // each range fits the field it is cast to.
        s.Temperature = static_cast<uint8_t>(std::uniform_int_distribution<int>(20, 60)(Random));
        s.Voltage = static_cast<uint8_t>(std::uniform_int_distribution<int>(200, 255)(Random));
        s.Current = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 5000)(Random));
        m_samples.push_back(s);
    }
    BuildGrid();
}

void TStatusMapleFrm::FillRow(int row, const TStateMaple& state)
{
    QStringList texts{QString::number(row + 1)};
    texts << StatusFieldTexts(state);
    for (int c = 0; c < texts.size(); ++c)
        SetMonitorCell(*sgState, row, c, texts[c], false, false);
}

void TStatusMapleFrm::BuildGrid()
{
    const std::vector<TStateMaple> none;
    // Samples win over query results whenever there are any. The named empty vector gives the
    // reference something to bind to when there is no query.
    const auto& states = !m_samples.empty() ? m_samples : Query ? Query->States : none;
    sgState->clearContents();
    sgState->setRowCount(static_cast<int>(states.size()));
    for (size_t i = 0; i < states.size(); ++i)
        FillRow(static_cast<int>(i), states[i]);
}

TStatusMapleFrm& ShowPortStatusMonitor(ISetupHost& host)
{
    // QPointer turns null when the window is destroyed, so the next call makes a new one. While a
    // window lives, it keeps the host it was made with, and the argument is not used.
    static QPointer<TStatusMapleFrm> slot;
    if (!slot)
        slot = new TStatusMapleFrm(host);
    slot->show();
    slot->raise();
    slot->activateWindow();
    return *slot;
}
