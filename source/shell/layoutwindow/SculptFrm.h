#pragma once
// The layout window: the borderless, maximised window that hosts the one layout editor frame,
// with a title bar, a menu and a tool bar whose buttons run the editor's actions or set its tool
// mode, and that opens the controller dialogs by the send mode of the wiring.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "WindowDrag.h"

class QAction;
class QLabel;
class QMenu;
class TBitCaptionpanel;
class TBitpanel;
class TLineEditor;
class TLineFrame;
class TLineFrameForm;
class TMainFrm;
class TQvMovie;

// What the window runs of the editor and of the dialogs around it. An entry left empty leaves
// its button or menu item disabled.
struct TSculptActions {
    std::function<void()> Copy, Cut, Paste, Undo, Redo, SelectAll, Delete;
    // The Delete key: one deletion a press.
    std::function<void()> DeleteKey;
    // The select, reverse and link tools and the add tool (after the wiring style is set).
    std::function<void()> Insert, Select, Reverse, Link;
    std::function<void()> ImportDXF, ModulePlacement, Save, WrapColumns, SpreadRows, PinMap;
    // The array tool: the dialog with points selected, else the editor's array placement.
    std::function<void()> ArrayDialog, ArrayPlacement;
    std::function<void(const QString& fileName)> ExportPicture;
    std::function<void(int dx, int dy)> MoveSelection;
    // Controller dialogs: parameters (editing the wiring that stands), IDs, test.
    std::function<void()> ParamDialog, IDDialog, TestDialog;
    // The file name of the picture export; empty when cancelled.
    std::function<QString()> AskPictureFile;
    // The file of the drawing import; empty when cancelled.
    std::function<QString()> AskImportFile;
    // The file of the open command; empty when cancelled.
    std::function<QString()> AskOpenFile;
    std::function<void()> Open;
    // The file of the save command and the chosen filter (1 wiring, 2 drawing, 3 SCU); empty
    // when cancelled.
    std::function<QString(int& filterIndex)> AskSaveFile;
};

class TSculptFrm : public QWidget {
    // Its class name keys its texts in the language files.
    Q_OBJECT
public:
    static const QString SCaption;        // "高级版"
    static const QString SGoOnChip;       // "继续设置IC类型"
    static const QString SGoOnColorOrder; // "继续设置RGB顺序"
    enum : uint8_t { tmNone = 0, tmAdd, tmSelect, tmReverse, tmLink, tmDelete, tmModule, tmArray };

    explicit TSculptFrm(QWidget* parent = nullptr);
    ~TSculptFrm() override;

    TMainFrm* Main = nullptr;
    TLineFrame& Frame() { return *m_frame; }
    TLineFrameForm* LineForm = nullptr;
    // The pointer and keyboard editor of the hosted view, with its undo list.
    TLineEditor& Editor() { return *m_editor; }
    TSculptActions Actions;
    // Message boxes; tests put their own in.
    std::function<void(const QString& text, const QString& caption)> OnMessage;
    // The new-layout dialog (after the settings were read again).
    std::function<void()> OnNewLayout;

    uint8_t ToolMode = tmNone;
    QWidget* pnl1 = nullptr;
    TBitpanel* Bitpanel1 = nullptr;  // menu
    TBitpanel* btpnl12 = nullptr;    // to the main window
    TBitpanel* btpnl14 = nullptr;    // close
    QWidget* jpline = nullptr;
    QMenu* pm1 = nullptr;
    QMenu* pm2 = nullptr;
    QAction *actInsert = nullptr, *actSelect = nullptr, *actXiangFan = nullptr, *actlink = nullptr, *actLineDel = nullptr,
            *actplaceParste = nullptr, *actArray = nullptr, *actDXF = nullptr, *actNewLine = nullptr,
            *actOpenLine = nullptr, *actSaveLine = nullptr, *actoutOutput = nullptr, *actOverride = nullptr,
            *actSingle = nullptr;
    // The tool bar's buttons by caption (glyph-only ones by their tip).
    std::map<QString, TBitCaptionpanel*> Buttons;

    // Maximises, loads the auto-saved wiring and the number glyphs once, shows the editor.
    void PrepareShow();
    void SetToolMode(uint8_t mode);
    void EnterAddMode();
    void SetDragMode(bool value);
    // "添加" menu: 0 rows snake, 1 columns snake, 2 rows one way, 3 columns one way.
    void ChooseWiring(int tag);
    void SendDataClick();
    void OutputClick();
    void OverlapClick();
    void ArrayClick();
    // Saves the wiring file when it changed, then closes.
    void CloseClick();
    void ToMainWindowClick();
    void ToggleMaximised();
    // Keys the window sees before its controls; true when taken.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    // After the language files translated the window: its title, the tips of the glyph-only
    // buttons and the widths of the captions follow.
    void LanguageChanged();
    // The current language's text of a text this window shows; the text itself when it has none.
    QString Tr(const QString& builtIn) const;
    // Edges within reach of a press at p (window coordinates).
    Qt::Edges EdgesAt(const QPoint& p) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // "back to the main window" shows the main window and brings it to the front; closing this
    // window brings it to the front, and shows it when a maximise by the system had hidden it.
    void ShowMainWindow(bool always);
    void HideMainWindow();
    void BuildTitleBar();
    void BuildToolBar();
    void BuildMenu();
    void BindEditor();
    void BindDrawingFiles();
    TBitCaptionpanel* AddButton(const QString& caption, const QString& glyph, const std::function<void()>& click);
    QAction* MakeAction(const QString& caption, bool checkable);
    void UpdateActionStates();
    // Undo and redo are offered while their lists hold a step.
    void UpdateUndoButtons();
    void Message(const QString& text, const QString& caption);
    // Each captioned button is as wide as its caption needs.
    void FitToolButtons();

    QLabel* m_caption = nullptr;
    TLineFrame* m_frame = nullptr;
    std::unique_ptr<TQvMovie> m_movie;
    std::unique_ptr<TLineEditor> m_editor;
    bool m_prepared = false;
    bool m_mainHidden = false;
    Qt::WindowStates m_lastState;  // as the last change left it
    TWindowDrag m_drag{*this};
};

// Opens the layout window from the main window: stops playing, hides the play window, lets the
// editor paint, creates the window once, prepares and shows it.
TSculptFrm* OpenWiringEditor(TMainFrm& main);
// The new-layout dialog, made once, its settings loaded; shown modally unless show is false.
class TNewsculptFrm* OpenNewLayoutDialog(TMainFrm& main, bool show = true);
// The new-layout dialog if it was made.
TNewsculptFrm* NewLayoutDialog();
// The layout window if it was made.
TSculptFrm* SculptForm();
// The keys and the "高级设置" button of the main window that open the layout window.
void InstallWiringEditorEntry(TMainFrm& main);

// The controller setup dialogs sit beside the shell, which cannot name them: whoever provides
// them hooks them in here. Each runs whenever the layout window or the new-layout dialog is
// opened.
struct TSetupToolHooks {
    std::function<void(TMainFrm& main, TSculptFrm& form)> LayoutWindow;
    std::function<void(TMainFrm& main, TNewsculptFrm& dialog)> NewLayoutDialog;
};
TSetupToolHooks& SetupToolHooks();
