#pragma once
// Fakes for the player tests: content items of any kind, players that log what the region asks of
// them, and a play window that records what is painted on it.
#include <QRect>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LEDControl.h"
#include "PlayWindow.h"
#include "ShellServices.h"

namespace fakes {

class Item : public TInterfacedObjectEx, public ILEDDraw, public IDisplayKind {
public:
    Item(uint8_t kind, QString name, bool selected = false)
        : m_kind(kind), m_name(std::move(name)), m_selected(selected)
    {
    }
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 4; }
    QString GetName() override { return m_name; }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return m_selected; }
    void SetSelected(bool value) override { m_selected = value; }
    void RenumberNames() override {}
    uint8_t GetKind() override { return m_kind; }

private:
    uint8_t m_kind;
    QString m_name;
    bool m_selected;
};

inline ILEDDrawPtr NewItem(uint8_t kind, const QString& name, bool selected = false)
{
    return std::make_shared<Item>(kind, name, selected);
}

inline QString NameOf(const ILEDDrawPtr& item) { return item ? item->GetName() : QStringLiteral("-"); }

// A window with the given items, at rect.
inline ILEDDrawPtr NewWindow(const std::vector<ILEDDrawPtr>& items, TRect rect = {0, 0, 200, 200})
{
    auto w = std::make_shared<TLEDWindow>();
    TWindowRec rec = w->GetWindowRec();
    rec.Rect = rect;
    w->StoreWindowRec(rec);
    for (const auto& item : items)
        w->AddContent(item);
    return w;
}

// Logs every call as "<kind>:<call>" and fills the region's rectangle with its colour. With
// framesPerItem > 0 it paces and advances the region after that many content frames.
class Player : public TRegionPlayer {
public:
    Player(uint8_t kind, std::vector<std::string>* log, int32_t framesPerItem = 0)
        : m_kind(kind), m_log(log), m_framesPerItem(framesPerItem)
    {
    }
    void Start(const ILEDDrawPtr& content) override
    {
        Add("Start " + NameOf(content).toStdString());
        Window->ItemLength = m_framesPerItem;
        Window->FrameCounter = 0;
    }
    void RenderFrame(TBitmap32& bitmap) override
    {
        ++renders;
        const TRect& r = Window->Rect;
        bitmap.FillRect(r.Left, r.Top, r.Right, r.Bottom, Color);
        if (m_framesPerItem > 0) {
            Window->Pace();
            if (Window->FrameCounter >= Window->ItemLength)
                Window->Advance();
        }
    }
    void SetRunning(uint8_t kind, bool running, bool keep) override
    {
        Add("SetRunning " + std::to_string(kind) + (running ? " on" : " off") + (keep ? " keep" : ""));
    }
    void Finish() override { Add("Finish"); }
    void SetStretch(bool value) override { Add(value ? "Stretch on" : "Stretch off"); }

    int renders = 0;
    TColor32 Color = 0xFF00FF00;

private:
    void Add(const std::string& s)
    {
        if (m_log)
            m_log->push_back(std::to_string(m_kind) + ":" + s);
    }
    uint8_t m_kind;
    std::vector<std::string>* m_log;
    int32_t m_framesPerItem;
};

// Makes a Player per kind and keeps the ones it made, so tests can reach them.
struct PlayerShop {
    std::vector<std::string> log;
    std::map<uint8_t, Player*> made;
    int32_t framesPerItem = 0;
    std::map<uint8_t, TColor32> colors;

    TRegionPlayerFactory Factory()
    {
        return [this](uint8_t kind) -> std::unique_ptr<TRegionPlayer> {
            auto p = std::make_unique<Player>(kind, &log, framesPerItem);
            if (colors.count(kind))
                p->Color = colors[kind];
            made[kind] = p.get();
            return p;
        };
    }
};

// Records what is painted where.
class PlayForm : public IPlayForm {
public:
    PlayForm(int32_t w, int32_t h) : width(w), height(h) {}
    int32_t ClientWidth() const override { return width; }
    int32_t ClientHeight() const override { return height; }
    void SetClientSize(int32_t w, int32_t h) override
    {
        width = w;
        height = h;
        if (back.Width() != w || back.Height() != h)
            back.SetSize(w, h);
    }
    void PaintFrame(const TBitmap32& frame, const QRect& src, int32_t dstX, int32_t dstY) override
    {
        paints.push_back({src, dstX, dstY});
        if (back.Width() != width || back.Height() != height)
            back.SetSize(width, height);
        back.Draw(dstX, dstY, src, frame);
    }
    TBitmap32* TakeFrame(TBitmap32& frame) override
    {
        if (!takeFrames)
            return nullptr;
        if (back.Width() != width || back.Height() != height)
            back.SetSize(width, height);
        if (frame.Empty() || frame.Width() != back.Width() || frame.Height() != back.Height())
            return nullptr;
        ++takes;
        back.SwapPixels(frame);
        return &back;
    }
    TBitmap32* Bitmap() override { return &back; }
    int32_t Left() const override { return 0; }
    int32_t Top() const override { return 0; }
    void ResetBitmap() override
    {
        back.SetSize(width, height);
        back.Clear(clBlack32);
    }
    void CaptureWindow() override {}

    struct Paint {
        QRect src;
        int32_t x, y;
    };
    int32_t width, height;
    std::vector<Paint> paints;
    TBitmap32 back;
    // Set, whole frames of the form's size are taken over rather than painted.
    bool takeFrames = false;
    int takes = 0;
};

}  // namespace fakes
