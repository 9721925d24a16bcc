#pragma once
#include <QToolButton>
#include <functional>

// A button showing a colour (Windows colour); a click asks for another one.
class TColorButton : public QToolButton {
public:
    explicit TColorButton(uint32_t color, QWidget* parent = nullptr);
    uint32_t Color() const { return m_color; }
    // Raises OnColorChange when the colour differs.
    void SetColor(uint32_t color);
    std::function<bool(uint32_t& color)> Choose;
    std::function<void()> OnColorChange;

private:
    uint32_t m_color = 0;
};
