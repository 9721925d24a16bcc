#pragma once
// The rules of the controller and port tree, without the tree widget: what nodes a document
// gives, what a drop does, what the selection and check boxes write into the document, how the
// context menus are prepared, and how long the link-state highlight lasts. The widget shows
// what these say and forwards the user's actions.
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "Line.h"

// One node of the tree as a rebuild gives it.
struct TLineTreeNode {
    QString Caption;
    TLayoutObject Object;
    bool Checked = true;
    bool Expanded = false;
    std::vector<TLineTreeNode> Children;
};

struct TLineTreeBuild {
    std::vector<TLineTreeNode> Roots;
    // Path of child indices from the roots to the node to select; empty for none.
    std::vector<int> SelectPath;
};

enum class TDropAction { None, SwapPorts, HiddenPort, SwapSubControls, SwapControls };

// A timer that the highlight switches on and off; re-enabling a running timer does not restart it.
class ITreeTimer {
public:
    virtual ~ITreeTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    std::function<void()> OnTimer;
};

// Which entries of the controller and port menus show and which are ticked.
struct TTreeMenuState {
    bool HdmiVisible = false;
    bool HdmiChecked = false;
    // "IC", "RGB", "清除 IC", "W模式" and "RGB自定义"; in the port menu "RGB", "W模式", "RGB自定义".
    bool ChipEntriesVisible = true;
    int CopyModeChecked = -1;    // "无", "水平复制", "竖直复制"
    int WhiteModeChecked = -1;   // "无", "W模式", "W在前", "WY"
    int ColorOrderChecked = -1;  // "默认", "RBG", "GRB", "GBR", "BRG", "BGR", "RGB"
    QStringList CustomOrders;    // the "RGB自定义" submenu
};

class TLineTree {
public:
    static constexpr int HighlightMs = 15000;
    static const QString SHiddenPort;

    explicit TLineTree(TLineFrame& frame) : m_frame(frame) {}

    // The nodes of the document; sets the current port from the marks and the units' enabled
    // bytes as a rebuild does.
    TLineTreeBuild Build();
    static QString ControllerCaption(const TLEDControl& control, int32_t number);
    static QString SubControlCaption(const TMasterControl& master, int32_t index);

    // Drag over: both controllers (or sub-controllers) or both ports.
    static bool CanDragOver(const TLayoutObject& s, const TLayoutObject& t);
    static TDropAction DecideDrop(const TLayoutObject& s, const TLayoutObject& t);
    // Carries out the drop; the caller renews the tree, labels and view, and shows the message
    // for HiddenPort.
    TDropAction Drop(const TLayoutObject& s, const TLayoutObject& t);

    // A node became the selected one. selectChecked: the select action is checked.
    void SelectionChanged(const TLayoutObject& object, bool selectChecked);
    // A node's check box changed to checked.
    void CheckChanged(const TLayoutObject& object, bool checked);
    static void ExpansionChanged(const TLayoutObject& object, bool expanded);

    static TTreeMenuState ControllerMenu(const TLEDControlHelper& document, const TLEDControl& control);
    static TTreeMenuState PortMenu(const TLEDControlHelper& document, const TCom& port);

    static QColor LinkStateColor(uint8_t state);

    // The highlight: on until the timer's first tick after switching it on.
    void SetTimer(ITreeTimer* timer);
    void SetTreeHighlight(bool value);
    bool Highlight() const { return m_highlight; }
    std::function<void()> OnHighlightChanged;

    // Called where an undo snapshot is due, before the document changes.
    std::function<void()> OnSnapshot;
    // Called where the point selection is cleared.
    std::function<void()> OnClearSelection;

private:
    void BuildPortNodes(TCustomSDControl& unit, TLineTreeNode& parent, std::vector<int> path,
                        std::vector<int>& select);
    bool SelectionTouches(const TCom& port) const;
    void ClearSelection();
    void Snapshot();

    TLineFrame& m_frame;
    ITreeTimer* m_timer = nullptr;
    bool m_highlight = false;
};

// Swaps the lamp nodes of two ports; the nodes move, neither port frees them.
void ExchangePortPoints(TCom& a, TCom& b);
