/*
 * Turns what the desk, the listeners and the order server deliver into calls on IRemoteHost. DMX
 * packets go through m_dmx, whose callbacks stop, select or dim, and the time of the last packet
 * decides whether the end of a program advances the show here or is left to the desk. Orders from
 * the polling thread come back as a Qt event, are laid over the current view and are given back to
 * the client when the overlay ends. The view's callbacks capture this, so an attached view must
 * still be alive when the destructor detaches it.
 */
#include "RemoteInputs.h"

#include <QThread>
#include <chrono>
#include <cmath>

#include "DebugUtils.h"
#include "Injectables.h"
#include "LEDView.h"
#include "MainSettings.h"
#include "Numbers.h"
#include "QvThread.h"
#include "RemoteHost.h"
#include "sysTool.h"

namespace {

// A DMX packet within this many milliseconds means the desk drives the program order.
constexpr int64_t kDeskActiveMs = 499;

}  // namespace

// m_actions is declared before m_listeners, so it copies the pointer before actions is moved from;
// with the declarations swapped it would be null.
TRemoteInputs::TRemoteInputs(IRemoteHost& host, TRemotePorts ports, QWidget* messageParent,
                             std::shared_ptr<SystemActions> actions)
    : m_host(host),
      m_actions(actions),
      m_listeners(std::make_unique<TRemoteListeners>(host, std::move(ports), std::move(actions))),
      m_console(std::make_unique<TConsoleLink>(host, messageParent)),
      m_tick(glimora::SteadyMs),
      m_orderClient(std::make_unique<THttpData>(host.Settings().OrderBaseUrl, host.Settings().OrderSignKey))
{
    m_orderClient->SetWindow(this);
    // The command port and the console ask for programs by number; until one does, the first.
    m_host.SetRequestedProgram(0);
    // Set before Start binds a socket, so no packet meets an empty callback.
    m_listeners->OnDmxPacket = [this](const QByteArray& desk) { ApplyDMXPacket(desk); };
    m_listeners->OnShowOrder = [this] { ShowWebOrder(); };
    m_dmx.OnNone = [this](TDMXConsole&) { DMXStop(); };
    m_dmx.OnSelect = [this](TDMXConsole&) { DMXSelectProgram(); };
    m_dmx.OnLevel = [this](TDMXConsole&) { DMXLevelChanged(); };
}

TRemoteInputs::~TRemoteInputs()
{
    // Joins the polling thread while the order client it works on still exists. After Stop this
    // does nothing, as the value is already false.
    SetWeiXined(false);
    AttachView(nullptr);
}

bool TRemoteInputs::Start() { return m_listeners->Bind(); }

void TRemoteInputs::Stop()
{
    m_listeners->DetachBaseStation();
    // The console hears the goodbye before the form goes.
    if (m_console->Connected())
        m_console->DisconnectConsole();
    SetWeiXined(false);
}

void TRemoteInputs::AttachView(TLEDView* view)
{
    if (m_view == view)
        return;
    // The old view is written to here, so it must outlive the call that replaces it.
    if (m_view)
        m_view->OnItemEnd = nullptr;
    m_view = view;
    if (m_view) {
        m_view->OnItemEnd = [this](TLEDView*) { ViewProgramChanged(); };
        // The callback set when the order feature was switched on belongs to the view of that
        // time, so a new view needs its own.
        if (m_weiXined)
            m_view->OnMessageEnd = [this](TLEDView*) { WebOrderShown(); };
    }
}

bool TRemoteInputs::ConsoleConnected() { return m_console->Connected(); }

void TRemoteInputs::ReportToConsole()
{
    if (m_console->Connected())
        m_console->ReportToConsole();
}

void TRemoteInputs::SetOrderClientPlaying() { m_orderClient->SetPlaying(true); }

// --- base-station modem clock -------------------------------------------------------------------

bool TRemoteInputs::SyncClockWithBTS(bool wait)
{
    if (!m_modem)
        return false;
    if (!m_modem->IsOpen() && !m_modem->Open(m_host.Settings().BTSCom))
        return false;
    const double modemTime = m_modem->ReadClock(true);
    if (modemTime <= 0)
        return false;
    const QDateTime time = glimora::QDateTimeFromDateTime(modemTime);
    XwLogger().Send(QStringLiteral("clock set from modem"), time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
    glimora::HostActionsOr(m_actions).SetLocalTime(time);
    if (wait)
        QThread::msleep(10);
    // What SetLocalTime returns is not used; this second reading decides whether the clock was set
    // well enough.
    const double modemDay = m_modem->ReadClock(false);
    if (modemDay <= 0)
        return false;
    // Only the fraction of the day counts: 0.25 gives 0.25 * 86400000 = 21600000 ms, which is
    // 06:00. A difference of 4 ms then passes and one of 5 ms does not.
    const auto modemMs = static_cast<int64_t>(glimora::DelphiRound((modemDay - std::floor(modemDay)) * 86400000.0));
    const int64_t pcMs = glimora::WallClock().Now().time().msecsSinceStartOfDay();
    return std::abs(modemMs - pcMs) < 5;
}

// --- DMX desk ------------------------------------------------------------------------------------

void TRemoteInputs::ApplyDMXPacket(const QByteArray& desk)
{
    TLEDView* view = m_host.CurrentView();
    // ProcessPacket may raise the callbacks from the constructor, so the program count has to be
    // current before it runs. The tick is taken whatever the packet held, so a desk that only
    // repeats its values stays in charge.
    m_dmx.ProgramCount = view ? view->GetItemCount() : 0;
    m_dmx.ProcessPacket(desk);
    m_lastDmxTick = m_tick();
}

void TRemoteInputs::DMXStop() { m_host.SwitchPlaying(true); }

void TRemoteInputs::DMXSelectProgram()
{
    m_host.SelectProgram(m_dmx.GetCurrentProgram());
    m_host.SwitchPlaying(false);
}

void TRemoteInputs::DMXLevelChanged() { m_host.SetOutputBrightness(m_dmx.Level); }

void TRemoteInputs::ViewProgramChanged()
{
    TLEDView* view = m_host.CurrentView();
    if (!view)
        return;
    // With the last packet at tick 1000, a program that ends at 1499 is still the desk's, and one
    // that ends at 1500 advances the show here. A looping program is left alone.
    if (m_tick() - m_lastDmxTick > kDeskActiveMs) {
        if (!view->GetCurrentItemLoop()) {
            // After the last program the show starts over with the first.
            const int32_t next = view->ItemIndex() + 1;
            m_host.SelectProgram(next < view->GetItemCount() ? next : 0);
            ReportToConsole();
        }
    } else if (m_dmx.NextPressed()) {
        m_host.SelectProgram(m_dmx.GetCurrentProgram());
        // The step counts as desk activity and keeps the desk in charge for another 499 ms.
        m_lastDmxTick = m_tick();
    }
}

// --- order server --------------------------------------------------------------------------------

void TRemoteInputs::SetWeiXined(bool value)
{
    if (value == m_weiXined)
        return;
    m_weiXined = value;
    TLEDView* view = m_host.CurrentView();
    if (value) {
        if (view)
            view->OnMessageEnd = [this](TLEDView*) { WebOrderShown(); };
        // Region and Resume come before Start, so that the first tick already works with them;
        // Resume is the counterpart of the Cancel below.
        m_orderClient->SetRegionId(m_host.Settings().RegionID);
        m_orderClient->Resume();
        if (!m_httpThread) {
            m_httpThread = std::make_unique<TQvTimeThread>();
            m_httpThread->SetThreadName(QStringLiteral("order client"));
            m_httpThread->SetInterval(100);
            m_httpThread->SetWorkMethod([this] { HttpThreadTick(); });
        }
        m_httpThread->Start();
    } else {
        if (view)
            view->OnMessageEnd = nullptr;
        if (m_httpThread) {
            // A request in progress ends at once, so the thread stops without waiting for it.
            m_orderClient->Cancel();
            m_httpThread->Stop();
            // The work method captures this, so the thread object is freed only after its work has
            // ended. Switching on again makes a new one.
            m_httpThread->WaitFor();
            m_httpThread.reset();
        }
    }
}

void TRemoteInputs::HttpThreadTick()
{
    // This runs on the polling thread; a failed tick is logged and goes no further.
    try {
        m_orderClient->Tick();
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("order client"));
    }
}

bool TRemoteInputs::event(QEvent* e)
{
    // Qt delivers events in the thread this object lives in, which brings an order over from the
    // polling thread. The cast relies on this event type being used for TWebOrderEvent alone.
    if (e->type() == THttpData::WM_WEBORDER) {
        WMWebOrder(static_cast<THttpData::TWebOrderEvent*>(e)->GoodsId);
        return true;
    }
    return QObject::event(e);
}

void TRemoteInputs::WMWebOrder(int32_t goodsId)
{
    (void)goodsId;
    TLEDView* view = m_host.CurrentView();
    if (m_host.Playing() && view && !view->MessageActive() && !m_orderClient->IsBusy())
        ShowWebOrder();
}

void TRemoteInputs::ShowWebOrder()
{
    TLEDView* view = m_host.CurrentView();
    // Both the order event and the app's request lead here, so the id check keeps an order that is
    // on screen from starting again.
    const QString id = m_orderClient->CurrentOrderId();
    if (!view || id == m_lastShownOrder)
        return;
    m_host.SetCaption(m_orderClient->GetOrderCaption());
    const QImage image = m_orderClient->Picture();
    TBitmap32 picture;
    if (!image.isNull())
        picture.AssignImage(image);
    const TMainSettings& settings = m_host.Settings();
    TTextDataRec rec;
    m_orderClient->GetTextData(rec);
    // The client fills the record first, and the settings then overwrite its font values; in the
    // other order the client could replace them.
    rec.FontSpeed = static_cast<float>(settings.FontSpeed);
    rec.FontCount = settings.FontCount;
    rec.FontTime = settings.FontTime;
    rec.TopScale = static_cast<float>(settings.TopScale);
    rec.FontScale = static_cast<float>(settings.FontScale);
    view->OnMessageEnd = [this](TLEDView*) { WebOrderShown(); };
    // Must be set before the overlay starts: without it WebOrderShown takes the end for that of an
    // app text and does not give the order back.
    m_orderOnScreen = true;
    view->ShowOverlay(image.isNull() ? nullptr : &picture, rec, settings.FontSize, m_orderClient->OrderTime());
    // Stored before the check below, because WebOrderShown clears it again.
    m_lastShownOrder = id;
    // An order with neither a picture nor a text puts nothing on screen; it counts as shown, or
    // it would hold the client for ever.
    if (!view->MessageActive())
        WebOrderShown();
}

void TRemoteInputs::WebOrderShown()
{
    // The app's texts end through the same event; only the end of an order gives it back.
    if (!m_orderOnScreen)
        return;
    // Cleared first, so that a second end event does not report the same order again. Forgetting
    // the id further down lets the client offer that order once more.
    m_orderOnScreen = false;
    XwLogger().Send(QStringLiteral("order"), QStringLiteral("end"));
    m_orderClient->OrderPlayed();
    m_lastShownOrder.clear();
}
