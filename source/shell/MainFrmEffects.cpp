// The main form's interactive effects: the Bluetooth-triggered floor drawn over every played
// frame.
#include "BlueToothUnit.h"
#include "IniFiles.h"
#include "Line.h"
#include "MainFrm.h"
#include "NewsculptFrm.h"
#include "VrLEDChipHelper.h"

void TMainFrm::CreateEffects()
{
    m_blueTooth = std::make_unique<TBlueTooth>();
    m_blueTooth->SetColor(GetBlueToothColor());
    m_blueTooth->SetLevel(GetBlueToothLevel());
    m_blueTooth->SetCount(GetBlueToothCount());
    m_blueTooth->SetClipMode(!MainSettings.BlueToothFileName.isEmpty());
    m_blueTooth->LoadClips(MainSettings.BlueToothFileName);
}

void TMainFrm::DrawBlueTooth(TBitmap32& bitmap)
{
    if (!SettingsFile || SettingsFile->ReadString(TNewsculptFrm::SSection, QStringLiteral("IP"), QString()).isEmpty())
        return;
    if (TLineFrame* frame = glimora::LineFrame())
        m_blueTooth->SetPorts(&frame->FDocument->GetComs());
    m_blueTooth->Draw(bitmap);
}
