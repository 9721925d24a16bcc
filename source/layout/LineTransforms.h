#pragma once
// Editing commands that move points or hand them to other ports without adding or deleting any:
// exchanging two ports' points (by a dragged label, a typed port name or a sub-controller's
// port order), stretching and spreading the selection, moving it by the arrow keys, and giving
// the canvas a new size with or without scaling the points. No widgets: the layout window and
// the form's edits call in, tests replay the same calls.
#include <QString>
#include <Qt>

#include "Line.h"

class TLineUndo;

class TLineTransforms {
public:
    static const QString SCannotSwap;     // "端口不能交换"
    static const QString SNoSuchPort;     // "没有此端口号"
    static const QString SPortHidden;     // "此端口是隐藏状态不能交换"
    static const QString SBadSize;        // the size edits hold no whole number

    TLineTransforms(TLineFrame& frame, TLineUndo& undo);

    // --- ports ---------------------------------------------------------------------------------
    // Every node of a goes to b and every node of b to a; the ports keep their settings.
    void ExchangePortPoints(TCom& a, TCom& b);
    // The label name a typed text stands for: "a.b" is "Ca-Pb", "a.b.c" is "Ca-b-Pc", anything
    // else is taken as typed.
    static QString LabelNameOf(const QString& typed);
    enum class TSwapResult { Swapped, CannotSwap, NoSuchPort, Hidden };
    // The marked label's port exchanges its points with the port whose label the typed text
    // names. No undo snapshot, as the drag of a label takes none either.
    TSwapResult SwapPortsByNumber(TCom& marked, const QString& typed);
    // A dragged label of port a dropped at the view point p: onto an end of another port the two
    // exchange points (that port reversed first when its last point was hit); onto the last point
    // of a's own port a is reversed. True when something changed.
    bool DropLabel(TCom& a, const TFloatPoint& p);
    // The end point of a non-empty port within the pick square around p; last tells which end.
    TCom* PortEndAt(const TFloatPoint& p, bool& last) const;
    // Ports i and n - 1 - i of a sub-controller exchange their points.
    void ReversePortOrder(TLEDControl* sub);

    // --- the selection -------------------------------------------------------------------------
    // Evens out the spacing of the selected points column by column (vertical) or row by row.
    void Stretch(bool horizontal, bool centred);
    // False when the moved selection would leave the canvas (or nothing is selected).
    bool MoveSelectionBy(int32_t dx, int32_t dy);
    // The selected points of each row spread over the whole canvas width about its centre.
    void SpreadRowsAcrossCanvas();
    // The ports of every sub-controller mirrored top to bottom together.
    void MirrorSubControllersVertical();

    // --- canvas size ---------------------------------------------------------------------------
    // Typing into the width (or height) edit; the frame's edit texts are updated by the caller.
    void SizeTyped(bool width, const QString& text, bool scaleTicked);
    // "确定", Enter or Esc of the size edits; false when the typed text is no whole number (the
    // user has been told) or a zero size leaves the resize pending.
    bool ConfirmResize(bool apply, bool scale);
    // False (and nothing changed) for a size of 0 or less or one no editor could hold.
    bool ResizeLayout(int32_t w, int32_t h, bool scale);
    void ScaleSelection(int32_t w, int32_t h);
    void WrapLayoutColumns(int32_t cols);
    // The editor renewed after the canvas changed size; full tells the main form too.
    void Renew(bool full);

    // Hides the inline label editor when ResizeLayout renews the editor.
    std::function<void()> OnHideLabelEditor;

private:
    void PlaceView(TLnfData& n) const;
    void KeepOnCanvas(TLnfData& n) const;
    void AfterMove();

    TLineFrame& m_frame;
    TLineUndo& m_undo;
};

// The port labels in the select tool: a press on a label marks it and starts dragging it, a
// double click opens the inline editor on it, and the next press drops it onto a port end or
// exchanges the ports whose name was typed. The view hands in presses in view units.
class TLabelPick {
public:
    TLabelPick(TLineFrame& frame, TLineTransforms& transforms);

    // The inline editor: shown at a view point with a text, hidden (true when it was shown), its
    // text. Without them the pick has no editor and uses the marked label's own text.
    std::function<void(const TFloatPoint& at, const QString& text)> ShowEditor;
    std::function<bool()> HideEditor;
    std::function<QString()> EditorText;

    TCom* Marked() const { return m_marked; }
    bool Dragging() const { return m_frame.FDraggingLabel; }
    // The last label whose box holds p and whose port is shown.
    TTextPos* LabelAt(const TFloatPoint& p) const;
    // True when the press was taken.
    bool Press(const TFloatPoint& p, Qt::MouseButton button, bool doubleClick);
    // The dragged label follows the pointer.
    void Move(const TFloatPoint& p);
    // A click into the inline editor selects the number under the caret: the part of the name
    // between "-" that holds it, without its letter "C" or "P" where the part has one.
    static void NumberUnderCaret(const QString& text, int caret, int& start, int& length);
    // Enter in the inline editor.
    TLineTransforms::TSwapResult EditorEnter();
    // A right press while a label is dragged drops it where it is.
    void Drop(const TFloatPoint& p);
    void Unmark();

private:
    TLineFrame& m_frame;
    TLineTransforms& m_transforms;
    TCom* m_marked = nullptr;
};
