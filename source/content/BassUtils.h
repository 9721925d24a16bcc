#pragma once
// TBassPlayer plays one sound held in memory, looping or not, through the audio back end that the
// program carries in its resources and maps from memory. Without the back end or without an
// output device every operation does nothing; none of them throws.
#include <QByteArray>
#include <cstdint>
#include <memory>

class TStream;
class TMemoryStream;

class TBassPlayer {
public:
    TBassPlayer();
    TBassPlayer(const TBassPlayer&) = delete;
    TBassPlayer& operator=(const TBassPlayer&) = delete;
    // Frees the stream and lets go of the output; other players keep playing.
    virtual ~TBassPlayer();

    // Frees the current sound, copies stream from its position to its end and makes a new sound
    // of it. A sound that cannot be made leaves no stream.
    virtual void LoadFromStream(TStream& stream, bool loop);
    virtual void Play(bool restart);
    virtual void Stop();
    virtual void FreeStream();

    bool HasStream() const { return m_stream != nullptr; }
    // Bytes of the sound held for the stream; 0 without one.
    int64_t SoundSize() const;
    // True while the sound is opening or playing.
    bool IsActive() const;

    // True when the back end is mapped and complete.
    static bool Available();
    // The libVLC audio output the next first player opens ("adummy" plays into nothing; empty is
    // the default device). Tests use it to run without a sound card.
    static void SetOutputModule(const QByteArray& name);

private:
    void EnsureOutput();

    void* m_stream = nullptr;
    std::unique_ptr<TMemoryStream> m_data;
    bool m_initialised = false;
};
