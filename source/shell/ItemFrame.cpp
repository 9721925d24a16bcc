/*
 * Edits the play settings of one program item: name, brightness, speed, weekday and date rules,
 * start time and play flags. Attach picks the item and LoadControls copies its record into the
 * controls; from then on each control's handler writes its value back through EditRec, which
 * reads, changes and stores the whole record. Handlers that affect the schedule then ask the host
 * to rebuild its timing list, and brightness is also passed on to the output. Some handlers set
 * other controls and so start further handlers, which makes the order of steps inside them matter.
 */
#include "ItemFrame.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "Injectables.h"
#include "Numbers.h"
#include "SendMode.h"

namespace {
QSpinBox* MakeSpin(QWidget* parent, int min, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}

QSlider* MakeSlider(QWidget* parent, int min, int max, int value)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
}  // namespace

TItemFrame::TItemFrame(ILEDFormHost* host, QWidget* parent) : TCustomLEDForm(host, parent)
{
    auto* form = new QFormLayout(this);
    edt1 = new QLineEdit(QStringLiteral("节目1"), this);
    form->addRow(QStringLiteral("名称"), edt1);
    trckbrBri = MakeSlider(this, 0, 100, 100);
    seBri = MakeSpin(this, 0, 100, 100);
    auto* briRow = new QHBoxLayout;
    briRow->addWidget(trckbrBri);
    briRow->addWidget(seBri);
    form->addRow(QStringLiteral("亮度"), briRow);
    trckbrSpeed = MakeSlider(this, 1, 100, 20);
    seSpeed = MakeSpin(this, 1, 100, 20);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(trckbrSpeed);
    speedRow->addWidget(seSpeed);
    form->addRow(QStringLiteral("速度"), speedRow);

    chkWeek = new QCheckBox(QStringLiteral("指定星期"), this);
    form->addRow(chkWeek);
    static const char* const kDays[7] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    auto* days = new QGridLayout;
    for (int i = 0; i < 7; ++i) {
        chkDays[i] = new QCheckBox(QString::fromUtf8(kDays[i]), this);
        chkDays[i]->setEnabled(false);
        // Four boxes per row: the sixth day, i = 5, goes to row 1, column 1.
        days->addWidget(chkDays[i], i / 4, i % 4);
    }
    form->addRow(days);
    chkDay = new QCheckBox(QStringLiteral("指定日期"), this);
    dtp1 = new QDateEdit(this);
    dtp1->setCalendarPopup(true);
    dtp1->setEnabled(false);
    dtp1->setDate(glimora::WallClock().Now().date());
    form->addRow(chkDay, dtp1);
    DateTimePicker1 = new QTimeEdit(this);
    DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    form->addRow(QString(), DateTimePicker1);
    chk1 = new QCheckBox(QStringLiteral("单播"), this);
    chk9 = new QCheckBox(QStringLiteral("循环"), this);
    // Though hidden, this box is still loaded from the record, and its handler still writes Loop.
    chk9->setVisible(false);
    form->addRow(chk1);
    form->addRow(chk9);

    // The signals are connected after the controls have their starting values, so building the
    // frame runs none of these handlers.
    connect(edt1, &QLineEdit::textChanged, this, &TItemFrame::edt1Change);
    connect(trckbrBri, &QSlider::valueChanged, this, [this](int v) {
        {
            // Slider and spin box mirror each other; blocking the partner's signal keeps it from
            // answering back, so ApplyBrightness runs once per change.
            QSignalBlocker block(seBri);
            seBri->setValue(v);
        }
        ApplyBrightness();
    });
    connect(seBri, &QSpinBox::valueChanged, this, [this](int v) {
        {
            QSignalBlocker block(trckbrBri);
            trckbrBri->setValue(v);
        }
        ApplyBrightness();
    });
    connect(trckbrSpeed, &QSlider::valueChanged, this, [this](int v) {
        {
            QSignalBlocker block(seSpeed);
            seSpeed->setValue(v);
        }
        ApplySpeed();
    });
    connect(seSpeed, &QSpinBox::valueChanged, this, [this](int v) {
        {
            QSignalBlocker block(trckbrSpeed);
            trckbrSpeed->setValue(v);
        }
        ApplySpeed();
    });
    connect(chkWeek, &QCheckBox::toggled, this, &TItemFrame::chkWeekClick);
    for (int i = 0; i < 7; ++i)
        connect(chkDays[i], &QCheckBox::toggled, this, [this, i](bool on) { chk2Click(i, on); });
    connect(chkDay, &QCheckBox::toggled, this, &TItemFrame::chkDayClick);
    connect(dtp1, &QDateEdit::dateChanged, this, &TItemFrame::dtp1Change);
    connect(DateTimePicker1, &QTimeEdit::timeChanged, this, &TItemFrame::DateTimePicker1Change);
    connect(chk1, &QCheckBox::toggled, this, [this](bool on) {
        // A successful edit is followed by a reload, so the controls show the record as the item
        // now returns it.
        if (EditRec([on](TLEDItemRec& r) { r.SinglePlay = on; }))
            LoadControls();
    });
    connect(chk9, &QCheckBox::toggled, this, [this](bool on) {
        if (EditRec([on](TLEDItemRec& r) { r.Loop = on; }))
            LoadControls();
    });
}

// Applies change to a copy of the item's record and stores the copy. Returns false, with nothing
// changed, when no item is attached or Notify is off; callers use that result to skip their
// effects on the host.
template <typename F>
bool TItemFrame::EditRec(F change)
{
    if (!Notify || !m_item)
        return false;
    TLEDItemRec rec = m_item->GetItemRec();
    change(rec);
    m_item->SetItemRec(rec);
    return true;
}

double TItemFrame::PickedTime() const
{
    QTime t = DateTimePicker1->time();
    return glimora::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

double TItemFrame::PickedDate() const
{
    QDate d = dtp1->date();
    return glimora::EncodeDate(d.year(), d.month(), d.day());
}

void TItemFrame::Attach(const ILEDDrawPtr& item)
{
    // A node that yields no program leaves the frame on the item it had before.
    auto* program = NodeAt<TLEDItem>(item, 2);
    if (!program)
        return;
    m_node = item;
    m_item = program;
    LoadControls();
}

void TItemFrame::LoadControls()
{
    if (!m_item)
        return;
    edt1->setText(m_item->GetName());
    const TLEDItemRec rec = m_item->GetItemRec();
    // The setters below can fire the handlers, which write through EditRec, and that refuses while
    // Notify is off. The whole load therefore stays between BeginUpdate and EndUpdate.
    BeginUpdate();
    chkWeek->setChecked(rec.PlayOnWeekdays);
    EnableWeekdays(rec.PlayOnWeekdays);
    // The spin boxes carry their sliders along through the connected handlers, so the sliders need
    // no lines of their own.
    seBri->setValue(rec.Brightness);
    seSpeed->setValue(rec.Speed);
    if (rec.PlayOnWeekdays) {
        for (int i = 0; i < 7; ++i)
            chkDays[i]->setChecked(rec.Weekdays[i]);
        DateTimePicker1->setTime(glimora::QDateTimeFromDateTime(rec.StartTime).time());
    }
    chkDay->setChecked(rec.PlayOnDate);
    dtp1->setEnabled(rec.PlayOnDate);
    if (rec.PlayOnDate) {
        dtp1->setDate(glimora::QDateTimeFromDateTime(rec.PlayDate).date());
        // The weekday rule and the date rule share one StartTime, hence the same picker is loaded
        // in both branches.
        DateTimePicker1->setTime(glimora::QDateTimeFromDateTime(rec.StartTime).time());
    }
    chk1->setChecked(rec.SinglePlay);
    chk9->setChecked(rec.Loop);
    EndUpdate();
}

void TItemFrame::ApplyBrightness()
{
    if (!EditRec([this](TLEDItemRec& r) { r.Brightness = seBri->value(); }))
        return;
    // The record keeps the percentage; only the output value is scaled. With brightness 40 and
    // BriBirch 50, a byte-valued mode gets 40 * 255 / 100 = 102, then 51, while a percent mode
    // gets 20.
    int32_t n = seBri->value();
    // The Alder family takes percent; the others a byte value.
    if (!TSendMode(m_host->OutputMode()).KeepsPercentBrightness())
        n = glimora::MulDiv(n, 255, 100);
    n = glimora::MulDiv(n, m_host->BriBirch(), 100);
    m_host->SetOutputBrightness(n);
}

void TItemFrame::ApplySpeed()
{
    EditRec([this](TLEDItemRec& r) { r.Speed = seSpeed->value(); });
}

void TItemFrame::EnableWeekdays(bool on)
{
    for (auto* box : chkDays) {
        box->setEnabled(on);
        // Outside a load, unticking a box runs chk2Click, which clears that day in the record as
        // well. Switching the weekday rule off thus forgets the chosen days.
        if (!on)
            box->setChecked(false);
    }
}

void TItemFrame::edt1Change(const QString& text)
{
    if (!m_item)
        return;
    // The name is held by the item and not by its record, so this bypasses EditRec and its Notify
    // test.
    m_item->SetName(text);
    m_host->SetSelectedNodeText(text);
}

void TItemFrame::chkWeekClick(bool ticked)
{
    if (!EditRec([ticked](TLEDItemRec& r) { r.PlayOnWeekdays = ticked; }))
        return;
    EnableWeekdays(ticked);
}

void TItemFrame::chk2Click(int tag, bool ticked)
{
    double time = PickedTime();
    if (!EditRec([tag, ticked, time](TLEDItemRec& r) {
            // The index is the box's position, 0 for Monday to 6 for Sunday. The shown time is
            // stored with it, so a day never gets ticked with a start time other than the one on
            // screen.
            r.Weekdays[tag] = ticked;
            r.StartTime = time;
        }))
        return;
    m_host->BuildTimingList();
    bool any = false;
    for (auto* box : chkDays)
        any = any || box->isChecked();
    // A weekday rule without days is switched off: when the only ticked day is cleared, this
    // unticks chkWeek, and chkWeekClick then resets PlayOnWeekdays and disables the boxes.
    if (!any)
        chkWeek->setChecked(false);
}

void TItemFrame::chkDayClick(bool ticked)
{
    // A past date is raised to today before PickedDate reads it. The setDate call also runs
    // dtp1Change, so the new date may already be in the record when the edit below stores it
    // again.
    if (ticked && dtp1->date() < glimora::WallClock().Now().date())
        dtp1->setDate(glimora::WallClock().Now().date());
    double date = PickedDate();
    double time = PickedTime();
    if (!EditRec([ticked, date, time](TLEDItemRec& r) {
            r.PlayOnDate = ticked;
            r.PlayDate = date;
            r.StartTime = time;
        }))
        return;
    dtp1->setEnabled(ticked);
    m_host->BuildTimingList();
}

void TItemFrame::dtp1Change()
{
    double date = PickedDate();
    // The timing list is rebuilt only after a real edit, not while Notify is off.
    if (EditRec([date](TLEDItemRec& r) { r.PlayDate = date; }))
        m_host->BuildTimingList();
}

void TItemFrame::DateTimePicker1Change()
{
    double time = PickedTime();
    if (EditRec([time](TLEDItemRec& r) { r.StartTime = time; }))
        m_host->BuildTimingList();
}
