/*
 * Edits a bitmap that belongs to the caller and shows it scaled in the dialog. The region button
 * passes the editors' values to FillRegion, and the clear button resizes the bitmap and fills it
 * with white; both end in ShowBitmap, which renews the picture. SetBitmap has to come first, since
 * fills without a bitmap do nothing, and SetCanvasSize opens the ranges of the left and top
 * editors, which start fixed at 0.
 */
#include "WhiteBlanceFrm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "LayoutServices.h"
#include "VrLEDChipHelper.h"
#include "UiText.h"

namespace {

// The range goes in before the value because setValue clamps to the current range: under a spin
// box's default maximum of 99, a start value of 200 would end as 99. The box has no parent until a
// layout takes it.
QSpinBox* Spin(int maximum, int value)
{
    auto* s = new QSpinBox;
    s->setRange(0, maximum);
    s->setValue(value);
    return s;
}

QLabel* ColouredLabel(const QString& text, const char* colour)
{
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 0 4px; }").arg(QLatin1String(colour)));
    return l;
}

}  // namespace

TWhiteBlanceFrm::TWhiteBlanceFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WhiteBlanceFrm"));
    // The class name the dialog was designed under is no title for the operator.
    setWindowTitle(glimora::UiText("TWhiteBlanceFrm", QStringLiteral("白平衡")));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(562, 360);

    // Borderless: the title panel carries the caption and the close button.
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(6, 2, 2, 2);
    titleRow->addWidget(new QLabel(QStringLiteral("白平衡")));
    titleRow->addStretch();
    auto* close = new QPushButton(QStringLiteral("×"));
    close->setObjectName(QStringLiteral("btnClose"));
    close->setFixedWidth(28);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);

    auto* pictureGroup = new QGroupBox;
    auto* pictureLayout = new QVBoxLayout(pictureGroup);
    m_picture = new QLabel;
    m_picture->setScaledContents(true);
    // An explicit minimum replaces the label's size hint, so a large bitmap cannot push the region
    // editors out of the fixed-size dialog.
    m_picture->setMinimumSize(1, 1);
    pictureLayout->addWidget(m_picture);

    auto* regionGroup = new QGroupBox;
    auto* form = new QFormLayout(regionGroup);
    se1 = Spin(0, 0);
    se2 = Spin(0, 0);
    se3 = Spin(2000, 200);
    se4 = Spin(2000, 200);
    se5 = Spin(255, 255);
    se6 = Spin(255, 255);
    se7 = Spin(255, 255);
    form->addRow(QStringLiteral("左边界(X)"), se1);
    form->addRow(QStringLiteral("上边界(Y)"), se2);
    form->addRow(QStringLiteral("宽度(W)"), se3);
    form->addRow(QStringLiteral("高度(H)"), se4);
    form->addRow(ColouredLabel(QStringLiteral("R"), "red"), se5);
    form->addRow(ColouredLabel(QStringLiteral("G"), "lime"), se6);
    form->addRow(ColouredLabel(QStringLiteral("B"), "blue"), se7);
    btn1 = new QPushButton(QStringLiteral("确定"));
    btn2 = new QPushButton(QStringLiteral("清空"));
    auto* regionButtons = new QHBoxLayout;
    regionButtons->addWidget(btn1);
    regionButtons->addWidget(btn2);
    form->addRow(regionButtons);

    auto* body = new QHBoxLayout;
    body->addWidget(pictureGroup, 1);
    body->addWidget(regionGroup);

    btn3 = new QPushButton(QStringLiteral("确定"));
    btn4 = new QPushButton(QStringLiteral("取消"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btn3);
    bottom->addWidget(btn4);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->addWidget(title);
    root->addLayout(body, 1);
    root->addLayout(bottom);

    connect(btn1, &QPushButton::clicked, this, &TWhiteBlanceFrm::btn1Click);
    connect(btn2, &QPushButton::clicked, this, &TWhiteBlanceFrm::btn2Click);
    connect(btn3, &QPushButton::clicked, this, &TWhiteBlanceFrm::btn3Click);
    connect(btn4, &QPushButton::clicked, this, &TWhiteBlanceFrm::btn4Click);
    // Made once at start-up and kept: the window title follows every language switch.
    connect(glimora::UiLanguage(), &glimora::TUiLanguage::Changed, this,
            [this] { setWindowTitle(glimora::UiText("TWhiteBlanceFrm", QStringLiteral("白平衡"))); });
}

// Null is allowed and empties the picture. The editors' ranges stay as they are; SetCanvasSize
// sets them.
void TWhiteBlanceFrm::SetBitmap(TBitmap32* bitmap)
{
    m_bitmap = bitmap;
    ShowBitmap();
}

// Touches the editors only, not the bitmap. A smaller range pulls the old position in: with Width
// 64, a left of 100 becomes 64, and the width becomes 64 as well.
void TWhiteBlanceFrm::SetCanvasSize(int32_t Width, int32_t Height)
{
    se1->setRange(0, Width);
    se2->setRange(0, Height);
    se3->setRange(0, Width);
    se3->setValue(Width);
    se4->setRange(0, Height);
    se4->setValue(Height);
}

// Blue comes before green in the parameters, while Color32 takes green first, so the order has to
// be watched at both ends. The far edges are computed as left + width because QRect::right() is
// one less: left 10 and width 20 pass 30, not 29.
void TWhiteBlanceFrm::FillRegion(const QRect& Rect, uint8_t R, uint8_t B, uint8_t G)
{
    if (!m_bitmap)
        return;
    m_bitmap->FillRect(Rect.left(), Rect.top(), Rect.left() + Rect.width(), Rect.top() + Rect.height(),
                       Color32(R, G, B, 255));
    ShowBitmap();
}

void TWhiteBlanceFrm::btn1Click()
{
    // The casts lose nothing, as the colour editors stop at 255. The blue editor se7 goes before
    // the green se6 to match FillRegion.
    FillRegion(QRect(se1->value(), se2->value(), se3->value(), se4->value()), static_cast<uint8_t>(se5->value()),
               static_cast<uint8_t>(se7->value()), static_cast<uint8_t>(se6->value()));
}

void TWhiteBlanceFrm::btn2Click()
{
    if (!m_bitmap)
        return;
    ILayoutProvider* layout = glimora::LayoutProvider();
    TLEDControlHelper* doc = layout ? layout->Document() : nullptr;
    // The document's grid decides the size, with a negative side taken as 0; without a document
    // the bitmap keeps its own size.
    const int32_t w = doc ? std::max(doc->GridWidth, 0) : m_bitmap->Width();
    const int32_t h = doc ? std::max(doc->GridHeight, 0) : m_bitmap->Height();
    // The bitmap is resized before the fill so that the white covers the new area; 255 in each
    // channel is the factor that changes nothing.
    m_bitmap->SetSize(w, h);
    SetCanvasSize(w, h);
    FillRegion(QRect(0, 0, w, h), 255, 255, 255);
}

// Only sets the dialog's result: the fills went into the bitmap when they were made, and Cancel
// does not take them back.
void TWhiteBlanceFrm::btn3Click() { accept(); }

void TWhiteBlanceFrm::btn4Click() { reject(); }

// The pixmap is a snapshot of the bitmap, so a change to the bitmap appears only after another
// call.
void TWhiteBlanceFrm::ShowBitmap()
{
    if (!m_bitmap || m_bitmap->Empty()) {
        m_picture->clear();
        return;
    }
    m_picture->setPixmap(QPixmap::fromImage(m_bitmap->ToImage()));
    m_picture->update();
}
