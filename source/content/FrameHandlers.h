#pragma once
// An ordered chain of frame handlers. Several parts of the shell look at or change every frame
// (Bluetooth effects, the mask, the ultrasonic input); each adds its own handler, and they run in
// the order they were added, so a later one never silently replaces an earlier one.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TBitmap32;

class TFrameHandlerChain {
public:
    using THandler = std::function<void(TBitmap32& bitmap)>;

    // Returns the handler's id for Remove.
    int32_t Add(THandler handler)
    {
        m_handlers.push_back({++m_lastId, std::move(handler)});
        return m_lastId;
    }
    void Remove(int32_t id)
    {
        std::erase_if(m_handlers, [id](const Entry& e) { return e.id == id; });
    }
    void Clear() { m_handlers.clear(); }
    bool Assigned() const { return !m_handlers.empty(); }
    size_t Count() const { return m_handlers.size(); }

    // A handler may add or remove handlers; the change takes effect with the next frame.
    void Raise(TBitmap32& bitmap) const
    {
        if (m_handlers.empty())
            return;
        const auto handlers = m_handlers;
        for (const auto& e : handlers)
            e.handler(bitmap);
    }

private:
    struct Entry {
        int32_t id;
        THandler handler;
    };
    std::vector<Entry> m_handlers;
    int32_t m_lastId = 0;
};
