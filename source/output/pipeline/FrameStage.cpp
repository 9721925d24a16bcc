/*
 * Refresh copies the white-balance bitmap under the lock only when it differs, and Balance reads
 * just that copy; MaskFrame works on the live mask without a lock.
 */
#include "FrameStage.h"

#include <algorithm>

#include "MainFormServices.h"
#include "WhiteBalance.h"

TFrameStage::TFrameStage(const TMainFrmSettings& Settings, const TBitmap32& WhiteBalance, TBitmap32& Mask)
    : m_settings(Settings), m_whiteBalance(WhiteBalance), m_mask(Mask)
{
}

void TFrameStage::Refresh()
{
    const bool on = m_settings.WhiteBalanced;
    const TBitmap32& wb = m_whiteBalance;
    // Sizes are compared first, so std::equal never reads past m_balance. While balancing is off,
    // edits go unnoticed until it is switched on again.
    const bool changed =
        on && (wb.Width() != m_balance.Width() || wb.Height() != m_balance.Height() ||
               (!wb.Empty() && !std::equal(wb.Bits(), wb.Bits() + static_cast<size_t>(wb.Width()) * wb.Height(), m_balance.Bits())));
    if (on == m_balanceOn && !changed)
        return;
    std::lock_guard lock(m_lock);
    m_balanceOn = on;
    if (changed)
        m_balance.Assign(wb);
}

void TFrameStage::Balance(TBitmap32& Canvas)
{
    std::lock_guard lock(m_lock);
    if (m_balanceOn)
        ApplyWhiteBalance(Canvas, m_balance);
}

bool TFrameStage::Masked() const { return m_settings.Masked; }

void TFrameStage::MaskFrame(TBitmap32& Frame)
{
    if (Masked())
        ApplyMask(Frame, m_mask);
}
