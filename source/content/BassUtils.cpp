/*
 * Plays sounds from memory through an audio back end that is loaded from an embedded resource and
 * shared by all players. LoadFromStream copies the sound, opens the player's output if it is not
 * open yet and creates a back-end stream over the copy; Play, Stop and IsActive then work on that
 * handle and have no effect, or give false, while there is none. The output module's name is read
 * when a player opens its output, so it has to be set before that player's first sound.
 */
#include "BassUtils.h"

#include <QFile>
#include <mutex>

#include "MemDLLImport.h"
#include "Streams.h"
#include "audio/GlimoraAudio.h"

namespace {

// The resource the build puts the back end in.
const char* const kBackendResource = ":/audio/glimora-audio.so";

struct TBinding {
    HMEMMODULE Module = nullptr;
    TGlimAudioInit Init = nullptr;
    TGlimAudioFree Free = nullptr;
    TGlimAudioStreamCreate StreamCreate = nullptr;
    TGlimAudioChannelPlay ChannelPlay = nullptr;
    TGlimAudioChannelStop ChannelStop = nullptr;
    TGlimAudioStreamFree StreamFree = nullptr;
    TGlimAudioChannelIsActive ChannelIsActive = nullptr;

    bool Complete() const
    {
        return Init && Free && StreamCreate && ChannelPlay && ChannelStop && StreamFree && ChannelIsActive;
    }
};

template <typename F>
void Resolve(HMEMMODULE module, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(MemGetProcAddress(module, name));
}

// Mapped once, on first use, and kept for the rest of the run: unloading it at exit could pull it
// from under libVLC threads that are still winding down.
const TBinding& Binding()
{
    // A failed load is kept just like a successful one: later calls get the empty binding and do
    // not try again.
    static const TBinding binding = [] {
        TBinding b;
        QFile file(QString::fromLatin1(kBackendResource));
        if (!file.open(QIODevice::ReadOnly))
            return b;
        const QByteArray image = file.readAll();
        b.Module = MemLoadLibrary(image.constData(), static_cast<size_t>(image.size()));
        if (!b.Module)
            return b;
        Resolve(b.Module, "GlimAudio_Init", b.Init);
        Resolve(b.Module, "GlimAudio_Free", b.Free);
        Resolve(b.Module, "GlimAudio_StreamCreate", b.StreamCreate);
        Resolve(b.Module, "GlimAudio_ChannelPlay", b.ChannelPlay);
        Resolve(b.Module, "GlimAudio_ChannelStop", b.ChannelStop);
        Resolve(b.Module, "GlimAudio_StreamFree", b.StreamFree);
        Resolve(b.Module, "GlimAudio_ChannelIsActive", b.ChannelIsActive);
        // All or nothing: one missing function unloads the module and clears the pointers into it.
        // A non-null Module therefore means that each function can be called, and callers test
        // nothing else.
        if (!b.Complete()) {
            MemFreeLibrary(b.Module);
            b = TBinding{};
        }
        return b;
    }();
    return binding;
}

std::mutex& OutputLock()
{
    static std::mutex lock;
    return lock;
}
QByteArray& OutputModule()
{
    static QByteArray name;
    return name;
}

}  // namespace

bool TBassPlayer::Available() { return Binding().Module != nullptr; }

void TBassPlayer::SetOutputModule(const QByteArray& name)
{
    std::lock_guard lock(OutputLock());
    OutputModule() = name;
}

TBassPlayer::TBassPlayer() = default;

// The output opens with the first sound, so a screen that never plays one never starts libVLC.
void TBassPlayer::EnsureOutput()
{
    const TBinding& b = Binding();
    if (m_initialised || !b.Module)
        return;
    QByteArray output;
    {
        // The name is copied under the lock, so another thread can set a new one meanwhile and the
        // lock is not held while the output opens.
        std::lock_guard lock(OutputLock());
        output = OutputModule();
    }
    m_initialised = b.Init(output.isEmpty() ? nullptr : output.constData()) != 0;
}

TBassPlayer::~TBassPlayer()
{
    // The stream goes first, while the output it plays on is still open.
    TBassPlayer::FreeStream();
    // Counted: the output closes with the last player, not with this one.
    if (m_initialised)
        Binding().Free();
}

void TBassPlayer::LoadFromStream(TStream& stream, bool loop)
{
    FreeStream();
    auto data = std::make_unique<TMemoryStream>();
    // Only what lies after the current position is taken: a stream of 100 bytes at position 40
    // gives a sound of 60.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (left > 0)
        data->CopyFrom(stream, left);
    if (data->Size() == 0)
        return;
    EnsureOutput();
    const TBinding& b = Binding();
    if (!m_initialised)
        return;
    m_stream = b.StreamCreate(data->Memory(), data->Size(), loop ? 1 : 0);
    // The back end was given a pointer into this memory, so the copy is kept as long as the
    // handle. Moving the unique_ptr does not move the bytes. When no stream could be created, the
    // copy is dropped on return and SoundSize stays 0.
    if (m_stream)
        m_data = std::move(data);
}

void TBassPlayer::Play(bool restart)
{
    if (m_stream)
        Binding().ChannelPlay(m_stream, restart ? 1 : 0);
}

void TBassPlayer::Stop()
{
    if (m_stream)
        Binding().ChannelStop(m_stream);
}

void TBassPlayer::FreeStream()
{
    if (m_stream) {
        // Freed before m_data is released, since the stream was created over those bytes.
        Binding().StreamFree(m_stream);
        m_stream = nullptr;
    }
    m_data.reset();
}

bool TBassPlayer::IsActive() const { return m_stream && Binding().ChannelIsActive(m_stream) != 0; }

int64_t TBassPlayer::SoundSize() const { return m_data ? m_data->Size() : 0; }
