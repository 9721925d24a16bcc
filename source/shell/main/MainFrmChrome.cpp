// The main window's own chrome: title bar, tool bar, page tabs, dragging, the invisible
// "minimised" state and mini mode.
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include "BitPanels.h"
#include "CropEditor.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MiniFrm.h"
#include "ShellIcons.h"
#include "sysTool.h"

namespace {

// The one command WMSysCommand acts on; btpnl13 passes it, and a call with another value returns
// at once.
constexpr int32_t kScMinimize = 0xF020;

// Windows colours (0x00BBGGRR) of the chrome.
const QColor kTitleColor = WinColor(13677824);
// WinColor takes blue in the high byte and red in the low one: 16382457 is 0xF9F9F9, nearly white,
// for the tab of the shown page; 9276814 is 0x8D8D8E, a middle grey, for the other two. ShowPage
// sets both.
const QColor kTabOn = WinColor(16382457);
const QColor kTabOff = WinColor(9276814);

// A white symbol on the title bar's ground, lighter while hovered.
QPixmap TitleGlyph(QSize size, bool hover, const std::function<void(QPainter&, QRectF)>& draw)
{
    QPixmap pm(size);
    // Unhovered, the ground stays transparent so that the title bar's own colour shows through;
    // hovered, it is filled with that colour 25 percent brighter.
    pm.fill(hover ? kTitleColor.lighter(125) : Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // The symbol gets a centred square of 42 percent of the shorter side. A 41 x 33 button gives s
    // = 13.86, so the square starts at 13.57 across and 9.57 down.
    const qreal s = std::min(size.width(), size.height()) * 0.42;
    draw(p, QRectF((size.width() - s) / 2, (size.height() - s) / 2, s, s));
    return pm;
}

// A round tool-bar picture in the program's colour with a symbol.
QPixmap ToolGlyph(QSize size, bool hover, const std::function<void(QPainter&, QRectF)>& draw)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? kTitleColor.lighter(120) : kTitleColor);
    // The shape is drawn one pixel in on each side, which leaves room for its smoothed edge inside
    // the pixmap.
    p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 6, 6);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    // A margin of 28 percent on both sides leaves 44 percent for the symbol: in a 40 x 40 picture
    // it starts at 11.2 and is 17.6 wide.
    draw(p, QRectF(size.width() * 0.28, size.height() * 0.28, size.width() * 0.44, size.height() * 0.44));
    return pm;
}

// draw runs twice, for the plain and the hovered picture, and both times before this returns, so a
// lambda passed here need not outlive the call. The parent owns the button.
TBitpanel* TitleButton(QWidget* parent, const char* name, QSize size, const std::function<void(QPainter&, QRectF)>& draw)
{
    auto* b = new TBitpanel(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(size);
    b->SetStretch(false);
    b->SetGlyph(TitleGlyph(size, false, draw));
    b->SetFoucsGlyph(TitleGlyph(size, true, draw));
    return b;
}

// Has just one picture; the look under the pointer comes from the colours StyleCaptionPanels sets
// later.
TBitCaptionpanel* CaptionPanel(QWidget* parent, const char* name, const QString& caption,
                               const std::function<void(QPainter&, QRectF)>& draw)
{
    auto* b = new TBitCaptionpanel(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->SetGlyph(ToolGlyph(QSize(28, 28), false, draw));
    b->setFixedSize(86, 62);
    return b;
}

// The "tag" property carries the page index that the click handler in BuildChrome hands to
// ShowPage. The object made is a TBitpanel, which is what makes the casts to TCustomPanel there
// and in ShowPage valid.
QWidget* Tab(QWidget* parent, const char* name, const QString& caption, int32_t tag)
{
    auto* tab = new TBitpanel(parent);
    tab->setObjectName(QLatin1String(name));
    tab->SetCaption(caption);
    tab->BevelOuter = TPanelBevel::None;
    tab->setFixedSize(110, 28);
    tab->setProperty("tag", tag);
    return tab;
}

// Three bars at the top, the middle and the bottom of r: i * height / 2 gives 0, half and the full
// height.
void Lines(QPainter& p, QRectF r)
{
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(r.left(), r.top() + i * r.height() / 2), QPointF(r.right(), r.top() + i * r.height() / 2));
}

// True when a compositing manager runs on the X display, so that a fully transparent window is
// really unseen. Asked through libxcb, loaded when needed: the program does not link it.
bool CompositorRunning()
{
    // On other platforms nothing is asked and opacity alone is relied on.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    // Mirrors the start of both xcb replies used below: an 8-byte header, then the 32-bit atom or
    // owner window at offset 8. The field order and sizes must stay as they are, since the library
    // fills this memory.
    struct Reply {
        uint8_t response_type, pad0;
        uint16_t sequence;
        uint32_t length;
        uint32_t value;
    };
    using InternAtom = uint32_t (*)(void*, uint8_t, uint16_t, const char*);
    using InternReply = Reply* (*)(void*, uint32_t, void**);
    using GetOwner = uint32_t (*)(void*, uint32_t);
    using OwnerReply = Reply* (*)(void*, uint32_t, void**);
    // Static, so the library is loaded on the first call that needs it and stays loaded. The 1
    // asks for major version 1 of libxcb, whose calls match the pointer types above.
    static QLibrary xcb(QStringLiteral("xcb"), 1);
    auto intern = reinterpret_cast<InternAtom>(xcb.resolve("xcb_intern_atom"));
    auto internReply = reinterpret_cast<InternReply>(xcb.resolve("xcb_intern_atom_reply"));
    auto getOwner = reinterpret_cast<GetOwner>(xcb.resolve("xcb_get_selection_owner"));
    auto ownerReply = reinterpret_cast<OwnerReply>(xcb.resolve("xcb_get_selection_owner_reply"));
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    void* connection = x11 ? static_cast<void*>(x11->connection()) : nullptr;
    // When a function or the X connection can't be had, the answer is "running", so SetTranslucent
    // then changes the opacity and does not minimise.
    if (!intern || !internReply || !getOwner || !ownerReply || !connection)
        return true;
    // A compositing manager announces itself by owning a selection named after its screen; for
    // screen 0 the name is "_NET_WM_CM_S0".
    const int screen = 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 0 after the connection lets the server create the atom if nobody has used the name yet,
    // so a missing manager shows up as a missing owner below and not as a missing atom. Waiting
    // for the reply is a round trip to the X server.
    Reply* atom = internReply(connection, intern(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom)
        return true;
    const uint32_t atomId = atom->value;
    // xcb allocates replies with malloc and leaves them to the caller, so the value is copied out
    // first and the reply released with free, not delete.
    free(atom);
    Reply* owner = ownerReply(connection, getOwner(connection, atomId), nullptr);
    if (!owner)
        return true;
    // Owner 0 means that no window holds the selection, hence no compositor.
    const bool running = owner->value != 0;
    free(owner);
    return running;
}

// The page of the controller test: a caption and picture panels, without actions.
class TControlTestFrame : public QWidget {
public:
    explicit TControlTestFrame(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("TControlTestFrame"));
        auto* grid = new QGridLayout(this);
        auto* caption = new QLabel(QStringLiteral("Cedar检测"), this);
        caption->setObjectName(QStringLiteral("lblCaption"));
        grid->addWidget(caption, 0, 0, 1, 4);
        // Two rows of four under the caption, which takes row 0. For i = 5 the picture goes to row
        // 2, column 1, and shows "6".
        for (int i = 0; i < 8; ++i) {
            auto* picture = new TBitpanel(this);
            picture->setFixedSize(64, 64);
            picture->SetStretch(false);
            picture->SetGlyph(ToolGlyph(QSize(64, 64), false, [i](QPainter& p, QRectF r) {
                p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
            }));
            grid->addWidget(picture, 1 + i / 4, i % 4);
        }
        // The empty row 3 takes the spare height and keeps the pictures together at the top.
        grid->setRowStretch(3, 1);
    }
};

}  // namespace

// The leading :: picks the free function; without it the method would call itself without end.
int32_t TMainFrm::ClampToRange(int32_t pos, int32_t limit, int32_t size) { return ::ClampToRange(pos, limit, size); }

// Meant to run once per form: it makes the widgets and the menus pm3 and pm4 and stores them in
// the members. The order counts at the end, where styling, event filters and ShowPage(0) use
// pointers set further up. The widgets are children of the form and go with it, so their handlers
// may capture this.
void TMainFrm::BuildChrome()
{
    // Four strips without gaps: title bar 33, tool bar 66 and tabs 30 pixels high, 129 in all; the
    // page list takes what is left.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Title bar
    pnl1 = NewTitleStrip(this, kTitleColor, 33);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    const QPalette title = pnl1->palette();
    auto* row = new QHBoxLayout(pnl1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QSize button(41, 33);
    // Gets no OnClick: eventFilter opens the file menu as soon as the mouse goes down on it.
    btpnl1 = TitleButton(pnl1, "btpnl1", button, Lines);
    row->addWidget(btpnl1);
    auto* lbl2 = new QLabel(windowTitle(), pnl1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    // Hidden, so it takes no room in the row while still holding the title text under its object
    // name.
    lbl2->hide();
    row->addWidget(lbl2);
    // Pushes what is added after it to the right edge; only btpnl1 stays on the left.
    row->addStretch(1);
    btpnl4 = new TBitpanel(pnl1);
    btpnl4->setObjectName(QStringLiteral("btpnl4"));
    btpnl4->setFixedSize(64, 33);
    btpnl4->BevelOuter = TPanelBevel::None;
    btpnl4->SetColor(kTitleColor);
    btpnl4->setPalette(title);
    btpnl4->SetCaption(QStringLiteral(" 中文"));
    row->addWidget(btpnl4);
    btpnl5 = TitleButton(pnl1, "btpnl5", button, [](QPainter& p, QRectF r) { p.drawText(r, Qt::AlignCenter, QStringLiteral("?")); });
    btpnl6 = TitleButton(pnl1, "btpnl6", button, [](QPainter& p, QRectF r) { p.drawEllipse(r); });
    btpnl12 = TitleButton(pnl1, "btpnl12", button, [](QPainter& p, QRectF r) {
        p.drawRect(r.adjusted(0, r.height() * 0.5, 0, 0));
    });
    btpnl13 = new TBitpanel(pnl1);
    btpnl13->setObjectName(QStringLiteral("btpnl13"));
    btpnl13->setFixedSize(button);
    btpnl13->SetStretch(false);
    btpnl13->SetGlyph(glimora::MinimiseGlyph(button, false));
    btpnl13->SetFoucsGlyph(glimora::MinimiseGlyph(button, true));
    btpnl14 = new TBitpanel(pnl1);
    btpnl14->setObjectName(QStringLiteral("btpnl14"));
    btpnl14->setFixedSize(button);
    btpnl14->SetStretch(false);
    btpnl14->SetGlyph(glimora::CloseGlyph(button, false));
    btpnl14->SetFoucsGlyph(glimora::CloseGlyph(button, true));
    for (TBitpanel* b : {btpnl5, btpnl6, btpnl12, btpnl13, btpnl14})
        row->addWidget(b);
    btpnl5->OnClick = [this] { HelpClick(); };
    // OnAbout is looked up at each click, so it may be set after the chrome is built; until then a
    // click does nothing.
    btpnl6->OnClick = [this] {
        if (OnAbout)
            OnAbout();
    };
    // ShowMiniForm comes first because it makes the bar on first use. The bar's button then gets 0
    // only while a programme is really running; Playing with Paused gives 1, as does a stop.
    btpnl12->OnClick = [this] {
        ShowMiniForm();
        if (m_miniForm)
            m_miniForm->SetPlayButtonState(Playing && !Paused ? 0 : 1);
    };
    btpnl13->OnClick = [this] { WMSysCommand(kScMinimize); };
    btpnl14->OnClick = [this] { QuitApplication(); };
    column->addWidget(pnl1);

    // Tool bar
    pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(66);
    pnl2->setAutoFillBackground(true);
    QPalette white = pnl2->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnl2->setPalette(white);
    auto* tools = new QHBoxLayout(pnl2);
    tools->setContentsMargins(6, 2, 10, 2);
    tools->setSpacing(2);
    btcptnpnl1 = CaptionPanel(pnl2, "btcptnpnl1", QStringLiteral("新建节目"), [](QPainter& p, QRectF r) {
        p.drawLine(r.center() - QPointF(r.width() / 2, 0), r.center() + QPointF(r.width() / 2, 0));
        p.drawLine(r.center() - QPointF(0, r.height() / 2), r.center() + QPointF(0, r.height() / 2));
    });
    btcptnpnl2 = CaptionPanel(pnl2, "btcptnpnl2", QStringLiteral("新建窗口"), [](QPainter& p, QRectF r) { p.drawRect(r); });
    btcptnpnl3 = CaptionPanel(pnl2, "btcptnpnl3", QStringLiteral("播放窗设置"), [](QPainter& p, QRectF r) {
        p.drawRect(r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15));
    });
    btcptnpnl4 = CaptionPanel(pnl2, "btcptnpnl4", QStringLiteral("状态检测"), [](QPainter& p, QRectF r) {
        p.drawPolyline(QPolygonF({r.bottomLeft(), QPointF(r.left() + r.width() / 3, r.top()),
                                  QPointF(r.left() + 2 * r.width() / 3, r.bottom()), r.topRight()}));
    });
    btcptnpnl5 = CaptionPanel(pnl2, "btcptnpnl5", QStringLiteral("系统设置"), [](QPainter& p, QRectF r) {
        p.drawEllipse(r);
        p.drawEllipse(r.adjusted(r.width() / 3, r.height() / 3, -r.width() / 3, -r.height() / 3));
    });
    btcptnpnl6 = CaptionPanel(pnl2, "btcptnpnl6", QStringLiteral("高级设置"), Lines);
    // btcptnpnl3 and btcptnpnl6 get no OnClick below, as eventFilter answers their presses.
    for (TBitCaptionpanel* b : {btcptnpnl1, btcptnpnl2, btcptnpnl3, btcptnpnl4, btcptnpnl5, btcptnpnl6})
        tools->addWidget(b);
    // m_shell is tested at click time, so the button can exist before the shell does; a click
    // without one is ignored.
    btcptnpnl1->OnClick = [this] {
        if (m_shell)
            m_shell->Tree()->btcptnpnl13Click();
    };
    btcptnpnl2->OnClick = [this] {
        if (m_shell)
            m_shell->Tree()->NewWindowMouseDown();
    };
    btcptnpnl5->OnClick = [this] {
        if (OnSystemSettings)
            OnSystemSettings();
    };
    tools->addStretch(1);
    const QSize round(40, 40);
    btpnl2 = new TBitpanel(pnl2);
    btpnl2->setFixedSize(round);
    btpnl2->SetStretch(false);
    btpnl2->SetGlyph(ToolGlyph(round, false, [](QPainter& p, QRectF r) { p.drawEllipse(r); }));
    tools->addWidget(btpnl2);
    btspdpnl1 = new TBitSpeedpanel(pnl2);
    btspdpnl1->setObjectName(QStringLiteral("btspdpnl1"));
    btspdpnl1->setFixedSize(round);
    glimora::DressPlayToggle(*btspdpnl1, round);
    tools->addWidget(btspdpnl1);
    btpnl7 = new TBitpanel(pnl2);
    btpnl7->setObjectName(QStringLiteral("btpnl7"));
    btpnl7->setFixedSize(round);
    btpnl7->SetStretch(false);
    btpnl7->SetGlyph(glimora::StopGlyph(round, false));
    btpnl7->SetFoucsGlyph(glimora::StopGlyph(round, true));
    tools->addWidget(btpnl7);
    btpnl8 = new TBitpanel(pnl2);
    btpnl8->setFixedSize(round);
    btpnl8->SetStretch(false);
    btpnl8->SetGlyph(ToolGlyph(round, false, [](QPainter& p, QRectF r) { p.drawRect(r); }));
    tools->addWidget(btpnl8);
    column->addWidget(pnl2);

    // Page tabs over the page list
    auto* pnl6 = new QWidget(this);
    // eventFilter recognises this strip by its object name, since no member points to it. Renaming
    // it here alone would stop dragging by the tab strip.
    pnl6->setObjectName(QStringLiteral("pnl6"));
    pnl6->setFixedHeight(30);
    auto* tabs = new QHBoxLayout(pnl6);
    tabs->setContentsMargins(6, 2, 6, 0);
    tabs->setSpacing(2);
    // The tags 0, 1 and 2 must match both the order in which the pages are added to lst1 and the
    // tab array in ShowPage.
    pnl9 = Tab(pnl6, "pnl9", QStringLiteral("节目"), 0);
    pnl8 = Tab(pnl6, "pnl8", QStringLiteral("控制器检测"), 1);
    pnl7 = Tab(pnl6, "pnl7", QStringLiteral("灯具检测"), 2);
    for (QWidget* t : {pnl9, pnl8, pnl7}) {
        tabs->addWidget(t);
        auto* panel = static_cast<TCustomPanel*>(t);
        panel->OnClick = [this, panel] { ShowPage(panel->property("tag").toInt()); };
    }
    tabs->addStretch(1);
    column->addWidget(pnl6);

    lst1 = new QStackedWidget(this);
    lst1->setObjectName(QStringLiteral("lst1"));
    Jvshow = new QWidget(lst1);
    Jvshow->setObjectName(QStringLiteral("Jvshow"));
    auto* page = new QVBoxLayout(Jvshow);
    page->setContentsMargins(0, 0, 0, 0);
    JvControlCheck = new QWidget(lst1);
    JvControlCheck->setObjectName(QStringLiteral("JvControlCheck"));
    auto* check = new QVBoxLayout(JvControlCheck);
    check->addWidget(new TControlTestFrame(JvControlCheck));
    JvLEDCheck = new QWidget(lst1);
    JvLEDCheck->setObjectName(QStringLiteral("JvLEDCheck"));
    // The order of these three calls fixes the page indexes: 0 for Jvshow, 1 for JvControlCheck, 2
    // for JvLEDCheck.
    lst1->addWidget(Jvshow);
    lst1->addWidget(JvControlCheck);
    lst1->addWidget(JvLEDCheck);
    column->addWidget(lst1, 1);

    // Menus opened on mouse down
    pm3 = new QMenu(this);
    pm3->setObjectName(QStringLiteral("pm3"));
    QAction* onTop = pm3->addAction(QStringLiteral("前端显示"));
    onTop->setObjectName(QStringLiteral("N4"));
    onTop->setCheckable(true);
    onTop->setChecked(true);
    // triggered, unlike toggled, is not sent by setChecked, so code can correct the mark without
    // running the handler. The same holds for the other menu entries here.
    connect(onTop, &QAction::triggered, this, [this](bool checked) {
        if (TplayFrm* play = PlayForm()) {
            // Qt hides a window when its flags change, so the visibility is noted before and a
            // window that was showing is shown again; a hidden one stays hidden.
            const bool visible = play->isVisible();
            play->setWindowFlag(Qt::WindowStaysOnTopHint, checked);
            if (visible)
                play->show();
            play->update();
        }
    });
    QAction* visible = pm3->addAction(QStringLiteral("显示"));
    visible->setObjectName(QStringLiteral("N5"));
    visible->setCheckable(true);
    visible->setChecked(true);
    connect(visible, &QAction::triggered, this, [this](bool checked) {
        if (TplayFrm* play = PlayForm())
            play->setVisible(checked);
    });
    QAction* locked = pm3->addAction(QStringLiteral("锁定"));
    locked->setObjectName(QStringLiteral("N6"));
    locked->setCheckable(true);
    connect(locked, &QAction::triggered, this, [this](bool checked) {
        if (TplayFrm* play = PlayForm())
            play->Locked = checked;
    });

    pm4 = new QMenu(this);
    pm4->setObjectName(QStringLiteral("pm4"));
    const std::pair<const char*, QString> languages[] = {
        {"N13", QStringLiteral("中文")}, {"N14", QStringLiteral("English")}, {"N24", QStringLiteral("繁体")}};
    // The menu marks the language shown; choosing one marks it alone.
    auto* languageGroup = new QActionGroup(pm4);
    languageGroup->setExclusive(true);
    // The position in the list is the index given to SetLanguage: 0 for "中文", 1 for "English", 2
    // for "繁体". No entry is marked here.
    for (int32_t i = 0; i < 3; ++i) {
        QAction* a = pm4->addAction(languages[i].second);
        a->setObjectName(QLatin1String(languages[i].first));
        a->setCheckable(true);
        languageGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { SetLanguage(i); });
    }

    StyleCaptionPanels(pnl2, kTitleColor);
    // pnl1 is watched for dragging, the other four for menus and the two-button gesture. pnl2 and
    // Jvshow get the filter from AttachDragHandlers.
    for (QWidget* w : {static_cast<QWidget*>(pnl1), static_cast<QWidget*>(btpnl1), static_cast<QWidget*>(btpnl4),
                       static_cast<QWidget*>(btcptnpnl3), static_cast<QWidget*>(btcptnpnl6)})
        w->installEventFilter(this);
    AttachDragHandlers();
    AttachDragHandler(pnl6);
    ShowPage(0);
}

// color goes to the checked states only; the colour under the pointer is kTitleColor whatever is
// passed. Only direct children of panel are styled, so a caption panel nested deeper keeps its
// look.
void TMainFrm::StyleCaptionPanels(QWidget* panel, const QColor& color)
{
    for (QObject* child : panel->children())
        if (auto* caption = qobject_cast<TBitCaptionpanel*>(child)) {
            caption->SetEnterColored(true);
            caption->SetEnterColor(kTitleColor);
            caption->SetCheckedSysColor(color);
            caption->SetCheckedEnterColor(color);
        }
}

void TMainFrm::AttachDragHandlers()
{
    // The tool bar and the page: presses on the tree's free areas and on the property frames
    // reach the page when no control takes them.
    for (QWidget* w : {pnl2, Jvshow})
        AttachDragHandler(w);
}

// A null panel is skipped. Attaching the same panel twice does no harm, as Qt keeps one entry for
// each filter object.
void TMainFrm::AttachDragHandler(QWidget* panel)
{
    if (panel)
        panel->installEventFilter(this);
}

void TMainFrm::ShowPage(int32_t index)
{
    // An index outside 0 to 2 leaves the tabs and the shown page as they are, which also guards
    // the tab array below.
    if (index < 0 || index > 2)
        return;
    // Listed in page order, not by name: index 1 lights pnl8 and dims pnl9 and pnl7.
    QWidget* tabs[] = {pnl9, pnl8, pnl7};
    for (int32_t i = 0; i < 3; ++i)
        static_cast<TCustomPanel*>(tabs[i])->SetColor(i == index ? kTabOn : kTabOff);
    JvControlCheck->setVisible(index == 1);
    lst1->setCurrentIndex(index);
}

// Handles presses, moves and releases for the watched widgets in two stages: menus and the layout
// gesture first, then window dragging through m_drag. Returning true keeps the event from the
// widget; false lets the widget handle it as usual.
bool TMainFrm::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        auto below = [](QWidget* w, int32_t gap) { return w->mapToGlobal(QPoint(0, w->height() + gap)); };
        // The menu opens at the left end of the title bar, just under it. The press is consumed,
        // so the button itself never sees it.
        if (watched == btpnl1) {
            pm2->popup(pnl1->mapToGlobal(QPoint(0, pnl1->height())));
            return true;
        }
        if (watched == btpnl4) {
            pm4->popup(below(btpnl4, 0));
            return true;
        }
        // The 12 leaves a gap of 12 pixels between the panel and its menu; the language menu opens
        // with none.
        if (watched == btcptnpnl3) {
            pm3->popup(below(btcptnpnl3, 12));
            return true;
        }
        // buttons() already includes the button of this very press, so the second press completes
        // the pair whichever came first. The press is passed on in either case.
        if (watched == btcptnpnl6) {
            // A deliberate gesture: both buttons inside the glyph.
            if ((mouse->buttons() & (Qt::LeftButton | Qt::RightButton)) == (Qt::LeftButton | Qt::RightButton) &&
                btcptnpnl6->GlyphRect().contains(mouse->position().toPoint()) && OnOpenLayoutWindow)
                OnOpenLayoutWindow();
            return false;
        }
    }
    const bool title = watched == pnl1;
    // Only the title bar, the tool bar, the page and the tab strip can drag the window. Moves and
    // releases on the menu buttons leave here.
    if (watched != pnl1 && watched != pnl2 && watched != Jvshow && watched->objectName() != QLatin1String("pnl6"))
        return QWidget::eventFilter(watched, event);
    const bool ctrl = mouse->modifiers() & Qt::ControlModifier;
    // Screen coordinates are used because the window moves under the pointer, which would shift
    // positions measured inside it.
    const QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
        // The title bar drags on a plain press; the other strips need Ctrl, so that ordinary
        // presses on them keep their meaning.
        if (!title && !ctrl)
            return false;
        // A press on a title-bar button that the button passed on is the button's click.
        if (title && !OnStripItself(*pnl1, mouse->position().toPoint()))
            return false;
        // The window manager takes a move by the left button where it can.
        return m_drag.Begin(global, mouse->button() == Qt::LeftButton);
    case QEvent::MouseMove:
        if (!m_drag.Dragging())
            return false;
        // A drag goes on only while the left button is held and, away from the title bar, Ctrl
        // too. Letting go of Ctrl halfway ends it at the next move, and the window stays where it
        // is.
        if ((mouse->buttons() & Qt::LeftButton) && (title || ctrl))
            return m_drag.Follow(global);
        m_drag.End();
        return false;
    // Only a release gets this far, as other types left at the top; what End returns decides
    // whether it is consumed.
    default:
        return m_drag.End();
    }
}

// Makes the window unseen through zero opacity instead of hiding it, so it keeps its place. The
// flag is set first because showNormal leads through changeEvent to ApplicationEvents1Restore,
// which reads it.
void TMainFrm::SetTranslucent(bool value)
{
    m_translucent = value;
    setWindowOpacity(value ? 0.0 : 1.0);
    // Without a compositor a transparent window still shows: it is minimised instead, which keeps
    // its place as well.
    if (!CompositorRunning()) {
        if (value)
            showMinimized();
        else if (isMinimized())
            showNormal();
    }
    // Needed only on the way back, when the user has to reach the window again.
    if (!value)
        PlaceInsideScreen();
}

void TMainFrm::PlaceInsideScreen()
{
    // An unseen window may have been moved anywhere (by the window manager, by a saved place of
    // another screen); it comes back where it can be reached, its title bar first.
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    // screenAt gives null when the window's centre lies on no screen; then the window's own screen
    // is taken, then the primary one. With no screen at all the window is left alone.
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out task bars and docks, so the title bar does not end up behind
    // one.
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // Works on one axis, called once for left and width and once for top and height.
    const auto fit = [](int32_t pos, int32_t start, int32_t length, int32_t size) {
        // The clamp counts from 0, so the screen's start is taken off and added back: on a screen
        // starting at 1920, position 3500 goes in as 1580. A larger window moves only when its
        // edge is off the screen: with start 0, length 1080 and size 1200, -10 and 1080 become 0,
        // while 200 stays.
        if (size <= length)
            return start + ClampToRange(pos - start, length, size);
        // Larger than the screen: its left (top) edge stays on it.
        return pos < start || pos >= start + length ? start : pos;
    };
    const QPoint place(fit(frame.left(), area.left(), area.width(), frame.width()),
                       fit(frame.top(), area.top(), area.height(), frame.height()));
    // Both sides include the window frame, as move does, so a window already in place is not
    // moved.
    if (place != frame.topLeft())
        move(place);
}

void TMainFrm::WMSysCommand(int32_t command)
{
    if (command != kScMinimize)
        return;
    // In mini mode the main window is already unseen and the bar stands in for it; toggling here
    // would bring it back beside the bar.
    if (m_state.MainSettings.FormModel == 1)
        return;
    SetTranslucent(!m_translucent);
}

// The bar is placed before it is shown, so it appears at its stored position at once. FormModel =
// 1 then makes WMSysCommand ignore the minimise command until LeaveMiniMode sets it to 0.
void TMainFrm::ShowMiniForm()
{
    MakeMiniForm();
    m_miniForm->move(m_state.MainSettings.MiniX, m_state.MainSettings.MiniY);
    SetTranslucent(true);
    m_miniForm->show();
    // While Playing, the play window is shown as well, so the picture stays in view when the main
    // window goes.
    if (Playing)
        if (TplayFrm* play = PlayForm())
            play->show();
    m_state.MainSettings.FormModel = 1;
}

// Brings back the main window and lets the minimise command work again. It has no call that hides
// the bar itself.
void TMainFrm::LeaveMiniMode()
{
    SetTranslucent(false);
    m_state.MainSettings.FormModel = 0;
}

void TMainFrm::MakeMiniForm()
{
    // m_onceForms owns the bar and m_miniForm only points to it, so the pointer is taken before
    // ownership moves and must not be deleted by hand.
    if (!m_miniForm) {
        auto owned = std::make_unique<TMiniFrm>(*this);
        m_miniForm = owned.get();
        m_onceForms.push_back(std::move(owned));
    }
}

void TMainFrm::ApplicationEvents1Restore()
{
    // Makes sure m_miniForm is not null for the test below, even when mini mode was never used.
    MakeMiniForm();
    if (m_miniForm->isVisible())
        m_miniForm->hide();
    // Without a compositor invisibility is the minimised state, which the restore just ended.
    if (m_translucent && !CompositorRunning()) {
        m_translucent = false;
        setWindowOpacity(1.0);
    }
    PlaceInsideScreen();
}

void TMainFrm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(e);
    // Reacts only to leaving the minimised state; going from maximised to normal, or into
    // minimised, does nothing here.
    if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
        ApplicationEvents1Restore();
}

// The :: calls the free function of the same name, which gets the path of the running program. The
// setting is then changed in memory; this method does not write the settings file.
void TMainFrm::SetAutoRun(bool value)
{
    ::SetAutoRun(glimora::HostActionsOr(m_actions), QStringLiteral("GlimoraVideo"),
                 QCoreApplication::applicationFilePath(), value);
    m_state.MainSettings.AutoRun = value;
}

void TMainFrm::SetPlayButtonState(int32_t state)
{
    // Like the two methods below, this hands the call to the shell, which does the work; before
    // the shell is made the call has no effect and is not remembered.
    if (m_shell)
        m_shell->SetPlayButtonState(state);
}

void TMainFrm::SetPaused(bool value, bool notifyConsole)
{
    if (m_shell)
        m_shell->SetPaused(value, notifyConsole);
}

void TMainFrm::SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations)
{
    if (m_shell)
        m_shell->SetPlaying(play, notifyConsole, switchOutput, loadStepDurations);
}
