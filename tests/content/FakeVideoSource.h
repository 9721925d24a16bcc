#pragma once
// A scripted video source for the video players: the test sets its state, position and length,
// and reads back what the player asked of it.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "RegionVLC.h"

struct FakeVideoState {
    int32_t State = 0;
    int64_t Time = 0;
    int64_t Length = 0;
    QString File;
    bool Stretch = false;
    TBitmap32 Frame;
    std::vector<std::string> Log;

    void Clear() { Log.clear(); }
};

class FakeVideoSource : public TVideoSource {
public:
    explicit FakeVideoSource(std::shared_ptr<FakeVideoState> state) : m_s(std::move(state)) {}

    void SetStretch(bool value) override { m_s->Stretch = value; }
    void Open(const QString& fileName, int32_t width, int32_t height) override
    {
        Add("Open " + fileName.toStdString() + " " + std::to_string(width) + "x" + std::to_string(height));
        m_s->File = fileName;
        m_s->State = 1;  // opening, as libVLC reports right after play
        m_s->Time = 0;
    }
    void Close() override
    {
        Add("Close");
        m_s->State = 0;
    }
    void Pause() override
    {
        if (m_s->State == TVLCDec::StatePlaying) {
            Add("Pause");
            m_s->State = TVLCDec::StatePaused;
        }
    }
    void Resume() override
    {
        if (m_s->State == TVLCDec::StatePaused) {
            Add("Resume");
            m_s->State = TVLCDec::StatePlaying;
        } else if (m_s->State == TVLCDec::StateEnded) {
            SeekTime(0);
        }
    }
    void Replay() override
    {
        Add("Replay");
        m_s->State = TVLCDec::StatePlaying;
        m_s->Time = 0;
    }
    void SeekTime(int64_t ms) override
    {
        if (m_s->State == 0)
            return;  // no player
        Add("Seek " + std::to_string(ms));
        m_s->Time = ms;
        if (m_s->State == TVLCDec::StateEnded)
            m_s->State = TVLCDec::StatePlaying;
    }
    void SetFrameRate(int32_t fps) override { Add("Rate " + std::to_string(fps)); }
    int32_t GetState() const override { return m_s->State; }
    int64_t GetTime() const override { return m_s->Time; }
    int64_t GetLength() const override { return m_s->State != 0 ? m_s->Length : 0; }
    QString FileName() const override { return m_s->File; }
    void WithFrame(const std::function<void(const TBitmap32&)>& draw) const override
    {
        if (!m_s->Frame.Empty())
            draw(m_s->Frame);
    }

private:
    void Add(const std::string& s) { m_s->Log.push_back(s); }
    std::shared_ptr<FakeVideoState> m_s;
};
