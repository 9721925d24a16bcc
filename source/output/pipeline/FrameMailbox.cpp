#include "FrameMailbox.h"

#include <algorithm>
#include <utility>

namespace {

void CopyModes(const TBitmap32& from, TBitmap32& to)
{
    to.DrawMode = from.DrawMode;
    to.MasterAlpha = from.MasterAlpha;
    to.OuterColor = from.OuterColor;
    to.Resampler = from.Resampler;
}

void SwapModes(TBitmap32& a, TBitmap32& b)
{
    std::swap(a.DrawMode, b.DrawMode);
    std::swap(a.MasterAlpha, b.MasterAlpha);
    std::swap(a.OuterColor, b.OuterColor);
    std::swap(a.Resampler, b.Resampler);
}

}  // namespace

bool TFrameMailbox::Put(const TBitmap32& Frame)
{
    return PutWith([&Frame](TBitmap32& spare) {
        if (spare.Width() != Frame.Width() || spare.Height() != Frame.Height())
            spare.SetSize(Frame.Width(), Frame.Height());
        std::copy_n(Frame.Bits(), static_cast<size_t>(Frame.Width()) * static_cast<size_t>(Frame.Height()), spare.Bits());
        CopyModes(Frame, spare);
    });
}

bool TFrameMailbox::PublishSpare()
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return false;
    m_slot.SwapPixels(m_spare);
    SwapModes(m_slot, m_spare);
    if (m_full)
        ++m_replaced;
    m_full = true;
    return true;
}

bool TFrameMailbox::Take(TBitmap32& Frame)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_full)
            return false;
        m_slot.SwapPixels(Frame);
        SwapModes(m_slot, Frame);
        m_full = false;
    }
    // The buffer just given back becomes the producer's spare, unless a put is copying into the
    // spare right now. The producer then writes two buffers in turn rather than three, which
    // keeps more of them in the cache from one frame to the next.
    std::unique_lock put(m_putLock, std::try_to_lock);
    if (put.owns_lock()) {
        std::lock_guard lock(m_lock);
        if (!m_full)
            m_slot.SwapPixels(m_spare);
    }
    return true;
}

void TFrameMailbox::Open()
{
    std::lock_guard lock(m_lock);
    m_open = true;
}

void TFrameMailbox::Close()
{
    std::lock_guard lock(m_lock);
    m_open = false;
    m_full = false;
}

bool TFrameMailbox::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_open;
}

int64_t TFrameMailbox::Replaced() const
{
    std::lock_guard lock(m_lock);
    return m_replaced;
}
