/*
 * Builds the button row of the controller tree and the controller entries of its menus. Clicks
 * become commands of the frame, applied where needed to the tree's current item, or go to hooks
 * that the owner may set. UpdateButtons matches the buttons to the model family and to the hooks
 * present, so it has to run again after either changes.
 */
#include "LineModelBar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "IPFrm.h"
#include "LineForm.h"
#include "SendMode.h"

// A null second entry puts the model directly into the change menu; otherwise it goes into the
// submenu. The last entry only hides an action: rows with false are still created and connected.
const TModelChoice ModelChoices[13] = {
    {"Spruce 1x1024", nullptr, 1, 0, 3, false},
    {"SD 4x1024", nullptr, 1, 0, 0, false},
    {"SD 8x1024", nullptr, 1, 1, 0, false},
    {"4x512", "Alder", 0, 0, 2, true},
    {"8x512", "Alder", 0, 1, 2, true},
    {"4x1024", "Alder", 1, 0, 2, true},
    {"Birch 8x512", nullptr, 0, 1, 7, true},
    {"Birch 8x1024", nullptr, 1, 1, 7, true},
    {"Birch 16x512", nullptr, 2, 1, 7, true},
    {"Cedar 8x512", nullptr, 0, 1, 5, true},
    {"Cedar 8x1024", nullptr, 1, 1, 5, true},
    {"Cedar 16x512", nullptr, 2, 1, 5, true},
    {"Larch 16x512", nullptr, 0, 2, 9, true},
};

namespace {

constexpr uint8_t kAlderMaster = 8;

QToolButton* GlyphButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(28, 24);
    // Windows colours 11645361 (pressed) and 16449481 (hot) of the tree's buttons.
    b->setStyleSheet(QStringLiteral("QToolButton:hover{background:#c9fffa;} QToolButton:pressed{background:#b1b0b1;}"));
    return b;
}

}  // namespace

TLineModelBar::TLineModelBar(TLineFrameForm& form, QWidget* parent) : QWidget(parent), m_form(form)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    CnBitBtn1 = GlyphButton(QStringLiteral("+"), QStringLiteral("添加控制器"), this);
    CnBitBtn2 = GlyphButton(QStringLiteral("−"), QStringLiteral("删除"), this);
    row->addWidget(CnBitBtn1);
    row->addWidget(CnBitBtn2);
    row->addStretch(1);
    btn1 = new QPushButton(QStringLiteral("IP"), this);
    row->addWidget(btn1);
    GridPanel1 = new QWidget(this);
    auto* grid = new QHBoxLayout(GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    btn7 = new QPushButton(QStringLiteral("检测"), GridPanel1);
    btn8 = new QPushButton(QStringLiteral("反馈"), GridPanel1);
    grid->addWidget(btn7);
    grid->addWidget(btn8);
    row->addWidget(GridPanel1);

    connect(CnBitBtn1, &QToolButton::clicked, this, [this] { m_form.Frame().AddControllerCommand(); });
    connect(CnBitBtn2, &QToolButton::clicked, this,
            [this] { m_form.Frame().DeleteCommand(m_form.ObjectOf(m_form.tv1->currentItem())); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    // The hook is read at click time, so it may be set or replaced after construction.
    connect(btn7, &QPushButton::clicked, this, [this] {
        if (OnDetect)
            OnDetect();
    });
    connect(btn8, &QPushButton::clicked, this, [this] { btn8Click(); });
    // Shows the dialog modally by default; a replacement can handle it without blocking.
    ShowIPDialog = [](TIPFrm& dialog) { dialog.exec(); };
    UpdateButtons();
}

// The dialog has no parent widget that would delete it, so the bar does. If it was never opened
// the pointer is null and the delete does nothing.
TLineModelBar::~TLineModelBar() { delete m_ipDialog.data(); }

void TLineModelBar::UpdateButtons()
{
    const TLineFrame& f = m_form.Frame();
    // Feedback and IP exclude each other: family 2 shows the IP button, the other families show
    // feedback.
    btn8->setVisible(f.FModelFamily != 2);
    btn1->setVisible(f.FModelFamily == 2);
    GridPanel1->setVisible(true);
    btn7->setEnabled(static_cast<bool>(OnDetect));
    btn8->setEnabled(OnPowerMonitor || OnPortStatusMonitor);
}

// Created on first use and kept for later calls. The address goes to the item that is current when
// the callback runs, not to the one at opening.
TIPFrm* TLineModelBar::IPDialog()
{
    if (!m_ipDialog) {
        m_ipDialog = new TIPFrm(nullptr);
        m_ipDialog->OnAddress = [this](int32_t a, int32_t b, int32_t c, int32_t d) {
            m_form.Frame().SetSelectedMasterIP(m_form.ObjectOf(m_form.tv1->currentItem()), a, b, c, d);
        };
    }
    return m_ipDialog;
}

void TLineModelBar::btn1Click()
{
    const TLEDControlHelper& doc = *m_form.Frame().FDocument;
    // Checks the first controller only; an empty document or another model code there makes the
    // click do nothing.
    if (doc.GetControlCount() == 0 || doc.GetControl(0)->ModelCode != kAlderMaster)
        return;
    if (ShowIPDialog)
        ShowIPDialog(*IPDialog());
}

void TLineModelBar::btn8Click()
{
    // The output mode chooses the monitor. When the hook for the chosen one is not set, the other
    // does not step in.
    if (TSendMode(m_form.Frame().FDocument->GetOutputMode()).ReportsPortStatus()) {
        if (OnPortStatusMonitor)
            OnPortStatusMonitor();
    } else if (OnPowerMonitor) {
        OnPowerMonitor();
    }
}

void AddControllerModelEntries(QMenu& menu, TLineFrameForm& form, const TLayoutObject& object)
{
    menu.addSeparator();
    QAction* insert = menu.addAction(QStringLiteral("插入控制器"));
    // The object is captured by value because the action fires after this function has returned.
    // With the menu as context the connection ends with it; the form must live at least as long.
    QObject::connect(insert, &QAction::triggered, &menu, [&form, object] { form.Frame().InsertControllerCommand(object); });
    QMenu* change = menu.addMenu(QStringLiteral("修改控制器"));
    QMenu* sub = nullptr;
    for (const TModelChoice& c : ModelChoices) {
        QMenu* into = change;
        if (c.Submenu) {
            // Created at the first row that needs it and shared by all later ones, so a different
            // submenu caption further down would not open a second submenu.
            if (!sub)
                sub = change->addMenu(QString::fromUtf8(c.Submenu));
            into = sub;
        }
        QAction* a = into->addAction(QString::fromUtf8(c.Caption));
        a->setVisible(c.Visible);
        // The row is copied into the handler. Unlike the insert command, the change receives no
        // tree object, only the three model values.
        QObject::connect(a, &QAction::triggered, &menu,
                         [&form, c] { form.Frame().ChangeControllerModel(c.SizeMode, c.PortFormat, c.Family); });
    }
}

void BuildTreeMenu(QMenu& menu, TLineFrameForm& form)
{
    QObject::connect(menu.addAction(QStringLiteral("分控")), &QAction::triggered, &menu, [&form] {
        form.Frame().AddSubControllerCommand();
        // Gives the keyboard focus to the tree once the command has run.
        form.tv1->setFocus();
    });
    QObject::connect(menu.addAction(QStringLiteral("全部展开")), &QAction::triggered, &menu, [&form] { form.ExpandTree(true); });
    QObject::connect(menu.addAction(QStringLiteral("全部收起")), &QAction::triggered, &menu, [&form] { form.ExpandTree(false); });
}
