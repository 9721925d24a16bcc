/*
 * Turns a set of check boxes into two numbers, FControlType and FChosenFormat, which go to the
 * settings file and to the editor frame's NewLayout. Each box carries its own number as a dynamic
 * property, and the click handlers copy it into the fields, keep one tick per group and enable the
 * options of the chosen family. LoadSettings replays the stored type through the same handlers, so
 * boxes, fields and address controls come out as after real clicks. FHandlersOn is held false
 * while a handler runs, so that no handler works inside another.
 */
#include "NewsculptFrm.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

#include "HostNetwork.h"
#include "IniFiles.h"
#include "Line.h"
#include "sysTool.h"

const QString TNewsculptFrm::SSection = QStringLiteral("Newsculpt");

namespace {

const char* const kTagProperty = "tag";

// Tags are unique only within a group: 0 is both chk2 and chk5, and 1 stands for 8x512 in three
// families. A tag therefore has meaning only together with the group its box belongs to.
QCheckBox* Box(const QString& caption, int tag, QWidget* parent)
{
    auto* b = new QCheckBox(caption, parent);
    b->setProperty(kTagProperty, tag);
    return b;
}

// Makes check boxes act like radio buttons. Clicking a ticked box makes Qt untick it before
// clicked is sent; this puts the tick back. A box outside the group would leave the whole group
// unticked.
void TickAlone(const std::vector<QCheckBox*>& group, QCheckBox* box)
{
    for (QCheckBox* b : group)
        b->setChecked(b == box);
}

// The first ticked box wins; the fallback comes back when the group has no tick.
int32_t TickedTag(const std::vector<QCheckBox*>& group, int32_t fallback)
{
    for (QCheckBox* b : group)
        if (b->isChecked())
            return b->property(kTagProperty).toInt();
    return fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TIPEdit::TIPEdit(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(new QLabel(QStringLiteral("192 . 168 ."), this));
    Third = new QSpinBox(this);
    Fourth = new QSpinBox(this);
    for (QSpinBox* s : {Third, Fourth}) {
        s->setRange(0, 255);
        s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        s->setFixedWidth(40);
    }
    row->addWidget(Third);
    row->addWidget(new QLabel(QStringLiteral("."), this));
    row->addWidget(Fourth);
    SetText(QStringLiteral("192.168.1.2"));
}

QString TIPEdit::Text() const { return QStringLiteral("192.168.%1.%2").arg(Third->value()).arg(Fourth->value()); }

// Text that does not parse leaves both fields as they were. The first two octets are parsed but
// dropped, so an address from another network still hands over its last two.
void TIPEdit::SetText(const QString& text)
{
    uint8_t o[4];
    if (!ParseIPv4Octets(text, o))
        return;
    Third->setValue(o[2]);
    Fourth->setValue(o[3]);
}

// ---------------------------------------------------------------------------------------------

TNewsculptFrm::TNewsculptFrm(QWidget* parent) : TCustomDlgFrm(parent)
{
    SetCaption(QStringLiteral("      新建    "));
    resize(560, 400);
    auto* column = new QVBoxLayout(ClientArea());
    column->setContentsMargins(16, 12, 16, 12);

    auto* size = new QHBoxLayout;
    ColSpinEdit = new QSpinBox(this);
    RowSpinEdit = new QSpinBox(this);
    for (QSpinBox* s : {ColSpinEdit, RowSpinEdit}) {
        s->setRange(INT_MIN, INT_MAX);
        s->setValue(200);
    }
    size->addWidget(new QLabel(QStringLiteral("宽度"), this));
    size->addWidget(ColSpinEdit);
    size->addSpacing(16);
    size->addWidget(new QLabel(QStringLiteral("高度"), this));
    size->addWidget(RowSpinEdit);
    size->addStretch(1);
    column->addLayout(size);

    auto* families = new QGridLayout;
    chk2 = Box(QStringLiteral("Cedar / Poplar"), 0, this);
    chk8 = Box(QStringLiteral("HDMI"), 0, this);
    chk10 = Box(QStringLiteral("网络模式"), 1, this);
    chk12 = Box(QStringLiteral("Birch / Hazel"), 2, this);
    chk4 = Box(QStringLiteral("Alder"), 3, this);
    chk5 = Box(QStringLiteral("4x512"), 0, this);
    chk6 = Box(QStringLiteral("8x512"), 1, this);
    chk7 = Box(QStringLiteral("4x1024"), 2, this);
    chk1 = Box(QStringLiteral("Aspen"), 5, this);
    chk3 = Box(QStringLiteral("8x512"), 1, this);
    chk9 = Box(QStringLiteral("8x1024"), 2, this);
    chk16 = Box(QStringLiteral("Larch"), 7, this);
    chk13 = Box(QStringLiteral("8x512"), 1, this);
    chk14 = Box(QStringLiteral("16x512"), 2, this);
    // One grid row per family: the family box comes first, its options follow in the same row.
    const std::vector<std::vector<QCheckBox*>> rows = {
        {chk2, chk8, chk10, chk12}, {chk4, chk5, chk6, chk7}, {chk1, chk3, chk9}, {chk16, chk13, chk14}};
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            families->addWidget(rows[r][c], r, c);
    column->addLayout(families);
    // Each option group starts with one tick, so that FamilyClick finds a format at once: 0 from
    // chk5, 1 from chk3 or chk13.
    chk8->setChecked(true);
    chk5->setChecked(true);
    chk3->setChecked(true);
    chk13->setChecked(true);
    // No family is ticked yet, so every option stays disabled until FamilyClick opens the group
    // that belongs to the chosen one.
    for (QCheckBox* b : {chk8, chk10, chk12, chk5, chk6, chk7, chk3, chk9, chk13, chk14})
        b->setEnabled(false);

    // The signal is clicked, not toggled: setChecked does not send clicked, so the ticks that
    // TickAlone and LoadSettings set do not start the handlers again.
    for (QCheckBox* b : {chk2, chk4, chk1, chk16})
        connect(b, &QCheckBox::clicked, this, [this, b] { FamilyClick(b); });
    for (QCheckBox* b : {chk8, chk10, chk12})
        connect(b, &QCheckBox::clicked, this, [this, b] { CedarOptionClick(b); });
    for (QCheckBox* b : {chk5, chk6, chk7, chk3, chk9, chk13, chk14})
        connect(b, &QCheckBox::clicked, this, [this, b] { FormatOptionClick(b); });

    auto* address = new QHBoxLayout;
    lbl3 = new QLabel(QStringLiteral("本机IP"), this);
    edtIP = new TIPEdit(this);
    btn3 = new QPushButton(QStringLiteral("设置"), this);
    btn4 = new QPushButton(QStringLiteral("显示属性"), this);
    address->addWidget(lbl3);
    address->addWidget(edtIP);
    address->addWidget(btn3);
    address->addWidget(btn4);
    address->addStretch(1);
    column->addLayout(address);
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btn1 = new QPushButton(QStringLiteral("确定"), this);
    bottom->addWidget(btn1);
    column->addLayout(bottom);
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn3, &QPushButton::clicked, this, [this] { btn3Click(); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
}

void TNewsculptFrm::LanguageChanged() { setWindowTitle(lbl1->text().trimmed()); }

void TNewsculptFrm::showEvent(QShowEvent* e)
{
    // The language files translate the caption as the dialog shows.
    LanguageChanged();
    TCustomDlgFrm::showEvent(e);
}

// A null box gives -1, which matches no family; a box without the property would give 0, the same
// as chk2.
int32_t TNewsculptFrm::TagOf(const QCheckBox* box) { return box ? box->property(kTagProperty).toInt() : -1; }

void TNewsculptFrm::EnableGroup(const std::vector<QCheckBox*>& group, bool enabled)
{
    for (QCheckBox* b : group)
        b->setEnabled(enabled);
}

// Exactly one of btn3 and btn4 is on show: the PC's address matters for a network connection, the
// display settings for HDMI.
void TNewsculptFrm::ShowAddressControls(bool shown)
{
    lbl3->setVisible(shown);
    edtIP->setVisible(shown);
    btn3->setVisible(shown);
    btn4->setVisible(!shown);
}

void TNewsculptFrm::LoadSettings()
{
    // Before the first save there is no file to read: the dialog keeps its own defaults.
    if (!Settings || !QFile::exists(Settings->FileName()))
        return;
    // The default of 0 marks a missing entry. Zero and negative sizes are passed over, and the
    // spin box keeps what it had.
    const int32_t width = Settings->ReadInteger(SSection, QStringLiteral("Width"), 0);
    const int32_t height = Settings->ReadInteger(SSection, QStringLiteral("Height"), 0);
    if (width > 0)
        ColSpinEdit->setValue(width);
    if (height > 0)
        RowSpinEdit->setValue(height);
    const bool hdmi = Settings->ReadBool(SSection, QStringLiteral("HMDI"), false);
    const int32_t type = Settings->ReadInteger(SSection, QStringLiteral("ControlType"), 0);
    if (type < 0)
        return;
    // FamilyClick reads chk8 to decide on the address controls, so the pair has to be right before
    // the call below.
    if (type == 0) {
        chk8->setChecked(hdmi);
        chk10->setChecked(!hdmi);
    }
    switch (type) {
    case 0:
        FamilyClick(chk2);
        CedarOptionClick(hdmi ? chk8 : chk10);
        break;
    // Type 1 has no family box of its own: it is chk12 under chk2. FamilyClick(chk2) enables the
    // options and sets the type to 0, then CedarOptionClick(chk12) makes it 1. In the other order
    // the type would end as 0.
    case 1:
        FamilyClick(chk2);
        CedarOptionClick(chk12);
        break;
    case 3: FamilyClick(chk4); break;
    case 5: FamilyClick(chk1); break;
    case 7: FamilyClick(chk16); break;
    default: break;
    }
}

void TNewsculptFrm::FamilyClick(QCheckBox* box)
{
    if (!FHandlersOn)
        return;
    FHandlersOn = false;
    FControlType = TagOf(box);
    TickAlone({chk2, chk4, chk1, chk16}, box);
    EnableGroup({chk5, chk6, chk7}, FControlType == 3);
    EnableGroup({chk8, chk10, chk12}, FControlType == 0);
    EnableGroup({chk3, chk9}, FControlType == 5);
    EnableGroup({chk13, chk14}, FControlType == 7);
    // The format follows the tick remembered in the family's own group. With chk7 ticked earlier,
    // coming back to chk4 gives type 3 and format 2.
    if (FControlType == 3)
        FChosenFormat = TickedTag({chk5, chk6, chk7}, FChosenFormat);
    else if (FControlType == 5)
        FChosenFormat = TickedTag({chk3, chk9}, FChosenFormat);
    else if (FControlType == 7)
        FChosenFormat = TickedTag({chk13, chk14}, FChosenFormat);
    ShowAddressControls(!(FControlType == 0 && chk8->isChecked()));
    FHandlersOn = true;
}

// Compares pointers, not tags: chk12 means type 1, the other two mean type 0. HDMI and network
// mode share that type, so WriteSettings stores the state of chk8 beside it.
void TNewsculptFrm::CedarOptionClick(QCheckBox* box)
{
    if (!FHandlersOn)
        return;
    FHandlersOn = false;
    FControlType = box == chk12 ? 1 : 0;
    FChosenFormat = 0;
    TickAlone({chk8, chk10, chk12}, box);
    ShowAddressControls(box != chk8);
    FHandlersOn = true;
}

void TNewsculptFrm::FormatOptionClick(QCheckBox* box)
{
    if (!FHandlersOn)
        return;
    FHandlersOn = false;
    FChosenFormat = TagOf(box);
    // The box is looked up by pointer to find its group. A click on chk9 sets format 2 and unticks
    // chk3, while the ticks of the other two families stay for later.
    for (const std::vector<QCheckBox*>& group :
         {std::vector<QCheckBox*>{chk5, chk6, chk7}, std::vector<QCheckBox*>{chk3, chk9}, std::vector<QCheckBox*>{chk13, chk14}})
        if (std::find(group.begin(), group.end(), box) != group.end())
            TickAlone(group, box);
    FHandlersOn = true;
}

// Writes all five values together, also when SetSize changes just the size. The key names must
// stay the same as those LoadSettings reads, spelling included.
void TNewsculptFrm::WriteSettings()
{
    if (!Settings)
        return;
    Settings->BeginUpdate();
    Settings->WriteInteger(SSection, QStringLiteral("Width"), ColSpinEdit->value());
    Settings->WriteInteger(SSection, QStringLiteral("Height"), RowSpinEdit->value());
    Settings->WriteInteger(SSection, QStringLiteral("ControlType"), FControlType);
    Settings->WriteInteger(SSection, QStringLiteral("Slave"), FChosenFormat);
    Settings->WriteBool(SSection, QStringLiteral("HMDI"), chk8->isChecked());
    Settings->EndUpdate();
}

void TNewsculptFrm::btn1Click()
{
    // The result is set before hide(), since hiding a modal QDialog ends its exec loop. The rest
    // of this method still runs before exec returns.
    setResult(QDialog::Accepted);
    hide();
    // The document learns of HDMI before the parameter dialog is prepared and before NewLayout
    // starts. Without a frame the settings are still written, but no layout begins.
    if (Frame)
        Frame->FDocument->Hdmi = chk8->isChecked() ? 1 : 0;
    if (OnPrepareParamDialog)
        OnPrepareParamDialog(!chk2->isChecked());
    WriteSettings();
    if (Frame)
        Frame->NewLayout(ColSpinEdit->value(), RowSpinEdit->value(), FControlType, FChosenFormat);
    done(QDialog::Accepted);
}

void TNewsculptFrm::btn3Click()
{
    SystemActions& host = glimora::HostActionsOr(Actions);
    QString name, index;
    GetNetInterface(host, name, index);
    // An empty name means there is no network interface to work on, and the address stays
    // unchanged.
    if (name.isEmpty())
        return;
    SetStaticAddress(host, name, edtIP->Text(), QStringLiteral("255.255.255.0"));
}

void TNewsculptFrm::btn4Click() { ShowDisplaySettings(glimora::HostActionsOr(Actions)); }

void TNewsculptFrm::btpnl14Click()
{
    // The abort flag is raised before reject() closes the dialog, so code waiting for the dialog
    // already finds it set.
    if (OnAbort)
        OnAbort();
    reject();
    TCustomDlgFrm::btpnl14Click();
}

// Goes through the spin boxes first, because WriteSettings takes its values from them.
// LoadSettings then finds the same size the next time the dialog opens.
void TNewsculptFrm::SetSize(int32_t width, int32_t height)
{
    ColSpinEdit->setValue(width);
    RowSpinEdit->setValue(height);
    WriteSettings();
}
