/*
 * Builds the grid of controls for an analog clock item and moves values both ways between them.
 * Attach loads the item into the controls, and their signals carry edits back, mostly as small
 * lambdas given to Edit, with the mark and hand sizes going through edt3Change and edt7Change.
 * Controls that share a handler are told apart by a tag, which is their position in an array, so
 * those arrays must keep the same order as the field tables in the handlers. Fonts and colours are
 * chosen through the host.
 */
#include "TimeFrame.h"

#include <QGridLayout>
#include <QLabel>

#include "ContentFrameParts.h"

TTimeFrame::TTimeFrame(ILEDFormHost* host, QWidget* parent) : TNodeFrame(host, parent)
{
    auto* grid = new QGridLayout(this);
    // Running grid row. The last widget of each line uses row++, so a widget added after it lands
    // on the next line.
    int row = 0;
    auto line = [this](const QString& text) { return new QLineEdit(text, this); };
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    edt1 = line(QString());
    grid->addWidget(label(QStringLiteral("名称")), row, 0);
    grid->addWidget(edt1, row++, 1, 1, 3);
    // Array order is X, Y, W, H, and the index becomes the tag passed to PlacementField further
    // down.
    const std::array<QSpinBox*, 4> spins = frameparts::PlacementSpins(this);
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
    // This list and the clock shape list have one entry each, so there is nothing to choose and no
    // change handler is connected for them.
    cbb1 = frameparts::Combo(this, {QStringLiteral("模拟时钟")});
    grid->addWidget(label(QStringLiteral("显示风格 ")), row, 0);
    grid->addWidget(cbb1, row++, 1);
    edt2 = line(QStringLiteral("北京"));
    btn1 = new QPushButton(QStringLiteral("字体"), this);
    grid->addWidget(label(QStringLiteral("固定文字 ")), row, 0);
    grid->addWidget(edt2, row, 1, 1, 2);
    grid->addWidget(btn1, row++, 3);
    // Both mark shape lists store the chosen index in the item: 0, 1 or 2 in this order.
    // Reordering the entries would change what stored items mean.
    const QStringList shapes{QStringLiteral("圆"), QStringLiteral("圆角矩形"), QStringLiteral("矩形")};
    JvOfficeColorButton2 = new TColorButton(0xFFFFFF, this);
    // The starting texts and colours of the controls are set before any signal is connected, so
    // they are never written to an item. Attach replaces them.
    edt3 = line(QStringLiteral("8"));
    edt4 = line(QStringLiteral("8"));
    cbb2 = frameparts::Combo(this, shapes);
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
    cbb3 = frameparts::Combo(this, shapes);
    grid->addWidget(label(QStringLiteral("分标 ")), row, 0);
    grid->addWidget(JvOfficeColorButton1, row, 1);
    grid->addWidget(cbb3, row++, 2);
    grid->addWidget(label(QStringLiteral("X")), row, 0);
    grid->addWidget(edt5, row, 1);
    grid->addWidget(label(QStringLiteral("Y")), row, 2);
    grid->addWidget(edt6, row++, 3);
    cbb4 = frameparts::Combo(this, {QStringLiteral("圆形")});
    grid->addWidget(label(QStringLiteral("时钟形状 ")), row, 0);
    grid->addWidget(cbb4, row++, 1);
    // Indexed by hand tag: 0 to 2 are the hour hand's widths, 3 to 5 the minute hand's, 6 and 7
    // the hour hand's length and tail, 8 and 9 the minute hand's, and 10 the second hand's width.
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
        // An odd number of tags leaves the last line half full with col at 2, so the row still has
        // to move on. After an even number it has already moved.
        if (col != 0)
            ++row;
    };
    handRow(QStringLiteral("时针 "), JvOfficeColorButton3, {0, 1, 2, 6, 7});
    handRow(QStringLiteral("分针 "), JvOfficeColorButton4, {3, 4, 5, 8, 9});
    handRow(QStringLiteral("秒针 "), JvOfficeColorButton5, {10});
    chk1 = new QCheckBox(QStringLiteral("日期"), this);
    chk3 = new QCheckBox(QStringLiteral("农历"), this);
    // Hidden and given no grid cell, but Attach still loads it and its toggled signal is still
    // connected.
    chk3->setVisible(false);
    chk4 = new QCheckBox(QStringLiteral("星期"), this);
    btn2 = new QPushButton(QStringLiteral("字体"), this);
    btn3 = new QPushButton(QStringLiteral("字体"), this);
    grid->addWidget(chk1, row, 0);
    grid->addWidget(btn2, row++, 1);
    grid->addWidget(chk4, row, 0);
    grid->addWidget(btn3, row++, 1);

    // The tag is captured by value because the loop variable is gone when the signal arrives.
    // Unlike the size boxes, text that is not an integer ends here without any edit.
    for (int tag = 0; tag < 4; ++tag)
        frameparts::OnSpinText(spins[tag], this, [this, tag](const QString& text) {
            int32_t v = 0;
            if (!frameparts::IntegerText(text, v))
                return;
            Edit([tag, v](TLEDTime& t) { frameparts::PlacementField(t, tag) = v; });
        });
    lbl9->OnClick = [this] { lbl9Click(); };
    connect(chk2, &QCheckBox::toggled, this, [this](bool on) { Edit([on](TLEDTime& t) { t.Transparent = on; }); });
    // The inner lambda holds s by reference, so it depends on Edit running it before returning.
    connect(edt2, &QLineEdit::textChanged, this, [this](const QString& s) { Edit([&s](TLEDTime& t) { t.FixedText = s; }); });
    // A pointer to member picks the font field, so one PickFont serves the fixed text, the date
    // and the weekday.
    connect(btn1, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::FixedTextFont); });
    connect(btn2, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::DateFont); });
    connect(btn3, &QPushButton::clicked, this, [this] { PickFont(&TLEDTime::WeekdayFont); });
    // Order is hour mark width and height, then minute mark width and height, matching the table
    // in edt3Change.
    const std::array<QLineEdit*, 4> marks{edt3, edt4, edt5, edt6};
    for (int tag = 0; tag < 4; ++tag)
        connect(marks[tag], &QLineEdit::textChanged, this, [this, tag](const QString& s) { edt3Change(tag, s); });
    for (int tag = 0; tag < 11; ++tag)
        connect(HandEdits[static_cast<size_t>(tag)], &QLineEdit::textChanged, this,
                [this, tag](const QString& s) { edt7Change(tag, s); });
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDTime& t) { t.HourMarkShape = i; }); });
    connect(cbb3, &QComboBox::currentIndexChanged, this, [this](int i) { Edit([i](TLEDTime& t) { t.MinuteMarkShape = i; }); });
    // Wires a colour button to one colour field: Choose asks the host for a colour, and
    // OnColorChange stores the button's new colour after conversion. The stored lambdas copy
    // button and field because they outlive this helper's call.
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
    // This is the live item, not a copy. Each handler writes just the field of its own control, so
    // setting one control cannot spoil the values still to be read.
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
    // Must list the fields in the same order as edt7Change and kHandCaptions. Index 6 is the hour
    // hand's length in all three; if one list differed, a box would show one field and change
    // another.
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
    // A cancelled choice returns before the item is touched.
    if (!frameparts::PickLabelColor(m_host, lbl9, color))
        return;
    Edit([color](TLEDTime& t) { t.BackColor = WinColorToColor32(color); });
}

void TTimeFrame::PickFont(TFont TLEDTime::*field)
{
    if (!Notify || !m_item)
        return;
    // The host works on a copy, so the item keeps its font unless ChooseFont returns true.
    TFont font = m_item->*field;
    if (m_host->ChooseFont(font))
        m_item->*field = font;
}

void TTimeFrame::edt3Change(int tag, const QString& text)
{
    if (!Notify || !m_item)
        return;
    int32_t value = 0;
    // The tag is range checked because the method is public and the tag indexes a fixed array.
    // Text "6" with tag 2 sets the minute mark width to 6.
    if (frameparts::IntegerText(text, value) && tag >= 0 && tag < 4) {
        // The addresses are taken afresh on each call because Attach can bind another item between
        // calls.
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
    // Same pattern as edt3Change with eleven fields: text "40" with tag 6 sets the hour hand's
    // length to 40, and tag 11 would be refused.
    if (frameparts::IntegerText(text, value) && tag >= 0 && tag < 11) {
        TLEDTime& t = *m_item;
        int32_t* fields[11] = {&t.HourHandTipWidth,   &t.HourHandMidWidth,   &t.HourHandEndWidth, &t.MinuteHandTipWidth,
                               &t.MinuteHandMidWidth, &t.MinuteHandEndWidth, &t.HourHandLength,   &t.HourHandTail,
                               &t.MinuteHandLength,   &t.MinuteHandTail,     &t.SecondHandWidth};
        *fields[tag] = value;
    }
    if (OnChange)
        OnChange();
}
