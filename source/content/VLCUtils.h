#pragma once
// Video files and streams turned into 32-bit frames with libVLC. TVLCDec wraps one libVLC media
// player: libVLC decodes and scales the video into a frame buffer through its video callbacks on
// its own thread, and every frame is copied into the source's bitmap and handed to an optional
// frame handler there.
//
// Opening never waits on the calling thread (the screen's, the main thread): the file's parse for
// its picture size, within a time limit, and the player's start run on the decoder's own opening
// thread, and the player is there once it plays. Local names that are not regular files (a FIFO,
// a device, a folder) are not opened at all.
#include "Bitmap32.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;
struct libvlc_media_t;
class TQvThread;
class TQvEvent;

// The two shared instances, each made at its first use and kept until ReleaseVlcInstances. A
// failed creation is tried again at the next use.
libvlc_instance_t* CreateVlcInstance(bool audio, bool avDemux);
libvlc_instance_t* GetPlaybackInstance();
libvlc_instance_t* GetProbeInstance();
void ReleaseVlcInstances();

// Length in milliseconds and frame rate of a video file, from libVLC's parse of the file (nothing
// is played and no events are processed while it waits; a parse that takes longer than its time
// limit counts as failed). 0 when unknown, with fps -1; a name holding ".mpg" yields 0 at once
// and leaves fps as it was. Waits for the parse, so it is called away from the main thread
// (TMediaLengthProbe); setting cancel ends the wait early with 0.
int64_t GetMediaLength(const QString& fileName, float& fps, const std::atomic<bool>* cancel = nullptr);

using TVLCFrameEvent = std::function<void(TBitmap32& bitmap)>;

class TVLCDecodeObj;

class TVLCDec {
public:
    // libVLC's player states.
    static constexpr int32_t StatePlaying = 3;
    static constexpr int32_t StatePaused = 4;
    static constexpr int32_t StateStopped = 5;
    static constexpr int32_t StateEnded = 6;

    // instance: the libVLC instance to play with; null takes the shared playback instance.
    explicit TVLCDec(libvlc_instance_t* instance = nullptr);
    ~TVLCDec();
    TVLCDec(const TVLCDec&) = delete;
    TVLCDec& operator=(const TVLCDec&) = delete;

    // Opens a file at a frame size and starts playing; nothing with an empty name or a zero size.
    // Returns at once; the player is there (GetState and the rest answer for it) once it plays.
    void Open(const QString& fileName, int32_t width, int32_t height);
    // Opens a stream address (a camera): never probed ahead, so opening never waits on the
    // network; the frames are made at the size given.
    void OpenLocation(const QString& url, int32_t width, int32_t height);
    void Close();
    void Replay();
    void Resume();
    void Pause();
    void SeekTime(int64_t ms);
    void SeekSeconds(int32_t seconds) { SeekTime(int64_t(seconds) * 1000); }
    void SetFrameRate(int32_t fps);
    void SetMute(bool value);
    bool IsMuted() const;
    void SetStretch(bool value);
    bool Stretch() const { return m_stretch; }
    void EnableFrameEvent();
    void DisableFrameEvent();

    int32_t GetState() const;
    bool IsPlaying() const { return GetState() == StatePlaying; }
    bool IsPaused() const { return GetState() == StatePaused; }
    bool IsStopped() const { return GetState() == StateStopped; }
    bool IsEnded() const { return GetState() == StateEnded; }
    int64_t GetLength() const;
    int32_t GetLengthSeconds() const { return int32_t(GetLength() / 1000); }
    int64_t GetTime() const;
    int32_t GetFps() const;
    int32_t GetRatePercent() const;
    bool GetVideoSize(int32_t& width, int32_t& height) const;

    // The frame bitmap (null before the first open). Frames are written into it on libVLC's
    // thread; hold FrameLock while reading it so that no frame lands half-way through.
    TBitmap32* Bitmap() const { return m_bitmap.get(); }
    std::unique_lock<std::recursive_mutex> FrameLock() const;
    // Frames copied into the bitmap since the last open.
    uint64_t FramesDelivered() const;

    QString FileName;
    TVLCFrameEvent OnFrame;
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // What all decoders share with libVLC's callbacks; one per TVLCDec.
    struct TFrameSink {
        std::recursive_mutex Lock;
        const TVLCDecodeObj* Current = nullptr;  // the only buffer whose frames are shown
        TBitmap32* Target = nullptr;
        TVLCFrameEvent Handler;
        std::atomic<uint64_t> Frames{0};
    };

private:
    struct TPending {
        libvlc_media_player_t* Player = nullptr;
        std::shared_ptr<TVLCDecodeObj> Buffer;
    };
    // What an open asked for; carried out on the opening thread.
    struct TOpenJob {
        uint64_t Generation = 0;
        QString Name;
        int32_t Width = 0;
        int32_t Height = 0;
        bool Location = false;
        bool Stretch = false;
    };

    void OpenAtSize(const QString& name, int32_t width, int32_t height, bool location);
    libvlc_instance_t* Instance();
    void SetMedia(const QString& name, bool location);
    float MediaFps() const;
    void OpenWork();
    void CarryOut(const TOpenJob& job);
    void ReleaseWork();
    static void StopAndRelease(TPending& pending);

    // The player and its buffer are set by the opening thread and cleared by Close; the owner's
    // thread reads the player without the lock, since only it clears it.
    std::recursive_mutex m_playerLock;
    libvlc_instance_t* m_instance = nullptr;  // under m_playerLock
    bool m_ownInstanceChoice = false;
    std::atomic<libvlc_media_player_t*> m_player{nullptr};
    std::shared_ptr<TVLCDecodeObj> m_buffer;  // under m_playerLock
    uint64_t m_generation = 0;               // under m_playerLock; every Open and Close counts
    std::unique_ptr<TBitmap32> m_bitmap;
    mutable TFrameSink m_sink;
    std::atomic<bool> m_mute{false};
    bool m_stretch = false;
    bool m_location = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::atomic<int32_t> m_lastFrameRate{0};
    std::atomic<int32_t> m_wantedFrameRate{0};  // asked for before the player was there

    std::mutex m_openLock;
    std::vector<TOpenJob> m_jobs;             // at most one: the latest open
    libvlc_media_t* m_parsing = nullptr;      // the media the opening thread waits on
    std::unique_ptr<TQvEvent> m_openWake;
    std::unique_ptr<TQvThread> m_opener;

    std::mutex m_pendingLock;
    std::vector<TPending> m_pending;
    std::unique_ptr<TQvEvent> m_wake;
    std::unique_ptr<TQvThread> m_releaser;
};
