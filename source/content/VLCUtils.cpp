#include "VLCUtils.h"

#include "Numbers.h"
#include "QvThread.h"
#include "UserFile.h"

#include <vlc/vlc.h>

#include <QFileInfo>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kMaxSide = 16384;
// How long a local file's parse may take before it counts as failed.
constexpr int kParseTimeoutMs = 5000;

struct TInstances {
    std::mutex Lock;
    libvlc_instance_t* Playback = nullptr;
    libvlc_instance_t* Probe = nullptr;
};

TInstances& Instances()
{
    static TInstances instances;
    return instances;
}

// Parses a local file and waits for the end of the parse (libVLC's parse runs on its own
// thread and reports through the media's event). Setting cancel cuts the wait short within a
// few tens of milliseconds.
bool ParseMedia(libvlc_media_t* media, int timeoutMs, const std::atomic<bool>* cancel = nullptr)
{
    struct TWait {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
    } wait;
    libvlc_event_manager_t* events = libvlc_media_event_manager(media);
    auto onParsed = [](const libvlc_event_t*, void* data) {
        auto* w = static_cast<TWait*>(data);
        std::lock_guard lock(w->Lock);
        w->Finished = true;
        w->Done.notify_all();
    };
    libvlc_event_attach(events, libvlc_MediaParsedChanged, onParsed, &wait);
    bool cancelled = false;
    if (libvlc_media_parse_with_options(media, libvlc_media_parse_local, timeoutMs) == 0) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs + 500);
        std::unique_lock lock(wait.Lock);
        auto done = [&] { return wait.Finished || libvlc_media_get_parsed_status(media) != 0; };
        for (;;) {
            if (cancel && cancel->load()) {
                cancelled = true;
                break;
            }
            const Clock::time_point now = Clock::now();
            if (done() || now >= deadline)
                break;
            Clock::duration step = deadline - now;
            if (cancel)
                step = std::min<Clock::duration>(step, std::chrono::milliseconds(20));
            wait.Done.wait_for(lock, step, done);
        }
    }
    if (cancelled)
        libvlc_media_parse_stop(media);
    libvlc_event_detach(events, libvlc_MediaParsedChanged, onParsed, &wait);
    return !cancelled && libvlc_media_get_parsed_status(media) == libvlc_media_parsed_status_done;
}

bool VideoTrackOf(libvlc_media_t* media, uint32_t& width, uint32_t& height, float& fps)
{
    if (media == nullptr)
        return false;
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        const libvlc_media_track_t* t = tracks[i];
        if (t->i_type != libvlc_track_video || t->video == nullptr)
            continue;
        width = t->video->i_width;
        height = t->video->i_height;
        fps = t->video->i_frame_rate_den != 0
                  ? float(t->video->i_frame_rate_num) / float(t->video->i_frame_rate_den)
                  : 0.0f;
        found = true;
    }
    if (tracks != nullptr)
        libvlc_media_tracks_release(tracks, count);
    return found;
}

}  // namespace

// One open's frame buffer. libVLC writes every frame into it on its decoding thread; the frame is
// shown only while this buffer is the sink's current one, so a closed player that still delivers
// a frame writes into its own buffer and never into the bitmap. The buffer lives until its
// player has been stopped and released.
class TVLCDecodeObj {
public:
    TVLCDecodeObj(int32_t width, int32_t height, TVLCDec::TFrameSink* sink)
        : Width(width), Height(height), FrameSize(size_t(width) * height * 4),
          Capacity(FrameSize + 64), Sink(sink)
    {
        // 64-byte alignment for libVLC's vector code.
        Buffer = static_cast<uint8_t*>(std::aligned_alloc(64, (Capacity + 63) / 64 * 64));
    }
    ~TVLCDecodeObj() { std::free(Buffer); }
    TVLCDecodeObj(const TVLCDecodeObj&) = delete;
    TVLCDecodeObj& operator=(const TVLCDecodeObj&) = delete;

    void DeliverFrame() const
    {
        std::lock_guard lock(Sink->Lock);
        if (Sink->Current != this || Buffer == nullptr || Sink->Target == nullptr)
            return;
        TBitmap32& target = *Sink->Target;
        if (Capacity <= FrameSize || target.ByteCount() != FrameSize)
            return;
        std::memcpy(target.Bits(), Buffer, FrameSize);
        Sink->Frames.fetch_add(1);
        if (Sink->Handler) {
            try {
                Sink->Handler(target);
            } catch (...) {
                // A failing handler must not take libVLC's thread down; the next frame comes.
            }
        }
    }

    static void* Lock(void* opaque, void** planes)
    {
        auto* self = static_cast<TVLCDecodeObj*>(opaque);
        planes[0] = self->Buffer;
        return nullptr;
    }
    static void Unlock(void*, void*, void* const*) {}
    static void Display(void* opaque, void*) { static_cast<TVLCDecodeObj*>(opaque)->DeliverFrame(); }

    const int32_t Width;
    const int32_t Height;
    const size_t FrameSize;
    const size_t Capacity;
    TVLCDec::TFrameSink* const Sink;
    uint8_t* Buffer = nullptr;
};

libvlc_instance_t* CreateVlcInstance(bool audio, bool avDemux)
{
    std::vector<const char*> args = {"--intf=dummy", "--ignore-config", "--quiet",
                                     "--no-video-title-show", "--vout=vdummy"};
    if (avDemux)
        args.push_back("--demux=avformat");
    if (!audio)
        args.push_back("--aout=adummy");
    return libvlc_new(int(args.size()), args.data());
}

libvlc_instance_t* GetPlaybackInstance()
{
    TInstances& i = Instances();
    std::lock_guard lock(i.Lock);
    if (i.Playback == nullptr)
        i.Playback = CreateVlcInstance(true, false);
    return i.Playback;
}

libvlc_instance_t* GetProbeInstance()
{
    TInstances& i = Instances();
    std::lock_guard lock(i.Lock);
    if (i.Probe == nullptr)
        i.Probe = CreateVlcInstance(false, true);
    return i.Probe;
}

void ReleaseVlcInstances()
{
    TInstances& i = Instances();
    std::lock_guard lock(i.Lock);
    for (libvlc_instance_t** p : {&i.Playback, &i.Probe}) {
        if (*p != nullptr)
            libvlc_release(*p);
        *p = nullptr;
    }
}

int64_t GetMediaLength(const QString& fileName, float& fps, const std::atomic<bool>* cancel)
{
    if (fileName.toLower().contains(QLatin1String(".mpg")))
        return 0;
    fps = -1;
    if (!glimora::IsRegularLocalFile(fileName))
        return 0;
    libvlc_instance_t* instance = GetProbeInstance();
    if (instance == nullptr)
        return 0;
    libvlc_media_t* media = libvlc_media_new_path(instance, fileName.toUtf8().constData());
    if (media == nullptr)
        return 0;
    int64_t length = 0;
    if (ParseMedia(media, kParseTimeoutMs, cancel)) {
        length = std::max<int64_t>(libvlc_media_get_duration(media), 0);
        uint32_t w = 0, h = 0;
        float rate = 0;
        if (length > 0 && VideoTrackOf(media, w, h, rate) && rate > 0)
            fps = rate;
    }
    libvlc_media_release(media);
    return length;
}

TVLCDec::TVLCDec(libvlc_instance_t* instance)
    : m_instance(instance), m_ownInstanceChoice(instance != nullptr), m_openWake(std::make_unique<TQvEvent>()),
      m_opener(std::make_unique<TQvThread>()), m_wake(std::make_unique<TQvEvent>()),
      m_releaser(std::make_unique<TQvThread>())
{
    m_opener->SetThreadName(QStringLiteral("VLCOpen"));
    m_opener->SetWorkMethod([this] { OpenWork(); }).SetLoop(true).Start();
    m_releaser->SetThreadName(QStringLiteral("VLCRelease"));
    m_releaser->SetWorkMethod([this] { ReleaseWork(); }).SetLoop(true).Start();
}

TVLCDec::~TVLCDec()
{
    // Close cuts a parse short, so the opening thread ends within moments.
    Close();
    m_opener->Stop();
    m_opener->WaitFor();
    m_opener.reset();
    m_releaser->Stop();
    m_releaser->WaitFor();
    m_releaser.reset();
    // Whatever the worker did not get to is stopped here, before the buffers go.
    std::vector<TPending> rest;
    {
        std::lock_guard lock(m_pendingLock);
        rest.swap(m_pending);
    }
    for (TPending& p : rest)
        StopAndRelease(p);
}

void TVLCDec::StopAndRelease(TPending& pending)
{
    if (pending.Player != nullptr) {
        libvlc_media_player_stop(pending.Player);
        libvlc_media_player_release(pending.Player);
    }
    pending.Player = nullptr;
    pending.Buffer.reset();
}

void TVLCDec::ReleaseWork()
{
    if (m_wake->WaitFor(INFINITE) != TWaitResult::wrSignaled)
        return;
    // Reset before taking the list, so that a close arriving meanwhile wakes the next round.
    m_wake->ResetEvent();
    std::vector<TPending> work;
    {
        std::lock_guard lock(m_pendingLock);
        work.swap(m_pending);
    }
    for (TPending& p : work)
        StopAndRelease(p);
}

std::unique_lock<std::recursive_mutex> TVLCDec::FrameLock() const
{
    return std::unique_lock<std::recursive_mutex>(m_sink.Lock);
}

uint64_t TVLCDec::FramesDelivered() const { return m_sink.Frames.load(); }

libvlc_instance_t* TVLCDec::Instance()
{
    std::lock_guard lock(m_playerLock);
    // The shared instance is made at its first use; that can take a while, so it happens here on
    // the opening thread.
    if (m_instance == nullptr && !m_ownInstanceChoice)
        m_instance = GetPlaybackInstance();
    return m_instance;
}

// The media again for an ended player: its size is known by now, so nothing is parsed.
void TVLCDec::SetMedia(const QString& name, bool location)
{
    libvlc_instance_t* instance = Instance();
    if (instance == nullptr || m_player == nullptr)
        return;
    const QByteArray utf8 = name.toUtf8();
    libvlc_media_t* media = location ? libvlc_media_new_location(instance, utf8.constData())
                                     : libvlc_media_new_path(instance, utf8.constData());
    if (media == nullptr)
        return;
    libvlc_media_player_set_media(m_player, media);
    libvlc_media_release(media);
}

void TVLCDec::Open(const QString& fileName, int32_t width, int32_t height)
{
    if (fileName.isEmpty() || width == 0 || height == 0)
        return;
    OpenAtSize(fileName, width, height, false);
}

void TVLCDec::OpenLocation(const QString& url, int32_t width, int32_t height)
{
    if (url.isEmpty() || width <= 0 || height <= 0)
        return;
    OpenAtSize(url, width, height, true);
}

void TVLCDec::OpenAtSize(const QString& name, int32_t width, int32_t height, bool location)
{
    Close();
    if (!m_bitmap)
        m_bitmap = std::make_unique<TBitmap32>();
    {
        std::lock_guard lock(m_sink.Lock);
        m_sink.Frames = 0;
    }
    FileName = name;
    m_location = location;
    m_width = width;
    m_height = height;
    TOpenJob job{0, name, width, height, location, m_stretch};
    {
        std::lock_guard lock(m_playerLock);
        job.Generation = m_generation;
    }
    {
        std::lock_guard lock(m_openLock);
        m_jobs.assign(1, std::move(job));
    }
    m_openWake->SetEvent();
}

void TVLCDec::OpenWork()
{
    if (m_openWake->WaitFor(INFINITE) != TWaitResult::wrSignaled)
        return;
    m_openWake->ResetEvent();
    std::vector<TOpenJob> jobs;
    {
        std::lock_guard lock(m_openLock);
        jobs.swap(m_jobs);
    }
    for (const TOpenJob& job : jobs)
        CarryOut(job);
}

void TVLCDec::CarryOut(const TOpenJob& job)
{
    auto current = [&] {
        std::lock_guard lock(m_playerLock);
        return job.Generation == m_generation;
    };
    // A FIFO or a device would hold libVLC's input on a writer that never comes.
    if (!job.Location && !glimora::IsRegularLocalFile(job.Name))
        return;
    libvlc_instance_t* instance = Instance();
    if (instance == nullptr || !current())
        return;
    const QByteArray utf8 = job.Name.toUtf8();
    libvlc_media_t* media = job.Location ? libvlc_media_new_location(instance, utf8.constData())
                                         : libvlc_media_new_path(instance, utf8.constData());
    if (media == nullptr)
        return;
    int32_t width = job.Width, height = job.Height;
    // Files are parsed ahead only for their picture size; a stream's parse would wait on the
    // network, and stretched frames take the size asked for anyway. A close cuts the parse short.
    if (!job.Location && !job.Stretch) {
        {
            std::lock_guard lock(m_openLock);
            m_parsing = media;
        }
        const bool parsed = current() && ParseMedia(media, kParseTimeoutMs);
        {
            std::lock_guard lock(m_openLock);
            m_parsing = nullptr;
        }
        uint32_t w = 0, h = 0;
        float fps = 0;
        if (parsed && VideoTrackOf(media, w, h, fps) && w > 0 && h > 0) {
            width = int32_t(std::min<uint32_t>(w, uint32_t(kMaxSide) + 1));
            height = int32_t(std::min<uint32_t>(h, uint32_t(kMaxSide) + 1));
        }
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !current()) {
        libvlc_media_release(media);
        return;
    }
    libvlc_media_player_t* player = libvlc_media_player_new(instance);
    if (player == nullptr) {
        libvlc_media_release(media);
        return;
    }
    libvlc_media_player_set_media(player, media);
    libvlc_media_release(media);
    auto buffer = std::make_shared<TVLCDecodeObj>(width, height, &m_sink);

    std::lock_guard lock(m_playerLock);
    if (job.Generation != m_generation) {
        // Closed or opened anew meanwhile: this player never played.
        libvlc_media_player_release(player);
        return;
    }
    {
        std::lock_guard sink(m_sink.Lock);
        m_bitmap->SetSize(width, height);
        m_bitmap->Resampler = rkNearest;
        m_sink.Target = m_bitmap.get();
        m_sink.Current = buffer.get();
        m_sink.Frames = 0;
    }
    // The callbacks and the format go in before play, so that the first frame already lands in
    // this open's buffer.
    libvlc_video_set_callbacks(player, &TVLCDecodeObj::Lock, &TVLCDecodeObj::Unlock, &TVLCDecodeObj::Display,
                               buffer.get());
    libvlc_video_set_format(player, "RV32", unsigned(width), unsigned(height), unsigned(width) * 4);
    libvlc_media_player_play(player);
    libvlc_audio_set_mute(player, m_mute ? 1 : 0);
    m_buffer = std::move(buffer);
    // A fresh player starts at the normal rate; a rate asked for meanwhile is set now.
    m_lastFrameRate = 0;
    m_player = player;
    if (const int32_t fps = m_wantedFrameRate.exchange(0); fps > 0)
        SetFrameRate(fps);
}

// The player of a closed open goes to the release worker with its buffer: stopping a player
// waits for libVLC's threads and must not hold up the main thread. The next open makes a fresh
// player, so the worker's stop can never fall on a player that plays new media.
void TVLCDec::Close()
{
    {
        // An open still on its way is dropped, its parse cut short.
        std::lock_guard lock(m_openLock);
        m_jobs.clear();
        if (m_parsing != nullptr)
            libvlc_media_parse_stop(m_parsing);
    }
    m_wantedFrameRate = 0;
    std::lock_guard lock(m_playerLock);
    ++m_generation;
    if (m_player == nullptr)
        return;
    {
        std::lock_guard sink(m_sink.Lock);
        m_sink.Current = nullptr;
        if (m_bitmap)
            m_bitmap->Clear(clBlack32);
    }
    {
        std::lock_guard pending(m_pendingLock);
        m_pending.push_back(TPending{m_player, std::move(m_buffer)});
    }
    m_player = nullptr;
    m_buffer.reset();
    m_wake->SetEvent();
}

void TVLCDec::Replay()
{
    if (FileName.isEmpty() || m_width == 0 || m_height == 0)
        return;
    {
        std::lock_guard lock(m_openLock);
        if (!m_jobs.empty() || m_parsing != nullptr)
            return;  // the open is still on its way
    }
    if (m_player != nullptr)
        SeekTime(0);
    else if (m_location)
        OpenLocation(FileName, m_width, m_height);
    else
        Open(FileName, m_width, m_height);
}

void TVLCDec::Resume()
{
    const int32_t state = GetState();
    if (state == StatePaused)
        libvlc_media_player_play(m_player);
    else if (state == StateEnded)
        SeekTime(0);
}

void TVLCDec::Pause()
{
    if (GetState() == StatePlaying)
        libvlc_media_player_set_pause(m_player, 1);
}

void TVLCDec::SeekTime(int64_t ms)
{
    if (m_player == nullptr)
        return;
    libvlc_media_player_set_time(m_player, ms);
    // An ended player does not seek; it is given its media again and restarted.
    if (ms < GetLength() && IsEnded() && !FileName.isEmpty()) {
        SetMedia(FileName, m_location);
        libvlc_media_player_play(m_player);
        if (ms > 0)
            libvlc_media_player_set_time(m_player, ms);
    }
}

float TVLCDec::MediaFps() const
{
    if (m_player == nullptr)
        return 0;
    libvlc_media_t* media = libvlc_media_player_get_media(m_player);
    uint32_t w = 0, h = 0;
    float fps = 0;
    VideoTrackOf(media, w, h, fps);
    if (media != nullptr)
        libvlc_media_release(media);
    return fps;
}

void TVLCDec::SetFrameRate(int32_t fps)
{
    std::lock_guard lock(m_playerLock);
    if (m_player == nullptr && fps >= 1 && fps <= 1000) {
        m_wantedFrameRate = fps;  // set once the player is there
        return;
    }
    if (m_player == nullptr || fps < 1 || fps > 1000 || fps == m_lastFrameRate || fps == GetFps())
        return;
    const float f = MediaFps();
    if (f <= 0)
        return;
    if (GetRatePercent() == glimora::DelphiRound(fps * 100.0 / f))
        return;
    libvlc_media_player_set_rate(m_player, float(fps) / f);
    m_lastFrameRate = fps;
}

void TVLCDec::SetMute(bool value)
{
    m_mute = value;
    if (m_player != nullptr)
        libvlc_audio_set_mute(m_player, value ? 1 : 0);
}

bool TVLCDec::IsMuted() const { return m_player != nullptr && libvlc_audio_get_mute(m_player) == 1; }

void TVLCDec::SetStretch(bool value)
{
    if (value == m_stretch)
        return;
    m_stretch = value;
    FileName.clear();
}

void TVLCDec::EnableFrameEvent()
{
    if (!OnFrame)
        return;
    std::lock_guard lock(m_sink.Lock);
    m_sink.Handler = OnFrame;
}

void TVLCDec::DisableFrameEvent()
{
    std::lock_guard lock(m_sink.Lock);
    m_sink.Handler = nullptr;
}

int32_t TVLCDec::GetState() const
{
    return m_player != nullptr ? int32_t(libvlc_media_player_get_state(m_player)) : 0;
}

int64_t TVLCDec::GetLength() const
{
    return m_player != nullptr ? std::max<int64_t>(libvlc_media_player_get_length(m_player), 0) : 0;
}

int64_t TVLCDec::GetTime() const
{
    return m_player != nullptr ? std::max<int64_t>(libvlc_media_player_get_time(m_player), 0) : 0;
}

int32_t TVLCDec::GetFps() const
{
    return m_player != nullptr ? int32_t(glimora::DelphiRound(MediaFps())) : -1;
}

int32_t TVLCDec::GetRatePercent() const
{
    return m_player != nullptr
               ? int32_t(glimora::DelphiRound(libvlc_media_player_get_rate(m_player) * 100.0))
               : -1;
}

bool TVLCDec::GetVideoSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (m_player == nullptr)
        return false;
    unsigned w = 0, h = 0;
    if (libvlc_video_get_size(m_player, 0, &w, &h) == 0 && w > 0 && h > 0) {
        width = int32_t(w);
        height = int32_t(h);
        return true;
    }
    // Before the first picture the parsed media knows the size.
    libvlc_media_t* media = libvlc_media_player_get_media(m_player);
    uint32_t tw = 0, th = 0;
    float fps = 0;
    const bool found = VideoTrackOf(media, tw, th, fps) && tw > 0 && th > 0 && tw <= uint32_t(kMaxSide) &&
                       th <= uint32_t(kMaxSide);
    if (media != nullptr)
        libvlc_media_release(media);
    if (!found)
        return false;
    width = int32_t(tw);
    height = int32_t(th);
    return true;
}
