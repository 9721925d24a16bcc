#pragma once
// The expand display: a borderless black window at the top edge of the screen that a serial/HDMI
// sending card reads its picture from. Every painted frame's pixels are packed into it in reading
// order, wrapped to the window's width. It runs while playing with "Expanded" on and the layout in
// output mode 1.
#include <QRect>
#include <QWidget>
#include <cstdint>

class TBitmap32;
class TLEDView;

class TExpandFrm : public QWidget {
    Q_OBJECT
public:
    // The bitmap painted; not owned.
    explicit TExpandFrm(const TBitmap32* bitmap = nullptr);
    void SetBitmap(const TBitmap32* bitmap) { m_bitmap = bitmap; }

    // The view whose painted frames feed the window, and its handler there.
    TLEDView* View = nullptr;
    int32_t HandlerId = 0;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const TBitmap32* m_bitmap = nullptr;
};

namespace glimora {
// The widest region the sending card reads.
inline constexpr int32_t kMaxExpandWidth = 1920;
// Where the window goes for a canvas of canvasWidth x canvasHeight; an empty rectangle when it
// must not show (expand off, another output mode, no width or an empty canvas). A width above the
// card's limit is cut to it.
QRect ExpandPlacement(bool expanded, int32_t outputMode, int32_t expandX, int32_t expandWidth, int32_t canvasWidth,
                      int32_t canvasHeight);
// Clears expand and copies into it, from the start of both, as many pixels as the smaller holds.
void WrapIntoExpand(const TBitmap32& frame, TBitmap32& expand);
// The window can be placed by the program itself (X11 and the headless test platform; not
// Wayland, where the compositor decides).
bool CanPlaceWindows();
}  // namespace glimora
