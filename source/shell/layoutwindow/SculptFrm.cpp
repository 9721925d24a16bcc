/*
 * Runs the frameless layout window around the shared line editor frame. A button, menu entry or
 * key mostly ends in one of the std::function members of Actions, which BindEditor and
 * BindDrawingFiles fill with calls into the editor and the frame; an empty one disables or skips
 * its command. ToolMode and the checkable actions hold the current tool, and the tool bar buttons
 * copy the actions' ticks. OpenWiringEditor is the way in: it creates the window once, connects it
 * to the main window, prepares it, shows it and then translates it. Closing hides this window and
 * can bring the main window back.
 */
#include "SculptFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <array>
#include <string>

#include "BitPanels.h"
#include "FileDialogs.h"
#include "ImgViewEx.h"
#include "IniFiles.h"
#include "Line.h"
#include "LanguageManager.h"
#include "LineChips.h"
#include "LineEditing.h"
#include "LineDetectBinding.h"
#include "LineEditorBinding.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "NewsculptFrm.h"
#include "OutputPipeline.h"
#include "QVMovie.h"
#include "RGBFrm.h"
#include "SculptTools.h"
#include "SendMode.h"
#include "ShellIcons.h"

const QString TSculptFrm::SCaption = QStringLiteral("高级版");
// These built-in texts are also the keys Tr looks up in the language files, so a changed wording
// here needs the same change there.
const QString TSculptFrm::SGoOnChip = QStringLiteral("继续设置IC类型");
const QString TSculptFrm::SGoOnColorOrder = QStringLiteral("继续设置RGB顺序");

namespace {

// Windows colours (0x00BBGGRR) of the window's panels.
const QColor kTitleColour = WinColor(3550763);
// Read as 0x00BBGGRR, 12177685 is 0xB9D115: blue 185, green 209, red 21.
const QColor kLineColour = WinColor(12177685);
const QColor kToolBarColour = WinColor(15921906);
const QColor kHoverColour = WinColor(16308736);
const QColor kPressedColour = WinColor(13677824);
// Distances in pixels from the border, used by EdgesAt. The corner zone is the larger one, and
// kEdgeReach is also the margin ToggleMaximised leaves around the contents.
constexpr int kCornerReach = 5;
constexpr int kEdgeReach = 2;

// The QPointer turns null by itself when the window is destroyed, so SculptForm() gives either a
// living window or null.
QPointer<TSculptFrm>& SculptSlot()
{
    static QPointer<TSculptFrm> form;
    return form;
}

QPixmap TextGlyph(const QString& text, const QColor& colour = QColor(60, 60, 60))
{
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(p.rect(), Qt::AlignCenter, text);
    return p;
}

// The tool bar's pictures, drawn on a 20 x 20 grid and scaled to size: plain strokes in the
// caption's colour, so that a checked tool shows by its pressed ground.
QPixmap ToolIcon(const QString& caption, int size, const QColor& colour)
{
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // From here on, coordinates are grid units. At size 24 the factor is 1.2, so the 1.6 pen comes
    // out 1.92 pixels wide.
    g.scale(size / 20.0, size / 20.0);
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // A dot needs a filled brush and no pen; save and restore give the strokes that follow their
    // own pen back.
    const auto dot = [&](qreal x, qreal y, qreal r = 1.6) {
        g.save();
        g.setPen(Qt::NoPen);
        g.setBrush(colour);
        g.drawEllipse(QPointF(x, y), r, r);
        g.restore();
    };
    // Draws two strokes of 4 grid units from the tip, each 35 degrees off the line back to the
    // shaft's start. For the tip (10, 3) and the start (10, 14) both legs point down, one to each
    // side.
    const auto arrowHead = [&](QPointF tip, QPointF from) {
        const QLineF back(tip, from);
        QLineF a = back, b = back;
        a.setLength(4);
        b.setLength(4);
        a.setAngle(back.angle() + 35);
        b.setAngle(back.angle() - 35);
        g.drawLine(a);
        g.drawLine(b);
    };
    // The Chinese caption itself selects the drawing, compared as UTF-8. The literals below must
    // equal the captions given to AddButton; a caption without a branch yields an empty,
    // transparent picture.
    const std::string key = caption.toStdString();
    if (key == "复制") {
        g.drawRect(QRectF(3, 3, 10, 11));
        g.drawRect(QRectF(7, 7, 10, 11));
    } else if (key == "剪切") {
        g.drawEllipse(QPointF(6, 15), 2.6, 2.6);
        g.drawEllipse(QPointF(14, 15), 2.6, 2.6);
        g.drawLine(QPointF(7.5, 13), QPointF(15, 2));
        g.drawLine(QPointF(12.5, 13), QPointF(5, 2));
    } else if (key == "粘贴") {
        g.drawRect(QRectF(3, 4, 12, 14));
        g.drawRect(QRectF(6, 2, 6, 4));
        g.drawLine(QPointF(6, 10), QPointF(12, 10));
        g.drawLine(QPointF(6, 14), QPointF(12, 14));
    } else if (key == "撤销" || key == "恢复") {
        const bool undo = key == "撤销";
        g.save();
        // Redo is the undo arrow mirrored: x becomes 20 - x, so the tip at (4, 8) lands at (16,
        // 8).
        if (!undo) {
            g.translate(20, 0);
            g.scale(-1, 1);
        }
        QPainterPath path(QPointF(4, 8));
        path.lineTo(QPointF(12, 8));
        path.cubicTo(QPointF(19, 8), QPointF(19, 17), QPointF(12, 17));
        path.lineTo(QPointF(7, 17));
        g.drawPath(path);
        arrowHead(QPointF(4, 8), QPointF(12, 8));
        g.restore();
    } else if (key == "全选") {
        g.setPen(QPen(colour, 1.4, Qt::DashLine));
        g.drawRect(QRectF(2.5, 2.5, 15, 15));
        g.setPen(pen);
        for (int y : {7, 13})
            for (int x : {7, 13})
                dot(x, y);
    } else if (key == "全显") {
        // Each entry is a corner and the direction inwards from it. {17, 3, -1, 1} draws from (17,
        // 3) to (12, 3) and to (17, 8).
        for (const auto& [cx, cy, dx, dy] : {std::array{3, 3, 1, 1}, {17, 3, -1, 1}, {3, 17, 1, -1}, {17, 17, -1, -1}}) {
            g.drawLine(QPointF(cx, cy), QPointF(cx + 5 * dx, cy));
            g.drawLine(QPointF(cx, cy), QPointF(cx, cy + 5 * dy));
        }
        g.drawRect(QRectF(7, 7, 6, 6));
    } else if (key == "拖动") {
        g.drawLine(QPointF(10, 2), QPointF(10, 18));
        g.drawLine(QPointF(2, 10), QPointF(18, 10));
        arrowHead(QPointF(10, 2), QPointF(10, 10));
        arrowHead(QPointF(10, 18), QPointF(10, 10));
        arrowHead(QPointF(2, 10), QPointF(10, 10));
        arrowHead(QPointF(18, 10), QPointF(10, 10));
    } else if (key == "放大" || key == "缩小") {
        g.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
        g.drawLine(QPointF(12.5, 12.5), QPointF(18, 18));
        g.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
        if (key == "放大")
            g.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
    } else if (key == "导入DXF") {
        QPainterPath page(QPointF(4, 2));
        page.lineTo(QPointF(12, 2));
        page.lineTo(QPointF(16, 6));
        page.lineTo(QPointF(16, 18));
        page.lineTo(QPointF(4, 18));
        page.closeSubpath();
        g.drawPath(page);
        g.drawLine(QPointF(10, 6), QPointF(10, 14));
        arrowHead(QPointF(10, 14), QPointF(10, 6));
    } else if (key == "模块放置") {
        g.drawRect(QRectF(3, 3, 14, 14));
        for (int y : {7, 13})
            for (int x : {7, 13})
                dot(x, y, 1.3);
    } else if (key == "添加") {
        dot(6, 14, 2.2);
        g.drawLine(QPointF(13, 3), QPointF(13, 11));
        g.drawLine(QPointF(9, 7), QPointF(17, 7));
    } else if (key == "选择") {
        QPainterPath arrow(QPointF(5, 2));
        arrow.lineTo(QPointF(5, 16));
        arrow.lineTo(QPointF(8.5, 12.5));
        arrow.lineTo(QPointF(11, 18));
        arrow.lineTo(QPointF(13, 17));
        arrow.lineTo(QPointF(10.5, 11.5));
        arrow.lineTo(QPointF(15, 11.5));
        arrow.closeSubpath();
        g.drawPath(arrow);
    } else if (key == "阵列") {
        for (int y : {4, 10, 16})
            for (int x : {4, 10, 16})
                dot(x, y, 1.5);
    } else if (key == "顺序反向") {
        g.drawLine(QPointF(3, 6), QPointF(17, 6));
        arrowHead(QPointF(17, 6), QPointF(3, 6));
        g.drawLine(QPointF(3, 14), QPointF(17, 14));
        arrowHead(QPointF(3, 14), QPointF(17, 14));
    } else if (key == "转接") {
        dot(4, 10, 2);
        dot(16, 10, 2);
        QPainterPath path(QPointF(4, 10));
        path.cubicTo(QPointF(8, 2), QPointF(12, 18), QPointF(16, 10));
        g.drawPath(path);
    } else if (key == "点重叠") {
        g.drawEllipse(QPointF(8, 10), 5, 5);
        g.drawEllipse(QPointF(12, 10), 5, 5);
    } else if (key == "删除") {
        g.drawLine(QPointF(4, 4), QPointF(16, 16));
        g.drawLine(QPointF(16, 4), QPointF(4, 16));
    } else if (key == "发送数据") {
        g.drawLine(QPointF(3, 17), QPointF(17, 17));
        g.drawLine(QPointF(10, 14), QPointF(10, 3));
        arrowHead(QPointF(10, 3), QPointF(10, 14));
    } else if (key == "测试") {
        g.drawRect(QRectF(3, 3, 14, 14));
        g.drawPolyline(QPolygonF{QPointF(6, 10), QPointF(9, 13), QPointF(14, 6)});
    }
    return p;
}

// The height of 33 equals that of the title strip built in BuildTitleBar, so the button fills it
// from top to bottom.
TBitpanel* TitleButton(QWidget* parent, const QPixmap& glyph, const QPixmap& hover)
{
    auto* b = new TBitpanel(parent);
    b->setFixedSize(41, 33);
    b->SetStretch(false);
    b->SetGlyph(glyph);
    b->SetFoucsGlyph(hover);
    return b;
}

}  // namespace

TSculptFrm::TSculptFrm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(SCaption);
    setMouseTracking(true);
    // The frame is shared and outlives this window, while the movie belongs to the window. That is
    // why the destructor has to undo the links made here.
    m_frame = &glimora::CreateLineFrameOnce();
    m_movie = std::make_unique<TQvMovie>();
    m_movie->Document = m_frame->FDocument.get();
    m_frame->FMovie = m_movie.get();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    BuildTitleBar();
    column->addWidget(pnl1);
    auto* line = new QWidget(this);
    line->setFixedHeight(3);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, kLineColour);
    line->setPalette(lp);
    column->addWidget(line);
    BuildToolBar();
    column->addWidget(jpline);

    LineForm = new TLineFrameForm(*m_frame, this);
    LineForm->ImgView321->AutoFocused = false;
    LineForm->hide();
    column->addWidget(LineForm, 1);
    // The order counts. BuildMenu uses the actions and buttons that BuildToolBar made, and
    // BindEditor needs LineForm. Button clicks read Actions only when they happen, so it may be
    // filled this late.
    BuildMenu();
    BindEditor();
    // The two message hooks take their arguments in opposite order: this window's has the text
    // first, LineForm's has the caption first. The lambda below swaps them.
    OnMessage = [this](const QString& text, const QString& caption) { glimora::ShowMessageBox(this, text, caption); };
    // The editor's own warnings (the chip table among them) are the window's messages too.
    LineForm->OnMessage = [this](const QString& caption, const QString& text) { Message(text, caption); };
    OnNewLayout = nullptr;

    // The window sees the keys before its controls.
    qApp->installEventFilter(this);
    // Has to follow BindEditor, since a command counts as available when its entry in Actions is
    // filled.
    UpdateActionStates();
}

TSculptFrm::~TSculptFrm()
{
    qApp->removeEventFilter(this);
    // The snapshot hook refers to the editor owned by m_editor, so the surviving frame must let go
    // of it before the editor is destroyed.
    m_frame->OnSnapshot = nullptr;
    // The editor frame lives on for the output: it forgets this window's drawing model and view.
    if (m_frame->FMovie == m_movie.get())
        m_frame->FMovie = nullptr;
    m_movie->Document = nullptr;
    // Deleted by hand while m_editor and m_movie still exist. Left to QWidget's destructor, the
    // form would go only after the members it was bound to.
    delete LineForm;
    LineForm = nullptr;
}

void TSculptFrm::BuildTitleBar()
{
    pnl1 = NewTitleStrip(this, kTitleColour, 33);
    const QPalette pal = pnl1->palette();
    pnl1->installEventFilter(this);
    auto* row = new QHBoxLayout(pnl1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Bitpanel1 = TitleButton(pnl1, TextGlyph(QStringLiteral("≡"), Qt::white), TextGlyph(QStringLiteral("≡"), kLineColour));
    row->addWidget(Bitpanel1);
    m_caption = new QLabel(SCaption, pnl1);
    m_caption->setPalette(pal);
    // Without this the label would take the presses on its text, and the strip could not be
    // dragged or double-clicked there.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_caption);
    row->addStretch(1);
    btpnl12 = TitleButton(pnl1, glimora::MinimiseGlyph(QSize(41, 33), false), glimora::MinimiseGlyph(QSize(41, 33), true));
    btpnl12->setToolTip(QStringLiteral("主界面"));
    btpnl12->OnClick = [this] { ToMainWindowClick(); };
    row->addWidget(btpnl12);
    btpnl14 = TitleButton(pnl1, glimora::CloseGlyph(QSize(41, 33), false), glimora::CloseGlyph(QSize(41, 33), true));
    btpnl14->OnClick = [this] { CloseClick(); };
    row->addWidget(btpnl14);
    // The menu opens on the press, just below the button.
    Bitpanel1->installEventFilter(this);
}

QAction* TSculptFrm::MakeAction(const QString& caption, bool checkable)
{
    auto* a = new QAction(caption, this);
    a->setCheckable(checkable);
    return a;
}

// The caption has three jobs: key in Buttons, choice of the drawing in ToolIcon, and text or tip.
// Of the glyph only its being empty matters. Empty gives a button at least 56 wide with its
// caption shown and a 20 pixel picture; otherwise it is at least 34 wide with a 24 pixel picture
// and the caption as its tip.
TBitCaptionpanel* TSculptFrm::AddButton(const QString& caption, const QString& glyph, const std::function<void()>& click)
{
    auto* b = new TBitCaptionpanel(jpline);
    b->setMinimumSize(glyph.isEmpty() ? 56 : 34, 48);
    b->SetColor(kToolBarColour);
    b->BevelOuter = TPanelBevel::None;
    b->SetEnterColor(kHoverColour);
    b->SetCheckedEnterColor(kPressedColour);
    b->SetCheckedSysColor(kPressedColour);
    // Glyph-only buttons keep their caption for the language files; it shows as their tip.
    b->SetCaption(caption);
    b->SetGlyph(ToolIcon(caption, glyph.isEmpty() ? 20 : 24, QColor(60, 60, 60)));
    b->SetGrayGlyph(ToolIcon(caption, glyph.isEmpty() ? 20 : 24, QColor(175, 175, 175)));
    if (!glyph.isEmpty()) {
        b->SetShowCaption(false);
        b->setToolTip(caption);
    }
    b->OnClick = click;
    jpline->layout()->addWidget(b);
    Buttons[caption] = b;
    return b;
}

void TSculptFrm::BuildToolBar()
{
    jpline = new QWidget(this);
    jpline->setAutoFillBackground(true);
    QPalette pal = jpline->palette();
    pal.setColor(QPalette::Window, kToolBarColour);
    jpline->setPalette(pal);
    auto* row = new QHBoxLayout(jpline);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(2);

    // The actions come before the buttons and menus that use them. The checkable ones carry the
    // state, and the buttons follow it through the links made in BuildMenu.
    actInsert = MakeAction(QStringLiteral("添加"), true);
    actSelect = MakeAction(QStringLiteral("选择"), true);
    actXiangFan = MakeAction(QStringLiteral("顺序反向"), true);
    actlink = MakeAction(QStringLiteral("转接"), true);
    actLineDel = MakeAction(QStringLiteral("删除"), true);
    actplaceParste = MakeAction(QStringLiteral("模块放置"), true);
    actArray = MakeAction(QStringLiteral("阵列"), true);
    actDXF = MakeAction(QStringLiteral("导入DXF"), false);
    actNewLine = MakeAction(QStringLiteral("新建造型"), false);
    actOpenLine = MakeAction(QStringLiteral("打开造型"), false);
    actSaveLine = MakeAction(QStringLiteral("保存造型"), false);
    actoutOutput = MakeAction(QStringLiteral("输出"), false);
    actOverride = MakeAction(QStringLiteral("造型点重复"), true);
    actSingle = MakeAction(QStringLiteral("造型点唯一"), true);
    // The group is exclusive: ticking one of the two unticks the other, which OverlapClick relies
    // on.
    auto* unique = new QActionGroup(this);
    unique->addAction(actOverride);
    unique->addAction(actSingle);
    actSingle->setChecked(true);
    actInsert->setChecked(true);

    // Skips an empty function. The button lambdas capture this and read Actions at each click, so
    // a function filled in or replaced later takes effect without a new connection.
    auto run = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    AddButton(QStringLiteral("复制"), QStringLiteral("⊡"), [this, run] { run(Actions.Copy); });
    AddButton(QStringLiteral("剪切"), QStringLiteral("✂"), [this, run] { run(Actions.Cut); });
    AddButton(QStringLiteral("粘贴"), QStringLiteral("▤"), [this, run] { run(Actions.Paste); });
    AddButton(QStringLiteral("撤销"), QStringLiteral("↶"), [this, run] { run(Actions.Undo); });
    AddButton(QStringLiteral("恢复"), QStringLiteral("↷"), [this, run] { run(Actions.Redo); });
    AddButton(QStringLiteral("全选"), QStringLiteral("▣"), [this, run] { run(Actions.SelectAll); });
    AddButton(QStringLiteral("全显"), QString(), [this] { LineForm->ImgView321->ZoomToFit(); });
    AddButton(QStringLiteral("拖动"), QString(), [this] { SetDragMode(!LineForm->ImgView321->DragModed()); });
    AddButton(QStringLiteral("放大"), QString(), [this] { LineForm->ImgView321->ZoomIn(); });
    AddButton(QStringLiteral("缩小"), QString(), [this] { LineForm->ImgView321->ZoomOut(); });
    // Goes through the action instead of the hook: trigger() does nothing on a disabled action, so
    // button and menu entry obey the same state.
    AddButton(QStringLiteral("导入DXF"), QString(), [this] { actDXF->trigger(); });
    AddButton(QStringLiteral("模块放置"), QString(), [this] { actplaceParste->trigger(); });
    AddButton(QStringLiteral("添加"), QString(), [this] { pm2->popup(Buttons[QStringLiteral("添加")]->mapToGlobal(QPoint(0, Buttons[QStringLiteral("添加")]->height()))); });
    AddButton(QStringLiteral("选择"), QString(), [this] { actSelect->trigger(); });
    AddButton(QStringLiteral("阵列"), QString(), [this] { actArray->trigger(); });
    AddButton(QStringLiteral("顺序反向"), QString(), [this] { actXiangFan->trigger(); });
    AddButton(QStringLiteral("转接"), QString(), [this] { actlink->trigger(); });
    AddButton(QStringLiteral("点重叠"), QString(), [this] { OverlapClick(); });
    AddButton(QStringLiteral("删除"), QString(), [this] { actLineDel->trigger(); });
    AddButton(QStringLiteral("发送数据"), QString(), [this] { SendDataClick(); });
    AddButton(QStringLiteral("测试"), QString(), [this, run] { run(Actions.TestDialog); });
    row->addStretch(1);
    FitToolButtons();

    connect(actDXF, &QAction::triggered, this, [this] {
        if (Actions.ImportDXF)
            Actions.ImportDXF();
    });
    connect(actplaceParste, &QAction::triggered, this, [this] {
        if (Actions.ModulePlacement)
            Actions.ModulePlacement();
        SetToolMode(tmModule);
    });
    // The editor's own tool action where there is one, else its edit mode; then the tool state.
    const auto bindTool = [this](QAction* action, std::function<void()> TSculptActions::*editorAction, uint8_t editMode,
                                 uint8_t toolMode) {
        // The pointer to member names a slot in Actions, which is looked up at each trigger. At
        // connection time the slot may still be empty, as BindEditor runs later.
        connect(action, &QAction::triggered, this, [this, editorAction, editMode, toolMode] {
            if (Actions.*editorAction)
                (Actions.*editorAction)();
            else
                m_frame->SetEditMode(editMode);
            SetToolMode(toolMode);
        });
    };
    bindTool(actSelect, &TSculptActions::Select, emSelect, tmSelect);
    bindTool(actXiangFan, &TSculptActions::Reverse, emReverse, tmReverse);
    bindTool(actlink, &TSculptActions::Link, emLink, tmLink);
    connect(actArray, &QAction::triggered, this, [this] { ArrayClick(); });
    // Delete runs the editor's delete; the tool stays what it was.
    connect(actLineDel, &QAction::triggered, this, [this] {
        // A click on a checkable action has already flipped its tick. This sets it back to whether
        // deleting is the current tool.
        actLineDel->setChecked(ToolMode == tmDelete);
        if (Actions.Delete)
            Actions.Delete();
    });
    connect(actNewLine, &QAction::triggered, this, [this] {
        if (Main)
            Main->ReadSettings();
        if (OnNewLayout)
            OnNewLayout();
    });
    connect(actOpenLine, &QAction::triggered, this, [this] {
        if (Actions.Open)
            Actions.Open();
    });
    connect(actSaveLine, &QAction::triggered, this, [this] {
        if (Actions.Save)
            Actions.Save();
    });
    connect(actoutOutput, &QAction::triggered, this, [this] { OutputClick(); });

    pm2 = new QMenu(this);
    // The position in this list is the tag given to ChooseWiring, and also the entry's index in
    // pm2. A new entry must keep the three in step.
    const QStringList wiring = {QStringLiteral("折返(行)"), QStringLiteral("折返(列)"), QStringLiteral("单向(行)"),
                                QStringLiteral("单向(列)")};
    for (int tag = 0; tag < wiring.size(); ++tag) {
        QAction* a = pm2->addAction(wiring[tag]);
        a->setCheckable(true);
        a->setChecked(tag == 0);
        connect(a, &QAction::triggered, this, [this, tag] { ChooseWiring(tag); });
    }
}

void TSculptFrm::BuildMenu()
{
    pm1 = new QMenu(this);
    pm1->addAction(actNewLine);
    pm1->addAction(actOpenLine);
    pm1->addAction(actDXF);
    pm1->addAction(actSaveLine);
    QAction* picture = pm1->addAction(QStringLiteral("输出图片"));
    connect(picture, &QAction::triggered, this, [this] {
        QString name;
        // AskPictureFile, when set, stands in for the file dialog. An empty name from either one
        // means no picture is written.
        if (Actions.AskPictureFile)
            name = Actions.AskPictureFile();
        else
            name = glimora::AskSaveFileName(this, QString(), glimora::DialogFilters(TLineFrame::SPictureFilter));
        if (!name.isEmpty() && Actions.ExportPicture)
            Actions.ExportPicture(name);
    });
    // BindDrawingFiles fills ExportPicture only after the menu is built, so UpdateActionStates
    // sets this entry once more.
    picture->setEnabled(static_cast<bool>(Actions.ExportPicture));
    pm1->addAction(actoutOutput);
    connect(pm1->addAction(QStringLiteral("截取")), &QAction::triggered, this, [this] {
        if (Actions.WrapColumns)
            Actions.WrapColumns();
    });
    connect(pm1->addAction(QStringLiteral("自定义脚位")), &QAction::triggered, this, [this] {
        if (Actions.PinMap)
            Actions.PinMap();
    });
    connect(pm1->addAction(QStringLiteral("缩放")), &QAction::triggered, this, [this] {
        if (Actions.SpreadRows)
            Actions.SpreadRows();
    });
    pm1->addAction(QStringLiteral("垂直镜像"))->setVisible(false);
    pm1->addAction(QStringLiteral("换端口"))->setVisible(false);

    // Tool bar buttons show their actions' checked state.
    const std::pair<const char*, QAction*> bound[] = {
        {"添加", actInsert}, {"选择", actSelect}, {"顺序反向", actXiangFan}, {"转接", actlink},
        {"删除", actLineDel}, {"模块放置", actplaceParste}, {"阵列", actArray}, {"导入DXF", actDXF},
    };
    for (const auto& [caption, action] : bound) {
        TBitCaptionpanel* b = Buttons[QString::fromUtf8(caption)];
        // The changed signal also comes for other properties, such as the enabled state, so the
        // tick is read afresh each time. The first copy is made by hand below, because actInsert
        // was ticked before this connection existed.
        connect(action, &QAction::changed, b, [b, act = action] { b->SetChecked(act->isChecked()); });
        b->SetChecked(action->isChecked());
    }
}

void TSculptFrm::BindEditor()
{
    // The hooks below hold a plain reference to this editor, so they are valid only as long as
    // m_editor keeps the same object.
    m_editor = std::make_unique<TLineEditor>(*m_frame);
    BindLineEditor(*LineForm, *m_editor);
    TLineEditor& e = *m_editor;
    m_frame->OnSnapshot = [&e] { e.Undo.Push(); };
    e.Undo.OnScreenSize = [this](int32_t w, int32_t h) {
        if (Main)
            Main->SetScreenSize(w, h);
    };
    // The editor went back to adding points by itself (a right press in delete mode).
    e.Hooks.AddModeChosen = [this] {
        // Ticked explicitly, because SetToolMode returns at once when tmAdd is already the stored
        // mode and would then leave the ticks alone.
        actInsert->setChecked(true);
        SetToolMode(tmAdd);
    };
    Actions.Copy = [&e] { e.ActionCopy(); };
    Actions.Cut = [&e] { e.ActionCut(); };
    Actions.Paste = [&e] { e.ActionPaste(); };
    Actions.Undo = [&e] { e.Undo.Undo(); };
    Actions.Redo = [&e] { e.Undo.Redo(); };
    Actions.SelectAll = [&e] { e.ActionAll(); };
    Actions.Delete = [&e] { e.ActionDelete(); };
    // The Delete key has an entry of its own. HandleKey prefers it and falls back to
    // Actions.Delete, which the tool bar's delete action uses.
    Actions.DeleteKey = [&e] { e.DeleteKey(); };
    Actions.Insert = [&e] { e.ActionInsert(); };
    Actions.Select = [&e] { e.ActionSelect(); };
    Actions.Reverse = [&e] { e.ActionReverse(); };
    Actions.Link = [&e] { e.ActionLink(); };
    // The editor decides between the dialog and the rectangle mode by the selection.
    Actions.ArrayDialog = [&e] { e.ActionArrayTool(); };
    Actions.ArrayPlacement = [&e] { e.ActionArrayTool(); };
    Actions.PinMap = [this] { ShowRGBExDialog(*m_frame, this); };
    // Main is set after the constructor has run, so it is tested at each call. Until then the
    // language index is 0.
    LineForm->LanguageIndex = [this] { return Main ? Main->LanguageIndex() : 0; };
    LineForm->Translate = [this](const QString& text) { return Tr(text); };
    LineForm->OnUndoActionsChanged = [this] { UpdateUndoButtons(); };
    BindSculptTools(*this);
    BindDrawingFiles();
}

void TSculptFrm::BindDrawingFiles()
{
    // Import: any pending edit ends first; both page lists then show their first page.
    Actions.ImportDXF = [this] {
        m_editor->CancelPendingEdits();
        m_frame->RepaintView();
        const QString name = Actions.AskImportFile
                                 ? Actions.AskImportFile()
                                 : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                glimora::DialogFilters(TLineFrame::SImportFilter));
        if (!name.isEmpty())
            m_frame->ImportDrawing(name);
    };
    Actions.Save = [this] {
        // The file kind and the placement byte are put into the header before a name is asked for,
        // so they are set even if the user then cancels.
        m_frame->FLayoutHeader.SetWord(TLayoutHeader::FileKind, m_frame->FLayoutKind);
        m_frame->FLayoutHeader.Bytes[TLayoutHeader::Placement] = 0;
        int filter = 0;
        QString name;
        if (Actions.AskSaveFile) {
            name = Actions.AskSaveFile(filter);
        } else {
            filter = 2;
            name = glimora::AskSaveFileName(this, QString(), glimora::DialogFilters(TLineFrame::SConfigFilter), &filter);
        }
        // Both a name and a filter index above 0 are needed. With the dialog the index starts at
        // 2; with AskSaveFile it starts at 0, so the hook must set it for anything to be saved.
        if (!name.isEmpty() && filter > 0)
            m_frame->ExportFile(name, filter);
    };
    Actions.ExportPicture = [this](const QString& name) { m_frame->ExportPicture(name); };
    // Open: a layout file or an SCU file, listed under one entry.
    Actions.Open = [this] {
        m_editor->CancelPendingEdits();
        QString filter = TLineFrame::SLDFLineFilter;
        // Each replace takes the first %s still left. The first place gets vnt, after which the
        // second search finds the next one and gives it both extensions.
        filter.replace(filter.indexOf(QStringLiteral("%s")), 2, QStringLiteral("vnt"));
        filter.replace(filter.indexOf(QStringLiteral("%s")), 2, QStringLiteral("vnt;*.scu"));
        const QString name = Actions.AskOpenFile ? Actions.AskOpenFile()
                                                 : QFileDialog::getOpenFileName(this, QString(), QString(), glimora::DialogFilters(filter));
        if (!name.isEmpty())
            m_frame->OpenLayoutFile(name);
    };
}

void TSculptFrm::UpdateActionStates()
{
    const auto enable = [this](const char* caption, bool on) {
        // operator[] adds a null entry for a caption that has no button. The test here and the one
        // in FitToolButtons allow for such entries.
        if (TBitCaptionpanel* b = Buttons[QString::fromUtf8(caption)])
            b->setEnabled(on);
    };
    enable("复制", static_cast<bool>(Actions.Copy));
    enable("剪切", static_cast<bool>(Actions.Cut));
    enable("粘贴", static_cast<bool>(Actions.Paste));
    enable("全选", static_cast<bool>(Actions.SelectAll));
    enable("测试", static_cast<bool>(Actions.TestDialog));
    // Action and button are enabled separately, since the link from BuildMenu passes on the tick
    // but not the enabled state.
    actDXF->setEnabled(static_cast<bool>(Actions.ImportDXF));
    enable("导入DXF", static_cast<bool>(Actions.ImportDXF));
    actplaceParste->setEnabled(static_cast<bool>(Actions.ModulePlacement));
    enable("模块放置", static_cast<bool>(Actions.ModulePlacement));
    actSaveLine->setEnabled(static_cast<bool>(Actions.Save));
    actOpenLine->setEnabled(static_cast<bool>(Actions.Open));
    UpdateUndoButtons();
    for (QAction* a : pm1->actions())
        if (a->text() == QStringLiteral("输出图片"))
            a->setEnabled(static_cast<bool>(Actions.ExportPicture));
}

// A step needs both its command and something in the matching list. LineForm calls this through
// OnUndoActionsChanged, so the buttons follow the history.
void TSculptFrm::UpdateUndoButtons()
{
    if (TBitCaptionpanel* b = Buttons[QStringLiteral("撤销")])
        b->setEnabled(Actions.Undo && !m_frame->FUndoList.empty());
    if (TBitCaptionpanel* b = Buttons[QStringLiteral("恢复")])
        b->setEnabled(Actions.Redo && !m_frame->FRedoList.empty());
}

void TSculptFrm::Message(const QString& text, const QString& caption)
{
    // The editor's messages come in the built-in language; those the language files know are
    // shown in the interface's.
    if (OnMessage)
        OnMessage(Tr(text), Tr(caption));
}

// Tries three things in turn: the whole text as a key, then each translated message pattern that
// fits the text, and at last the text unchanged. Without a main window there is no language table,
// and the built-in text is returned.
QString TSculptFrm::Tr(const QString& builtIn) const
{
    if (!Main || builtIn.isEmpty())
        return builtIn;
    const TLanguageManager& language = Main->Language();
    const QString prefix = QStringLiteral("TSculptFrm.#");
    const QString text = language.Translation(prefix + builtIn.trimmed());
    if (!text.isEmpty())
        return text;
    // A message built from a pattern of the editor: the pattern's text with the same values.
    static const QRegularExpression placeholder(QStringLiteral("%(?:d|s|[1-9])"));
    // The first pattern that has a translation and fits wins, so the order of the list decides
    // between two that fit the same text.
    for (const QString* pattern : TLineFrame::MessagePatterns()) {
        const QString translated = language.Translation(prefix + *pattern);
        if (translated.isEmpty())
            continue;
        QString expression;
        QStringList names;
        qsizetype at = 0;
        // Turns the pattern into a regular expression: the fixed parts are escaped and each
        // placeholder becomes a capture. A pattern "Port %d has %d points" would fit "Port 3 has
        // 512 points" and capture 3 and 512.
        for (auto it = placeholder.globalMatch(*pattern); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            expression += QRegularExpression::escape(pattern->mid(at, m.capturedStart() - at)) + QStringLiteral("(.*?)");
            names << m.captured();
            at = m.capturedEnd();
        }
        expression += QRegularExpression::escape(pattern->mid(at));
        // Anchored at both ends, so the whole message has to fit. Otherwise a short pattern could
        // match inside a longer text and lose the rest of it.
        const QRegularExpressionMatch found =
            QRegularExpression(QRegularExpression::anchoredPattern(expression)).match(builtIn);
        // A pattern without placeholders has no values to carry over; the lookup of the whole text
        // above already deals with such messages.
        if (names.isEmpty() || !found.hasMatch())
            continue;
        // "%d" and "%s" stand in their order; "%1" and on by their number.
        QString out = translated;
        // For %d and %s the translation is filled at %1, %2 and so on by position; a numbered
        // placeholder keeps its number. Counting down puts the value for %10 in before %1, which
        // would otherwise match its beginning.
        for (qsizetype i = names.size(); i-- > 0;) {
            const QString name = names[i].at(1).isDigit() ? names[i] : QStringLiteral("%%1").arg(i + 1);
            out.replace(name, found.captured(static_cast<int>(i) + 1));
        }
        return out;
    }
    return builtIn;
}

void TSculptFrm::LanguageChanged()
{
    setWindowTitle(m_caption->text());
    // Tips, the editor's included, by the text they were built with.
    static const char* const kBuiltInTip = "sculptBuiltInTip";
    for (QWidget* w : findChildren<QWidget*>()) {
        // The first pass stores the built-in tip as a property, and later passes translate from
        // that. Translating the shown tip would fail from the second language on, since it is no
        // longer the key.
        QVariant builtIn = w->property(kBuiltInTip);
        if (!builtIn.isValid()) {
            if (w->toolTip().isEmpty())
                continue;
            builtIn = w->toolTip();
            w->setProperty(kBuiltInTip, builtIn);
        }
        w->setToolTip(Tr(builtIn.toString()));
    }
    // The tool dialogs made so far keep the title they were built with.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->isWindow()) {
            const QVariant builtIn = w->property("sculptBuiltInTitle");
            if (builtIn.isValid())
                w->setWindowTitle(Tr(builtIn.toString()));
        }
    // Captions may have changed their length, so the widths are measured again.
    FitToolButtons();
}

void TSculptFrm::FitToolButtons()
{
    // With a caption 60 pixels wide the minimum becomes 72; one of 40 stays at 56. Buttons that
    // hide their caption are skipped and keep their narrower minimum.
    for (const auto& [key, button] : Buttons)
        if (button && button->ShowCaption())
            button->setMinimumWidth(std::max(56, button->fontMetrics().horizontalAdvance(button->Caption()) + 12));
}

void TSculptFrm::PrepareShow()
{
    UpdateActionStates();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // Takes the whole screen's width but only the available height, starting at the top left
        // corner.
        setGeometry(QRect(QPoint(0, 0), QSize(screen->geometry().width(), work.height())));
    }
    // Also up from the task bar when "back to the main window" minimised it.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    layout()->setContentsMargins(0, 0, 0, 0);
    // Runs on the first show only, so showing the window again does not load the saved
    // configuration over the current drawing. Loading comes first, because the tree, the port
    // labels and the content size are then taken from what was loaded.
    if (!m_prepared) {
        m_prepared = true;
        m_frame->LoadAutoSavedConfig();
        m_frame->BuildNumberGlyphs();
        LineForm->RebuildTree(false);
        m_frame->UpdatePortLabels();
        LineForm->ModelButtonsChanged();
        LineForm->ContentSizeChanged(m_frame->FContentWidth, m_frame->FContentHeight);
    }
    LineForm->show();
    LineForm->Repaint();
}

void TSculptFrm::SetToolMode(uint8_t mode)
{
    // Nothing is touched when the mode stays the same. Callers that need the ticks put right in
    // that case, such as EnterAddMode, set them on their own.
    if (mode == ToolMode)
        return;
    ToolMode = mode;
    // Mode n ticks entry n - 1, so the array has to follow the order of the tm constants from
    // tmAdd to tmArray. A mode outside that range is stored but changes no tick.
    QAction* const tools[] = {actInsert, actSelect, actXiangFan, actlink, actLineDel, actplaceParste, actArray};
    if (mode >= tmAdd && mode <= tmArray)
        for (int i = 0; i < 7; ++i)
            tools[i]->setChecked(i == mode - 1);
}

void TSculptFrm::EnterAddMode()
{
    if (Actions.Insert)
        Actions.Insert();
    else
        m_frame->SetEditMode(emAdd);
    // Set here as well as in SetToolMode, which leaves the ticks alone when the mode is tmAdd
    // already.
    actInsert->setChecked(true);
    for (QAction* a : {actlink, actXiangFan, actLineDel, actSelect})
        a->setChecked(false);
    SetToolMode(tmAdd);
}

void TSculptFrm::SetDragMode(bool value)
{
    LineForm->ImgView321->SetDragModed(value);
    Buttons[QStringLiteral("拖动")]->SetChecked(value);
}

void TSculptFrm::ChooseWiring(int tag)
{
    // Tag 0 is a snake by rows, 1 a snake by columns, 2 one way by rows and 3 one way by columns.
    m_frame->FByRows = tag == 0 || tag == 2;
    m_frame->FSnake = tag < 2;
    const QList<QAction*> items = pm2->actions();
    // The entries belong to no exclusive group, so the single tick is kept by hand. It also
    // restores the tick when the current entry is clicked again.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == tag);
    // Choosing a wiring also starts adding points with it, whatever tool was in use.
    EnterAddMode();
}

void TSculptFrm::SendDataClick()
{
    // The output mode decides: Alder has nothing to open here, Aspen gets the ID dialog, and every
    // other mode gets the parameter dialog after the main window has read its settings again.
    const TSendMode mode(m_frame->FDocument->GetOutputMode());
    if (mode.IsAlder())
        return;
    if (mode.IsAspen()) {
        if (Actions.IDDialog)
            Actions.IDDialog();
        return;
    }
    if (Main)
        Main->ReadSettings();
    if (Actions.ParamDialog)
        Actions.ParamDialog();
}

void TSculptFrm::OutputClick()
{
    // A setting is pending while some units have it and others not; one nobody has set is the
    // controllers' own default and nothing to go on with.
    TLineChips& chips = LineForm->Chips();
    // One message at most: the colour order is looked at only when no chip setting is pending. If
    // neither is pending, nothing is shown.
    if (chips.SomeChipsAssigned())
        Message(SGoOnChip, TLineFrame::SWarning);
    else if (chips.SomeOrdersAssigned())
        Message(SGoOnColorOrder, TLineFrame::SWarning);
}

void TSculptFrm::OverlapClick()
{
    TBitCaptionpanel* b = Buttons[QStringLiteral("点重叠")];
    // Pressed means that points may overlap, the opposite of the frame's unique setting. Button,
    // frame and the pair of actions are changed together so that they agree.
    const bool pressed = !b->Checked();
    b->SetChecked(pressed);
    m_frame->SetUniquePoints(!pressed);
    (pressed ? actOverride : actSingle)->setChecked(true);
}

void TSculptFrm::ArrayClick()
{
    if (m_frame->FSelection.Count() > 0) {
        if (Actions.ArrayDialog)
            Actions.ArrayDialog();
    } else if (Actions.ArrayPlacement) {
        Actions.ArrayPlacement();
    }
    // The tool becomes tmArray whether the selection led to the dialog or to the placement.
    SetToolMode(tmArray);
}

void TSculptFrm::CloseClick()
{
    if (Main) {
        // The wiring is saved here, on the button's path; closeEvent itself saves nothing. close()
        // then leads to closeEvent, which deals with the main window.
        Main->SaveWiringFile(TLineFrame::AutoSavedConfigName());
        // The next output starts with the family of the wiring as it now stands.
        Main->SendMode = static_cast<uint8_t>(m_frame->FDocument->GetOutputMode());
    }
    close();
}

void TSculptFrm::ToMainWindowClick()
{
    // This window is only minimised, so closeEvent does not run. The main window is therefore
    // called up here, and with true it appears even if this window did not hide it.
    showMinimized();
    if (Main)
        Main->SendMode = static_cast<uint8_t>(m_frame->FDocument->GetOutputMode());
    ShowMainWindow(true);
}

void TSculptFrm::HideMainWindow()
{
    // The flag is set only when a visible main window was really hidden here;
    // ShowMainWindow(false) uses it to tell whether there is anything to bring back.
    if (Main && Main->isVisible() && !Main->Closed()) {
        Main->hide();
        m_mainHidden = true;
    }
}

void TSculptFrm::ShowMainWindow(bool always)
{
    if (!Main || Main->Closed())
        return;
    // On a close, only a main window this one hid is shown again: one that was never shown
    // (auto-play with the mini bar) or is unseen in mini mode stays as it is.
    if (always || m_mainHidden)
        Main->showNormal();
    m_mainHidden = false;
    // Activating is left out for a main window that is hidden, minimised or translucent, so it
    // does not take the focus in those states.
    if (Main->isVisible() && !Main->isMinimized() && !Main->Translucent()) {
        Main->raise();
        Main->activateWindow();
    }
}

void TSculptFrm::ToggleMaximised()
{
    if (isMaximized()) {
        showNormal();
        // The free margin leaves a strip that no child covers, so that the mouse events there
        // reach this window and its edges can be dragged. Maximised there is nothing to resize,
        // and the margin goes.
        layout()->setContentsMargins(kEdgeReach, kEdgeReach, kEdgeReach, kEdgeReach);
    } else {
        layout()->setContentsMargins(0, 0, 0, 0);
        showMaximized();
    }
}

// True means the key is used up and the controls do not see it. That holds even when the command
// is empty, as run returns true either way; false lets the focused control have the key.
bool TSculptFrm::HandleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    auto run = [](const std::function<void()>& f) {
        if (f)
            f();
        return true;
    };
    if (ctrl) {
        switch (key) {
        case Qt::Key_A: return run(Actions.SelectAll);
        case Qt::Key_C: return run(Actions.Copy);
        case Qt::Key_V: return run(Actions.Paste);
        case Qt::Key_X: return run(Actions.Cut);
        // Ctrl+Alt+Z is redo, as Ctrl+Shift+Z and Ctrl+Y are.
        case Qt::Key_Z: return run(shift || (modifiers & Qt::AltModifier) ? Actions.Redo : Actions.Undo);
        case Qt::Key_Y: return run(Actions.Redo);
        default: return false;
        }
    }
    switch (key) {
    case Qt::Key_Home: LineForm->ImgView321->ZoomToFit(); return true;
    // Deletes through DeleteKey where it is set, else through the same command as the tool bar.
    case Qt::Key_Delete: return run(Actions.DeleteKey ? Actions.DeleteKey : Actions.Delete);
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        // Without a selection the arrow keys go on to the focused control, which may need them
        // itself.
        if (!Actions.MoveSelection || m_frame->FSelection.Count() == 0)
            return false;
        // One unit per key press, with y growing downwards: Left gives (-1, 0) and Down gives (0,
        // 1).
        const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        Actions.MoveSelection(dx, dy);
        return true;
    }
    default: return false;
    }
}

// In a window of 800 x 600 the point (3, 4) is the top left corner, since both distances are below
// 5. The point (3, 100) is no edge, as 3 is not below 2, while (1, 100) is the left edge. A
// maximised window has no edges.
Qt::Edges TSculptFrm::EdgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (isMaximized())
        return edges;
    const int w = width(), h = height();
    const bool nearLeft = p.x() < kCornerReach, nearRight = p.x() >= w - kCornerReach;
    const bool nearTop = p.y() < kCornerReach, nearBottom = p.y() >= h - kCornerReach;
    if ((nearLeft || nearRight) && (nearTop || nearBottom)) {
        edges |= nearLeft ? Qt::LeftEdge : Qt::RightEdge;
        edges |= nearTop ? Qt::TopEdge : Qt::BottomEdge;
        return edges;
    }
    if (p.x() < kEdgeReach)
        edges |= Qt::LeftEdge;
    else if (p.x() >= w - kEdgeReach)
        edges |= Qt::RightEdge;
    if (p.y() < kEdgeReach)
        edges |= Qt::TopEdge;
    else if (p.y() >= h - kEdgeReach)
        edges |= Qt::BottomEdge;
    return edges;
}

void TSculptFrm::mousePressEvent(QMouseEvent* e)
{
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    // The window system does the resizing from here, which needs a native window, and the press
    // goes no further. Presses elsewhere or with other buttons take the normal way.
    if (e->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(e);
}

// Arrives without a pressed button too, because the constructor turned mouse tracking on; so the
// cursor shows the resize direction before a drag begins.
void TSculptFrm::mouseMoveEvent(QMouseEvent* e)
{
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(e);
}

void TSculptFrm::changeEvent(QEvent* e)
{
    // A maximise from the system hides the main window and brings this one up: only a change the
    // window system made from the normal state. The window system also reports, late, the states
    // this window set itself, and a minimised window keeps its maximised flag, so that a step
    // from minimised to maximised may well be such a late report.
    if (e->type() == QEvent::WindowStateChange) {
        // The stored state is replaced on every state change, also on those that lead to nothing
        // below, so that was is the state just before this one. The active flag is masked out, as
        // it says nothing about the size.
        const Qt::WindowStates was = m_lastState;
        m_lastState = windowState() & ~Qt::WindowActive;
        if (e->spontaneous() && !(was & (Qt::WindowMaximized | Qt::WindowMinimized)) && isMaximized() &&
            !isMinimized() && Main && Main->isVisible()) {
            HideMainWindow();
            show();
        }
    }
    QWidget::changeEvent(e);
}

void TSculptFrm::closeEvent(QCloseEvent* e)
{
    // The window only hides (it lives for the run); the main window comes back in its place.
    QWidget::closeEvent(e);
    // A close that was refused leaves this window open, so the main window stays as it is.
    if (e->isAccepted())
        ShowMainWindow(false);
}

bool TSculptFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Handled on the press and used up, so the button does not start a click of its own under the
    // open menu.
    if (watched == Bitpanel1 && e->type() == QEvent::MouseButtonPress) {
        pm1->popup(Bitpanel1->mapToGlobal(QPoint(0, Bitpanel1->height())));
        return true;
    }
    if (watched == pnl1) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            ToggleMaximised();
            return true;
        }
        if (m_drag.Filter(*pnl1, e))
            return true;
    }
    // As a filter on the application this sees the keys of all windows. It acts only when this
    // window is active, the receiver is a widget inside it, and neither a popup nor a modal dialog
    // is open; menus and dialogs thus keep their keys.
    if (e->type() == QEvent::KeyPress && isActiveWindow()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
            auto* ke = static_cast<QKeyEvent*>(e);
            if (HandleKey(ke->key(), ke->modifiers()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// From the main window

TSculptFrm* SculptForm() { return SculptSlot().data(); }

// One shared set of hooks, empty until someone fills it. OpenNewLayoutDialog and OpenWiringEditor
// test each hook before the call.
TSetupToolHooks& SetupToolHooks()
{
    static TSetupToolHooks hooks;
    return hooks;
}

namespace {

QPointer<TNewsculptFrm>& NewLayoutSlot()
{
    static QPointer<TNewsculptFrm> slot;
    return slot;
}

}  // namespace

// Null until OpenNewLayoutDialog has made the dialog, and null again if it is destroyed.
TNewsculptFrm* NewLayoutDialog() { return NewLayoutSlot().data(); }

TNewsculptFrm* OpenNewLayoutDialog(TMainFrm& main, bool show)
{
    QPointer<TNewsculptFrm>& slot = NewLayoutSlot();
    // Must be read before CreateFormOnce fills the slot. It makes sure that the language listener
    // is added once per dialog and not at every opening.
    const bool made = !slot;
    TNewsculptFrm* dialog = main.CreateFormOnce(slot);
    dialog->Settings = main.State().SettingsFile.get();
    dialog->Frame = &glimora::CreateLineFrameOnce();
    dialog->Actions = main.Actions();
    // Closing by the title bar aborts what the setup dialogs are waiting for.
    dialog->OnAbort = [&main] {
        if (main.Shell())
            main.Shell()->Output().SetAborted(true);
    };
    if (made)
        main.LanguageListeners.push_back([dialog = QPointer<TNewsculptFrm>(dialog)] {
            if (dialog)
                dialog->LanguageChanged();
        });
    // The stored values are loaded before the hook runs, so the hook finds the dialog filled and
    // what it changes is not overwritten.
    dialog->LoadSettings();
    if (SetupToolHooks().NewLayoutDialog)
        SetupToolHooks().NewLayoutDialog(main, *dialog);
    // exec() blocks until the dialog closes. With show false the caller gets it made and loaded
    // without its appearing.
    if (show)
        dialog->exec();
    return dialog;
}

// The leading :: is needed: inside the class the plain name would find this member, which takes no
// argument, and not the free function.
void TMainFrm::OpenWiringEditor() { ::OpenWiringEditor(*this); }

TSculptFrm* OpenWiringEditor(TMainFrm& main)
{
    // Playing stops before the play window is placed and hidden and before the editor's painting
    // is switched on.
    if (main.Playing && main.Shell())
        main.Shell()->SetPlaying(false, true, true, false);
    if (main.Shell() && main.CurrentView()) {
        main.Shell()->Playback().PlacePlayWindow(main.CurrentView());
        if (main.PlayForm())
            main.PlayForm()->hide();
    }
    glimora::CreateLineFrameOnce().SetPaintEnabled(true);
    TLineFrame& frame = glimora::CreateLineFrameOnce();
    // The frame is shared and may outlive the main window, so the hook holds a QPointer and checks
    // it at each call.
    frame.OnScreenSize = [owner = QPointer<TMainFrm>(&main)](int32_t w, int32_t h) {
        if (owner)
            owner->SetScreenSize(w, h);
        // An imported drawing's size is what the next new layout proposes.
        if (TNewsculptFrm* dialog = NewLayoutDialog())
            dialog->SetSize(w, h);
    };
    // Asked before CreateFormOnce, for afterwards the slot is filled in any case. Only a new
    // window adds a language listener; the links below are renewed at every opening.
    const bool made = SculptForm() == nullptr;
    TSculptFrm* form = main.CreateFormOnce(SculptSlot());
    // Set only now, after the constructor is done, which is why the window's own lambdas test Main
    // each time they run.
    form->Main = &main;
    if (made)
        main.LanguageListeners.push_back([window = QPointer<TSculptFrm>(form)] {
            if (window)
                window->LanguageChanged();
        });
    form->OnNewLayout = [&main] { OpenNewLayoutDialog(main); };
    // The probes start from the first controller's address as the new-layout dialog stored it.
    if (form->LineForm && form->LineForm->Detection)
        form->LineForm->Detection->Detector().BaseAddress = [&main] {
            // The address is read when a probe asks for it, so one saved in the meantime counts.
            // Without a settings file it is empty.
            const TIniFile* settings = main.State().SettingsFile.get();
            return settings ? settings->ReadString(TNewsculptFrm::SSection, QStringLiteral("IP"), QString()) : QString();
        };
    // Runs before PrepareShow, whose UpdateActionStates then takes account of any command the hook
    // adds to the window.
    if (SetupToolHooks().LayoutWindow)
        SetupToolHooks().LayoutWindow(main, *form);
    form->PrepareShow();
    form->show();
    // Translated as it showed; what the language files cannot reach follows.
    form->LanguageChanged();
    // show() alone does not bring a window that is already open to the front, so it is raised and
    // activated here.
    form->raise();
    form->activateWindow();
    main.WiringLoaded = true;
    return form;
}

void InstallWiringEditorEntry(TMainFrm& main)
{
    // This shortcut belongs to the main window. In the layout window the same keys mean redo and
    // are handled by HandleKey.
    auto* ctrlY = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &main);
    QObject::connect(ctrlY, &QShortcut::activated, &main, [&main] {
        if (!main.Playing)
            OpenWiringEditor(main);
    });
    // Only with the test switch on does the bare key belong to the window rather than to the
    // edit under the cursor.
    auto* y = new QShortcut(QKeySequence(Qt::Key_Y), &main);
    // The switch is read once here for the enabled state and again at each press, so turning it
    // off later stops the key at once.
    y->setEnabled(main.State().MainSettings.TestUsed);
    QObject::connect(y, &QShortcut::activated, &main, [&main] {
        if (!main.Playing && main.State().MainSettings.TestUsed)
            OpenWiringEditor(main);
    });
    // "高级设置" on the main window's tool bar: a deliberate gesture, which also stops playing.
    main.OnOpenLayoutWindow = [&main] { OpenWiringEditor(main); };
}
