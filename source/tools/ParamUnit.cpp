/*
 * Runs the parameter dialog, from building its pages to sending the ticked steps to the
 * controllers. Send collects the ticks, plans the steps and runs them through TParamStepRunner;
 * each step picks the serial or network call of the current output mode and counts as done in a
 * mode it does not serve. Controls, settings file and document are kept in step through
 * LoadSettings and SaveSettings, with m_ready holding back writes while loading. The Birch page's
 * four buttons share one data image, m_image. Callers load the settings before PrepareShow and
 * show the window after it.
 */
#include "ParamUnit.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include "CommandUI.h"
#include "DmxAddressPage.h"
#include "LineChips.h"
#include "VrLEDChipUnit.h"
#include "ControllerCommands.h"
#include "DebugUtils.h"
#include "IniFiles.h"
#include "LarchPage.h"
#include "RGBFrm.h"
#include "MainFormServices.h"
#include "ResourceStrings.h"
#include "UiText.h"
#include "SetupDevice.h"
#include "UserFile.h"
#include "VrLEDChipHelper.h"

namespace {
const QString kSection = QStringLiteral("Newsculpt");
const QString kAllHosts = QStringLiteral("255.255.255.255");
// Kept as the untranslated key, because ApplyLanguage looks it up again whenever the language
// changes.
const char* const kWhiteLast = "白在后面";

QString ParamText(const char* text) { return glimora::UiText("TParamFrm", QString::fromUtf8(text)); }
// Follows from the order of the addTab calls in the constructor: general 0, DMX 1, Birch 2, Larch
// 3. Moving a tab means changing this number, or PageChanged sends the wrong mode.
constexpr int32_t kDmxPage = 1;

// The QPointer turns null by itself when the form is deleted, so CreateParamFormOnce can build a
// new one instead of returning a dangling pointer. It does not own the form.
QPointer<TParamFrm>& ParamSlot()
{
    static QPointer<TParamFrm> slot;
    return slot;
}
}  // namespace

// --- IPv4 edit -----------------------------------------------------------------------------------

TParamIPEdit::TParamIPEdit(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The first two fields are pinned to 192.168; the third accepts 1 to 9 and the last 0 to 255.
    static constexpr int kMin[] = {192, 168, 1, 0};
    static constexpr int kMax[] = {192, 168, 9, 255};
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new QSpinBox(this);
        m_fields[i]->setRange(kMin[i], kMax[i]);
        m_fields[i]->setButtonSymbols(QAbstractSpinBox::NoButtons);
        m_fields[i]->setAlignment(Qt::AlignCenter);
        row->addWidget(m_fields[i]);
        if (i < 3)
            row->addWidget(new QLabel(QStringLiteral("."), this));
        // Each field reports on its own, so a setText that changes two fields calls OnChange
        // twice, the first time with a half-changed address.
        QObject::connect(m_fields[i], &QSpinBox::valueChanged, this, [this] {
            if (OnChange)
                OnChange();
        });
    }
    // OnChange is still unset here, so the starting address is not reported as a change.
    setText(text);
}

QString TParamIPEdit::text() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(m_fields[0]->value())
        .arg(m_fields[1]->value())
        .arg(m_fields[2]->value())
        .arg(m_fields[3]->value());
}

void TParamIPEdit::setText(const QString& text)
{
    // Splitting first matters when the argument is the document's own address string: OnChange may
    // rewrite that string while the fields are being set, but the parts are already separate
    // copies.
    const QStringList parts = text.split(QLatin1Char('.'));
    // Text without exactly four parts leaves the old address standing.
    if (parts.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setValue(parts[i].toInt());  // the field's range keeps it in bounds
}

// --- construction --------------------------------------------------------------------------------

TParamFrm::TParamFrm(ISetupHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(ParamText("参数设置"));
    auto* outer = new QVBoxLayout(this);
    pc = new QTabWidget(this);
    outer->addWidget(pc);
    BuildGeneralPage();
    // Created without a parent; addTab below hands the page to the tab widget, which then owns it.
    Dmx = new TDmxAddressPage(m_host);
    tsDmx = Dmx;
    pc->addTab(tsDmx, QStringLiteral("DMX写址"));
    BuildBirchPage();
    Larch = new TLarchPage(m_host.UI(), this);
    tsLarch = Larch;
    pc->addTab(tsLarch, QStringLiteral("Larch"));
    // closeEvent goes through this callback, so closing the dialog also stops a send of the Larch
    // page.
    StopLarchSend = [this] { Larch->StopSend(); };

    lbl20 = new QLabel(this);
    Gauge1 = new QProgressBar(this);
    Gauge1->setVisible(false);
    outer->addWidget(lbl20);
    outer->addWidget(Gauge1);
    // Connected after the tabs are in place, because adding the first tab changes the current
    // index and would already send a mode broadcast.
    connect(pc, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    glimora::SetParamForm(this);
    ApplyLanguage();
}

TParamFrm::~TParamFrm()
{
    // The registration is withdrawn only while it still points here, so a form registered later
    // keeps its place.
    if (glimora::ParamForm() == this)
        glimora::SetParamForm(nullptr);
}

void TParamFrm::BuildGeneralPage()
{
    tsGeneral = new QWidget;
    pc->addTab(tsGeneral, QStringLiteral("常规"));
    auto* grid = new QGridLayout(tsGeneral);
    int row = 0;
    // Lays out one grid row: a new check box in column 0, the label in 1 and up to three widgets
    // in 2 to 4. The box is returned through the reference, so the member pointer is valid only
    // after the call.
    const auto addRow = [&](QCheckBox*& check, const QString& label, QWidget* a, QWidget* b = nullptr,
                            QWidget* c = nullptr) {
        check = new QCheckBox(tsGeneral);
        grid->addWidget(check, row, 0);
        grid->addWidget(new QLabel(label, tsGeneral), row, 1);
        grid->addWidget(a, row, 2);
        if (b)
            grid->addWidget(b, row, 3);
        if (c)
            grid->addWidget(c, row, 4);
        ++row;
    };
    // Receives the boxes of rows that are settings rather than steps. addRow creates a box
    // regardless, so these are hidden straight away and the variable is used again.
    QCheckBox* hidden = nullptr;

    edt1 = new TParamIPEdit(QStringLiteral("192.168.1.20"), tsGeneral);
    addRow(chkIP, QStringLiteral("IP设置 "), edt1);
    // A changed address goes to the settings file and to the document. Both writes wait for
    // m_ready, or loading the form would overwrite the document with intermediate addresses.
    edt1->OnChange = [this] {
        SaveSettings();
        if (m_ready)
            if (TLEDControlHelper* doc = m_host.Document())
                doc->AddressText = edt1->text();
    };

    cbbSculpt = new QComboBox(tsGeneral);
    cbbSculpt->addItem(QStringLiteral("当前造型"));
    addRow(chkSculpt, QStringLiteral("造型 "), cbbSculpt);

    cbbPortChannels = new QComboBox(tsGeneral);
    cbbPortChannels->addItems({QStringLiteral("512"), QStringLiteral("1024")});
    addRow(hidden, QStringLiteral("端口通道"), cbbPortChannels);
    hidden->setVisible(false);
    // Index 0 is 512 channels, which selects the chips without "K". In chip table mode the button
    // offers the other menu, so this one is left alone until the mode or language changes.
    connect(cbbPortChannels, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_chipTableMode)
            BuildFirmwareMenu(index == 0);
        if (m_ready)
            SaveSettings();
    });

    edtChip = new QLineEdit(tsGeneral);
    edtChip->setReadOnly(true);
    btnChip = new QToolButton(tsGeneral);
    btnChip->setText(QStringLiteral("▼"));
    pmChip = new QMenu(btnChip);
    pmChipTable = new QMenu(btnChip);
    btnChip->setMenu(pmChip);
    btnChip->setPopupMode(QToolButton::InstantPopup);
    edtDMX512 = new QLineEdit(tsGeneral);
    edtDMX512->setObjectName(QStringLiteral("DMX512"));
    edtDMX512->setReadOnly(true);
    edtDMX512->setVisible(false);
    addRow(chkIC, QStringLiteral("芯片型号 "), edtChip, btnChip, edtDMX512);

    cbb1 = new QComboBox(tsGeneral);
    cbb1->addItems({QStringLiteral("RGB"), QStringLiteral("RBG"), QStringLiteral("GRB"), QStringLiteral("GBR"),
                    QStringLiteral("BRG"), QStringLiteral("BGR")});
    addRow(chkRGB, QStringLiteral("RGB顺序"), cbb1);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so loading
    // the stored order does not tick the step.
    connect(cbb1, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            chkRGB->setChecked(true);
        if (m_ready)
            SaveSettings();
    });

    cbb5 = new QComboBox(tsGeneral);
    cbb5->addItems({glimora::ResString(rs::SNoneStr), ParamText(kWhiteLast)});
    addRow(hidden, QStringLiteral("白通道"), cbb5);
    hidden->setVisible(false);

    cbbCustom = new QComboBox(tsGeneral);
    btnPresets = new QPushButton(QStringLiteral("..."), tsGeneral);
    btnPresets->setFixedWidth(32);
    addRow(chk4, QStringLiteral("自定义"), cbbCustom, btnPresets);
    connect(cbbCustom, &QComboBox::activated, this, [this] { chk4->setChecked(true); });
    connect(btnPresets, &QPushButton::clicked, this, [this] {
        TRGBPinData* store = m_host.PresetStore();
        if (!store)
            return;
        TRGBFrm dialog(this);
        dialog.PinData = store;
        // Editing presets may add, remove or reorder names, so the selection is restored by text.
        // If the old name is gone, indexOf gives -1 and max turns that into the first entry.
        dialog.OnNamesChanged = [this](const QStringList& names) {
            const QString current = cbbCustom->currentText();
            cbbCustom->clear();
            cbbCustom->addItems(names);
            cbbCustom->setCurrentIndex(std::max(0, int(names.indexOf(current))));
        };
        dialog.PrepareShow();
        dialog.exec();
    });

    cbbClock = new QComboBox(tsGeneral);
    for (const char* text : {"50", "25", "16.7", "12.5", "10", "8.3", "7.1", "6.3", "5.6", "5", "4.5", "4.2", "3.6",
                             "3.1", "2.5", "2", "1.5", "1", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2"})
        cbbClock->addItem(QString::fromLatin1(text));
    // Preselects "25", which ClockDivider turns into 50 / 25 = 2.
    cbbClock->setCurrentIndex(1);
    addRow(chk9, QStringLiteral("时钟 "), cbbClock, new QLabel(QStringLiteral("MHZ   "), tsGeneral));
    connect(cbbClock, &QComboBox::activated, this, [this] { chk9->setChecked(true); });

    cbbRefresh = new QComboBox(tsGeneral);
    addRow(chk10, QStringLiteral("刷新率"), cbbRefresh);
    cbbGray = new QComboBox(tsGeneral);
    addRow(chk11, QStringLiteral("灰度等级"), cbbGray);

    tbBright = new QSlider(Qt::Horizontal, tsGeneral);
    tbBright->setRange(0, 255);
    // Set before the handler is connected, otherwise the starting value would tick the brightness
    // step.
    tbBright->setValue(255);
    edtBright = new QLineEdit(QStringLiteral("255"), tsGeneral);
    edtBright->setReadOnly(true);
    addRow(chk7, QStringLiteral("亮度"), tbBright, edtBright);
    connect(tbBright, &QSlider::valueChanged, this, [this](int v) {
        edtBright->setText(QString::number(v));
        chk7->setChecked(true);
    });

    // Holds the addresses of the member pointers rather than the pointers, because the boxes are
    // not created until addRow runs inside the loop. The handlers copy the array and look through
    // it later, when the boxes exist.
    std::array<QCheckBox**, 3> gammaChecks = {&chk8, &chk1, &chk2};
    for (int c = 0; c < 3; ++c) {
        tbGamma[c] = new QSlider(Qt::Horizontal, tsGeneral);
        // The slider works in tenths: 10 to 30 stands for gamma 1.0 to 3.0, and the starting 22
        // for 2.2.
        tbGamma[c]->setRange(10, 30);
        tbGamma[c]->setValue(22);
        // Lets eventFilter see the keys pressed on this bar, which is how m_gammaLink is switched.
        tbGamma[c]->installEventFilter(this);
        edtGamma[c] = new QLineEdit(QStringLiteral("2.2"), tsGeneral);
        edtGamma[c]->setReadOnly(true);
        auto* extra = new QWidget(tsGeneral);
        auto* h = new QHBoxLayout(extra);
        h->setContentsMargins(0, 0, 0, 0);
        spnMax[c] = new QSpinBox(extra);
        spnMax[c]->setRange(0, 255);
        spnMax[c]->setValue(255);
        edtFloor[c] = new QLineEdit(QStringLiteral("0"), extra);
        h->addWidget(edtGamma[c]);
        h->addWidget(spnMax[c]);
        h->addWidget(edtFloor[c]);
        addRow(*gammaChecks[c], QStringLiteral("Gama "), tbGamma[c], extra);
        connect(tbGamma[c], &QSlider::valueChanged, this, [this, c, gammaChecks](int v) {
            edtGamma[c]->setText(QString::asprintf("%.1f", v / 10.0));
            (*gammaChecks[c])->setChecked(true);
            // Setting another bar runs its own handler in turn. The comparison with v ends that
            // chain: moving red to 25 sets green, green's handler sets blue, and blue finds all
            // three equal.
            if (m_gammaLink)
                for (QSlider* other : tbGamma)
                    if (other != tbGamma[c] && other->value() != v)
                        other->setValue(v);
        });
    }

    btn5 = new QPushButton(QStringLiteral("发送"), tsGeneral);
    grid->addWidget(btn5, row, 4);
    connect(btn5, &QPushButton::clicked, this, [this] { btn5Click(); });

    // Hidden command buttons kept from the older dialog.
    btnSetIP = new QPushButton(QStringLiteral("设置"), tsGeneral);
    btnUpgrade = new QPushButton(QStringLiteral("升级"), tsGeneral);
    btnSculpt = new QPushButton(QStringLiteral("造型"), tsGeneral);
    btnParam = new QPushButton(QStringLiteral("参数"), tsGeneral);
    btnOK = new QPushButton(QStringLiteral("确定"), tsGeneral);
    btnCancel = new QPushButton(QStringLiteral("取消"), tsGeneral);
    for (QPushButton* b : {btnSetIP, btnUpgrade, btnSculpt, btnParam, btnOK, btnCancel})
        b->setVisible(false);
    connect(btnSetIP, &QPushButton::clicked, this, [this] { SendIP(); });
    connect(btnUpgrade, &QPushButton::clicked, this, [this] { SendChipFirmware(); });
    connect(btnSculpt, &QPushButton::clicked, this, [this] { SendLayout(); });
    // Asks all hosts for their parameters and at once enables the three buttons that
    // SetChipTableMode(false) turned off, without waiting for a reply.
    connect(btnParam, &QPushButton::clicked, this, [this] {
        m_host.Device().SendParamRequest(kAllHosts);
        for (QPushButton* b : {btnSetIP, btnUpgrade, btnSculpt})
            b->setEnabled(true);
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A right click on the page clears every step box.
    tsGeneral->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tsGeneral, &QWidget::customContextMenuRequested, this, [this] { ClearStepChecks(); });
}

void TParamFrm::BuildBirchPage()
{
    tsBirch = new QWidget;
    pc->addTab(tsBirch, QStringLiteral("Birch"));
    auto* v = new QVBoxLayout(tsBirch);
    edtBirchIP = new TParamIPEdit(QStringLiteral("192.168.1.10"), tsBirch);
    v->addWidget(edtBirchIP);
    auto* row = new QHBoxLayout;
    btnRead = new QPushButton(QStringLiteral("读数据"), tsBirch);
    btnSaveDat = new QPushButton(QStringLiteral("保存"), tsBirch);
    btnOpenDat = new QPushButton(QStringLiteral("打开"), tsBirch);
    btnWrite = new QPushButton(QStringLiteral("写数据"), tsBirch);
    for (QPushButton* b : {btnRead, btnSaveDat, btnOpenDat, btnWrite})
        row->addWidget(b);
    v->addLayout(row);
    v->addStretch(1);
    connect(btnRead, &QPushButton::clicked, this, [this] { ReadDataClick(); });
    connect(btnSaveDat, &QPushButton::clicked, this, [this] { SaveDataClick(); });
    connect(btnOpenDat, &QPushButton::clicked, this, [this] { OpenDataClick(); });
    connect(btnWrite, &QPushButton::clicked, this, [this] { WriteDataClick(); });
}

QString TParamFrm::Ask(bool save, const QString& filter) { return AskForFile(this, AskFileName, save, filter); }

// --- IParamForm ----------------------------------------------------------------------------------

void TParamFrm::SetGaugeVisible(bool value) { Gauge1->setVisible(value); }
void TParamFrm::SetGaugeRange(int32_t maximum) { Gauge1->setRange(0, maximum); }
void TParamFrm::SetGaugeProgress(int32_t value) { Gauge1->setValue(value); }
void TParamFrm::SetStatusText(const QString& text) { lbl20->setText(text); }
QString TParamFrm::BaseAddress() const { return edt1->text(); }
int32_t TParamFrm::ChannelOrderIndex() const { return cbb1->currentIndex(); }
int32_t TParamFrm::WhiteChannelIndex() const { return cbb5->currentIndex(); }

// --- settings ------------------------------------------------------------------------------------

void TParamFrm::ResetSelections()
{
    cbbSculpt->setCurrentIndex(0);
    cbb5->setCurrentIndex(0);
    ApplyLanguage();
    Dmx->FillChannelGrid();
}

// Combo entries are replaced in place, so the current selections survive a language change. The
// menus are rebuilt instead, because their captions are fixed when the entries are made.
void TParamFrm::ApplyLanguage()
{
    setWindowTitle(ParamText("参数设置"));
    pc->setTabText(pc->indexOf(tsGeneral), ParamText("常规"));
    pc->setTabText(pc->indexOf(tsDmx), ParamText("DMX写址"));
    cbbSculpt->setItemText(0, ParamText("当前造型"));
    cbb5->setItemText(0, glimora::ResString(rs::SNoneStr));
    cbb5->setItemText(1, ParamText(kWhiteLast));
    // The maker names of the chip menu and the chip table depend on the language.
    if (m_chipTableMode)
        BuildChipTableMenu();
    else
        BuildFirmwareMenu(cbbPortChannels->currentIndex() == 0);
    // A status of the last run was in the old language; a running one writes its next status.
    if (btn5->isEnabled())
        lbl20->clear();
}

// Switches between the firmware menu and the chip table menu. Leaving chip table mode reloads the
// dictionary but does not rebuild the firmware menu; LoadSettings, ApplyLanguage and a change of
// the port channels do that.
void TParamFrm::SetChipTableMode(bool value)
{
    m_chipTableMode = value;
    edtDMX512->setVisible(value);
    // Both menus are kept; the chip button offers the one of the mode.
    btnChip->setMenu(value ? pmChipTable : pmChip);
    if (value) {
        BuildChipTableMenu();
        return;
    }
    LoadFirmwareList();
    for (QPushButton* b : {btnSetIP, btnUpgrade, btnSculpt})
        b->setEnabled(false);
}

// Reads the firmware folder and copies the document's gamma, maximum and floor values into the
// controls. Without a document the controls keep what they show.
void TParamFrm::LoadFirmwareList()
{
    Firmware.Load(m_host.FirmwareFolder());
    if (cbb1->currentIndex() < 0)
        cbb1->setCurrentIndex(0);
    if (TLEDControlHelper* doc = m_host.Document()) {
        const float gamma[] = {doc->GammaR, doc->GammaG, doc->GammaB};
        const int maxima[] = {doc->MaxR, doc->MaxG, doc->MaxB};
        const int floors[] = {doc->FloorR, doc->FloorG, doc->FloorB};
        for (int c = 0; c < 3; ++c) {
            spnMax[c]->setValue(maxima[c]);
            edtFloor[c]->setText(QString::number(floors[c]));
            // Without the blocker the slider's handler would tick the gamma step although the
            // operator touched nothing. It also silences the text update, hence the explicit
            // setText below.
            const QSignalBlocker block(tbGamma[c]);
            tbGamma[c]->setValue(static_cast<int>(std::lround(gamma[c] * 10)));
            // Taken from the slider and not from the document, so the text shows the value after
            // clamping: a gamma of 4.0 becomes 30 on the bar and "3.0" here.
            edtGamma[c]->setText(QString::asprintf("%.1f", tbGamma[c]->value() / 10.0));
        }
    }
}

// Fills the menu from the grouped dictionary names. A choice stores the item as the chip text and
// the group's hint as the tooltip; the tooltip is working data, since SendChipFirmware uses it as
// the prefix for Lookup.
void TParamFrm::BuildFirmwareMenu(bool small)
{
    pmChip->clear();
    for (const TFirmwareGroup& group : ::BuildFirmwareMenu(Firmware, small, m_host.LanguageID())) {
        QMenu* sub = pmChip->addMenu(glimora::UiText("TParamFrm", group.Caption));
        sub->setToolTip(group.Hint);
        for (const QString& item : group.Items) {
            QAction* a = sub->addAction(item);
            connect(a, &QAction::triggered, this, [this, item, hint = group.Hint] {
                edtChip->setText(item);
                edtChip->setToolTip(hint);
                chkIC->setChecked(true);
                if (m_ready)
                    SaveSettings();
            });
        }
    }
}

// A file name set in ChipTableFile takes precedence over the one for the language. Choosing a chip
// here fills edtDMX512 and ticks no step.
void TParamFrm::BuildChipTableMenu()
{
    pmChipTable->clear();
    const QString file = ChipTableFile.isEmpty() ? ChipMenuFileName(m_host.LanguageID()) : ChipTableFile;
    // A table that ends early (unreadable, a bad tag) still offers what was read up to there.
    for (const TChipMenuGroup& group : ReadChipMenu(file).Groups) {
        QMenu* sub = pmChipTable->addMenu(group.Caption);
        for (const auto& chip : group.Chips) {
            const QString caption = chip.first;
            connect(sub->addAction(caption), &QAction::triggered, this,
                    [this, caption] { edtDMX512->setText(caption); });
        }
    }
}

// Fills the form from the settings file and the document. It also rebuilds the firmware menu, so
// it has to run after anything that changes the document's port sizes.
void TParamFrm::LoadSettings()
{
    LoadFirmwareList();
    // Set before the early return, so that without a settings file address changes still reach the
    // document.
    m_ready = true;
    TIniFile* ini = m_host.SettingsFile();
    if (!ini)
        return;
    m_host.ReadSettings();
    const QString stored = ini->ReadString(kSection, QStringLiteral("IP"), QString());
    TLEDControlHelper* doc = m_host.Document();
    const QString docIP = doc ? doc->AddressText : QString();
    // Lowered while the controls are filled; each change would otherwise save a mixture of old and
    // new values and write a half-set address to the document.
    m_ready = false;
    // The document's address wins when both exist and differ. With nothing stored the edit keeps
    // its present address, even if the document has one.
    if (!docIP.isEmpty() && docIP != stored && !stored.isEmpty())
        edt1->setText(docIP);
    else if (stored == QStringLiteral("0.0.0.0"))
        edt1->setText(QStringLiteral("192.168.1.10"));
    else if (!stored.isEmpty())
        edt1->setText(stored);
    // Without a document the form assumes ports of 512 channels.
    const bool small = !doc || doc->AllPortsWithin512();
    {
        // Blocked so that the menu is built once, by the call below. That call is needed in any
        // case, since an unchanged index would send no signal.
        const QSignalBlocker block(cbbPortChannels);
        cbbPortChannels->setCurrentIndex(small ? 0 : 1);
    }
    BuildFirmwareMenu(small);
    edtChip->setText(ini->ReadString(kSection, QStringLiteral("ICName"), QString()));
    edtChip->setToolTip(ini->ReadString(kSection, QStringLiteral("ICFactory"), QString()));
    const int order = ini->ReadInteger(kSection, QStringLiteral("RGB"), 0);
    // An order outside the list, as from a damaged settings file, falls back to RGB.
    cbb1->setCurrentIndex(order >= 0 && order < cbb1->count() ? order : 0);
    m_ready = true;
    const bool delays = m_host.EditAddred();
    Dmx->ShowDelays(delays);
}

// Does nothing until LoadSettings has finished, so stored values are not replaced by defaults.
// PortCount holds the list index, 0 for 512 and 1 for 1024, and not the number of channels. The
// chip's prefix is saved from the tooltip.
void TParamFrm::SaveSettings()
{
    TIniFile* ini = m_host.SettingsFile();
    if (!ini || !m_ready)
        return;
    ini->WriteString(kSection, QStringLiteral("IP"), edt1->text());
    ini->WriteInteger(kSection, QStringLiteral("PortCount"), cbbPortChannels->currentIndex());
    ini->WriteString(kSection, QStringLiteral("ICName"), edtChip->text());
    ini->WriteString(kSection, QStringLiteral("ICFactory"), edtChip->toolTip());
    ini->WriteInteger(kSection, QStringLiteral("RGB"), cbb1->currentIndex());
}

// Brings the form into its state for a new showing: mode from the output setting, first tab, fresh
// presets, no ticks left from last time.
void TParamFrm::PrepareShow()
{
    SetChipTableMode(OutputMode().IsAlder());
    // Changing a window flag hides a window that is already visible, so the caller must call show
    // afterwards.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    {
        // Returning to the first tab would trigger PageChanged; blocking it leaves the single
        // broadcast at the end of this method.
        const QSignalBlocker block(pc);
        pc->setCurrentIndex(0);
    }
    cbbCustom->clear();
    cbbCustom->addItems(m_host.PresetNames());
    if (cbbCustom->count() > 0)
        cbbCustom->setCurrentIndex(0);
    ClearStepChecks();
    Dmx->Refresh();
    lbl20->clear();
    SendModeBroadcast(true);
}

void TParamFrm::ClearStepChecks()
{
    for (QCheckBox* c : {chkIP, chkSculpt, chkIC, chkRGB, chk4, chk9, chk10, chk11, chk7, chk8, chk1, chk2})
        c->setChecked(false);
}

// --- sending -------------------------------------------------------------------------------------

TSendMode TParamFrm::OutputMode() { return TSendMode(m_host.OutputMode()); }

TStepTicks TParamFrm::Ticks() const
{
    TStepTicks t;
    t.IP = chkIP->isChecked();
    t.Sculpt = chkSculpt->isChecked();
    t.IC = chkIC->isChecked();
    t.RGB = chkRGB->isChecked();
    t.Custom = chk4->isChecked();
    t.Clock = chk9->isChecked();
    t.Brightness = chk7->isChecked();
    t.GammaR = chk8->isChecked();
    t.GammaG = chk1->isChecked();
    t.GammaB = chk2->isChecked();
    return t;
}

// Carries out one send from the ticked boxes. The ticks are read once at the start, so boxes
// changed during the run alter neither the plan nor the gamma values stored at the end.
void TParamFrm::btn5Click()
{
    const TStepTicks ticks = Ticks();
    const std::vector<TParamStep> steps = PlanSteps(ticks);
    // Runs do not nest: the button stays off until this one has ended, however it ends.
    btn5->setEnabled(false);
    struct TReenable {
        QPushButton* Button;
        ~TReenable() { Button->setEnabled(true); }
    } reenable{btn5};
    // Closing the dialog leaves the abort flag set; without this reset the next batch would stop
    // before its first step.
    m_host.SetAborted(false);
    // The runner gets the very flag that ShowSendOk reads, which is how it silences the boxes of
    // all steps but the last.
    TParamStepRunner runner(m_host.Main().ShowResult, [this] { return m_host.Aborted(); });
    // The failure box of a step in the middle of a batch was held back; the operator must still
    // learn that the batch stopped there.
    runner.SilentFailure = [this](TParamStep) {
        m_host.UI().ShowMessage(SSendFail, glimora::ResString(rs::SInfo));
    };
    runner.Run(steps, [this](TParamStep step) {
        switch (step) {
        case TParamStep::SendIP: return SendIP();
        case TParamStep::SendLayout: return SendLayout();
        case TParamStep::SendChipFirmware: return SendChipFirmware();
        case TParamStep::SendColorOrder: return SendColorOrder();
        case TParamStep::SendCustomOrder: return SendCustomOrder();
        case TParamStep::SendClockSettings: return SendClockSettings();
        case TParamStep::SendGamma: return SendGamma();
        }
        return true;
    });
    // Reached after success, failure and abort alike, because the result of Run is not used. The
    // serial port is thus closed once, after the batch.
    lbl20->clear();
    if (OutputMode().IsSerial())
        m_host.Device().CloseCommPort();
    StoreGammaValues(ticks);
}

// Writes the values of the ticked colours to the document; colours without a tick keep their old
// ones. It runs after the steps whether or not they succeeded.
void TParamFrm::StoreGammaValues(const TStepTicks& ticks)
{
    TLEDControlHelper* doc = m_host.Document();
    if (!doc)
        return;
    // The arrays share the order red, green, blue with tbGamma, spnMax and edtFloor, so one index
    // serves them all. The floor is free text and is clamped to 16 bits: "70000" is stored as
    // 65535 and "abc" as 0.
    const bool ticked[] = {ticks.GammaR, ticks.GammaG, ticks.GammaB};
    float* gamma[] = {&doc->GammaR, &doc->GammaG, &doc->GammaB};
    uint8_t* maxima[] = {&doc->MaxR, &doc->MaxG, &doc->MaxB};
    uint16_t* floors[] = {&doc->FloorR, &doc->FloorG, &doc->FloorB};
    for (int c = 0; c < 3; ++c) {
        if (!ticked[c])
            continue;
        *gamma[c] = static_cast<float>(tbGamma[c]->value()) / 10.0f;
        *maxima[c] = static_cast<uint8_t>(spnMax[c]->value());
        *floors[c] = static_cast<uint16_t>(std::clamp(edtFloor[c]->text().toInt(), 0, 0xFFFF));
    }
}

// Gives the address for network sends. The document's address takes precedence over a different
// one in the edit, and the edit is updated to show where the data goes.
QString TParamFrm::TargetIP()
{
    const QString ip = edt1->text();
    TLEDControlHelper* doc = m_host.Document();
    if (doc && !doc->AddressText.isEmpty() && doc->AddressText != ip) {
        // With m_ready set, each changed field writes the edit's text back to the document, so the
        // address returned next is the one the edit can hold, within its field ranges.
        edt1->setText(doc->AddressText);
        return doc->AddressText;
    }
    return ip;
}

// Confirms a network send. The automatic closing is requested first, under the same title as the
// box; the box itself appears only while ShowResult is on, which in a batch means the last step.
void TParamFrm::ShowSendOk()
{
    m_host.Main().AutoCloseMessageBox(glimora::ResString(rs::SInfo), ResultBoxMs);
    if (m_host.Main().ShowResult)
        m_host.UI().ShowMessage(glimora::ResString(rs::SSendOk), glimora::ResString(rs::SInfo));
}

void TParamFrm::EnableButton(bool value) { btn5->setEnabled(value); }

// The button and the host's UpgradeRunning are opposites and change together here. Serial steps
// look at that flag and skip their work while it is set.
void TParamFrm::EnableUpgrade(bool value)
{
    btnUpgrade->setEnabled(value);
    m_host.UpgradeRunning = !value;
}

// Sends the address in the edit itself, not the one from TargetIP, since this step is what changes
// the controller's address. The settings are saved even when the send fails.
bool TParamFrm::SendIP()
{
    const TSendMode mode = OutputMode();
    bool ok = true;
    if (mode.IsSerial()) {
        btnSculpt->setEnabled(false);
        ok = m_host.Device().SetBirchIPByComm(edt1->text());
        btnSculpt->setEnabled(true);
    } else if (mode.IsBirchNet()) {
        btnSetIP->setEnabled(false);
        ok = m_host.Device().SetBirchIPByNet(edt1->text());
        btnSetIP->setEnabled(true);
    }
    SaveSettings();
    return ok;
}

// A serial send is skipped while an upgrade runs, and the skip counts as success so a batch goes
// on. The network call gets the view size, or 0 by 0 without a document.
bool TParamFrm::SendLayout()
{
    const TSendMode mode = OutputMode();
    if (mode.IsSerial()) {
        if (m_host.UpgradeRunning)
            return true;
        btnSculpt->setEnabled(false);
        const bool ok = m_host.Device().SendMappingByComm();
        btnSculpt->setEnabled(true);
        m_host.UpgradeRunning = false;
        return ok;
    }
    if (mode.IsBirchNet()) {
        TLEDControlHelper* doc = m_host.Document();
        return m_host.Device().SendMappingByNet(TargetIP(), doc ? doc->ViewWidth : 0, doc ? doc->ViewHeight : 0);
    }
    return true;
}

bool TParamFrm::SendChipFirmware()
{
    // The tooltip holds the maker prefix. It is empty for custom chips, and the bare name is then
    // looked up.
    const QString path = Firmware.Lookup(edtChip->toolTip(), edtChip->text());
    // A chip without a firmware file is passed over as a success, so the remaining steps of the
    // batch still run.
    if (path.isEmpty())
        return true;
    const TSendMode mode = OutputMode();
    if (!mode.IsSerial() && !mode.IsBirchNet())
        return true;
    EnableUpgrade(false);
    // Clears the running state however the upgrade ends. If UpgradeRunning stayed set, later
    // serial sends would be skipped and still count as done.
    struct TEnd {
        TParamFrm* Form;
        ~TEnd()
        {
            Form->SetGaugeVisible(false);
            Form->EnableUpgrade(true);
        }
    } end{this};
    return mode.IsSerial() ? m_host.Device().UpgradeICByComm(path, kAllHosts)
                              : m_host.Device().UpgradeBirchICByNet(path, kAllHosts);
}

bool TParamFrm::SendColorOrder()
{
    const TSendMode mode = OutputMode();
    if (mode.IsSerial()) {
        if (m_host.UpgradeRunning)
            return true;
        // The serial call takes full brightness and the default divider instead of the slider and
        // the clock box.
        const bool ok = m_host.Device().SendParamsByComm(edt1->text(), 255, DefaultClockDivider);
        m_host.UpgradeRunning = false;
        return ok;
    }
    if (!mode.IsBirchNet())
        return true;
    // The code joins the colour order and the white position; a second list index of 1 means white
    // last.
    const int32_t code = ColorCode(cbb1->currentIndex(), cbb5->currentIndex() == 1);
    const int32_t b = tbBright->value();
    // The slider's brightness goes out for all three colours, whether or not the brightness box is
    // ticked.
    if (!m_host.Device().SendParamsByNet(TargetIP(), code, DefaultClockDivider, b, b, b))
        return false;
    ShowSendOk();
    return true;
}

bool TParamFrm::SendCustomOrder()
{
    const TSendMode mode = OutputMode();
    if (!mode.IsSerial() && !mode.IsBirchNet())
        return true;
    // The preset is fetched by its displayed name at the moment of sending, so edits made in the
    // preset dialog are taken up.
    const std::vector<uint8_t> bytes = m_host.PresetBytes(cbbCustom->currentText());
    const int32_t b = tbBright->value();
    if (mode.IsSerial()) {
        if (m_host.UpgradeRunning)
            return true;
        const bool ok = m_host.Device().SendDataByComm(bytes, b, DefaultClockDivider);
        m_host.UpgradeRunning = false;
        return ok;
    }
    if (!m_host.Device().SendDataByNet(TargetIP(), bytes, DefaultClockDivider, b, b, b))
        return false;
    ShowSendOk();
    return true;
}

// Sends the chosen clock as a divider: "0.3" gives 166.67 and so 167. SendColorOrder sends the
// default divider, so with both boxes ticked this step has to run later, or the chosen clock would
// be overwritten by 10.
bool TParamFrm::SendClockSettings()
{
    const TSendMode mode = OutputMode();
    const int32_t divider = ClockDivider(cbbClock->currentText());
    const int32_t b = tbBright->value();
    if (mode.IsSerial()) {
        if (m_host.UpgradeRunning)
            return true;
        return m_host.Device().SendParamsByComm(edt1->text(), b, divider);
    }
    if (!mode.IsBirchNet())
        return true;
    // The network call carries colour code and divider together, so the present order goes along
    // even when its own box is not ticked.
    const int32_t code = ColorCode(cbb1->currentIndex(), cbb5->currentIndex() == 1);
    if (!m_host.Device().SendParamsByNet(TargetIP(), code, divider, b, b, b))
        return false;
    ShowSendOk();
    return true;
}

// A serial-only step that sends brightness and all three gammas in one call. Boxes without a tick
// give neutral values, so ticking just brightness at 128 sends 128 with gamma 1.0 three times.
bool TParamFrm::SendGamma()
{
    if (!OutputMode().IsSerial())
        return true;
    const float r = chk8->isChecked() ? tbGamma[0]->value() / 10.0f : 1.0f;
    const float g = chk1->isChecked() ? tbGamma[1]->value() / 10.0f : 1.0f;
    const float b = chk2->isChecked() ? tbGamma[2]->value() / 10.0f : 1.0f;
    const int brightness = chk7->isChecked() ? tbBright->value() : 255;
    return m_host.Device().SendGammaByComm(static_cast<uint8_t>(brightness), r, g, b);
}

// --- mode broadcast, closing, keys ------------------------------------------------------------------

void TParamFrm::SendModeBroadcast(bool request) { ::SendModeBroadcast(request, Endpoints.DevicePort); }

// Opening the DMX page broadcasts false; any other page broadcasts true.
void TParamFrm::PageChanged(int index) { SendModeBroadcast(index != kDmxPage); }

// Stops a Larch send and raises the abort flag, so a batch ends before its next step and a running
// read or write can see it. Starting a new run lowers the flag again.
void TParamFrm::closeEvent(QCloseEvent* e)
{
    if (StopLarchSend)
        StopLarchSend();
    m_host.SetAborted(true);
    QDialog::closeEvent(e);
}

// Watches the gamma bars, where the filter is installed. The link starts with a key press that
// carries Ctrl and ends with the release of any key; the event is passed on either way.
bool TParamFrm::eventFilter(QObject* watched, QEvent* e)
{
    // Ctrl held on a gamma bar moves all three together.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::KeyPress && (key->modifiers() & Qt::ControlModifier))
            m_gammaLink = true;
        else if (e->type() == QEvent::KeyRelease)
            m_gammaLink = false;
    }
    return QDialog::eventFilter(watched, e);
}

// --- Birch page ----------------------------------------------------------------------------------

void TParamFrm::ReadDataClick()
{
    TLineUdp* udp = m_host.SharedUdp();
    if (!udp)
        return;
    // Emptied before reading, so data from an earlier controller cannot be saved or written as if
    // it came from this read.
    m_image.clear();
    m_host.UI().SetBusyCursor(true);
    TBirchDataReader reader(m_host.UI(), *udp, Endpoints);
    reader.Aborted = [this] { return m_host.Aborted(); };
    m_host.SetAborted(false);
    reader.ReadAll(edtBirchIP->text(), m_image);
    m_host.UI().SetBusyCursor(false);
    XwLogger().SendMemoryAsHex(QStringLiteral("Birch data"), m_image.constData(), static_cast<uint32_t>(m_image.size()));
}

void TParamFrm::WriteDataClick()
{
    // The image has to be longer than one block, which leaves at least one byte for the second
    // call.
    if (m_image.size() <= static_cast<qsizetype>(birch::BlockBytes))
        return;
    m_host.UI().SetBusyCursor(true);
    m_host.SetAborted(false);
    const auto* data = reinterpret_cast<const uint8_t*>(m_image.constData());
    // The span looks into m_image without copying it, so the image must not be changed or cleared
    // until both writes have returned.
    const std::span<const uint8_t> image(data, static_cast<size_t>(m_image.size()));
    const TMainFrmSettings& s = m_host.Main().Settings();
    const auto aborted = [this] { return m_host.Aborted(); };
    // The image goes out in two parts: BlockBytes from position 0, then the remainder from
    // position BlockBytes. With 100 bytes beyond the block, the second call gets 100. It is not
    // made when the first one fails.
    if (WriteControllerData(m_host.UI(), aborted, image, edtBirchIP->text(), birch::BlockBytes, 0, s.ClearRomms,
                            s.updateICms, Endpoints.DevicePort))
        WriteControllerData(m_host.UI(), aborted, image, edtBirchIP->text(), image.size() - birch::BlockBytes,
                            birch::BlockBytes, s.ClearRomms, s.updateICms, Endpoints.DevicePort);
    m_host.UI().SetBusyCursor(false);
}

void TParamFrm::SaveDataClick()
{
    if (m_image.isEmpty())
        return;
    const QString name = Ask(true, QStringLiteral("*.DAT|*.DAT"));
    // An empty name means no file was chosen and ends quietly; the message is for a save that
    // failed.
    if (!name.isEmpty() && !SaveDatFile(name, m_image))
        m_host.UI().ShowMessage(ParamText("保存失败"), glimora::ResString(rs::SWarning));
}

void TParamFrm::OpenDataClick()
{
    const QString name = Ask(false, QStringLiteral("*.DAT|*.DAT"));
    if (name.isEmpty())
        return;
    QString error;
    // Loads into the same image that reading fills, so a file can be opened and then written to a
    // controller without reading first.
    if (!LoadDatFile(name, m_image, error))
        m_host.UI().ShowMessage(error, glimora::ResString(rs::SWarning));
}

// --- from the other windows ----------------------------------------------------------------------

TParamFrm* ParamFormInstance() { return ParamSlot().data(); }

// The form gets no parent, so closing the calling window does not delete it, and later calls find
// the same form with its state.
TParamFrm& CreateParamFormOnce(ISetupHost& host)
{
    if (!ParamSlot())
        ParamSlot() = new TParamFrm(host);
    return *ParamSlot();
}

// The order matters: selections are reset first, LoadSettings then fills the controls and the
// firmware menu, and PrepareShow clears the ticks and sets the window flag just before show.
void ShowParamDialogFromLayout(ISetupHost& host)
{
    TParamFrm& form = CreateParamFormOnce(host);
    form.ResetSelections();
    form.OpenedFromLayout = true;
    form.LoadSettings();
    form.PrepareShow();
    form.show();
    form.raise();
    form.activateWindow();
}

// Prepares the form without showing it. A false chipTableMode leaves the present mode as it is;
// PrepareShow sets the mode from the output setting when the form is opened.
void PrepareParamDialogFromNewLayout(ISetupHost& host, bool chipTableMode)
{
    TParamFrm& form = CreateParamFormOnce(host);
    form.OpenedFromLayout = false;
    if (chipTableMode)
        form.SetChipTableMode(true);
    form.LoadSettings();
}
