/*
 * Builds the dialogs that ask for the size, starting corner and wiring pattern of a block and hand
 * them to the TLineArrays object they were given. A base dialog supplies the frameless window with
 * its own title strip, and a block dialog adds the shared edits. Its two subclasses differ in what
 * their buttons do and in which size goes into which stored field. Nothing is read from the
 * settings until LoadSettings is called, and an OK that goes through writes them back. The
 * rectangle dialog stands apart: it stores nothing and needs SetNode before OK.
 */
#include "LineArrayDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

// The index is the style number. The order has to agree with StyleByRows and StyleSnake, because
// StyleGlyph draws the picture above each caption from those two.
const char* const TWiringStyleGroup::Captions[4] = {"折返(行)", "折返(列)", "单向(行)", "单向(列)"};

namespace {

constexpr int kGlyph = 28;

// A block whose wiring starts at the corner: the start marked with a dot.
QPixmap CornerGlyph(int corner)
{
    QPixmap p(kGlyph, kGlyph);
    // A new pixmap holds undefined pixels, so it is filled before anything is drawn.
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.drawRect(5, 5, kGlyph - 11, kGlyph - 11);
    // Bit 0 of the corner means right and bit 1 means bottom. The frame runs from 5 to 5 + 17 =
    // 22, which is kGlyph - 6, so corner 1 puts the dot at (22, 5) and corner 2 at (5, 22).
    const int x = corner == 1 || corner == 3 ? kGlyph - 6 : 5;
    const int y = corner == 2 || corner == 3 ? kGlyph - 6 : 5;
    painter.setBrush(QColor(220, 40, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(x, y), 4, 4);
    return p;
}

// Three lines of a 3 x 3 block wired by rows or columns, snaking or all one way.
QPixmap StyleGlyph(int style)
{
    const bool byRows = StyleByRows(style), snake = StyleSnake(style);
    QPixmap p(40, 40);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 110, 200), 2));
    const int at[3] = {8, 20, 32};
    QPoint last;
    for (int l = 0; l < 3; ++l) {
        const bool back = snake && l % 2 == 1;
        const QPoint a = byRows ? QPoint(at[back ? 2 : 0], at[l]) : QPoint(at[l], at[back ? 2 : 0]);
        const QPoint b = byRows ? QPoint(at[back ? 0 : 2], at[l]) : QPoint(at[l], at[back ? 0 : 2]);
        if (l > 0)
            painter.drawLine(last, a);
        painter.drawLine(a, b);
        last = b;
    }
    return p;
}

// A label that selects something when pressed.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // May stay empty; a press then does no more than the base label does.
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && OnClick)
            OnClick();
        QLabel::mousePressEvent(e);
    }
};

QSpinBox* SpinEdit(QWidget* parent, int low, int high, int value)
{
    auto* s = new QSpinBox(parent);
    // The range goes in before the value: a new spin box covers 0 to 99 and would cut a larger
    // initial value down to 99.
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TCornerGroup::TCornerGroup(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setIcon(CornerGlyph(i));
        b->setIconSize(QSize(kGlyph, kGlyph));
        // A button that was down goes up and leaves the group with none down.
        connect(b, &QToolButton::clicked, this, [this, i](bool down) {
            // The signal comes from a user's click and not from setChecked, so changing the
            // buttons here does not call this handler again.
            for (int k = 0; k < 4; ++k)
                if (k != i)
                    Buttons[k]->setChecked(false);
            Buttons[i]->setChecked(down);
        });
        Buttons[i] = b;
        grid->addWidget(b, i / 2, i % 2);
    }
    Buttons[0]->setChecked(true);
}

// With no button down the answer is 0, the top left corner, so callers always get a value from 0
// to 3.
int32_t TCornerGroup::Corner() const
{
    for (int i = 0; i < 4; ++i)
        if (Buttons[i]->isChecked())
            return i;
    return 0;
}

// A value outside 0 to 3 raises all four buttons, and Corner() then reads 0.
void TCornerGroup::SetCorner(int32_t corner)
{
    for (int i = 0; i < 4; ++i)
        Buttons[i]->setChecked(i == corner);
}

TWiringStyleGroup::TWiringStyleGroup(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // The captions are plain char strings and are decoded as UTF-8, so the source has to stay
        // in that encoding.
        Boxes[i] = new QCheckBox(QString::fromUtf8(Captions[i]), this);
        auto* picture = new TClickLabel(this);
        picture->setPixmap(StyleGlyph(i));
        picture->OnClick = [this, i] { SetStyle(i); };
        Pictures[i] = picture;
        // Clicking the box that is already ticked would untick it; SetStyle ticks it again, so one
        // style stays chosen.
        connect(Boxes[i], &QCheckBox::clicked, this, [this, i] { SetStyle(i); });
        // Each style takes two grid rows, picture above box: style 3 has its picture in row 2 and
        // its box in row 3, both in column 1.
        grid->addWidget(picture, (i / 2) * 2, i % 2, Qt::AlignCenter);
        grid->addWidget(Boxes[i], (i / 2) * 2 + 1, i % 2, Qt::AlignCenter);
    }
    // Comes after the loop because SetStyle touches all four boxes.
    SetStyle(0);
}

void TWiringStyleGroup::SetStyle(int32_t style)
{
    // Stored settings reach this too, so a number out of range is pulled to the nearest style, 7
    // becoming 3, and exactly one box ends up ticked.
    m_style = std::clamp(style, 0, 3);
    for (int i = 0; i < 4; ++i)
        Boxes[i]->setChecked(i == m_style);
}

// ---------------------------------------------------------------------------------------------

TPlacementDialog::TPlacementDialog(const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_titleBar = NewTitleStrip(this, QColor(0x2B, 0x2E, 0x36), 0);
    // The label and the close button take over the strip's palette so that they match its colours.
    const QPalette pal = m_titleBar->palette();
    m_titleBar->installEventFilter(this);
    auto* row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(8, 2, 2, 2);
    TitleLabel = new QLabel(caption, m_titleBar);
    TitleLabel->setPalette(pal);
    // The strip moves the dialog also when the press lands on its caption.
    TitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(TitleLabel, 1);
    auto* close = new QToolButton(m_titleBar);
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setPalette(pal);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(m_titleBar);
    // Subclasses put their controls into Body, which exists once this constructor has run, and so
    // stay clear of the title strip.
    Body = new QWidget(this);
    column->addWidget(Body, 1);
}

bool TPlacementDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The dialog follows the pointer itself, also where a window manager could move it.
    if (watched == m_titleBar && m_drag.Filter(*m_titleBar, e, false))
        return true;
    return QDialog::eventFilter(watched, e);
}

// Leaves both buttons unconnected, because each subclass attaches its own OK and cancel actions.
TBlockDialog::TBlockDialog(const QString& caption, const QString& captionA, const QString& captionB, int32_t initial,
                           TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent)
    : TPlacementDialog(caption, parent), m_arrays(arrays), m_settings(settings)
{
    SizeA = SpinEdit(Body, 1, 2000, initial);
    SizeB = SpinEdit(Body, 1, 2000, initial);
    Corners = new TCornerGroup(Body);
    Styles = new TWiringStyleGroup(Body);
    chkOnePort = new QCheckBox(QStringLiteral("一块一个端口"), Body);
    btnOk = new QPushButton(QStringLiteral("确定"), Body);
    btnCancel = new QPushButton(QStringLiteral("取消"), Body);
    btnOk->setDefault(true);
    auto* grid = new QGridLayout(Body);
    grid->addWidget(new QLabel(captionA, Body), 0, 0);
    grid->addWidget(SizeA, 0, 1);
    grid->addWidget(new QLabel(captionB, Body), 1, 0);
    grid->addWidget(SizeB, 1, 1);
    grid->addWidget(Corners, 0, 2, 2, 1);
    grid->addWidget(Styles, 2, 0, 1, 3);
    grid->addWidget(chkOnePort, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // The grid takes ownership of the button row, which was created without a parent.
    grid->addLayout(buttons, 4, 0, 1, 3);
}

// Swapped puts the second edit into Width and the first into Height. With 3 in SizeA and 5 in
// SizeB it gives Width 5 and Height 3, and Load with the same flag turns them back into 3 and 5.
// The one-port box is not part of the values, so it is not stored.
TPlacementValues TBlockDialog::Values(bool swapped) const
{
    const int a = SizeA->value(), b = SizeB->value();
    return {swapped ? b : a, swapped ? a : b, Corners->Corner(), Styles->Style()};
}

void TBlockDialog::Load(const QString& section, bool swapped)
{
    // Starts from what the dialog shows, so a field that the settings do not fill in keeps its
    // present value.
    TPlacementValues v = Values(swapped);
    if (!m_settings.Load(section, v))
        return;
    // The spin boxes limit what is loaded to 1 to 2000.
    SizeA->setValue(swapped ? v.Height : v.Width);
    SizeB->setValue(swapped ? v.Width : v.Height);
    Corners->SetCorner(v.Position);
    Styles->SetStyle(v.RcType);
}

// The array dialog stores the edit of blocks down under "Width" and that of blocks across under
// "Height", and loads them back the same way.
TArrayParsteFrm::TArrayParsteFrm(TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent)
    : TBlockDialog(QStringLiteral("阵列"), QStringLiteral("宽/块"), QStringLiteral("高/块"), 1, arrays, settings, parent)
{
    seAcross = SizeA;
    seDown = SizeB;
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
}

void TArrayParsteFrm::LoadSettings() { Load(TPlacementSettings::SArraySection, true); }

void TArrayParsteFrm::OkClick()
{
    // A refused array leaves the dialog open with its entries intact and the stored settings
    // unchanged.
    if (!m_arrays.ConfirmArray(seAcross->value(), seDown->value(), Corners->Corner(), Styles->Style(),
                               chkOnePort->isChecked()))
        return;
    m_settings.Save(TPlacementSettings::SArraySection, Values(true));
    accept();
}

void TArrayParsteFrm::CancelClick()
{
    // Cancelling drops the selection as well as closing the dialog.
    m_arrays.ClearSelection();
    reject();
}

// ---------------------------------------------------------------------------------------------

TlineFrm::TlineFrm(TLineArrays& arrays, TPlacementSettings& settings, QWidget* parent)
    : TBlockDialog(QStringLiteral("新建造型"), QStringLiteral("宽度"), QStringLiteral("高度"), 64, arrays, settings, parent)
{
    seWidth = SizeA;
    seHeight = SizeB;
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TlineFrm::SetModuleMode(bool module)
{
    // Asking for the mode already set keeps the sizes in the edits. A real change overwrites them
    // with 16 or 64, so LoadSettings has to come after this call if the stored sizes are to win.
    if (module == m_moduleMode)
        return;
    m_moduleMode = module;
    TitleLabel->setText(module ? QStringLiteral("模块放置") : QStringLiteral("新建造型"));
    seWidth->setValue(module ? 16 : 64);
    seHeight->setValue(module ? 16 : 64);
}

// Both modes share one section, so a size confirmed for a module also comes back for a new shape.
void TlineFrm::LoadSettings() { Load(TPlacementSettings::SPlaceSection, false); }

void TlineFrm::OkClick()
{
    m_arrays.ConfirmModule(seWidth->value(), seHeight->value(), Corners->Corner(), Styles->Style(),
                           chkOnePort->isChecked());
    m_settings.Save(TPlacementSettings::SPlaceSection, Values(false));
    accept();
}

// ---------------------------------------------------------------------------------------------

TLineSizeFrm::TLineSizeFrm(TLineArrays& arrays, QWidget* parent) : QDialog(parent), m_arrays(arrays)
{
    setWindowTitle(QStringLiteral("矩形"));
    // The full int range lets zero and negative sizes through to LineSizeRect.
    seWidth = SpinEdit(this, INT_MIN, INT_MAX, 1);
    seHeight = SpinEdit(this, INT_MIN, INT_MAX, 1);
    Corners = new TCornerGroup(this);
    chkMirrorH = new QCheckBox(QStringLiteral("水平镜像"), this);
    chkMirrorV = new QCheckBox(QStringLiteral("竖直镜像"), this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    ok->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("宽度"), this), 0, 0);
    grid->addWidget(seWidth, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("高度"), this), 1, 0);
    grid->addWidget(seHeight, 1, 1);
    grid->addWidget(Corners, 0, 2, 2, 1);
    grid->addWidget(chkMirrorH, 2, 0, 1, 2);
    grid->addWidget(chkMirrorV, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Remembers the grid node that OkClick passes to LineSizeRect; it has to be set before the user
// confirms.
void TLineSizeFrm::SetNode(int32_t col, int32_t row)
{
    m_col = col;
    m_row = row;
}

void TLineSizeFrm::OkClick()
{
    m_arrays.FillRectAt(TLineArrays::LineSizeRect(m_col, m_row, seWidth->value(), seHeight->value(), Corners->Corner(),
                                                  chkMirrorH->isChecked(), chkMirrorV->isChecked()));
    accept();
}

// QDialog runs accept, reject and the Escape key through done, so the marked node is cleared
// however the dialog is closed. After OK this happens once the rectangle has been filled.
void TLineSizeFrm::done(int result)
{
    m_arrays.ClearMarkedNode();
    QDialog::done(result);
}
