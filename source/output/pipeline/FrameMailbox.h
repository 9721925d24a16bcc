#pragma once
// The latest-frame mailbox between the thread that shows frames (the main thread) and the
// output's conversion thread, which takes them at its own pace.
//
// It holds one frame. A frame put while the one before has not been taken replaces it: the LEDs
// want the newest picture, and a backlog would only make them lag behind the screen. A frame is
// taken at most once; a consumer that finds nothing new keeps what it has.
//
// Three buffers go round (the producer's spare, the slot and the consumer's), so steady running
// allocates nothing: a put copies into the spare outside the lock and swaps it into the slot; a
// take swaps the slot with the consumer's bitmap and, when no put is copying, makes the buffer it
// gave back the spare. A consumer that keeps up thus has frames copied into two buffers in turn,
// which the cache keeps better than three.
#include <cstdint>
#include <mutex>

#include "Bitmap32.h"

class TFrameMailbox {
public:
    TFrameMailbox() = default;
    TFrameMailbox(const TFrameMailbox&) = delete;
    TFrameMailbox& operator=(const TFrameMailbox&) = delete;

    // Producer: copies Frame (pixels and drawing modes) into the slot, replacing a frame not
    // taken yet. False while the mailbox is closed; nothing is kept then.
    bool Put(const TBitmap32& Frame);
    // Producer: as Put, but Write(spare) draws the frame straight into the producer's spare
    // buffer (its size, pixels and modes are Write's to set), saving the copy of a frame that
    // exists only to be handed over. Write runs outside the slot lock.
    template <class Write>
    bool PutWith(Write&& write)
    {
        std::lock_guard put(m_putLock);
        if (!IsOpen())
            return false;  // spares the drawing; the check under the slot lock is the one that counts
        write(m_spare);
        return PublishSpare();
    }
    // Consumer: swaps the newest frame into Frame and returns true, or returns false with Frame
    // untouched when no frame came since the last take.
    bool Take(TBitmap32& Frame);

    // Created closed. Closing drops a frame not taken yet and refuses puts until the next Open,
    // so that nothing of one run reaches the next.
    void Open();
    void Close();
    bool IsOpen() const;
    // Frames replaced before anyone took them, since the mailbox was made.
    int64_t Replaced() const;

private:
    // Swaps the spare, just written, into the slot. The caller holds m_putLock.
    bool PublishSpare();

    // The slot and its state. Taken by the producer for the swap at the end of a put and by the
    // consumer for its take, each for a swap of pointers only, never for a copy of pixels.
    mutable std::mutex m_lock;
    TBitmap32 m_slot;
    bool m_full = false;
    bool m_open = false;
    int64_t m_replaced = 0;
    // The producer's spare buffer. Held by a producer for its whole put (the copy into the spare
    // and the swap), so that two producers never write the spare at once. The consumer only
    // tries it after a take, never waits for it, and then takes the slot lock inside it as a put
    // does.
    std::mutex m_putLock;
    TBitmap32 m_spare;
};
