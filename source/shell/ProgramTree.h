#pragma once
// The program tree of the main window's page "节目": the programs of the current screen, their
// windows and content items, the property frame of the selected node beside it, and the commands
// that create, copy, paste, delete and reorder nodes. The editing rules are the editor's; the tree
// asks it, keeps the selection and shows the result. While playing, selecting a node of another
// program switches playback to it with the output kept running.
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "CustomLEDForm.h"
#include "LEDView.h"
#include "ProgramEditor.h"

class TTextEdit;

// True only for a program whose windows hold at least one valid content item.
bool CanPlay(const ILEDDrawPtr& node);

// The main form as the tree sees it, beyond what the property frames need.
class IProgramTreeHost : public ILEDFormHost, public IProgramEditorHost {
public:
    // Both bases ask for the current screen; one answer serves both.
    using ILEDFormHost::CurrentView;

    virtual void SaveProgramFile() = 0;
    // A modal box with an OK button.
    virtual void MessageBox(const QString& caption, const QString& text) = 0;

    // Play window
    virtual bool PlayWindowExists() = 0;
    virtual void EnsurePlayWindow() = 0;
    virtual void SetPlayMode(int32_t mode) = 0;
    virtual void SetPlayControlsVisible(bool value) = 0;
    virtual void ShowPlayWindow() = 0;

    // Playback
    virtual void SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations) = 0;
    // The two flags a program switch sets around its stop and restart.
    virtual void SetPlayingFlag(bool value) = 0;
    virtual void SetQuickStop(bool value) = 0;
    virtual void SetPlayButtonState(int32_t state) = 0;
};

// Makes the property frame of a content kind (2..8); null where there is none yet.
using TDisplayFrameFactory = std::function<TCustomLEDForm*(uint8_t kind, ILEDFormHost* host, QWidget* parent)>;

class TProgramTree : public QWidget {
public:
    explicit TProgramTree(IProgramTreeHost* host, QWidget* parent = nullptr);
    ~TProgramTree() override;

    // Tree maintenance
    void RebuildTree();
    QTreeWidgetItem* FindTreeNode(const ILEDDrawPtr& data) const;
    void SelectTreeNode(const ILEDDrawPtr& data);
    void MarkSelectedNode();
    ILEDDrawPtr FindSelectedProgram();
    void SelectProgramInView(const ILEDDrawPtr& node);
    TLEDItem* GetCurrentItem() const;
    void ViewDisplayChanged(const ILEDDrawPtr& display);
    static ILEDDrawPtr NodeData(const QTreeWidgetItem* node);
    // The data of the tree's current node; null when none.
    ILEDDrawPtr SelectedTreeData() const;
    // The text of the selected node (the screen label when the screen is selected).
    void SetSelectedNodeText(const QString& text);

    // Property frames
    void HostFrame(TCustomLEDForm* frame);
    void ShowProgramFrame(const ILEDDrawPtr& node, bool select);
    void ShowWindowFrame(const ILEDDrawPtr& node, bool select);
    void ShowDisplayFrame(const ILEDDrawPtr& node, bool select);
    void ShowScreenFrame(const ILEDDrawPtr& node);
    // Takes the frame out of the panel.
    void UnhostFrame();
    // The frame shown in the panel; null when the panel shows none.
    TCustomLEDForm* HostedFrame() const;
    // The node the shown frame is bound to; null when the panel shows none.
    ILEDDrawPtr FrameNode() const { return HostedFrame() ? m_frameNode : nullptr; }
    // After a command moved the selection (new, paste, delete, move, load): the panel shows the
    // frame of SelectedNode, bound to it; the screen's frame only when the screen was picked by
    // its label, and no frame when nothing is selected.
    void FollowSelection();
    // The frame of SelectedNode made again, also when it is the one shown.
    void ShowSelectedFrame();

    // Editing
    void NewProgram(bool rebuild);
    ILEDDrawPtr NewWindowIn(const ILEDDrawPtr& node, bool rebuild);
    void AddMediaFiles(int kind);
    void NewFontItem();
    void NewTextItem();
    void NewTimeItem();
    void NewCameraItem();
    void AddFileAsProgram(const QString& fileName);

    // Commands of the buttons and menus (each refuses while playing, see TProgramEditor::MayEdit).
    void btcptnpnl13Click();
    void NewWindowMouseDown();
    void AddMediaFilesCommand(int kind);
    void NewCameraCommand();
    void bcpCopyClick();
    void bcpPasteClick();
    void bcpdelClick();
    void bcpUpClick();
    void bcpDownClick();
    // Fills pm5 for the node (the screen, a program, window or content item).
    void FillContextMenu(const ILEDDrawPtr& node);

    // Selection while playing; what it does is decided by TPlaybackControl::SelectionPlay.
    // Playing stops on a program that cannot play, which becomes the selection's program.
    void StopPlayingAt(const ILEDDrawPtr& program, const ILEDDrawPtr& node);
    void SwitchPlayingProgram(const ILEDDrawPtr& program, const ILEDDrawPtr& node);
    static void DeactivateNode(const ILEDDrawPtr& node);

    // State shared with the main form
    ILEDDrawPtr SelectedNode;
    ILEDDrawPtr CurrentItem;
    TCustomLEDForm* PropertyFrame = nullptr;
    bool TreeEventsEnabled = true;
    bool ItemPrepared = false;

    // The editing rules and the clipboard.
    TProgramEditor Editor;

    // Replaceable pieces: the open dialog (multi-select; empty when cancelled) and the frames of
    // content items.
    std::function<QStringList(const QString& filter)> ChooseFiles;
    TDisplayFrameFactory DisplayFrameFactory;
    // The page editor of text items, made once for the run.
    TTextEdit* TextEdit = nullptr;

    QLabel* lbl1;
    QTreeWidget* tv1;
    QWidget* pnl13;
    QPushButton* btcptnpnl13;
    QPushButton* NewWindow;
    QMenu* pm1;
    QAction* NFile;
    QAction* SWF1;
    QAction* N9;
    QAction* N10;
    QAction* N11;
    QAction* N22;
    QAction* N23;
    QPushButton* bcpCopy;
    QPushButton* bcpPaste;
    QPushButton* bcpdel;
    QPushButton* bcpUp;
    QPushButton* bcpDown;
    QMenu* pm5;

private:
    TLEDView* View() const { return m_host->CurrentView(); }
    ILEDDrawPtr ViewNode() const;
    bool RefuseWhilePlaying();
    void tv1Change(QTreeWidgetItem* node);
    void SetMarkedSelection(const ILEDDrawPtr& node);
    template <typename Frame>
    Frame* CreatePropertyFrame();
    QTreeWidgetItem* AddTreeNode(QTreeWidgetItem* parent, const ILEDDrawPtr& data, int image);
    // Selects a program just made; with rebuild it is marked and the tree shows it.
    void SelectNewProgram(const ILEDDrawPtr& program, bool rebuild);
    // The window a new content item goes into, by the selected node; null when nothing is selected.
    ILEDDrawPtr WindowForNewItem();
    void AddContentItem(const ILEDDrawPtr& item, bool save);
    void MoveSibling(int delta);

    // Every node of the screen but keep loses its mark, so that the tree shows one selection.
    void ClearMarksExcept(const ILEDDrawPtr& keep);

    IProgramTreeHost* m_host;
    ILEDDrawPtr m_frameNode;
};
