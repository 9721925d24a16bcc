// The audio back end: sounds held in memory played through libVLC's media callbacks.
#include "GlimoraAudio.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Plays sounds straight from caller-owned memory through libVLC. One counted instance serves all
// streams, and each stream pairs a memory range with its own media player. GlimAudio_Init must
// succeed before GlimAudio_StreamCreate can return a stream, whose pointer is then the handle for
// play, stop, state and free. During playback libVLC pulls the bytes through the four media
// callbacks. The lock guards the instance and its user count, not the streams.
#define GLIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TState {
    std::mutex Lock;
    int Users = 0;
    libvlc_instance_t* Instance = nullptr;
};

TState& State()
{
    static TState state;
    return state;
}

struct TStream {
    const unsigned char* Data = nullptr;
    int64_t Size = 0;
    libvlc_media_player_t* Player = nullptr;
};

// One reader per open: libVLC opens the media again when it repeats it.
struct TReader {
    const TStream* Stream;
    int64_t Pos = 0;
};

// The reader stored in *datap comes back as opaque in the other three callbacks, and CloseMedia
// deletes it. It starts at position 0, so a repeat begins at the first byte.
int OpenMedia(void* opaque, void** datap, uint64_t* sizep)
{
    auto* stream = static_cast<TStream*>(opaque);
    *datap = new TReader{stream};
    *sizep = static_cast<uint64_t>(stream->Size);
    return 0;
}

ssize_t ReadMedia(void* opaque, unsigned char* buf, size_t len)
{
    auto* reader = static_cast<TReader*>(opaque);
    const int64_t left = reader->Stream->Size - reader->Pos;
    // Limited to what is left: with Size 10, Pos 8 and len 4, n is 2. At the end n is 0, which
    // libVLC takes as the end of the stream.
    const size_t n = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(left, static_cast<int64_t>(len))));
    std::memcpy(buf, reader->Stream->Data + reader->Pos, n);
    reader->Pos += static_cast<int64_t>(n);
    return static_cast<ssize_t>(n);
}

int SeekMedia(void* opaque, uint64_t offset)
{
    auto* reader = static_cast<TReader*>(opaque);
    // Compared unsigned, before the cast, so a huge offset cannot turn into a negative position.
    // An offset equal to Size is accepted, and the next read then returns 0.
    if (offset > static_cast<uint64_t>(reader->Stream->Size))
        return -1;
    reader->Pos = static_cast<int64_t>(offset);
    return 0;
}

void CloseMedia(void* opaque) { delete static_cast<TReader*>(opaque); }

}  // namespace

GLIM_EXPORT int GlimAudio_Init(const char* outputModule)
{
    TState& s = State();
    std::lock_guard lock(s.Lock);
    // outputModule counts only in the call that creates the instance; later calls just add a user.
    if (!s.Instance) {
        std::vector<const char*> args = {"--intf=dummy", "--ignore-config", "--quiet", "--no-video"};
        // Declared outside the if because args keeps a pointer to its characters until libvlc_new
        // has run.
        std::string aout;
        if (outputModule && *outputModule) {
            aout = std::string("--aout=") + outputModule;
            args.push_back(aout.c_str());
        }
        s.Instance = libvlc_new(static_cast<int>(args.size()), args.data());
        if (!s.Instance)
            return 0;
    }
    ++s.Users;
    return 1;
}

GLIM_EXPORT void GlimAudio_Free(void)
{
    TState& s = State();
    std::lock_guard lock(s.Lock);
    if (s.Users == 0)
        return;
    // Streams still open keep their own reference to the instance.
    if (--s.Users == 0 && s.Instance) {
        libvlc_release(s.Instance);
        s.Instance = nullptr;
    }
}

GLIM_EXPORT void* GlimAudio_StreamCreate(const void* data, int64_t size, int loop)
{
    if (!data || size <= 0)
        return nullptr;
    TState& s = State();
    std::lock_guard lock(s.Lock);
    if (!s.Instance)
        return nullptr;
    // The bytes are not copied. The callbacks receive this object's address, so it must outlive
    // the player.
    auto* stream = new TStream{static_cast<const unsigned char*>(data), size, nullptr};
    libvlc_media_t* media =
        libvlc_media_new_callbacks(s.Instance, OpenMedia, ReadMedia, SeekMedia, CloseMedia, stream);
    if (!media) {
        delete stream;
        return nullptr;
    }
    libvlc_media_add_option(media, ":no-video");
    if (loop)
        libvlc_media_add_option(media, ":input-repeat=65535");
    stream->Player = libvlc_media_player_new_from_media(media);
    // The player holds its own reference to the media.
    libvlc_media_release(media);
    if (!stream->Player) {
        delete stream;
        return nullptr;
    }
    return stream;
}

GLIM_EXPORT int GlimAudio_ChannelPlay(void* handle, int restart)
{
    auto* stream = static_cast<TStream*>(handle);
    if (!stream)
        return 0;
    // Stopping first makes play begin at the start; without it, a stream already playing carries
    // on.
    if (restart)
        libvlc_media_player_stop(stream->Player);
    return libvlc_media_player_play(stream->Player) == 0 ? 1 : 0;
}

GLIM_EXPORT int GlimAudio_ChannelStop(void* handle)
{
    auto* stream = static_cast<TStream*>(handle);
    if (!stream)
        return 0;
    libvlc_media_player_stop(stream->Player);
    return 1;
}

GLIM_EXPORT void GlimAudio_StreamFree(void* handle)
{
    auto* stream = static_cast<TStream*>(handle);
    if (!stream)
        return;
    // Stopping joins libVLC's threads, so no callback reads the memory once this returns.
    libvlc_media_player_stop(stream->Player);
    libvlc_media_player_release(stream->Player);
    delete stream;
}

GLIM_EXPORT int GlimAudio_ChannelIsActive(void* handle)
{
    auto* stream = static_cast<TStream*>(handle);
    if (!stream)
        return 0;
    // Opening and buffering count as active, so a stream just started is not mistaken for a
    // finished one. Paused, stopped, ended and failed streams give 0.
    switch (libvlc_media_player_get_state(stream->Player)) {
    case libvlc_Opening:
    case libvlc_Buffering:
    case libvlc_Playing:
        return 1;
    default:
        return 0;
    }
}
