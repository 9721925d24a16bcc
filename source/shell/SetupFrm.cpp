/*
 * Builds the system settings dialog with its pages and the smaller advanced dialog, and moves
 * values between their controls and the two settings records, TMainSettings and TMainFrmSettings.
 * In the system dialog many controls store a change at once through a handler, so Cancel does not
 * take it back, while the decimals, console address and area rectangles wait for ApplyFields.
 * LoadFromMainForm fills the controls with m_loaded false, which keeps the guarded handlers quiet.
 * The advanced dialog stores its values together on OK. Both need Main set before loading, as the
 * opening functions at the end do.
 */
#include "SetupFrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>
#include <type_traits>

#include "About.h"
#include "ConsoleLink.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "Numbers.h"
#include "RemoteInputs.h"
#include "ResourceStrings.h"
#include "ShellSchedules.h"
#include "WhiteBlanceFrm.h"

namespace {

// Filters are written as a caption and its patterns parted by a bar; PickFile hands them unchanged
// to the shell's file dialog.
const QString kBitmapFilter = QStringLiteral("图片文件(*.bmp)|*.bmp");
const QString kVideoFilter = QStringLiteral("视频文件(*.avi,*.mp4,*.dat,*.wmv|*.avi;*.mp4;*.wmv");
const QString kAviFilter = QStringLiteral("avi file|*.avi");
// The chosen page's button stands out.
const QString kPageButtonStyle = QStringLiteral(
    "QPushButton { padding: 4px 10px; border: 1px solid #9aa4b1; background: #f2f4f7; }"
    "QPushButton:checked { background: #2f6fd6; color: white; border-color: #2f6fd6; }");

QCheckBox* Check(const QString& caption, QWidget* parent) { return new QCheckBox(caption, parent); }

// The range has to be set before the value: a new QSpinBox allows 0 to 99, so a start value of
// 1500 would otherwise be cut to 99.
QSpinBox* Spin(int32_t low, int32_t high, int32_t value, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

QTimeEdit* TimePicker(QWidget* parent)
{
    auto* picker = new QTimeEdit(parent);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

// A label and its control side by side in a grid row.
void Row(QGridLayout* grid, int32_t row, const QString& label, QWidget* control, QWidget* extra = nullptr)
{
    // The label takes the widget the grid lays out as its parent, so the grid must already be
    // installed on one when this is called.
    grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
    grid->addWidget(control, row, 1);
    if (extra)
        grid->addWidget(extra, row, 2);
}

// "确定" and "取消" at the right.
QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel)
{
    // The row has no owner until the caller adds it to another layout. The two buttons belong to
    // parent and come back through the references, so the caller can connect them.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("确定"), parent);
    cancel = new QPushButton(QStringLiteral("取消"), parent);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void SetChecked(QCheckBox* box, bool value) { box->setChecked(value); }

// Decimal text as the settings file writes it; the decimal comma of a Chinese or German desktop
// is read as well.
bool ReadDecimal(const QString& text, double& value)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Alpha is dropped: the result is an opaque colour.
QColor ColorFromColor32(TColor32 c) { return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)); }

}  // namespace

namespace glimora {

// Settings hold a time of day as a fraction of a day: 0.75 gives 64800000 ms, which is 18:00:00.
QTime SettingTimeToTime(double time)
{
    int64_t ms = static_cast<int64_t>(std::llround(Frac(time) * 86400000.0));
    // A negative fraction counts back from midnight: -0.25 gives -21600000 ms, and adding a day
    // makes it 64800000, again 18:00.
    if (ms < 0)
        ms += 86400000;
    // A fraction just below 1 can round up to 86400000, one past the last millisecond QTime
    // accepts; the result would be an invalid time instead of 23:59:59.999.
    if (ms >= 86400000)
        ms = 86399999;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

// The inverse of SettingTimeToTime: 06:00:00 is 21600000 ms and gives 0.25.
double TimeToSettingTime(const QTime& time) { return time.msecsSinceStartOfDay() / 86400000.0; }

}  // namespace glimora

// --- system settings -------------------------------------------------------------------------------

TSetupFrm::TSetupFrm(QWidget* parent) : TCustomDlgFrm(parent)
{
    SetCaption(QStringLiteral("系统设置"));
    resize(640, 470);
    // The clock, the two pickers and the modal launcher are members that are looked up when used,
    // so a replacement assigned after construction also serves the handlers connected in
    // BuildPages.
    Now = [] { return QTime::currentTime(); };
    PickFile = [this](const QString& filter) {
        QString name;
        // Without a main form or shell the result is an empty name, the same as a cancelled
        // choice, and OpenButton then changes nothing.
        if (Main && Main->Shell() && Main->Shell()->ChooseOpenFile(filter, name))
            return name;
        return QString();
    };
    PickColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    };
    ShowModal = [](QDialog& dialog) { dialog.exec(); };
    // OpenSystemSettings assigns Main after construction, so the page builders must not use it
    // directly; their handlers look it up when they run.
    BuildPages();
}

void TSetupFrm::Save()
{
    if (Main)
        Main->SaveSettings();
}

// Main must be set. Handlers connected through OnCheck, OnSpin and OnEdited have that checked for
// them; the other callers test it themselves before coming here.
TAppState& TSetupFrm::State() { return Main->State(); }

// Stores one value and saves the settings. The record is chosen at compile time from the type of
// the member pointer: &TMainSettings::FontSize writes to main, &TMainFrmSettings::Masked to
// shared. The if constexpr is needed because a member pointer of one record does not compile
// against the other.
template <class Settings, class Value>
void TSetupFrm::Put(Value Settings::*field, const Value& value)
{
    State().ChangeSettings([&](TMainSettings& main, TMainFrmSettings& shared) {
        if constexpr (std::is_same_v<Settings, TMainSettings>)
            main.*field = value;
        else
            shared.*field = value;
    });
    Save();
}

// The Bind overloads tie a control to one settings field, so that a change by the user is stored
// and saved straight away. A control whose change must do more, or may be refused, uses OnCheck,
// OnSpin or OnEdited with a handler of its own.
template <class Settings>
void TSetupFrm::Bind(QCheckBox* box, bool Settings::*field)
{
    OnCheck(box, [this, field](bool v) { Put(field, v); });
}

template <class Settings>
void TSetupFrm::Bind(QSpinBox* box, int32_t Settings::*field)
{
    OnSpin(box, [this, field](int32_t v) { Put(field, v); });
}

// Text is stored when editing finishes, not with each key.
template <class Settings>
void TSetupFrm::Bind(QLineEdit* edit, QString Settings::*field)
{
    OnEdited(edit, [this, field](const QString& v) { Put(field, v); });
}

// toggled is also raised by setChecked from code, so the m_loaded test keeps LoadFromMainForm from
// writing the settings back while it fills the boxes. Handlers run with Main set and may use it
// without a test.
void TSetupFrm::OnCheck(QCheckBox* box, std::function<void(bool)> handler)
{
    connect(box, &QCheckBox::toggled, this, [this, handler = std::move(handler)](bool checked) {
        if (m_loaded && Main)
            handler(checked);
    });
}

// With the default keyboard tracking valueChanged comes for each typed digit: entering 120 can
// call the handler with 1, 12 and 120, so a handler should be cheap and accept values in between.
void TSetupFrm::OnSpin(QSpinBox* box, std::function<void(int32_t)> handler)
{
    connect(box, &QSpinBox::valueChanged, this, [this, handler = std::move(handler)](int value) {
        if (m_loaded && Main)
            handler(value);
    });
}

// editingFinished comes with Return or when the edit loses focus. setText does not raise it, so a
// handler may correct the text without being called again.
void TSetupFrm::OnEdited(QLineEdit* edit, std::function<void(const QString&)> handler)
{
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, handler = std::move(handler)] {
        if (m_loaded && Main)
            handler(edit->text());
    });
}

// Makes the button that fills edit from a file dialog. The name then takes the same path as a
// typed one, through the handler connected to the edit.
QPushButton* TSetupFrm::OpenButton(QLineEdit* edit, const QString& filter, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("打开"), parent);
    connect(button, &QPushButton::clicked, this, [this, edit, filter] {
        const QString name = PickFile(filter);
        if (name.isEmpty())
            return;
        edit->setText(name);
        // setText alone does not raise this signal, and without it the chosen name would be shown
        // but not stored.
        emit edit->editingFinished();
    });
    return button;
}

// Builds the button column, the stacked pages and the OK row. A page and its button are added in
// the same pass, so they share one index in Pages and PageButtons.
void TSetupFrm::BuildPages()
{
    auto* outer = new QVBoxLayout(ClientArea());
    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);
    auto* list = new QVBoxLayout;
    body->addLayout(list);
    Pages = new QStackedWidget(ClientArea());
    body->addWidget(Pages, 1);

    struct PageDef {
        const char* caption;
        QWidget* (TSetupFrm::*build)();
    };
    // The order here sets the page numbers. ReadDecimals opens page 7, counted from 0, to show a
    // bad number, so moving or inserting an entry before "微信" means changing that number too.
    static const PageDef defs[] = {
        {"常规", &TSetupFrm::BuildGeneralPage},     {"定时", &TSetupFrm::BuildTimingPage},
        {"多机联动", &TSetupFrm::BuildConsolePage}, {"蓝牙", &TSetupFrm::BuildBlueToothPage},
        {"扩展模式", &TSetupFrm::BuildExpandPage},  {"遮罩", &TSetupFrm::BuildMaskPage},
        {"传感器", &TSetupFrm::BuildSensorPage},    {"微信", &TSetupFrm::BuildOrderPage},
        {"超声波", &TSetupFrm::BuildUltrasonicPage},
    };
    // A button group is exclusive by default, so checking one page button releases the one before
    // it.
    auto* group = new QButtonGroup(this);
    for (const PageDef& def : defs) {
        auto* button = new QPushButton(QString::fromUtf8(def.caption), ClientArea());
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(kPageButtonStyle);
        group->addButton(button);
        // Taken before the button is appended, so it equals the button's own position: the first
        // gets 0, the second 1.
        const int32_t index = static_cast<int32_t>(PageButtons.size());
        connect(button, &QPushButton::clicked, this, [this, index] { ShowPage(index); });
        list->addWidget(button);
        PageButtons.push_back(button);
        Pages->addWidget((this->*def.build)());
    }
    list->addStretch(1);

    outer->addLayout(OkCancelRow(ClientArea(), btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TSetupFrm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TSetupFrm::btnCancelClick);
    // Comes last because ShowPage needs both the pages and their buttons in place.
    ShowPage(0);
}

// An index outside the pages is ignored. setChecked raises toggled but not clicked, so marking the
// button here does not call ShowPage again.
void TSetupFrm::ShowPage(int32_t index)
{
    if (index < 0 || index >= Pages->count())
        return;
    Pages->setCurrentIndex(index);
    PageButtons[static_cast<size_t>(index)]->setChecked(true);
}

// Works like ShowPage for the two inner pages "设置1" and "设置2", with its own stack and button list.
void TSetupFrm::ShowGeneralPage(int32_t index)
{
    if (index < 0 || index >= GeneralPages->count())
        return;
    GeneralPages->setCurrentIndex(index);
    GeneralButtons[static_cast<size_t>(index)]->setChecked(true);
}

// Builds the switches for starting and shutting down, and below them the two inner pages. The
// fields come from both settings records, so the type named in each Bind decides where the value
// is kept.
QWidget* TSetupFrm::BuildGeneralPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    column->addLayout(grid);
    chkAutoRun = Check(QStringLiteral("启动windows时启动"), page);
    chkAutoPlay = Check(QStringLiteral("自动启动时自动播放文件"), page);
    chkShutdown = Check(QStringLiteral("定时关机"), page);
    dtpShutdown = TimePicker(page);
    chkRestartPC = Check(QStringLiteral("定时重启"), page);
    dtpRestartPC = TimePicker(page);
    grid->addWidget(chkAutoRun, 0, 0, 1, 2);
    grid->addWidget(chkAutoPlay, 1, 0, 1, 2);
    grid->addWidget(chkShutdown, 2, 0);
    grid->addWidget(dtpShutdown, 2, 1);
    grid->addWidget(chkRestartPC, 3, 0);
    grid->addWidget(dtpRestartPC, 3, 1);

    OnCheck(chkAutoRun, [this](bool v) {
        Main->SetAutoRun(v);
        Save();
    });
    // Runs while loading as well: the stored value is written back unchanged.
    connect(chkAutoPlay, &QCheckBox::toggled, this, [this](bool v) {
        if (Main)
            Main->SetAutoPlay(v);
    });
    OnCheck(chkShutdown, [this](bool v) {
        // The schedule is applied as soon as the box is ticked, with the time then shown in the
        // picker. Turning it on is refused when that time has already passed today.
        if (!ApplyShutdownSchedule(v)) {
            // The refused switch goes back to what is stored.
            const QSignalBlocker block(chkShutdown);
            // Without the blocker this would raise toggled and run the handler a second time with
            // the opposite value.
            chkShutdown->setChecked(!v);
        }
    });

    auto* tabs = new QHBoxLayout;
    column->addLayout(tabs);
    GeneralPages = new QStackedWidget(page);
    column->addWidget(GeneralPages, 1);
    auto* group = new QButtonGroup(page);
    for (int32_t i = 0; i < 2; ++i) {
        auto* button = new QPushButton(i == 0 ? QStringLiteral("设置1") : QStringLiteral("设置2"), page);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(kPageButtonStyle);
        group->addButton(button);
        button->setChecked(i == 0);
        connect(button, &QPushButton::clicked, this, [this, i] { ShowGeneralPage(i); });
        GeneralButtons.push_back(button);
        tabs->addWidget(button);
    }
    tabs->addStretch(1);

    // 设置1
    auto* one = new QWidget;
    auto* g1 = new QGridLayout(one);
    chkScreencaptured = Check(QStringLiteral("抓屏"), one);
    chkSendDataed = Check(QStringLiteral("播放同时发送数据"), one);
    chkTimeListed = Check(QStringLiteral("定时列表"), one);
    chkAPPPlayed = Check(QStringLiteral("互动"), one);
    seFontSize = Spin(1, 1000, 16, one);
    chkNetOldSended = Check(QStringLiteral("Birch智能网络模式"), one);
    chkSingleThreaded = Check(QStringLiteral("单线程"), one);
    chkEditAddred = Check(QStringLiteral("编址参数显示"), one);
    chkGammaed = Check(QStringLiteral("伽马校正"), one);
    chkWeiXined = Check(QStringLiteral("微信"), one);
    g1->addWidget(chkScreencaptured, 0, 0);
    g1->addWidget(chkSendDataed, 0, 1);
    g1->addWidget(chkTimeListed, 1, 0);
    g1->addWidget(chkAPPPlayed, 1, 1);
    g1->addWidget(new QLabel(QStringLiteral("字大小"), one), 2, 0);
    g1->addWidget(seFontSize, 2, 1);
    g1->addWidget(chkNetOldSended, 3, 0);
    g1->addWidget(chkSingleThreaded, 3, 1);
    g1->addWidget(chkEditAddred, 4, 0);
    g1->addWidget(chkGammaed, 4, 1);
    g1->addWidget(chkWeiXined, 5, 0);
    g1->setRowStretch(6, 1);
    GeneralPages->addWidget(one);

    Bind(chkScreencaptured, &TMainFrmSettings::Screencaptured);
    Bind(chkSendDataed, &TMainFrmSettings::SendDataed);
    OnCheck(chkTimeListed, [this](bool v) {
        Main->SetTimeListed(v);
        Save();
    });
    // The app listener reads the switch with every datagram.
    Bind(chkAPPPlayed, &TMainSettings::APPPlayed);
    Bind(seFontSize, &TMainSettings::FontSize);
    Bind(chkNetOldSended, &TMainFrmSettings::NetOldSended);
    Bind(chkSingleThreaded, &TMainFrmSettings::SingleThreaded);
    Bind(chkEditAddred, &TMainSettings::EditAddred);
    Bind(chkGammaed, &TMainFrmSettings::Gammaed);
    // Remote inputs that exist are switched at once; the setting is stored whether or not there
    // are any.
    OnCheck(chkWeiXined, [this](bool v) {
        if (TRemoteInputs* remote = Main->Remote())
            remote->SetWeiXined(v);
        Put(&TMainSettings::WeiXined, v);
    });

    // 设置2
    auto* two = new QWidget;
    auto* g2 = new QGridLayout(two);
    chkDoubleNeted = Check(QStringLiteral("双网口"), two);
    chkAllScreencaptured = Check(QStringLiteral("全屏抓取"), two);
    g2->addWidget(chkDoubleNeted, 0, 0);
    g2->addWidget(chkAllScreencaptured, 0, 1);
    auto* white = new QGroupBox(QStringLiteral("白平衡"), two);
    auto* gw = new QGridLayout(white);
    chkWhiteBalanced = Check(QStringLiteral("白平衡"), white);
    edtWhiteBalanceFile = new QLineEdit(white);
    btnWhiteBalanceOpen = OpenButton(edtWhiteBalanceFile, kBitmapFilter, white);
    btnWhiteBalance = new QPushButton(QStringLiteral("设置"), white);
    gw->addWidget(chkWhiteBalanced, 0, 0);
    gw->addWidget(btnWhiteBalance, 0, 2);
    Row(gw, 1, QStringLiteral("文件名"), edtWhiteBalanceFile, btnWhiteBalanceOpen);
    g2->addWidget(white, 1, 0, 1, 2);
    g2->setRowStretch(2, 1);
    GeneralPages->addWidget(two);

    Bind(chkDoubleNeted, &TMainSettings::DoubleNeted);
    Bind(chkAllScreencaptured, &TMainFrmSettings::AllScreencaptured);
    Bind(chkWhiteBalanced, &TMainFrmSettings::WhiteBalanced);
    Bind(edtWhiteBalanceFile, &TMainFrmSettings::WhiteBalanceFile);
    connect(btnWhiteBalance, &QPushButton::clicked, this, &TSetupFrm::btnWhiteBalanceClick);
    return page;
}

// Builds three schedules that share one handler and, below them, the timed play with its two
// lengths. The schedule handlers set the time without comparing it with the clock, unlike
// ApplySchedule.
QWidget* TSetupFrm::BuildTimingPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkSchPlay = Check(QStringLiteral("定时播放"), page);
    dtpSchPlay = TimePicker(page);
    chkSchStop = Check(QStringLiteral("定时停止"), page);
    dtpSchStop = TimePicker(page);
    chkSchSoft = Check(QStringLiteral("定时重启软件"), page);
    dtpSchSoft = TimePicker(page);
    grid->addWidget(chkSchPlay, 0, 0);
    grid->addWidget(dtpSchPlay, 0, 1);
    grid->addWidget(chkSchStop, 1, 0);
    grid->addWidget(dtpSchStop, 1, 1);
    grid->addWidget(chkSchSoft, 2, 0);
    grid->addWidget(dtpSchSoft, 2, 1);

    // One row of the page: its two controls, the stored flag it is compared with and the
    // TSchedules setter that receives the switch and the time. A further schedule of this kind
    // needs one more entry in the list below.
    struct Schedule {
        QCheckBox* box;
        QTimeEdit* picker;
        bool TMainSettings::*stored;
        void (TSchedules::*set)(bool, double);
    };
    for (const Schedule& s : {Schedule{chkSchPlay, dtpSchPlay, &TMainSettings::schPlayed, &TSchedules::SetPlaySchedule},
                              Schedule{chkSchStop, dtpSchStop, &TMainSettings::schStoped, &TSchedules::SetStopSchedule},
                              Schedule{chkSchSoft, dtpSchSoft, &TMainSettings::schReStartsofted,
                                       &TSchedules::SetRestartAppSchedule}}) {
        // s is captured by copy because the list it comes from is gone once the loop ends, long
        // before the handler runs.
        OnCheck(s.box, [this, s](bool v) {
            if (v == State().MainSettings.*s.stored)
                return;
            // The picker is read when the switch changes. It has no handler of its own, so moving
            // the time does nothing until the box is toggled.
            const double time = glimora::TimeToSettingTime(s.picker->time());
            if (TShellSchedules* schedules = Main->Schedules())
                (schedules->Schedules().*s.set)(v, time);
            Save();
        });
    }

    auto* timed = new QHBoxLayout;
    chkTimedPlay = Check(QStringLiteral("按播放时间播放"), page);
    edtPlayLen = new QLineEdit(QStringLiteral("30"), page);
    edtStopLen = new QLineEdit(QStringLiteral("30"), page);
    // The upper bound has nine digits and fits an int, so the toInt calls in ApplyTimedPlay cannot
    // overflow on text the validator lets through.
    for (QLineEdit* e : {edtPlayLen, edtStopLen})
        e->setValidator(new QIntValidator(0, 999999999, e));
    timed->addWidget(chkTimedPlay);
    timed->addWidget(new QLabel(QStringLiteral("播"), page));
    timed->addWidget(edtPlayLen);
    timed->addWidget(new QLabel(QStringLiteral("秒"), page));
    timed->addWidget(edtStopLen);
    grid->addLayout(timed, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    OnCheck(chkTimedPlay, [this](bool v) { ApplyTimedPlay(v); });
    return page;
}

// The address, port and clock box have no change handlers. ApplyFields reads them, either on OK or
// just before a connection attempt.
QWidget* TSetupFrm::BuildConsolePage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("控制台"), page);
    auto* grid = new QGridLayout(group);
    edtConsoleIP = new QLineEdit(QStringLiteral("10.168.1.100"), group);
    seConsolePort = Spin(1, 65535, 1013, group);
    btnConnectConsole = new QPushButton(QStringLiteral("联机控制台"), group);
    btnDisconnectConsole = new QPushButton(QStringLiteral("断开控制台"), group);
    btnSyncClock = new QPushButton(QStringLiteral("基站校时"), group);
    chkBTSTimed = Check(QStringLiteral("基站校时"), group);
    Row(grid, 0, QStringLiteral("IP"), edtConsoleIP);
    Row(grid, 1, QStringLiteral("端口号"), seConsolePort);
    grid->addWidget(btnConnectConsole, 2, 0);
    grid->addWidget(btnDisconnectConsole, 2, 1);
    grid->addWidget(btnSyncClock, 3, 0);
    grid->addWidget(chkBTSTimed, 3, 1);
    column->addWidget(group);
    column->addStretch(1);
    connect(btnConnectConsole, &QPushButton::clicked, this, &TSetupFrm::btnConnectConsoleClick);
    connect(btnDisconnectConsole, &QPushButton::clicked, this, &TSetupFrm::btnDisconnectConsoleClick);
    connect(btnSyncClock, &QPushButton::clicked, this, &TSetupFrm::btnSyncClockClick);
    return page;
}

// Builds the controls whose values go through setters of the main form instead of Bind. The colour
// button doubles as the swatch that shows the current colour.
QWidget* TSetupFrm::BuildBlueToothPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkBlueToothed = Check(QStringLiteral("蓝牙"), page);
    btnBlueToothColor = new QPushButton(page);
    btnBlueToothColor->setFixedSize(48, 22);
    btnBlueToothColor->setFlat(true);
    btnBlueToothColor->setAutoFillBackground(true);
    seBlueToothLevel = Spin(1, 255, 32, page);
    seBlueToothCount = Spin(1, 1000000, 1, page);
    seBlueToothSendCount = Spin(1, 1000000, 5, page);
    edtBlueToothFile = new QLineEdit(page);
    btnBlueToothOpen = OpenButton(edtBlueToothFile, kAviFilter, page);
    grid->addWidget(chkBlueToothed, 0, 0, 1, 2);
    Row(grid, 1, QStringLiteral("互动颜色"), btnBlueToothColor);
    Row(grid, 2, QStringLiteral("色阶"), seBlueToothLevel);
    Row(grid, 3, QStringLiteral("停留次数"), seBlueToothCount);
    Row(grid, 4, QStringLiteral("发送次数"), seBlueToothSendCount);
    Row(grid, 5, QStringLiteral("文件名"), edtBlueToothFile, btnBlueToothOpen);
    grid->setRowStretch(6, 1);

    OnCheck(chkBlueToothed, [this](bool v) { Main->SetBlueToothed(v); });
    // Connected directly and not through OnCheck or its siblings, so it has to test Main itself.
    connect(btnBlueToothColor, &QPushButton::clicked, this, [this] {
        if (!Main)
            return;
        // The picker starts from the colour in use. When it is cancelled, neither the setting nor
        // the swatch changes.
        QColor color = ColorFromColor32(Main->GetBlueToothColor());
        if (!PickColor(color))
            return;
        Main->SetBlueToothColor(Color32(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                                        static_cast<uint8_t>(color.blue())));
        ShowSwatch(color);
    });
    OnSpin(seBlueToothLevel, [this](int32_t v) { Main->SetBlueToothLevel(v); });
    OnSpin(seBlueToothCount, [this](int32_t v) { Main->SetBlueToothCount(v); });
    OnSpin(seBlueToothSendCount, [this](int32_t v) { Main->SetBlueToothSendCount(v); });
    // A name that is no existing file is refused and the edit goes back to the stored one. An
    // empty name is accepted.
    OnEdited(edtBlueToothFile, [this](const QString& name) {
        if (!ApplyBlueToothFile(name))
            edtBlueToothFile->setText(State().MainSettings.BlueToothFileName);
    });
    return page;
}

// color.name() yields the form #rrggbb, so pure red becomes "#ff0000" in the style sheet.
void TSetupFrm::ShowSwatch(QColor color)
{
    QPalette p = btnBlueToothColor->palette();
    p.setColor(QPalette::Button, color);
    p.setColor(QPalette::Window, color);
    btnBlueToothColor->setPalette(p);
    btnBlueToothColor->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(color.name()));
}

QWidget* TSetupFrm::BuildExpandPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkExpanded = Check(QStringLiteral("扩展模式"), page);
    seExpandX = Spin(-16384, 16383, 0, page);
    // The sending card reads at most a full-HD line.
    seExpandWidth = Spin(1, 1920, 1, page);
    grid->addWidget(chkExpanded, 0, 0, 1, 2);
    Row(grid, 1, QStringLiteral("左边 X:"), seExpandX);
    Row(grid, 2, QStringLiteral("宽度 W:"), seExpandWidth);
    grid->setRowStretch(3, 1);

    // The switch, position and width are written in one change, so values entered while the mode
    // was off are taken over when it is turned on. With the mode off, moving X to 200 stores
    // nothing; ticking the box then stores the switch, 200 and the width together.
    OnCheck(chkExpanded, [this](bool v) {
        State().ChangeSettings([&](TMainSettings& main, TMainFrmSettings& shared) {
            shared.Expanded = v;
            main.ExpandX = seExpandX->value();
            shared.ExpandWidth = seExpandWidth->value();
        });
        Save();
    });
    // While the mode is off the number is merely shown; the handler of the switch picks it up
    // later.
    OnSpin(seExpandX, [this](int32_t v) {
        if (chkExpanded->isChecked())
            Put(&TMainSettings::ExpandX, v);
    });
    OnSpin(seExpandWidth, [this](int32_t v) {
        if (chkExpanded->isChecked())
            Put(&TMainFrmSettings::ExpandWidth, v);
    });
    return page;
}

QWidget* TSetupFrm::BuildMaskPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkMasked = Check(QStringLiteral("遮罩"), page);
    edtMaskFile = new QLineEdit(page);
    btnMaskOpen = OpenButton(edtMaskFile, kBitmapFilter, page);
    grid->addWidget(chkMasked, 0, 0, 1, 2);
    Row(grid, 1, QStringLiteral("文件名"), edtMaskFile, btnMaskOpen);
    grid->setRowStretch(2, 1);
    Bind(chkMasked, &TMainFrmSettings::Masked);
    // SetMaskFile may change the switch along with the name, which is why this edit is not simply
    // bound to its field.
    OnEdited(edtMaskFile, [this](const QString& name) {
        Main->SetMaskFile(name);
        // An empty name switches the mask off.
        const QSignalBlocker block(chkMasked);
        // The box is read back from the settings so that it shows what SetMaskFile decided. The
        // blocker keeps the Bind on chkMasked from storing the same value again.
        chkMasked->setChecked(State().SharedSettings().Masked);
    });
    return page;
}

// The start values given to the controls here last until LoadFromMainForm replaces them. Apart
// from the switch, which goes through the main form, the fields are stored one by one as they
// change.
QWidget* TSetupFrm::BuildSensorPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkSensored = Check(QStringLiteral("传感器"), page);
    edtSensorCom = new QLineEdit(QStringLiteral(" com3"), page);
    seSensorData = Spin(1, 2000, 10, page);
    seSensorMax = Spin(1, 2000, 200, page);
    edtSensorFile = new QLineEdit(page);
    edtSensorMaxFile = new QLineEdit(page);
    btnSensorOpen = OpenButton(edtSensorFile, kVideoFilter, page);
    btnSensorMaxOpen = OpenButton(edtSensorMaxFile, kVideoFilter, page);
    grid->addWidget(chkSensored, 0, 0, 1, 2);
    Row(grid, 1, QStringLiteral("串口"), edtSensorCom);
    Row(grid, 2, QStringLiteral("比例"), seSensorData);
    Row(grid, 3, QStringLiteral("极限值"), seSensorMax);
    Row(grid, 4, QStringLiteral("文件名"), edtSensorFile, btnSensorOpen);
    Row(grid, 5, QStringLiteral("极限值文件名"), edtSensorMaxFile, btnSensorMaxOpen);
    grid->setRowStretch(6, 1);

    OnCheck(chkSensored, [this](bool v) {
        Main->SetSensored(v);
        Save();
    });
    Bind(edtSensorCom, &TMainSettings::SensorCom);
    Bind(edtSensorFile, &TMainSettings::SensorFileName);
    Bind(edtSensorMaxFile, &TMainSettings::SensorMaxFileName);
    Bind(seSensorData, &TMainSettings::SensorData);
    Bind(seSensorMax, &TMainSettings::SenSorMax);
    return page;
}

// The three decimals and the region ID have no handlers: ApplyFields stores them together once the
// decimals have been read without error. The counts and the copy switch take effect at once.
QWidget* TSetupFrm::BuildOrderPage()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* group = new QGroupBox(QStringLiteral("字"), page);
    auto* grid = new QGridLayout(group);
    edtFontSpeed = new QLineEdit(QStringLiteral("0.5"), group);
    edtTopScale = new QLineEdit(QStringLiteral("0.5"), group);
    edtFontScale = new QLineEdit(QStringLiteral("0.5"), group);
    seFontCount = Spin(1, 1000, 5, group);
    seFontTime = Spin(1, 1000, 5, group);
    edtRegionID = new QLineEdit(group);
    chkCopymoded = Check(QStringLiteral("复制"), group);
    // These labels are kept in members because ReadDecimals quotes their text in its message to
    // name the field that could not be read.
    lblFontSpeed = new QLabel(QStringLiteral("速度"), group);
    lblTopScale = new QLabel(QStringLiteral("顶部空比例"), group);
    lblFontScale = new QLabel(QStringLiteral("字比例"), group);
    grid->addWidget(lblFontSpeed, 0, 0);
    grid->addWidget(edtFontSpeed, 0, 1);
    grid->addWidget(lblTopScale, 1, 0);
    grid->addWidget(edtTopScale, 1, 1);
    grid->addWidget(lblFontScale, 2, 0);
    grid->addWidget(edtFontScale, 2, 1);
    Row(grid, 3, QStringLiteral("字数"), seFontCount);
    Row(grid, 4, QStringLiteral("字时间"), seFontTime);
    Row(grid, 5, QStringLiteral("区域ID"), edtRegionID);
    grid->addWidget(chkCopymoded, 6, 0, 1, 2);
    column->addWidget(group);
    column->addStretch(1);

    Bind(seFontCount, &TMainSettings::FontCount);
    Bind(seFontTime, &TMainSettings::FontTime);
    OnCheck(chkCopymoded, [this](bool v) { Main->SetCopymoded(v); });
    return page;
}

QWidget* TSetupFrm::BuildUltrasonicPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    chkUltrasoniced = Check(QStringLiteral("超声波"), page);
    edtUltrasonicFile = new QLineEdit(page);
    // The name can be changed through the open button but not typed. The button raises
    // editingFinished itself, so the handler below still runs.
    edtUltrasonicFile->setReadOnly(true);
    btnUltrasonicOpen = OpenButton(edtUltrasonicFile, kVideoFilter, page);
    seUltrasonicMin = Spin(0, 65535, 0, page);
    seUltrasonicMax = Spin(0, 65535, 65535, page);
    seUltrasonicCom = Spin(1, 10, 3, page);
    grid->addWidget(chkUltrasoniced, 0, 0, 1, 2);
    Row(grid, 1, QStringLiteral("文件名"), edtUltrasonicFile, btnUltrasonicOpen);
    Row(grid, 2, QStringLiteral("最小值"), seUltrasonicMin);
    Row(grid, 3, QStringLiteral("最大值"), seUltrasonicMax);
    Row(grid, 4, QStringLiteral("串口"), seUltrasonicCom);
    auto* areas = new QHBoxLayout;
    for (int32_t a = 0; a < 2; ++a) {
        auto* group = new QGroupBox(a == 0 ? QStringLiteral("区域1") : QStringLiteral("区域2"), page);
        auto* g = new QGridLayout(group);
        const QString labels[] = {QStringLiteral("左边界X"), QStringLiteral("上边界Y"), QStringLiteral("宽度W"),
                                  QStringLiteral("高度H")};
        for (int32_t i = 0; i < 4; ++i) {
            // Both areas share one flat array, four entries each in the order left, top, width,
            // height: the width of the second area is at 1 * 4 + 2 = 6. LoadFromMainForm and
            // ApplyFields count on this layout.
            seAreas[a * 4 + i] = Spin(0, 65535, 0, group);
            Row(g, i, labels[i], seAreas[a * 4 + i]);
        }
        areas->addWidget(group);
    }
    grid->addLayout(areas, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);

    OnCheck(chkUltrasoniced, [this](bool v) { Main->SetUltrasoniced(v); });
    OnEdited(edtUltrasonicFile, [this](const QString& name) { Main->SetUltrasonicFileName(name); });
    OnSpin(seUltrasonicMin, [this](int32_t v) { Main->SetUltrasonicMin(v); });
    OnSpin(seUltrasonicMax, [this](int32_t v) { Main->SetUltrasonicMax(v); });
    OnSpin(seUltrasonicCom, [this](int32_t v) { Main->SetUltrasonicCom(v); });
    return page;
}

// Copies the current settings into the controls; without Main it does nothing. The opening
// function runs it before each showing, which also replaces text left over from an earlier,
// cancelled one.
void TSetupFrm::LoadFromMainForm()
{
    if (!Main)
        return;
    m_loaded = false;
    // Turns the handlers back on when the function is left, by an exception as well. Should
    // m_loaded stay false, later edits by the user would be ignored.
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{m_loaded};

    const TMainSettings& s = State().MainSettings;
    const TMainFrmSettings& m = State().SharedSettings();
    SetChecked(chkAutoRun, s.AutoRun);
    SetChecked(chkAutoPlay, s.AutoPlay);
    SetChecked(chkShutdown, s.Shutdown);
    // The time is loaded while the schedule is on; otherwise the picker keeps what it shows. The
    // play, stop and restart times of the timing page are loaded in either case.
    if (s.Shutdown)
        dtpShutdown->setTime(glimora::SettingTimeToTime(s.ShutdownTime));
    SetChecked(chkRestartPC, s.restartPC);
    if (s.restartPC)
        dtpRestartPC->setTime(glimora::SettingTimeToTime(s.restartPCTime));

    SetChecked(chkScreencaptured, m.Screencaptured);
    SetChecked(chkSendDataed, m.SendDataed);
    SetChecked(chkTimeListed, s.TimeListed);
    SetChecked(chkAPPPlayed, s.APPPlayed);
    // setValue clamps to the range of the spin box, so a stored 0 would show as 1. Since the
    // handlers are quiet, the clamped number is not written back here.
    seFontSize->setValue(s.FontSize);
    SetChecked(chkNetOldSended, m.NetOldSended);
    SetChecked(chkSingleThreaded, m.SingleThreaded);
    SetChecked(chkEditAddred, s.EditAddred);
    SetChecked(chkGammaed, m.Gammaed);
    SetChecked(chkWeiXined, s.WeiXined);
    SetChecked(chkDoubleNeted, s.DoubleNeted);
    SetChecked(chkAllScreencaptured, m.AllScreencaptured);
    SetChecked(chkWhiteBalanced, m.WhiteBalanced);
    edtWhiteBalanceFile->setText(m.WhiteBalanceFile);

    SetChecked(chkSchPlay, s.schPlayed);
    dtpSchPlay->setTime(glimora::SettingTimeToTime(s.schPlayTime));
    SetChecked(chkSchStop, s.schStoped);
    dtpSchStop->setTime(glimora::SettingTimeToTime(s.schStopTime));
    SetChecked(chkSchSoft, s.schReStartsofted);
    dtpSchSoft->setTime(glimora::SettingTimeToTime(s.schSoftTime));
    // The switch is kept in the shared record and its two lengths in the main one; ApplyTimedPlay
    // writes them to the same places.
    SetChecked(chkTimedPlay, m.schTestPlayed);
    edtPlayLen->setText(QString::number(s.schTestPlayLen));
    edtStopLen->setText(QString::number(s.schTestStopLen));

    edtConsoleIP->setText(s.ConsoleIP);
    seConsolePort->setValue(s.ConsolePort);
    SetChecked(chkBTSTimed, s.BTSTimed);
    // Off while a connection stands, so a second one cannot be started over it. Without remote
    // inputs it stays on, and a click ends early in btnConnectConsoleClick.
    btnConnectConsole->setEnabled(!(Main->Remote() && Main->Remote()->Console().Connected()));

    SetChecked(chkBlueToothed, Main->GetBlueToothed());
    ShowSwatch(ColorFromColor32(Main->GetBlueToothColor()));
    seBlueToothLevel->setValue(Main->GetBlueToothLevel());
    seBlueToothCount->setValue(Main->GetBlueToothCount());
    seBlueToothSendCount->setValue(s.BlueToothSendCount);
    edtBlueToothFile->setText(s.BlueToothFileName);

    SetChecked(chkExpanded, m.Expanded);
    seExpandX->setValue(s.ExpandX);
    seExpandWidth->setValue(m.ExpandWidth);

    SetChecked(chkMasked, m.Masked);
    edtMaskFile->setText(m.MaskFile);

    SetChecked(chkSensored, s.Sensored);
    edtSensorCom->setText(s.SensorCom);
    seSensorData->setValue(s.SensorData);
    seSensorMax->setValue(s.SenSorMax);
    edtSensorFile->setText(s.SensorFileName);
    edtSensorMaxFile->setText(s.SensorMaxFileName);

    // ApplyFields reads these texts back, so digits beyond the third are lost on OK: a stored
    // 0.3333 shows as 0.333 and is then stored as 0.333.
    edtFontSpeed->setText(QString::number(s.FontSpeed, 'f', 3));
    edtTopScale->setText(QString::number(s.TopScale, 'f', 3));
    edtFontScale->setText(QString::number(s.FontScale, 'f', 3));
    seFontCount->setValue(s.FontCount);
    seFontTime->setValue(s.FontTime);
    edtRegionID->setText(s.RegionID);
    SetChecked(chkCopymoded, s.CopyModed);

    SetChecked(chkUltrasoniced, Main->GetUltrasoniced());
    edtUltrasonicFile->setText(Main->GetUltrasonicFileName());
    seUltrasonicMin->setValue(Main->GetUltrasonicMin());
    seUltrasonicMax->setValue(Main->GetUltrasonicMax());
    seUltrasonicCom->setValue(Main->GetUltrasonicCom());
    const std::vector<QRect> rects = Main->GetUltrasonicRects();
    for (int32_t a = 0; a < 2; ++a) {
        // With fewer than two rectangles both areas are shown as zeros; a single rectangle is not
        // used for the first area.
        const QRect r = rects.size() >= 2 ? rects[static_cast<size_t>(a)] : QRect();
        const int32_t values[] = {r.left(), r.top(), r.width(), r.height()};
        for (int32_t i = 0; i < 4; ++i)
            seAreas[a * 4 + i]->setValue(rects.size() >= 2 ? values[i] : 0);
    }
}

// Reads the speed, top scale and font scale into values in that order and stops at the first text
// that is no number. After a false result the array may be partly filled and must not be used.
bool TSetupFrm::ReadDecimals(double values[3])
{
    const std::pair<QLabel*, QLineEdit*> fields[] = {
        {lblFontSpeed, edtFontSpeed}, {lblTopScale, edtTopScale}, {lblFontScale, edtFontScale}};
    for (int32_t i = 0; i < 3; ++i) {
        const auto [label, edit] = fields[i];
        if (ReadDecimal(edit->text(), values[i]))
            continue;
        // The position of the "微信" page in the table in BuildPages. It is opened first because the
        // edit can take the focus only when it is on the page in view.
        ShowPage(7);
        edit->setFocus();
        // The three texts are put in by one arg call, so a "%3" typed into the field is shown as
        // typed and not replaced by the message.
        glimora::ShowMessageBox(this,
                                QStringLiteral("%1 \"%2\": %3").arg(label->text(), edit->text(),
                                                                    glimora::ResString(rs::SNotANumber)),
                                glimora::ResString(rs::SError), QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    return true;
}

// Stores the fields that wait for OK or for a connection attempt. When Main is missing or a
// decimal cannot be read, it returns false before changing anything. It does not save the settings
// file itself; btnOKClick does so afterwards.
bool TSetupFrm::ApplyFields()
{
    double decimals[3];
    if (!Main || !ReadDecimals(decimals))
        return false;
    State().ChangeSettings([&](TMainSettings& s, TMainFrmSettings&) {
        s.ConsoleIP = edtConsoleIP->text();
        s.ConsolePort = seConsolePort->value();
        s.BTSTimed = chkBTSTimed->isChecked();
        s.TimeListed = chkTimeListed->isChecked();
        s.FontSpeed = decimals[0];
        s.TopScale = decimals[1];
        s.FontScale = decimals[2];
        s.RegionID = edtRegionID->text();
    });
    std::vector<QRect> rects;
    // Two rectangles are passed even when their fields are zero, which matches LoadFromMainForm,
    // where fewer than two count as none.
    for (int32_t a = 0; a < 2; ++a)
        rects.emplace_back(seAreas[a * 4]->value(), seAreas[a * 4 + 1]->value(), seAreas[a * 4 + 2]->value(),
                           seAreas[a * 4 + 3]->value());
    Main->SetUltrasonicRects(rects);
    return true;
}

// Shared by the shutdown and PC restart switches. Returns false when the change is refused, and
// the caller then has to put the box back or stay open; true means applied or nothing to do. set
// receives the time as a fraction of a day.
bool TSetupFrm::ApplySchedule(bool checked, bool& stored, QTimeEdit* picker, void (*set)(TMainFrm&, bool, double))
{
    // This returns before the time is looked at, so a new time under an unchanged switch is not
    // applied here; btnOKClick sends both schedules again for that case.
    if (checked == stored)
        return true;
    const QTime time = picker->time();
    // Times are compared within one day: at 15:00 a schedule for 14:00 is refused, and at 23:50 so
    // is one for 00:10. The present moment is accepted, and turning a schedule off is not checked.
    if (checked && time < Now()) {
        glimora::ShowMessageBox(this, glimora::ResString(rs::STimegreaterNow), glimora::ResString(rs::SWarning));
        return false;
    }
    set(*Main, checked, glimora::TimeToSettingTime(time));
    Save();
    return true;
}

namespace {
// This and SetRestartPC share one signature so that ApplySchedule can take either as its set
// argument. Without a schedules object they do nothing.
void SetShutdown(TMainFrm& main, bool on, double time)
{
    if (TShellSchedules* schedules = main.Schedules())
        schedules->Schedules().SetShutdownSchedule(on, time);
}
void SetRestartPC(TMainFrm& main, bool on, double time)
{
    if (TShellSchedules* schedules = main.Schedules())
        schedules->Schedules().SetRestartPCSchedule(on, time);
}
}  // namespace

// Called when the box is toggled and again on OK; the second call finds the switch unchanged and
// returns true. Without Main the && ends in false before State() is reached.
bool TSetupFrm::ApplyShutdownSchedule(bool checked)
{
    return Main && ApplySchedule(checked, State().MainSettings.Shutdown, dtpShutdown, SetShutdown);
}

// The same rule for the PC restart, called from btnOKClick.
bool TSetupFrm::ApplyRestartPCSchedule(bool checked)
{
    return Main && ApplySchedule(checked, State().MainSettings.restartPC, dtpRestartPC, SetRestartPC);
}

// Stores the timed play switch and, when it has changed, the two lengths as well.
void TSetupFrm::ApplyTimedPlay(bool checked)
{
    if (!Main)
        return;
    State().ChangeSettings([&](TMainSettings& main, TMainFrmSettings& shared) {
        // The comparison has to come before the switch is overwritten on the next line. With the
        // box already on, editing 30 to 60 is not taken over until the box is toggled. An empty
        // length becomes 0.
        const bool changed = shared.schTestPlayed != checked;
        shared.schTestPlayed = checked;
        if (changed) {
            main.schTestPlayLen = edtPlayLen->text().toInt();
            main.schTestStopLen = edtStopLen->text().toInt();
        }
    });
    Save();
}

// Accepts an empty name, which clears the file, or the name of an existing regular file; a folder
// or missing file gives false. An unchanged name skips the setter, but the settings are still
// saved and the result is true.
bool TSetupFrm::ApplyBlueToothFile(const QString& name)
{
    if (!Main || (!name.isEmpty() && !QFileInfo(name).isFile()))
        return false;
    if (name != State().MainSettings.BlueToothFileName)
        Main->SetBlueToothFileName(name);
    Save();
    return true;
}

// Checks first, then stores, and closes the dialog as accepted only when nothing was refused. On a
// refusal the dialog stays open with the user's input in it.
void TSetupFrm::btnOKClick()
{
    if (!Main)
        return;
    // Every decimal is read before anything is applied.
    double decimals[3];
    // The numbers are not used here; ApplyFields reads them again further down. Without this early
    // check a bad number would be reported after the schedules had already been set.
    if (!ReadDecimals(decimals))
        return;
    if (!ApplyShutdownSchedule(chkShutdown->isChecked()))
        return;
    // When the restart is refused, a shutdown schedule set just above stays in force.
    if (!ApplyRestartPCSchedule(chkRestartPC->isChecked()))
        return;
    Put(&TMainFrmSettings::SendDataed, chkSendDataed->isChecked());
    Main->SetAutoRun(chkAutoRun->isChecked());
    Main->SetAutoPlay(chkAutoPlay->isChecked());
    // Both schedules are sent again because ApplySchedule skips an unchanged switch. With shutdown
    // already on for 22:00 and the picker moved to 23:00, the call above did nothing and this one
    // passes on 23:00.
    SetShutdown(*Main, chkShutdown->isChecked(), glimora::TimeToSettingTime(dtpShutdown->time()));
    SetRestartPC(*Main, chkRestartPC->isChecked(), glimora::TimeToSettingTime(dtpRestartPC->time()));
    // The result can be ignored: Main is set and the same texts passed ReadDecimals at the start.
    ApplyFields();
    Save();
    done(QDialog::Accepted);
}

void TSetupFrm::btnCancelClick() { done(QDialog::Rejected); }

void TSetupFrm::btnConnectConsoleClick()
{
    // ApplyFields runs before the remote inputs are tested, so the address and port are stored
    // even when there is nothing to connect with. A bad decimal on the "微信" page stops the attempt
    // too.
    if (!Main || !ApplyFields() || !Main->Remote())
        return;
    // The console has seconds to answer; meanwhile the windows stay usable and the button stays
    // off, so one attempt runs at a time. It comes back when the attempt failed.
    btnConnectConsole->setEnabled(false);
    // The port was stored from a spin box limited to 65535, so the cast to 16 bits loses nothing.
    // The callback holds a QPointer because the dialog, and the button with it, may be gone when
    // the answer comes.
    Main->Remote()->Console().ConnectConsoleAsync(edtConsoleIP->text(),
                                                  static_cast<uint16_t>(State().MainSettings.ConsolePort),
                                                  [button = QPointer<QPushButton>(btnConnectConsole)](bool ok) {
                                                      if (button && !ok)
                                                          button->setEnabled(true);
                                                  });
}

// A successful connection leaves the connect button off; it is released here once
// DisconnectConsole reports success.
void TSetupFrm::btnDisconnectConsoleClick()
{
    if (Main && Main->Remote() && Main->Remote()->Console().DisconnectConsole())
        btnConnectConsole->setEnabled(true);
}

void TSetupFrm::btnSyncClockClick()
{
    if (!Main || !Main->Remote())
        return;
    const bool ok = Main->Remote()->SyncClockWithBTS(true);
    glimora::ShowMessageBox(this, glimora::ResString(ok ? rs::SGPSTimeOK : rs::SGPSTimeError),
                            glimora::ResString(rs::SInfo), QMessageBox::Ok, QMessageBox::Information);
}

void TSetupFrm::btnWhiteBalanceClick()
{
    if (!Main)
        return;
    // One slot serves all calls. Being a QPointer, it turns null by itself when the form in it is
    // destroyed and so cannot dangle.
    static QPointer<TWhiteBlanceFrm> slot;
    TWhiteBlanceFrm* dialog = Main->CreateFormOnce(slot);
    TBitmap32& bitmap = Main->WhiteBalanceBitmap();
    // The dialog receives the address of the main form's own bitmap, not a copy, so that bitmap
    // has to stay alive while the dialog uses it.
    dialog->SetBitmap(&bitmap);
    dialog->SetCanvasSize(bitmap.Width(), bitmap.Height());
    ShowModal(*dialog);
}

// --- advanced settings -----------------------------------------------------------------------------

TAdvancedSetupFrm::TAdvancedSetupFrm(QWidget* parent) : TCustomDlgFrm(parent)
{
    // No value control here has a handler: LoadFromMainForm fills them and btnOKClick reads them,
    // so Cancel leaves the settings as they were.
    SetCaption(QStringLiteral("高级设置"));
    resize(460, 420);
    auto* column = new QVBoxLayout(ClientArea());
    chkSendDataed = Check(QStringLiteral("播放同时发送数据"), ClientArea());
    chkShowNetCameraPassword = Check(QStringLiteral("网络摄像头显示密码"), ClientArea());
    chkVLCStretch = Check(QStringLiteral("视频缩放"), ClientArea());
    for (QCheckBox* c : {chkSendDataed, chkShowNetCameraPassword, chkVLCStretch})
        column->addWidget(c);

    auto* birch = new QGroupBox(QStringLiteral("Birch"), ClientArea());
    auto* gb = new QGridLayout(birch);
    seUpdateICms = Spin(0, 20000, 30, birch);
    seClearRomms = Spin(0, 200000, 1500, birch);
    seUpdateICStartms = Spin(0, 200000, 5000, birch);
    Row(gb, 0, QStringLiteral("数据包间隔时间(ms)"), seUpdateICms);
    Row(gb, 1, QStringLiteral("数据擦除时间(ms)"), seClearRomms);
    Row(gb, 2, QStringLiteral("HDMI跳转时间(ms)"), seUpdateICStartms);
    column->addWidget(birch);

    auto* alder = new QGroupBox(QStringLiteral("Alder"), ClientArea());
    auto* ga = new QGridLayout(alder);
    // Going by its label this is in microseconds, unlike the millisecond fields of the group
    // above: 300 here means 0.3 ms.
    seAlder = Spin(0, 20000, 300, alder);
    Row(ga, 0, QStringLiteral("数据包间隔时间(us)"), seAlder);
    column->addWidget(alder);

    auto* rest = new QGridLayout;
    edtCopyModeScale = new QLineEdit(ClientArea());
    // The column wrapping action of the sculpt tools reads this setting each time it runs, so a
    // new value counts from the next use.
    seLineWidth = Spin(0, 6000, 0, ClientArea());
    seBriBirch = Spin(0, 100, 100, ClientArea());
    rest->addWidget(new QLabel(QStringLiteral("复制模式缩放比"), ClientArea()), 0, 0);
    rest->addWidget(edtCopyModeScale, 0, 1);
    rest->addWidget(new QLabel(QStringLiteral("宽度截取长度"), ClientArea()), 1, 0);
    rest->addWidget(seLineWidth, 1, 1);
    rest->addWidget(new QLabel(QStringLiteral("Birch亮度调整"), ClientArea()), 2, 0);
    rest->addWidget(seBriBirch, 2, 1);
    column->addLayout(rest);
    column->addStretch(1);

    column->addLayout(OkCancelRow(ClientArea(), btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &TAdvancedSetupFrm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TAdvancedSetupFrm::btnCancelClick);
}

void TAdvancedSetupFrm::LoadFromMainForm()
{
    if (!Main)
        return;
    const TMainFrmSettings& m = Main->State().SharedSettings();
    const TMainSettings& s = Main->State().MainSettings;
    chkSendDataed->setChecked(m.SendDataed);
    chkShowNetCameraPassword->setChecked(s.ShowNetCameraPassword);
    chkVLCStretch->setChecked(s.VLCStretch);
    seUpdateICms->setValue(m.updateICms);
    seClearRomms->setValue(m.ClearRomms);
    seUpdateICStartms->setValue(m.UpdateICStartms);
    seAlder->setValue(m.Alder);
    // Shown with two decimals and read back from this text on OK, so a stored 0.333 becomes 0.33
    // even if the field is not touched.
    edtCopyModeScale->setText(QString::number(m.CopyModeScale, 'f', 2));
    seLineWidth->setValue(m.LineWidth);
    seBriBirch->setValue(m.BriBirch);
}

void TAdvancedSetupFrm::btnOKClick()
{
    if (!Main)
        return;
    double scale = 1;
    // An unreadable scale is replaced by 1 without a message, unlike the decimals of the system
    // dialog: "abc" stores 1, "0,5" stores 0.5.
    if (!ReadDecimal(edtCopyModeScale->text(), scale))
        scale = 1;
    // The fields of both records are written in a single change and saved once afterwards.
    Main->State().ChangeSettings([&](TMainSettings& s, TMainFrmSettings& m) {
        m.SendDataed = chkSendDataed->isChecked();
        s.ShowNetCameraPassword = chkShowNetCameraPassword->isChecked();
        s.VLCStretch = chkVLCStretch->isChecked();
        m.updateICms = seUpdateICms->value();
        m.ClearRomms = seClearRomms->value();
        m.UpdateICStartms = seUpdateICStartms->value();
        m.Alder = seAlder->value();
        m.CopyModeScale = scale;
        m.LineWidth = seLineWidth->value();
        m.BriBirch = seBriBirch->value();
    });
    Main->SaveSettings();
    done(QDialog::Accepted);
}

void TAdvancedSetupFrm::btnCancelClick() { done(QDialog::Rejected); }

// --- from the main window --------------------------------------------------------------------------

TSetupFrm* OpenSystemSettings(TMainFrm& main, bool show)
{
    // The slot outlives the call, so a dialog from an earlier opening can turn up again. Main has
    // to be assigned before LoadFromMainForm, which does nothing without it.
    static QPointer<TSetupFrm> slot;
    TSetupFrm* dialog = main.CreateFormOnce(slot);
    dialog->Main = &main;
    dialog->LoadFromMainForm();
    // With show false the caller gets the filled dialog without it being run; otherwise exec()
    // blocks until the dialog is closed.
    if (show)
        dialog->exec();
    return dialog;
}

TAdvancedSetupFrm* OpenAdvancedSettings(TMainFrm& main, bool show)
{
    // Kept and refilled in the same way as the system dialog, with a slot of its own.
    static QPointer<TAdvancedSetupFrm> slot;
    TAdvancedSetupFrm* dialog = main.CreateFormOnce(slot);
    dialog->Main = &main;
    dialog->LoadFromMainForm();
    if (show)
        dialog->exec();
    return dialog;
}

// Connects the dialogs to the main form and should run once per form. A second call would add
// another Shift+X shortcut, and Qt reports two equal sequences as ambiguous instead of activating
// either one.
void InstallSetupDialogs(TMainFrm& main)
{
    main.OnSystemSettings = [&main] { OpenSystemSettings(main, true); };
    main.OnAbout = [&main] { OpenAbout(main, true); };
    // The shortcut is a child of the main form, so it goes away with it and its handler cannot
    // outlive the captured reference. By default it reacts while that window is the active one.
    auto* shiftX = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_X), &main);
    QObject::connect(shiftX, &QShortcut::activated, &main, [&main] {
        // Tested at each key press, so the advanced settings cannot be opened this way during
        // playback.
        if (!main.Playing)
            OpenAdvancedSettings(main, true);
    });
}
