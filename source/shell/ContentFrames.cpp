#include "ContentFrames.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <climits>

#include "AppPaths.h"
#include "Numbers.h"
#include "ProgramEditor.h"
#include "TextEdit.h"

namespace {

struct EffectEntry {
    int32_t Tag;
    const char* Caption;
};

const EffectEntry kEffects[] = {
    {1, "上移"}, {2, "下移"}, {3, "左移"}, {4, "右移"}, {5, "左上角移"}, {6, "右上角移"}, {7, "左下角移"},
    {8, "右下角移"}, {9, "淡入淡出"}, {10, "中间缩放"}, {11, "左上角缩放"}, {12, "右上角缩放"},
    {13, "左下角缩放"}, {14, "右下角缩放"}, {15, "上覆盖"}, {16, "下覆盖"}, {17, "左覆盖"}, {18, "右覆盖"},
    {19, "左上角覆盖(斜角)"}, {20, "右上角覆盖(斜角)"}, {21, "左下角覆盖(斜角)"}, {22, "右下角覆盖(斜角)"},
    {23, "左上角覆盖(直角)"}, {24, "右上角覆盖(直角)"}, {25, "左下角覆盖(直角)"}, {26, "右下角覆盖(直角)"},
    {27, "正时针360度"}, {28, "逆时针360度"}, {29, "正时针180度"}, {30, "逆时针180度"}, {31, "正时针90度"},
    {32, "逆时针90度"}, {33, "左右对开"}, {34, "左右闭合"}, {35, "上下对开"}, {36, "上下闭合"},
    {37, "水平百叶窗"}, {38, "垂直百叶窗"}, {39, "矩形展开"}, {40, "矩形收缩"}, {41, "菱形展开"},
    {42, "菱形收缩"}, {43, "十字展开"}, {44, "十字收缩"}, {45, "椭圆展开"}, {46, "椭圆收缩"},
};

struct EffectGroup {
    const char* Caption;
    int32_t First, Last;
};

const EffectGroup kGroups[] = {{"移动", 1, 8},       {"渐变效果", 9, 9},    {"缩放效果", 10, 14},
                               {"覆盖效果", 15, 26}, {"时钟效果", 27, 32},  {"拉幕效果", 33, 36},
                               {"百叶窗效果", 37, 38}, {"形状效果", 39, 46}};

QSpinBox* Spin(QWidget* parent, int min, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QComboBox* Combo(QWidget* parent, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// The text as a whole decimal integer; false for anything else.
bool IntegerText(const QString& text, int32_t& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// The window holding the item is told its contents changed.
void UpdateOwner(TCustomDisplay* item)
{
    if (ILEDWindowPtr window = item ? item->Owner() : nullptr)
        window->Update();
}

// A spin box whose typed text reaches the handler as text, integer or not.
void OnSpinText(QSpinBox* spin, QObject* context, std::function<void(const QString&)> handler)
{
    QObject::connect(spin, &QSpinBox::textChanged, context, [handler](const QString& text) { handler(text); });
}

// Asks the host for a colour, starting from the label's, and shows the choice; false when cancelled.
bool PickLabelColor(ILEDFormHost* host, TColorLabel* label, uint32_t& color)
{
    color = label->Color();
    if (!host->ChooseColor(color))
        return false;
    label->SetColor(color);
    return true;
}

// The spins of an item's place and size, in the order X, Y, W, H.
std::array<QSpinBox*, 4> PlacementSpins(QWidget* parent)
{
    return {Spin(parent, INT_MIN / 2, INT_MAX / 2, 0), Spin(parent, INT_MIN / 2, INT_MAX / 2, 0),
            Spin(parent, 0, 5000, 200), Spin(parent, 0, 5000, 200)};
}

// The item's X, Y, W or H by the tag of its spin.
template <typename T>
int32_t& PlacementField(T& item, int tag)
{
    int32_t* fields[4] = {&item.X, &item.Y, &item.W, &item.H};
    return *fields[tag];
}

// A read-only file name with a "..." button beside it.
QHBoxLayout* FileRow(QWidget* parent, QLineEdit*& edit, QPushButton*& button)
{
    auto* row = new QHBoxLayout;
    edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    button = new QPushButton(QStringLiteral("..."), parent);
    button->setFixedWidth(32);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

}  // namespace

// --- effect menu ---------------------------------------------------------------------------------

TEffectMenu::TEffectMenu(QWidget* parent) : QMenu(parent)
{
    auto add = [this](QMenu* menu, int32_t tag, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setData(tag);
        // The caption as the menu shows it now, in the language of the moment.
        connect(a, &QAction::triggered, this, [this, tag, a] {
            if (OnEffect)
                OnEffect(tag, a->text());
        });
    };
    add(this, 0, QStringLiteral("无转场效果"));
    add(this, -1, QStringLiteral("随机效果"));
    for (const EffectGroup& g : kGroups) {
        QMenu* sub = addMenu(QString::fromUtf8(g.Caption));
        for (const EffectEntry& e : kEffects)
            if (e.Tag >= g.First && e.Tag <= g.Last)
                add(sub, e.Tag, QString::fromUtf8(e.Caption));
    }
}

namespace {
QAction* FindEffect(const QMenu* menu, int32_t tag)
{
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = FindEffect(sub, tag))
                return found;
        } else if (a->data().isValid() && a->data().toInt() == tag) {
            return a;
        }
    }
    return nullptr;
}
}  // namespace

QString TEffectMenu::CaptionOf(int32_t tag) const
{
    const QAction* a = FindEffect(this, tag);
    return a ? a->text() : QString();
}

void TEffectMenu::PopupAt(QWidget* button, int32_t menuTag)
{
    Tag = menuTag;
    popup(button->mapToGlobal(QPoint(button->width(), button->height())));
}

bool TEffectMenu::Choose(int32_t tag)
{
    QAction* a = FindEffect(this, tag);
    if (!a)
        return false;
    a->trigger();
    return true;
}

// --- colour button -------------------------------------------------------------------------------

TColorButton::TColorButton(uint32_t color, QWidget* parent) : QToolButton(parent)
{
    setFixedSize(48, 22);
    m_color = ~color;
    SetColor(color);
    OnColorChange = nullptr;
    connect(this, &QToolButton::clicked, this, [this] {
        uint32_t c = m_color;
        if (Choose && Choose(c))
            SetColor(c);
    });
}

void TColorButton::SetColor(uint32_t color)
{
    color &= 0xFFFFFF;
    if (color == m_color)
        return;
    m_color = color;
    setStyleSheet(QStringLiteral("background-color: #%1%2%3")
                      .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
                      .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                      .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0')));
    if (OnColorChange)
        OnColorChange();
}

// --- characters ----------------------------------------------------------------------------------

TFontFrame::TFontFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    lbl12 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景颜色"), lbl12);
    form->addRow(QStringLiteral("文件名"), FileRow(this, edt2, btpnl1));
    cbb2 = Combo(this, {QStringLiteral("向左"), QStringLiteral("向右"), QStringLiteral("向上"), QStringLiteral("向下")});
    form->addRow(QStringLiteral("动画效果 "), cbb2);
    btn1 = new QPushButton(QStringLiteral("字体"), this);
    form->addRow(btn1);
    chk1 = new QCheckBox(QStringLiteral("反向"), this);
    chk2 = new QCheckBox(QStringLiteral("透明"), this);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chk1);
    checks->addWidget(chk2);
    form->addRow(checks);
    se1 = Spin(this, 1, 1000, 25);
    form->addRow(QStringLiteral("播放速度"), se1);
    Memo1 = new QPlainTextEdit(this);
    form->addRow(Memo1);

    lbl12->OnClick = [this] { lbl12Click(); };
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDFont& f) { f.Direction = i; }, true); });
    connect(btn1, &QPushButton::clicked, this, &TFontFrame::btn1Click);
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDFont& f) { f.Reverse = on; }, true); });
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDFont& f) { f.Transparent = on; }, true); });
    connect(se1, &QSpinBox::valueChanged, this, [this](int v) { Edit([v](TLEDFont& f) { f.Speed = v; }, true); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        Edit([&text](TLEDFont& f) { f.Text = text; }, true);
    });
}

void TFontFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDFont* font = m_item;
    BeginUpdate();
    edt1->setText(font->Name);
    edt2->setText(font->FileName);
    Memo1->setPlainText(font->Text);
    cbb2->setCurrentIndex(font->Direction);
    chk1->setChecked(font->Reverse);
    chk2->setChecked(font->Transparent);
    lbl12->SetColor(Color32ToWinColor(font->BackColor));
    m_dialogFont.Name = font->FontName;
    m_dialogFont.Size = font->FontSize;
    m_dialogFont.Color = Color32ToWinColor(font->Color);
    m_dialogFont.Style = font->FontStyle;
    se1->setValue(font->Speed);
    EndUpdate();
}

void TFontFrame::lbl12Click()
{
    if (!Notify || !m_item)
        return;
    uint32_t color = 0;
    if (!PickLabelColor(m_host, lbl12, color))
        return;
    Edit([color](TLEDFont& f) { f.BackColor = WinColorToColor32(color); }, true);
}

void TFontFrame::btn1Click()
{
    if (!Notify || !m_item)
        return;
    TFont font = m_dialogFont;
    if (!m_host->ChooseFont(font))
        return;
    m_dialogFont = font;
    Edit([&font](TLEDFont& f) {
        f.FontSize = font.Size;
        f.FontName = font.Name;
        f.Color = WinColorToColor32(font.Color);
        f.FontStyle = font.Style;
    }, true);
}

// --- text pages ----------------------------------------------------------------------------------

TTextFrame::TTextFrame(ILEDFormHost* host, TTextEdit* editor, QWidget* parent)
    : TNodeFrame(host, parent), m_editor(editor)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    const std::array<QSpinBox*, 4> spins = PlacementSpins(this);
    se5 = spins[0];
    se6 = spins[1];
    se3 = spins[2];
    se4 = spins[3];
    form->addRow(QStringLiteral("左边界(X)"), se5);
    form->addRow(QStringLiteral("上边界(Y)"), se6);
    form->addRow(QStringLiteral("宽度(W)"), se3);
    form->addRow(QStringLiteral("高度(H)"), se4);
    lbl9 = new TColorLabel(QString(), this);
    form->addRow(QStringLiteral("背景色 "), lbl9);
    chk2 = new QCheckBox(QStringLiteral("透明"), this);
    form->addRow(chk2);
    auto* buttons = new QHBoxLayout;
    btn4 = new QToolButton(this);
    btn4->setText(QStringLiteral("+"));
    btn1 = new QToolButton(this);
    btn1->setText(QStringLiteral("编辑"));
    btn5 = new QToolButton(this);
    btn5->setText(QStringLiteral("-"));
    buttons->addWidget(btn4);
    buttons->addWidget(btn1);
    buttons->addWidget(btn5);
    buttons->addStretch(1);
    form->addRow(buttons);
    lst1 = new QListWidget(this);
    form->addRow(lst1);

    for (int tag = 0; tag < 4; ++tag)
        OnSpinText(spins[tag], this, [this, tag](const QString& text) { se5Change(tag, text); });
    lbl9->OnClick = [this] { lbl9MouseDown(); };
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) {
        if (!Notify || !m_item)
            return;
        m_item->Transparent = on;
        if (OnChange)
            OnChange();
    });
    connect(lst1, &QListWidget::itemClicked, this, [this] {
        if (!m_item)
            return;
        const QList<QListWidgetItem*> selected = lst1->selectedItems();
        if (!selected.isEmpty())
            m_item->SetPageIndex(lst1->row(selected.first()));
    });
    connect(btn4, &QToolButton::clicked, this, &TTextFrame::btn4Click);
    connect(btn1, &QToolButton::clicked, this, &TTextFrame::EditPage);
    connect(btn5, &QToolButton::clicked, this, &TTextFrame::btn5Click);
}

TTextFrame::~TTextFrame()
{
    // The editor outlives the frames; it must not call back into a frame that is gone.
    if (m_editor && m_editor->Caller == this)
        m_editor->Caller = nullptr;
}

void TTextFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDText* text = m_item;
    BeginUpdate();
    edt1->setText(text->Name);
    chk2->setChecked(text->Transparent);
    se5->setValue(text->X);
    se6->setValue(text->Y);
    se3->setValue(text->W);
    se4->setValue(text->H);
    lbl9->SetColor(Color32ToWinColor(text->BackColor));
    RefreshPages();
    EndUpdate();
}

void TTextFrame::se5Change(int tag, const QString& text)
{
    if (!Notify || !m_item)
        return;
    int32_t value = 0;
    if (IntegerText(text, value))
        PlacementField(*m_item, tag) = value;
    if (OnChange)
        OnChange();
}

void TTextFrame::lbl9MouseDown()
{
    if (!Notify || !m_item)
        return;
    uint32_t color = 0;
    if (!PickLabelColor(m_host, lbl9, color))
        return;
    m_item->BackColor = WinColorToColor32(color);
    if (OnChange)
        OnChange();
}

void TTextFrame::RefreshPages()
{
    lst1->clear();
    if (!m_item)
        return;
    lst1->addItems(m_item->GetPageTexts());
    const int32_t index = m_item->PageIndex();
    if (index >= 0 && index < lst1->count())
        lst1->setCurrentRow(index);
}

void TTextFrame::EditPage()
{
    if (!m_item || !m_editor)
        return;
    TTextData* page = m_item->GetCurrentPage();
    if (!page)
        return;
    m_editor->Caller = this;
    m_editor->LoadPage(page, QSize(m_item->W, m_item->H));
    m_editor->ShowModal();
}

void TTextFrame::btn4Click()
{
    if (!m_item)
        return;
    m_item->AddPage();
    EditPage();
}

void TTextFrame::btn5Click()
{
    if (!m_item)
        return;
    m_item->DeletePage(m_item->PageIndex());
    lst1->clear();
    lst1->addItems(m_item->GetPageTexts());
    const int32_t index = m_item->PageIndex();
    if (index != -1 && index < lst1->count())
        lst1->setCurrentRow(index);
    else
        lst1->setCurrentRow(-1);
}

// --- clock ---------------------------------------------------------------------------------------

TTimeFrame::TTimeFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto line = [this](const QString& text) { return new QLineEdit(text, this); };
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    edt1 = line(QString());
    grid->addWidget(label(QStringLiteral("名称")), row, 0);
    grid->addWidget(edt1, row++, 1, 1, 3);
    const std::array<QSpinBox*, 4> spins = PlacementSpins(this);
    se5 = spins[0];
    se6 = spins[1];
    se3 = spins[2];
    se4 = spins[3];
    grid->addWidget(label(QStringLiteral("左边界(X)")), row, 0);
    grid->addWidget(se5, row, 1);
    grid->addWidget(label(QStringLiteral("上边界(Y)")), row, 2);
    grid->addWidget(se6, row++, 3);
    grid->addWidget(label(QStringLiteral("宽度(W)")), row, 0);
    grid->addWidget(se3, row, 1);
    grid->addWidget(label(QStringLiteral("高度(H)")), row, 2);
    grid->addWidget(se4, row++, 3);
    lbl9 = new TColorLabel(QString(), this);
    chk2 = new QCheckBox(QStringLiteral("透明"), this);
    grid->addWidget(label(QStringLiteral("背景色 ")), row, 0);
    grid->addWidget(lbl9, row, 1);
    grid->addWidget(chk2, row++, 2);
    cbb1 = Combo(this, {QStringLiteral("模拟时钟")});
    grid->addWidget(label(QStringLiteral("显示风格 ")), row, 0);
    grid->addWidget(cbb1, row++, 1);
    edt2 = line(QStringLiteral("北京"));
    btn1 = new QPushButton(QStringLiteral("字体"), this);
    grid->addWidget(label(QStringLiteral("固定文字 ")), row, 0);
    grid->addWidget(edt2, row, 1, 1, 2);
    grid->addWidget(btn1, row++, 3);
    const QStringList shapes{QStringLiteral("圆"), QStringLiteral("圆角矩形"), QStringLiteral("矩形")};
    JvOfficeColorButton2 = new TColorButton(0xFFFFFF, this);
    edt3 = line(QStringLiteral("8"));
    edt4 = line(QStringLiteral("8"));
    cbb2 = Combo(this, shapes);
    grid->addWidget(label(QStringLiteral("时标 ")), row, 0);
    grid->addWidget(JvOfficeColorButton2, row, 1);
    grid->addWidget(cbb2, row++, 2);
    grid->addWidget(label(QStringLiteral("X")), row, 0);
    grid->addWidget(edt3, row, 1);
    grid->addWidget(label(QStringLiteral("Y")), row, 2);
    grid->addWidget(edt4, row++, 3);
    JvOfficeColorButton1 = new TColorButton(0x00FF00, this);
    edt5 = line(QStringLiteral("4"));
    edt6 = line(QStringLiteral("4"));
    cbb3 = Combo(this, shapes);
    grid->addWidget(label(QStringLiteral("分标 ")), row, 0);
    grid->addWidget(JvOfficeColorButton1, row, 1);
    grid->addWidget(cbb3, row++, 2);
    grid->addWidget(label(QStringLiteral("X")), row, 0);
    grid->addWidget(edt5, row, 1);
    grid->addWidget(label(QStringLiteral("Y")), row, 2);
    grid->addWidget(edt6, row++, 3);
    cbb4 = Combo(this, {QStringLiteral("圆形")});
    grid->addWidget(label(QStringLiteral("时钟形状 ")), row, 0);
    grid->addWidget(cbb4, row++, 1);
    static const char* const kHandCaptions[11] = {"针尖宽度", "中间宽度", "结束宽度", "针尖宽度", "中间宽度",
                                                  "结束宽度", "针尖长度", "尾长度",   "针尖长度", "尾长度",
                                                  "宽度"};
    for (int i = 0; i < 11; ++i)
        HandEdits[static_cast<size_t>(i)] = line(i == 10 ? QStringLiteral("1") : QStringLiteral("8"));
    JvOfficeColorButton3 = new TColorButton(0xFFFFFF, this);
    JvOfficeColorButton4 = new TColorButton(0x00FFFF, this);
    JvOfficeColorButton5 = new TColorButton(0x0000FF, this);
    auto handRow = [&](const QString& caption, TColorButton* color, std::initializer_list<int> tags) {
        grid->addWidget(label(caption), row, 0);
        grid->addWidget(color, row++, 1);
        int col = 0;
        for (int tag : tags) {
            grid->addWidget(label(QString::fromUtf8(kHandCaptions[tag])), row, col);
            grid->addWidget(HandEdits[static_cast<size_t>(tag)], row, col + 1);
            col += 2;
            if (col == 4) {
                col = 0;
                ++row;
            }
        }
        if (col != 0)
            ++row;
    };
    handRow(QStringLiteral("时针 "), JvOfficeColorButton3, {0, 1, 2, 6, 7});
    handRow(QStringLiteral("分针 "), JvOfficeColorButton4, {3, 4, 5, 8, 9});
    handRow(QStringLiteral("秒针 "), JvOfficeColorButton5, {10});
    chk1 = new QCheckBox(QStringLiteral("日期"), this);
    chk3 = new QCheckBox(QStringLiteral("农历"), this);
    chk3->setVisible(false);
    chk4 = new QCheckBox(QStringLiteral("星期"), this);
    btn2 = new QPushButton(QStringLiteral("字体"), this);
    btn3 = new QPushButton(QStringLiteral("字体"), this);
    grid->addWidget(chk1, row, 0);
    grid->addWidget(btn2, row++, 1);
    grid->addWidget(chk4, row, 0);
    grid->addWidget(btn3, row++, 1);

    for (int tag = 0; tag < 4; ++tag)
        OnSpinText(spins[tag], this, [this, tag](const QString& text) {
            int32_t v = 0;
            if (!IntegerText(text, v))
                return;
            Edit([tag, v](TLEDTime& t) { PlacementField(t, tag) = v; });
        });
    lbl9->OnClick = [this] { lbl9Click(); };
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDTime& t) { t.Transparent = on; }); });
    connect(edt2, &QLineEdit::textChanged, this, [this](const QString& s) { Edit([&s](TLEDTime& t) { t.FixedText = s; }); });
    connect(btn1, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::FixedTextFont); });
    connect(btn2, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::DateFont); });
    connect(btn3, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::WeekdayFont); });
    const std::array<QLineEdit*, 4> marks{edt3, edt4, edt5, edt6};
    for (int tag = 0; tag < 4; ++tag)
        connect(marks[tag], &QLineEdit::textChanged, this, [this, tag](const QString& s) { edt3Change(tag, s); });
    for (int tag = 0; tag < 11; ++tag)
        connect(HandEdits[static_cast<size_t>(tag)], &QLineEdit::textChanged, this,
                [this, tag](const QString& s) { edt7Change(tag, s); });
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDTime& t) { t.HourMarkShape = i; }); });
    connect(cbb3, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDTime& t) { t.MinuteMarkShape = i; }); });
    auto colorField = [this](TColorButton* button, TColor32 TLEDTime::*field) {
        button->Choose = [this](uint32_t& c) { return m_host->ChooseColor(c); };
        button->OnColorChange = [this, button, field] {
            const TColor32 c = WinColorToColor32(button->Color());
            Edit([field, c](TLEDTime& t) { t.*field = c; });
        };
    };
    colorField(JvOfficeColorButton2, &TLEDTime::HourMarkColor);
    colorField(JvOfficeColorButton1, &TLEDTime::MinuteMarkColor);
    colorField(JvOfficeColorButton3, &TLEDTime::HourHandColor);
    colorField(JvOfficeColorButton4, &TLEDTime::MinuteHandColor);
    colorField(JvOfficeColorButton5, &TLEDTime::SecondHandColor);
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDTime& t) { t.ShowDate = on; }); });
    connect(chk3, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDTime& t) { t.ShowLunar = on; }); });
    connect(chk4, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDTime& t) { t.ShowWeekday = on; }); });
}

void TTimeFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDTime* clock = m_item;
    BeginUpdate();
    const TLEDTime& t = *clock;
    edt1->setText(t.Name);
    se5->setValue(t.X);
    se6->setValue(t.Y);
    se3->setValue(t.W);
    se4->setValue(t.H);
    lbl9->SetColor(Color32ToWinColor(t.BackColor));
    chk2->setChecked(t.Transparent);
    cbb1->setCurrentIndex(t.Style);
    edt2->setText(t.FixedText);
    JvOfficeColorButton2->SetColor(Color32ToWinColor(t.HourMarkColor));
    edt3->setText(QString::number(t.HourMarkWidth));
    edt4->setText(QString::number(t.HourMarkHeight));
    cbb2->setCurrentIndex(t.HourMarkShape);
    JvOfficeColorButton1->SetColor(Color32ToWinColor(t.MinuteMarkColor));
    edt5->setText(QString::number(t.MinuteMarkWidth));
    edt6->setText(QString::number(t.MinuteMarkHeight));
    cbb3->setCurrentIndex(t.MinuteMarkShape);
    cbb4->setCurrentIndex(t.ClockShape);
    JvOfficeColorButton3->SetColor(Color32ToWinColor(t.HourHandColor));
    JvOfficeColorButton4->SetColor(Color32ToWinColor(t.MinuteHandColor));
    JvOfficeColorButton5->SetColor(Color32ToWinColor(t.SecondHandColor));
    const int32_t hands[11] = {t.HourHandTipWidth,   t.HourHandMidWidth,   t.HourHandEndWidth, t.MinuteHandTipWidth,
                               t.MinuteHandMidWidth, t.MinuteHandEndWidth, t.HourHandLength,   t.HourHandTail,
                               t.MinuteHandLength,   t.MinuteHandTail,     t.SecondHandWidth};
    for (int i = 0; i < 11; ++i)
        HandEdits[static_cast<size_t>(i)]->setText(QString::number(hands[i]));
    chk1->setChecked(t.ShowDate);
    chk3->setChecked(t.ShowLunar);
    chk4->setChecked(t.ShowWeekday);
    EndUpdate();
}

void TTimeFrame::lbl9Click()
{
    if (!Notify || !m_item)
        return;
    uint32_t color = 0;
    if (!PickLabelColor(m_host, lbl9, color))
        return;
    Edit([color](TLEDTime& t) { t.BackColor = WinColorToColor32(color); });
}

void TTimeFrame::PickFont(TFont TLEDTime::*field)
{
    if (!Notify || !m_item)
        return;
    TFont font = m_item->*field;
    if (m_host->ChooseFont(font))
        m_item->*field = font;
}

void TTimeFrame::edt3Change(int tag, const QString& text)
{
    if (!Notify || !m_item)
        return;
    int32_t value = 0;
    if (IntegerText(text, value) && tag >= 0 && tag < 4) {
        int32_t* fields[4] = {&m_item->HourMarkWidth, &m_item->HourMarkHeight, &m_item->MinuteMarkWidth,
                              &m_item->MinuteMarkHeight};
        *fields[tag] = value;
    }
    if (OnChange)
        OnChange();
}

void TTimeFrame::edt7Change(int tag, const QString& text)
{
    if (!Notify || !m_item)
        return;
    int32_t value = 0;
    if (IntegerText(text, value) && tag >= 0 && tag < 11) {
        TLEDTime& t = *m_item;
        int32_t* fields[11] = {&t.HourHandTipWidth,   &t.HourHandMidWidth,   &t.HourHandEndWidth, &t.MinuteHandTipWidth,
                               &t.MinuteHandMidWidth, &t.MinuteHandEndWidth, &t.HourHandLength,   &t.HourHandTail,
                               &t.MinuteHandLength,   &t.MinuteHandTail,     &t.SecondHandWidth};
        *fields[tag] = value;
    }
    if (OnChange)
        OnChange();
}

// --- pictures ------------------------------------------------------------------------------------

TBitmapFrame::TBitmapFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    form->addRow(QStringLiteral("文件名"), FileRow(this, edt2, btpnl1));
    cbb1 = Combo(this, {QStringLiteral("原始尺寸"), QStringLiteral("拉伸"), QStringLiteral("宽度合适"),
                        QStringLiteral("高度合适")});
    cbb1->setCurrentIndex(1);
    form->addRow(QStringLiteral("适配方式"), cbb1);
    auto effectRow = [this, form](const QString& caption, QLineEdit*& edit, QToolButton*& button) {
        auto* r = new QHBoxLayout;
        edit = new QLineEdit(this);
        edit->setReadOnly(true);
        button = new QToolButton(this);
        button->setText(QStringLiteral("▼"));
        r->addWidget(edit, 1);
        r->addWidget(button);
        form->addRow(caption, r);
    };
    effectRow(QStringLiteral("入场效果"), edt3, btpnl2);
    se1 = Spin(this, 1, 1000, 100);
    form->addRow(QStringLiteral("入场节拍数"), se1);
    cbb2 = Combo(this, {QStringLiteral("静止")});
    form->addRow(QStringLiteral("动画效果 "), cbb2);
    se2 = Spin(this, 0, 2000, 0);
    form->addRow(QStringLiteral("动画节拍数  "), se2);
    effectRow(QStringLiteral("清场效果"), edt4, btpnl3);
    se3 = Spin(this, 1, 1000, 100);
    form->addRow(QStringLiteral("清场节拍数"), se3);
    se4 = Spin(this, 1, 1000, 25);
    form->addRow(QStringLiteral("播放速度"), se4);
    chk1 = new QCheckBox(QStringLiteral("颜色反转"), this);
    form->addRow(chk1);
    pm1 = new TEffectMenu(this);
    // Unlike the other frames, this one notifies from the start.
    Notify = true;

    connect(btpnl1, &QPushButton::clicked, this, &TBitmapFrame::btpnl1Click);
    connect(cbb1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0)
            return;
        m_copy.FitMode = i;
        NotifyChanged();
    });
    connect(btpnl2, &QToolButton::pressed, this, [this] { btpnl2MouseDown(btpnl2); });
    connect(btpnl3, &QToolButton::pressed, this, [this] { btpnl2MouseDown(btpnl3); });
    pm1->OnEffect = [this](int32_t effect, const QString& caption) {
        if (pm1->Tag == 1) {
            m_copy.ExitEffect = effect;
            edt4->setText(caption);
        } else {
            m_copy.EnterEffect = effect;
            edt3->setText(caption);
        }
        NotifyChanged();
    };
    connect(se1, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.EnterBeats = v;
        NotifyChanged();
    });
    connect(se2, &QSpinBox::valueChanged, this, [this](int v) {
        m_copy.HoldBeats = v;
        NotifyChanged();
    });
    connect(se3, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.ExitBeats = v;
        NotifyChanged();
    });
    connect(se4, &QSpinBox::valueChanged, this, [this](int v) {
        if (!Notify)
            return;
        m_copy.Speed = v;
        NotifyChanged();
    });
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) {
        m_copy.Invert = on ? 1 : 0;
        NotifyChanged();
    });
}

void TBitmapFrame::Apply()
{
    if (m_item)
        m_item->SetDisplayRec(m_copy);
}

void TBitmapFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDDisplayBitmap* picture = m_item;
    m_copy = picture->GetDisplayRec();
    const TDisplayBmpRec rec = m_copy;
    BeginUpdate();
    edt1->setText(rec.Name);
    edt2->setText(rec.FileName);
    cbb1->setCurrentIndex(rec.FitMode);
    cbb2->setCurrentIndex(0);
    se1->setValue(rec.EnterBeats);
    se2->setValue(rec.HoldBeats);
    se3->setValue(rec.ExitBeats);
    chk1->setChecked(rec.Invert != 0);
    edt3->setText(pm1->CaptionOf(rec.EnterEffect));
    edt4->setText(pm1->CaptionOf(rec.ExitEffect));
    se4->setValue(rec.Speed);
    // Controls that clamp (a spin's range) must not change the stored values by loading.
    m_copy = rec;
    EndUpdate();
}

void TBitmapFrame::btpnl1Click()
{
    QString file;
    if (!m_host->ChoosePictureFile(file))
        return;
    m_copy.FileName = file;
    m_copy.Name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(m_copy.Name);
    m_host->SetSelectedNodeText(m_copy.Name);
    NotifyChanged();
}

void TBitmapFrame::btpnl2MouseDown(QToolButton* button)
{
    pm1->PopupAt(button, button == btpnl3 ? 1 : 0);
}

// --- Flash ---------------------------------------------------------------------------------------

TSWFFrame::TSWFFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    form->addRow(QStringLiteral("文件名"), FileRow(this, edt2, btpnl1));
    connect(btpnl1, &QPushButton::clicked, this, &TSWFFrame::btpnl1Click);
}

void TSWFFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDDisplaySWF* swf = m_item;
    BeginUpdate();
    const TDisplaySWFRec rec = swf->GetDisplayRec();
    edt1->setText(rec.Name);
    edt2->setText(rec.FileName);
    EndUpdate();
}

void TSWFFrame::btpnl1Click()
{
    if (!m_item)
        return;
    QString file;
    if (!m_host->ChooseOpenFile(QStringLiteral("SWF file(*.swf)|*.swf"), file))
        return;
    const QString name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(name);
    TDisplaySWFRec rec = m_item->GetDisplayRec();
    rec.FileName = file;
    rec.Name = name;
    m_item->SetDisplayRec(rec);
    m_host->SetSelectedNodeText(name);
    UpdateOwner(m_item);
}

// --- video ---------------------------------------------------------------------------------------

TMovieFrame::TMovieFrame(ILEDFormHost* host, TProbe probe, QWidget* parent)
    : TNodeFrame(host, parent), m_probe(std::move(probe))
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(this);
    form->addRow(QStringLiteral("名称"), edt1);
    form->addRow(QStringLiteral("文件名"), FileRow(this, edt2, btpnl1));
    auto* lengthRow = new QHBoxLayout;
    edt3 = new QLineEdit(this);
    edt3->setReadOnly(true);
    lengthRow->addWidget(edt3, 1);
    lengthRow->addWidget(new QLabel(QStringLiteral("秒 "), this));
    form->addRow(QStringLiteral("文件长度"), lengthRow);
    se5 = Spin(this, 0, INT_MAX / 2, 0);
    form->addRow(QStringLiteral("起始帧"), se5);
    // Typing a negative end is possible and refused by the handler.
    se6 = Spin(this, INT_MIN / 2, 2000, 200);
    form->addRow(QStringLiteral("结束帧"), se6);
    se7 = Spin(this, 0, INT_MAX / 2, 100);
    form->addRow(QStringLiteral("播放次数"), se7);
    se8 = Spin(this, 0, 1000, 100);
    form->addRow(QStringLiteral("播放频率"), se8);
    for (auto& crop : Crops) {
        crop = Spin(this, 0, 10000, 0);
        crop->setVisible(false);
    }
    chk1 = new QCheckBox(QStringLiteral("逐帧播放"), this);
    chk1->setVisible(false);

    connect(btpnl1, &QPushButton::clicked, this, &TMovieFrame::btpnl1Click);
    connect(se5, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.StartTime = v; }); });
    connect(se6, &QSpinBox::valueChanged, this, [this](int v) {
        if (v >= 0)
            EditRec([v](TDisplayMovieRec& r) { r.EndTime = v; });
    });
    connect(se7, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.PlayCount = v; }); });
    connect(se8, &QSpinBox::valueChanged, this, [this](int v) { EditRec([v](TDisplayMovieRec& r) { r.FrameRate = v; }); });
}

template <typename F>
void TMovieFrame::EditRec(F change)
{
    if (!Notify || !m_item)
        return;
    TDisplayMovieRec rec = m_item->GetDisplayRec();
    change(rec);
    m_item->SetDisplayRec(rec);
}

void TMovieFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDVLCDisplayMovie* movie = m_item;
    TDisplayMovieRec rec = movie->GetDisplayRec();
    if (rec.PlayCount == 0) {
        rec.PlayCount = 1;
        movie->SetDisplayRec(rec);
    }
    if (rec.FileLength == 0 && m_probe) {
        // The frame shows the item at once; its length follows when the file has been read.
        const std::weak_ptr<ILEDDraw> node = item;
        m_probe(rec.FileName, [self = QPointer<TMovieFrame>(this), node, file = rec.FileName](int64_t ms, float fps) {
            const ILEDDrawPtr shown = node.lock();
            auto* target = dynamic_cast<TLEDVLCDisplayMovie*>(shown.get());
            if (!target)
                return;
            TProgramEditor::TakeMediaLength(*target, file, ms, fps, true);
            // Shown again even when the length came another way meanwhile (the editor's own read
            // of a file just added answers first).
            if (self && self->m_item == target)
                self->LoadControls();
        });
    }
    LoadControls();
}

void TMovieFrame::LoadControls()
{
    BeginUpdate();
    const TDisplayMovieRec rec = m_item->GetDisplayRec();
    edt1->setText(m_item->ItemName());
    edt2->setText(m_item->ItemFile());
    edt3->setText(QString::number(rec.FileLength));
    se5->setValue(rec.StartTime);
    se6->setValue(rec.EndTime);
    se7->setValue(rec.PlayCount);
    se8->setValue(rec.FrameRate);
    EndUpdate();
}

void TMovieFrame::btpnl1Click()
{
    if (!Notify || !m_item)
        return;
    QString file;
    if (!m_host->ChooseOpenFile(QStringLiteral("视频文件(*.avi,*.mp4,*.dat,*.wmv|*.avi;*.mp4;*.wmv"), file))
        return;
    const QString name = glimora::ExtractFileName(file);
    edt2->setText(file);
    edt1->setText(name);
    m_item->SetFileName(file);
    m_host->SetSelectedNodeText(name);
    UpdateOwner(m_item);
}

// --- network camera ------------------------------------------------------------------------------

TNetCameraFrame::TNetCameraFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtIP = new QLineEdit(this);
    edtUserName = new QLineEdit(this);
    edtPW = new QLineEdit(this);
    edtPW->setEchoMode(host && host->ShowNetCameraPassword() ? QLineEdit::Normal : QLineEdit::Password);
    chkStream = new QCheckBox(QStringLiteral("主码流"), this);
    form->addRow(QStringLiteral("名称"), edtName);
    form->addRow(QStringLiteral("IP"), edtIP);
    form->addRow(QStringLiteral("用户名"), edtUserName);
    form->addRow(QStringLiteral("密码"), edtPW);
    form->addRow(chkStream);
    connect(edtName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!Notify || !m_item)
            return;
        m_item->Name = text;
        Apply();
        m_host->SetSelectedNodeText(text);
    });
    for (QLineEdit* e : {edtIP, edtUserName, edtPW})
        connect(e, &QLineEdit::textChanged, this, [this] { Apply(); });
    connect(chkStream, &QCheckBox::toggled, this, [this] { Apply(); });
}

void TNetCameraFrame::Apply()
{
    if (!Notify || !m_item)
        return;
    m_item->Name = edtName->text();
    m_item->Address = edtIP->text();
    m_item->UserName = edtUserName->text();
    m_item->Password = edtPW->text();
    m_item->StreamType = chkStream->isChecked() ? 0 : 1;
}

void TNetCameraFrame::Attach(const ILEDDrawPtr& item)
{
    if (!Bind(item))
        return;
    TLEDHKNetCamera* camera = m_item;
    BeginUpdate();
    // Each edit applies all four while loading; the item's values are read before the first.
    const QString name = camera->Name, address = camera->Address, user = camera->UserName,
                  password = camera->Password;
    const bool mainStream = camera->StreamType == 0;
    edtName->setText(name);
    edtIP->setText(address);
    edtUserName->setText(user);
    edtPW->setText(password);
    chkStream->setChecked(mainStream);
    EndUpdate();
}

// --- factory -------------------------------------------------------------------------------------

TDisplayFrameFactory MakeDisplayFrameFactory(TTextEdit* editor, TMovieFrame::TProbe probe)
{
    return [editor, probe](uint8_t kind, ILEDFormHost* host, QWidget* parent) -> TCustomLEDForm* {
        switch (kind) {
        case 2:
            return new TSWFFrame(host, parent);
        case 3:
            return new TBitmapFrame(host, parent);
        case 4:
            return new TFontFrame(host, parent);
        case 5:
            return new TMovieFrame(host, probe, parent);
        case 6:
            return new TNetCameraFrame(host, parent);
        case 7:
            return new TTextFrame(host, editor, parent);
        case 8:
            return new TTimeFrame(host, parent);
        default:
            return nullptr;
        }
    };
}
