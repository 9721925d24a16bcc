// The main form's interactive effects: the Bluetooth-triggered floor and the distance sensors'
// pictures drawn over every played frame, and the level sensor that drives the external file.
#include "BlueToothUnit.h"
#include "IniFiles.h"
#include "LEDView.h"
#include "Line.h"
#include "LineUdp.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "NewsculptFrm.h"
#include "OutputPipeline.h"
#include "SensorPoll.h"
#include "UltrasonicUnit.h"
#include "VrLEDChipHelper.h"

void TMainFrm::CreateEffects()
{
    m_blueTooth = std::make_unique<TBlueTooth>();
    m_blueTooth->SetColor(GetBlueToothColor());
    m_blueTooth->SetLevel(GetBlueToothLevel());
    m_blueTooth->SetCount(GetBlueToothCount());
    m_blueTooth->SetClipMode(!m_state.MainSettings.BlueToothFileName.isEmpty());
    m_blueTooth->LoadClips(m_state.MainSettings.BlueToothFileName);
    m_blueToothQuery = std::make_unique<TBlueToothQuery>();
    m_blueToothQuery->SetPeriod(m_state.MainSettings.BlueToothSendCount);
    BlueToothReplyPort = bluetooth::ReplyPort;

    m_ultrasonic = std::make_unique<TUltrasonic>();
    m_ultrasonic->SetFolder(GetUltrasonicFileName());

    m_levelSensor = std::make_unique<TLevelSensorInput>();
    connect(&m_levelSensor->PollTimer(), &QTimer::timeout, this, &TMainFrm::PollSensor);
    // A sensor switched on starts with the program.
    if (m_state.MainSettings.Sensored)
        ApplySensored(true);
}

// --- Bluetooth -----------------------------------------------------------------------------------

void TMainFrm::RefreshBlueToothTargets()
{
    // Taken here on the main thread: the sending thread reads neither the settings file nor the
    // layout.
    const uint32_t base =
        BlueToothAddress(m_state.SettingsFile->ReadString(TNewsculptFrm::SSection, QStringLiteral("IP"), QString()));
    TLEDControlHelper* doc = glimora::CreateLineFrameOnce().FDocument.get();
    const int32_t count = doc ? doc->GetNetDeviceCount() : 0;
    m_blueTooth->SetControllers(base, count);
    m_blueTooth->SetPorts(doc ? &doc->GetComs() : nullptr);
    m_blueToothQuery->SetTargets(base, count);
}

void TMainFrm::SetBlueToothActive(bool on)
{
    TOutputPipeline* output = m_shell ? &m_shell->Output() : nullptr;
    TLineUdp& udp = glimora::SharedLineUdp();
    if (on) {
        if (!m_state.MainSettings.BlueToothed)
            return;
        m_blueToothOn = true;
        RefreshBlueToothTargets();
        m_blueToothQuery->Restart();
        if (output)
            output->SetSendProgressEvent([this](TSendData* sender) { SendBlueToothRefresh(sender); });
        if (TLEDView* view = CurrentView())
            view->OnFrame.Add([this](TBitmap32& bitmap) { ViewFrameToBlueTooth(bitmap); });
        udp.Listen(BlueToothReplyPort);
        udp.SetHandler([this](std::span<const uint8_t> data, uint32_t, uint16_t) { LineUdpDataReceived(data); });
        return;
    }
    // Only what was switched on is switched off: the feature may have been turned off while
    // playing, and the shared receiver may serve someone else.
    if (!m_blueToothOn)
        return;
    m_blueToothOn = false;
    if (output)
        output->SetSendProgressEvent(nullptr);
    udp.SetHandler(nullptr);
    m_blueTooth->Reset();
}

void TMainFrm::SendBlueToothRefresh(TSendData* sender)
{
    if (sender)
        m_blueToothQuery->Refresh(*sender);
}

void TMainFrm::LineUdpDataReceived(std::span<const uint8_t> data)
{
    if (m_state.MainSettings.BlueToothed)
        ReadBlueToothReply(data);
}

void TMainFrm::ReadBlueToothReply(std::span<const uint8_t> data)
{
    if (const std::optional<TBlueToothReply> reply = ParseBlueToothReply(data))
        m_blueTooth->SetTriggers(reply->Address, reply->Words);
}

void TMainFrm::ViewFrameToBlueTooth(TBitmap32& bitmap) { m_blueTooth->Draw(bitmap); }

void TMainFrm::DrawBlueTooth(TBitmap32& bitmap)
{
    if (!m_state.SettingsFile || m_state.SettingsFile->ReadString(TNewsculptFrm::SSection, QStringLiteral("IP"), QString()).isEmpty())
        return;
    if (TLineFrame* frame = glimora::LineFrame())
        m_blueTooth->SetPorts(&frame->FDocument->GetComs());
    m_blueTooth->Draw(bitmap);
}

// --- distance sensors ----------------------------------------------------------------------------

void TMainFrm::SetUltrasonicActive(bool on)
{
    if (!GetUltrasoniced()) {
        m_ultrasonic->SetActive(false);
        return;
    }
    TLEDView* view = CurrentView();
    if (!view)
        return;
    if (!on) {
        m_ultrasonic->SetAreas({});
        m_ultrasonic->SetActive(false);
        return;
    }
    view->OnFrame.Add([this](TBitmap32& bitmap) { ViewFrameToUltrasonic(bitmap); });
    // No areas stored yet (or a damaged value): the two areas the input starts with, rather than
    // an input that can never show anything.
    const std::vector<QRect> stored = GetUltrasonicRects();
    m_ultrasonic->SetAreas(stored.empty() ? TUltrasonic::DefaultAreas() : stored);
    m_ultrasonic->SetBounds(GetUltrasonicMin(), GetUltrasonicMax());
    m_ultrasonic->SetPortName(QStringLiteral("com") + QString::number(GetUltrasonicCom()));
    m_ultrasonic->SetActive(true);
}

void TMainFrm::ViewFrameToUltrasonic(TBitmap32& bitmap) { m_ultrasonic->Draw(bitmap); }

// --- level sensor --------------------------------------------------------------------------------

void TMainFrm::ApplySensored(bool value) { m_levelSensor->SetSensored(value, m_state.MainSettings.SensorCom); }

void TMainFrm::PollSensor()
{
    try {
        m_levelSensor->Poll(m_state.MainSettings, CurrentView(), PlayForm());
    } catch (...) {
        // A poll that fails leaves the screen as it is; the next one tries again.
    }
}

void TMainFrm::PlaySensorFile(const QString& fileName, int32_t level)
{
    TLevelSensorInput::PlaySensorFile(CurrentView(), PlayForm(), fileName, level);
}
