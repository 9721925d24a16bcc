#pragma once
// The wiring editor's model: the layout document with the canvas, current port, edit modes,
// selection and occupancy that every editing command works on, and the layout image and wiring
// files. It knows no widgets; the view, the controller tree and the layout window attach through
// ILineFrameView and read the fields below.
#include "LayoutServices.h"
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "FloatTypes.h"
#include "MaskMaps.h"
#include "QVMovie.h"
#include "QvThread.h"
#include "StreamUtils.h"
#include "VrLEDChipHelper.h"
#include "ViewTransform.h"

// Cursors the view shows for the edit modes.
enum class TLineCursor : uint8_t {
    Cross,        // thin full-size cross: add points
    Arrow,        // default arrow: select
    ArrowDown,    // reverse a stretch, before the first pick
    ArrowUp,      // reverse a stretch, after the first pick
    HandPoint,    // link ports
    CrossOut,     // delete by clicking
    StackedFrames // array selection
};

// Edit modes of the pointer tools.
enum : uint8_t {
    emAdd = 0,
    emSelect = 1,
    emReverse = 3,
    emLink = 4,
    emDelete = 5,
    emArraySelect = 6,
};

// What the frame asks of the widgets that show it. Every call is optional: a frame without a
// view (tests, start-up before the layout window exists) simply has nobody to tell.
class ILineFrameView {
public:
    virtual ~ILineFrameView() = default;
    virtual void ContentSizeChanged(int32_t width, int32_t height) {}
    virtual void CursorChanged(TLineCursor cursor) {}
    virtual void Repaint() {}
    virtual void RebuildTree() {}
    virtual void UpdatePortLabels() {}
    // Zoom 1.0 and the content centred.
    virtual void ResetZoom() {}
    // The layout window shows the canvas size.
    virtual void CanvasSizeChanged(int32_t width, int32_t height) {}
    virtual void UndoActionsChanged() {}
    // FPortLimit or FPortLimitMax changed; a frame without a form has no box to show them in.
    virtual void PortLimitChanged() {}
    virtual void ModelButtonsChanged() {}
    virtual void ExpandTree(bool value) {}
    virtual void ShowError(const QString& caption, const QString& text) {}
};

// The 36-byte header in front of every layout image. Bytes that no writer sets travel unchanged
// from the last file read into every file written later.
struct TLayoutHeader {
    static constexpr int Size = 36;
    enum Offset : int {
        Magic = 0,       // "qxl" and a zero byte
        One = 4,         // u16, always written 1, never checked
        Version = 6,     // u16, must be 1
        KindWord = 8,    // u16, low byte is the layout kind of the file
        FileKind = 12,   // u16, the layout kind at the last save
        Placement = 14,  // byte, 7 switches grid placement to its other step
        Columns = 16,    // i32
        Rows = 20,       // i32
        PortPixels = 24, // i32, point limit of the current port
    };
    static constexpr uint16_t CurrentVersion = 1;

    std::array<uint8_t, Size> Bytes{};

    uint16_t Word(int offset) const;
    void SetWord(int offset, uint16_t value);
    int32_t Int(int offset) const;
    void SetInt(int offset, int32_t value);
    // Magic and version as a reader accepts them.
    bool IsValid() const;
    void SetMagic();
};

// An object of the controller tree: a controller, a port or nothing.
using TLayoutObject = std::variant<std::monostate, TLEDControl*, TCom*>;

class TUserFile;
class TRGBPinData;

class TLineFrame : public ILayoutProvider {
public:
    // The resource strings of the editor's files.
    static const QString SWarning;
    static const QString SFileFormatError;
    static const QString SLDFLineFilter;
    static const QString SConfigFilter;
    // The wiring file beside the program is named after the project.
    static const QString SProjectName;
    static constexpr int32_t ConfigBlockSize = 8000;

    TLineFrame();
    ~TLineFrame();
    TLineFrame(const TLineFrame&) = delete;
    TLineFrame& operator=(const TLineFrame&) = delete;

    void SetView(ILineFrameView* view) { m_view = view; }
    ILineFrameView* View() const { return m_view; }

    // --- state ---------------------------------------------------------------------------------
    std::unique_ptr<TLEDControlHelper> FDocument;
    int32_t FCanvasWidth = 0;
    int32_t FCanvasHeight = 0;
    int32_t FGridPitch = 10;
    // View content size in view units: one pitch of margin around the nodes.
    int32_t FContentWidth = 100;
    int32_t FContentHeight = 200;
    TCom* FCurrentPort = nullptr;
    uint8_t FEditMode = emAdd;
    uint8_t FPrevEditMode = emAdd;
    bool FTempDelete = false;
    TLineCursor FCursor = TLineCursor::Cross;
    TLnfDataList FSelection{false};
    std::vector<std::unique_ptr<TMemoryStream>> FUndoList;
    std::vector<std::unique_ptr<TMemoryStream>> FRedoList;
    TMaskByteMap FOccupancy;
    bool FUniquePoints = true;
    int32_t FPortSizeMode = 0;
    int32_t FModelFamily = 5;
    int32_t FPortFormat = 1;
    float FPointSize = 4.0f;
    float FMarkSize = 2.0f;
    bool FLoaded = false;
    bool FAutoSavedFailed = false;
    bool FEditsEnabled = true;
    bool FPaintEnabled = true;
    bool FRubberBand = false;
    TFloatPoint FBandStart;
    TFloatPoint FBandEnd;
    QPoint FDownPoint;
    QPoint FUpPoint;
    int32_t FClickCount = 0;
    QPoint FFirstPick;
    QPoint FSecondPick;
    bool FMovingSelection = false;
    bool FDraggingLabel = false;
    bool FShiftDown = false;
    TLnfDataList FPasteBuffer{true};
    bool FPastePending = false;
    TRect FPasteBounds;
    TLnfDataList FBlock{true};
    bool FBlockPending = false;
    TRect FBlockBounds;
    std::vector<QPoint> FBlockPath;
    int32_t FBlockTurns = 0;
    int32_t FPointsPerBlock = 0;
    TLayoutHeader FLayoutHeader;
    uint8_t FLayoutKind = 3;
    TFloatPoint FPointerPos;
    std::vector<std::unique_ptr<TTextPos>> FLabels;
    TTextDatasFactory FLabelFactory;
    bool FLabelsShown = true;
    // End point of a port under the pointer. Held weakly and looked up in the document before
    // it is drawn: a delete, undo or load may have taken it out of every port.
    std::weak_ptr<TLnfData> FHotPoint;
    std::vector<std::unique_ptr<TTextDatas>> FNumberGlyphs;
    bool FResizePending = false;
    int32_t FPendingWidth = 0;
    int32_t FPendingHeight = 0;
    QPoint FMarkedNode;  // 1-based column and row as HitGridNode gives them; (0,0) is none
    int32_t FMarkerA = -1;
    int32_t FMarkerB = -1;
    bool FTreeRebuild = true;
    bool FTreeEvents = true;
    int64_t FChipKey = 0;
    int32_t FColorOrder = 0;
    QString FMasterIP;
    int32_t FSnapshotCount = 0;
    // The shell's record of the wiring file beside the program. The auto-save writes through it
    // too, so that only the first rewrite of the run keeps the file as it was in "<name>.bak".
    TUserFile* FWiringFile = nullptr;
    bool FByRows = true;
    bool FSnake = true;
    TQvEvent FReplyEvent;
    std::vector<uint32_t> FFoundAddresses;
    TQvMovie* FMovie = nullptr;  // set by the layout window
    // The program's channel-order presets, lent by the main window (none in a bare frame).
    std::shared_ptr<TRGBPinData> FPinData;

    // Values of the form's controls that the model sets.
    int32_t FPortLimit = 512;     // se1
    int32_t FPortLimitMax = 512;  // se1's maximum
    QString FWidthText;           // edt2
    QString FHeightText;          // edt3
    QString FStatusText;          // first panel of the status bar
    QString FStatusNode;          // second panel: the grid node under the pointer
    QString FStatusColour;        // third panel: colour order of the last point under the pointer
    QString FStatusPoints;        // fourth panel: the points under the pointer
    bool FIPButtonShown = false;  // btn1
    bool FPointerInView = false;  // the last pointer position lies inside the view
    QString FSpacingXText;        // "水平间距"
    QString FSpacingYText;        // "竖直间距"

    // --- canvas, current port, modes ----------------------------------------------------------
    // After the interface language changed: the port captions are numbered again in it and the
    // tree shows them.
    void ApplyLanguage();
    void SetCanvasSize(int32_t width, int32_t height, bool addController);
    // P in view units; Row and Col are 1-based (the caller takes node (Col - 1, Row - 1)).
    bool HitGridNode(const QPoint& p, int32_t& row, int32_t& col) const;
    void SetCurrentPort(TCom* port);
    void SetEditMode(uint8_t mode);
    void SetPaintEnabled(bool enabled);
    void SetPortSizeMode(int32_t mode);
    void SetUniquePoints(bool value);
    void RebuildOccupancyMap();
    void ResetMarkers();
    void RepaintView();
    // Appends a controller for the frame's family, format and size mode.
    void AddDefaultController();

    static bool isCom(const TLayoutObject& a, const TLayoutObject& b);
    static bool CanSwapPorts(const TCom* a, const TCom* b);
    static bool isLEDControlOrCom(const TLayoutObject& x);
    static bool isOneTypeControlOrCom(const TLayoutObject& a, const TLayoutObject& b);
    static bool isMasterControl(const TLayoutObject& a, const TLayoutObject& b);
    bool IsUniformDocument() const;

    // Family, format and size mode from the document's first controller.
    void UpdateModelFromLayout();

    // --- controller models (LineModels.cpp) ----------------------------------------------------
    // Model code of a new unit of family and format; 0 where the pair builds nothing.
    static uint8_t UnitModelCode(int32_t sizeMode, int32_t portFormat, int32_t family);
    // Appends a unit of the family and makes its first port current; false when the family and
    // format give no unit.
    bool AddController(int32_t sizeMode, int32_t portFormat, int32_t family);
    // A unit for the insert command, added nowhere; nullptr where the family builds none.
    static std::unique_ptr<TLEDControl> NewController(int32_t sizeMode, int32_t portFormat, int32_t family);
    // The master whose ports hold the current port.
    TMasterControl* GetCurrentController() const;
    void NewLayout(int32_t width, int32_t height, int32_t controlType, int32_t portFormat);
    // False when the document was left as it was (same model, or refused).
    bool ChangeControllerModel(int32_t sizeMode, int32_t portFormat, int32_t family);
    // The port limit box converts between 512 and 1024 points; returns the value it shows.
    int32_t PortLimitEntered(int32_t n);
    void UpdateModelButtons();
    int32_t GetPortCapacity() const;
    // The commands of the tree's buttons and menus, on the object of the selected node.
    void AddControllerCommand();
    void AddSubControllerCommand();
    void InsertControllerCommand(const TLayoutObject& selected);
    void DeleteCommand(const TLayoutObject& selected);
    static void SetMasterIP(TMasterControl* master, const QString& ip);
    // The master of the selected node (itself, a sub-controller's or a port's); false for none.
    bool SetSelectedMasterIP(const TLayoutObject& selected, int32_t a, int32_t b, int32_t c, int32_t d);
    void ApplyChipSettings(const QString& ip, int32_t colorOrder, int64_t chipKey);
    void SetReplyEvent(bool signalled);
    // Waits in 20 ms slices on the main loop without blocking it, then tells done whether the
    // reply event was seen set at the end of a slice. A frame destroyed meanwhile tells nobody.
    void WaitForReply(int32_t timeoutMs, std::function<void(bool)> done);
    // Before the document changes: an undo snapshot.
    std::function<void()> OnSnapshot;
    // The main form takes the size of a new layout.
    std::function<void(int32_t width, int32_t height)> OnScreenSize;

    // --- layout image and wiring files --------------------------------------------------------
    void WriteLayout(TStream& stream, const TLEDControlHelper& document);
    void WriteConfig(const TLEDControl& controller, TStream& stream);
    void SaveConfigOf(const QString& fileName, const TLEDControlHelper& document);
    void SaveConfig(const QString& fileName);
    // True when a layout image was read into document. A stream of 8000 bytes or fewer is
    // ignored; a damaged image is reported and changes nothing.
    bool ReadConfig(TStream& stream, TLEDControlHelper& document);
    bool LoadConfigInto(const QString& fileName, TLEDControlHelper& document);
    bool LoadConfig(const QString& fileName);
    void LoadAutoSavedConfig() override;
    // The auto-saved wiring file exists but could not be read (damaged, or another format).
    bool AutoSavedConfigFailed() const { return FAutoSavedFailed; }
    // The layout document the output converts every frame with.
    TLEDControlHelper* Document() override { return FDocument.get(); }
    static QString AutoSavedConfigName();
    bool LoadLayoutFile(const QString& fileName);
    // The open command once its dialog has given a file name.
    bool OpenLayoutFile(const QString& fileName);
    void ApplyDocumentSize();
    // The save command once its dialog has given a file name and filter (1 wiring, 2 drawing,
    // 3 SCU). A file that could not be written is left as it was and said once; false then.
    bool ExportFile(const QString& fileName, int32_t filterIndex);

    // --- drawing import and export (LineDrawing.cpp) -----------------------------------------
    static const QString SImportFilter;      // the import dialog's filter
    static const QString SPictureFilter;     // "bmp File (*.bmp)|*.bmp"
    // The patterns ("%d", "%s" or "%1" for the values) the editor builds its messages from, so
    // that a message shown can be matched to its pattern and given in another language.
    static const std::vector<const QString*>& MessagePatterns();
    // The import switches of the frame's panel: "点重复", "线段重复", "圆间距最小", "过圆心".
    bool FKeepDuplicatePoints = false;
    bool FKeepDuplicateSegments = false;
    bool FMinimumSpacing = false;
    bool FThroughCentres = false;
    // Replaces the layout with a drawing (".dxf"), an SCU file (".scu") or a wiring file
    // (".cfg"). The file is read into a fresh document that replaces the layout only when the
    // import succeeded; false (layout, drawing and undo lists as they were) otherwise.
    bool ImportDrawing(const QString& fileName);
    // The drawing into drawing's document and play data; warnings collect the problems met on
    // the way. False with error set when nothing could be imported.
    bool ImportDxf(const QString& fileName, TQvMovie& drawing, bool keepDuplicatePoints, bool keepDuplicateSegments,
                   bool minimumSpacing, bool keepChains, bool throughCentres, QStringList& warnings, QString& error);
    // Controllers for the label records, their ports filled one ordered list per port entry.
    void BuildControllersFromChains(const std::vector<TFloatPointList>& chains, const class TDataManager& manager,
                                    TLEDControlHelper& document, QStringList& warnings) const;
    // Writes the layout as a drawing; false (after telling the user) when the file could not be
    // written.
    bool ExportDxf(const QString& fileName);
    // "无法写入文件<name>" in a box, where the frame has a window.
    void ReportCannotWrite(const QString& fileName);
    // The wiring as a picture, 10 pixels a grid step.
    bool ExportPicture(const QString& fileName);

    // --- view and painting -------------------------------------------------------------------
    static constexpr float PortLabelSize = 3.5f;
    static constexpr float NumberGlyphSize = 2.5f;
    static constexpr int32_t FirstGlyphNumber = 2;
    static constexpr int32_t LastGlyphNumber = 1024;
    // Colour of the port at index in the flat port list.
    static TColor32 PortColor(int32_t index);
    // Point numbers are drawn in a darker, translucent shade of their port.
    static TColor32 GlyphColor(TColor32 portColour);
    // The colour-order text of a pixel code in the status bar; empty for the port's code (-1).
    static QString PixelCodeText(int32_t code);
    // The paint handler of the view's first layer.
    void PaintLayer(TBitmap32& bitmap, const TImgViewTransform& view);
    void UpdatePortLabels();
    void AddPortLabel(const QString& text, const TFloatPoint& p, float size);
    TTextPos* FindLabelOfPort(const TCom* port) const;
    TTextPos* FindLabelByText(const QString& text) const;
    void BuildNumberGlyphs();
    // P in screen pixels of view.
    void UpdateStatusText(const QPoint& p, const TImgViewTransform& view);
    // Zooms in when a grid step is small and scrolls an end of the current port to the middle;
    // false when there is no current port with points.
    bool ShowPortEnd(bool first, TImgViewTransform& view);
    // The hot point when it still belongs to a visible port of the document.
    TLnfData* LiveHotPoint() const;
    // The ports of the document, looked up again: a label's port may have gone with a load.
    bool IsDocumentPort(const TCom* port) const;

private:
    enum class TImageResult { Loaded, NotLayout, Damaged };
    // Reads a header and the record after it into document, all or nothing.
    TImageResult ReadLayoutImage(TStream& stream, TLEDControlHelper& document);
    // Drops everything that points into the document's controllers before they are replaced.
    void ForgetDocumentReferences();
    void ReportFormatError();

    void ModelSnapshot();
    // Takes the points of units out of the selection before they are freed.
    void UnselectPointsOf(const TLEDControl& unit);
    void UnselectPointsOf(const TCom& port);
    TMasterControl* NewMaster(uint8_t code, int32_t subPorts, int32_t subPixels, bool numberedFromZero);

    ILineFrameView* m_view = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
