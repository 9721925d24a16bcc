/*
 * Lets the user set up an address run and carries it out on a worker thread. WriteDmxAddresses
 * reads the controls and calls OnWriteAddresses, which by default leads to RunWriter; that copies
 * the settings into a request, builds a writer and starts m_job. The job posts its result back to
 * WriterFinished on the GUI thread. A non-null m_job means that a run is going on, and m_run tells
 * a late result from the current one. The host keeps the delays per chip type; the spin boxes show
 * and edit them.
 */
#include "DmxAddressPage.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "CommandUI.h"
#include "FileFilters.h"
#include "ParamLogic.h"
#include "PinUnit.h"
#include "ResourceStrings.h"
#include "SetupDevice.h"
#include "UserFile.h"

QString AskForFile(QWidget* parent, const TAskFileName& ask, bool save, const QString& filter)
{
    if (ask)
        return ask(save, filter);
    const QString qtFilter = glimora::DialogFilters(filter);
    return save ? QFileDialog::getSaveFileName(parent, QString(), QString(), qtFilter)
                : QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter);
}

TDmxAddressPage::TDmxAddressPage(ISetupHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    auto* v = new QVBoxLayout(this);
    auto* types = new QGroupBox(QStringLiteral("类型"), this);
    auto* tg = new QGridLayout(types);
    const QStringList names = {QStringLiteral("3G"),   QStringLiteral("UCS512C"), QStringLiteral("SM1651X"),
                               QStringLiteral("UCS512"), QStringLiteral("AP-N"),  QStringLiteral("3H"),
                               QStringLiteral("MHDMX")};
    for (int i = 0; i < names.size(); ++i) {
        auto* r = new QRadioButton(names[i], types);
        tg->addWidget(r, i / 4, i % 4);
        rgChipType.push_back(r);
        connect(r, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                SelectChipType(i);
        });
    }
    v->addWidget(types);
    auto* form = new QGridLayout;
    const auto spin = [&](int row, const QString& label, int lo, int hi, int value, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(label, this);
        auto* s = new QSpinBox(this);
        s->setRange(lo, hi);
        s->setValue(value);
        form->addWidget(l, row, 0);
        form->addWidget(s, row, 1);
        if (labelOut)
            *labelOut = l;
        return s;
    };
    spnStart = spin(0, QStringLiteral("地址    "), 1, 4096, 1);
    spnChannels = spin(1, QStringLiteral("通道   "), 1, 1024, 3);
    spnTime1 = spin(2, QStringLiteral("时间1   "), 0, 100000, 0, &lblTime1);
    spnTime2 = spin(3, QStringLiteral("时间2   "), 0, 100000, 0, &lblTime2);
    // Not shown and not in the layout, yet RunWriter reads it: 3000 ms of pre-roll unless code
    // changes the value.
    spnPreRoll = new QSpinBox(this);
    spnPreRoll->setRange(0, 100000);
    spnPreRoll->setValue(3000);
    spnPreRoll->setVisible(false);
    connect(spnTime1, &QSpinBox::valueChanged, this, [this](int value) { DelayChanged(1, value); });
    connect(spnTime2, &QSpinBox::valueChanged, this, [this](int value) { DelayChanged(2, value); });
    edtPinFile = new QLineEdit(this);
    btnOpenPin = new QPushButton(QStringLiteral("打开脚位文件"), this);
    btnPin = new QPushButton(QStringLiteral("脚位"), this);
    form->addWidget(edtPinFile, 4, 0);
    form->addWidget(btnOpenPin, 4, 1);
    form->addWidget(btnPin, 4, 2);
    connect(btnOpenPin, &QPushButton::clicked, this, [this] {
        const QString name = Ask(false, QStringLiteral("*.pin"));
        if (!name.isEmpty())
            edtPinFile->setText(name);
    });
    connect(btnPin, &QPushButton::clicked, this, [this] {
        TPinFrm dialog(this);
        dialog.exec();
    });
    v->addLayout(form);

    sgChannels = new QTableWidget(ChannelRows, 3, this);
    sgChannels->verticalHeader()->setVisible(false);
    sgChannels->horizontalHeader()->setVisible(false);
    v->addWidget(sgChannels, 1);
    auto* buttons = new QHBoxLayout;
    btnOpenChannels = new QPushButton(QStringLiteral("打开通道数据"), this);
    btnSaveChannels = new QPushButton(QStringLiteral("保存通道数据"), this);
    btnClearChannels = new QPushButton(QStringLiteral("清空"), this);
    btnWriteAddr = new QPushButton(QStringLiteral("编址"), this);
    btnWriteAddr->setObjectName(QStringLiteral("btnWriteAddr"));
    for (QPushButton* b : {btnOpenChannels, btnSaveChannels, btnClearChannels, btnWriteAddr})
        buttons->addWidget(b);
    v->addLayout(buttons);
    connect(btnOpenChannels, &QPushButton::clicked, this, [this] {
        const QString name = Ask(false, QStringLiteral("*.text|*.txt"));
        QFile file(name);
        if (name.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        ChannelList = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (QString& line : ChannelList)
            line = line.trimmed();
        // Trailing blank lines go, but a blank line further up stays and keeps its row in the
        // grid.
        while (!ChannelList.isEmpty() && ChannelList.back().isEmpty())
            ChannelList.removeLast();
        FillChannelGrid();
    });
    connect(btnClearChannels, &QPushButton::clicked, this, [this] {
        ChannelList.clear();
        FillChannelGrid();
    });
    connect(btnSaveChannels, &QPushButton::clicked, this, [this] {
        // Taken from the grid first, so the file holds what the user typed and not the list last
        // loaded.
        ChannelList = ChannelListFromGrid();
        if (ChannelList.isEmpty())
            return;
        const QString name = Ask(true, QStringLiteral("*.txt|*.txt"));
        if (!name.isEmpty() &&
            !glimora::WriteWholeFile(name, ChannelList.join(QLatin1Char('\n')).append(QLatin1Char('\n')).toUtf8()))
            m_host.UI().ShowMessage(glimora::ResString(rs::SSaveFailed).arg(QDir::toNativeSeparators(name)),
                                    glimora::ResString(rs::SWarning));
    });
    connect(btnWriteAddr, &QPushButton::clicked, this, [this] { WriteDmxAddresses(); });
    OnWriteAddresses = [this](int32_t target, int32_t start, int32_t channels) {
        RunWriter(target, start, channels, false, 1);
    };
    // Has to follow the creation of the controls: checking the button runs SelectChipType, which
    // reaches for the spin boxes, the grid and the buttons made above.
    rgChipType.front()->setChecked(true);
    FillChannelGrid();
}


int32_t TDmxAddressPage::SelectedChipType() const
{
    // The position in rgChipType is the enum value, because the buttons were added in that order.
    // With none checked the answer is 0, "3G".
    for (size_t i = 0; i < rgChipType.size(); ++i)
        if (rgChipType[i]->isChecked())
            return static_cast<int32_t>(i);
    return 0;
}

// Shows the controls the type needs and loads its two delays. It does not check the radio button,
// so a direct call leaves SelectedChipType as it was.
void TDmxAddressPage::SelectChipType(int32_t index)
{
    const bool mh = index == ctMHDMX;
    const bool grid = index == ctMHDMX || index == ct3H;
    for (QWidget* w : std::initializer_list<QWidget*>{edtPinFile, btnOpenPin, btnPin})
        w->setVisible(mh);
    for (QWidget* w : std::initializer_list<QWidget*>{sgChannels, btnOpenChannels, btnSaveChannels, btnClearChannels})
        w->setVisible(grid);
    // The lower limit is written to the host before the boxes are loaded, so that the box shows
    // the same value RunWriter later reads from the host.
    if (index == ctSM1651X && m_host.AddressDelay(index, 1) < 3000)
        m_host.SetAddressDelay(index, 1, 3000);
    // setValue fires valueChanged. Without this flag DelayChanged would store the loaded values
    // again, clipped to the range of the box and under whichever type is checked.
    m_loadingDelays = true;
    spnTime1->setValue(m_host.AddressDelay(index, 1));
    spnTime2->setValue(m_host.AddressDelay(index, 2));
    m_loadingDelays = false;
}

void TDmxAddressPage::DelayChanged(int32_t which, int32_t value)
{
    if (!m_loadingDelays)
        m_host.SetAddressDelay(SelectedChipType(), which, value);
}

// The table's own headers are hidden, so the titles sit in row 0 and the data starts at row 1.
// Items are created on first use and then reused.
void TDmxAddressPage::ApplyLanguage()
{
    const QString headers[] = {glimora::ResString(rs::SNo), glimora::ResString(rs::SChannel),
                               glimora::ResString(rs::SCount)};
    for (int c = 0; c < 3; ++c) {
        auto* item = sgChannels->item(0, c);
        if (!item)
            sgChannels->setItem(0, c, item = new QTableWidgetItem);
        item->setText(headers[c]);
    }
}

void TDmxAddressPage::FillChannelGrid()
{
    const auto set = [this](int r, int c, const QString& text) {
        auto* item = sgChannels->item(r, c);
        if (!item)
            sgChannels->setItem(r, c, item = new QTableWidgetItem);
        item->setText(text);
    };
    ApplyLanguage();
    for (int r = 1; r < ChannelRows; ++r) {
        set(r, 0, QString::number(r));
        set(r, 1, QString());
        set(r, 2, QString());
    }
    // The first list entry goes to row 1, and a line that does not parse leaves its row blank
    // instead of pulling later ones up. With 256 rows there is room for 255 groups.
    int row = 1;
    for (const QString& line : ChannelList) {
        if (row >= ChannelRows)
            break;
        int32_t channels = 0, count = 0;
        if (ParseChannelLine(line, channels, count)) {
            set(row, 1, QString::number(channels));
            set(row, 2, QString::number(count));
        }
        ++row;
    }
}

// Keeps the typed text of the rows that ParseChannelLine accepts. The others are left out, so
// saving and loading again closes the gaps between groups.
QStringList TDmxAddressPage::ChannelListFromGrid() const
{
    QStringList lines;
    for (int r = 1; r < ChannelRows; ++r) {
        const auto text = [this, r](int c) { return sgChannels->item(r, c) ? sgChannels->item(r, c)->text() : QString(); };
        const QString line = QStringLiteral("%1,%2").arg(text(1), text(2));
        int32_t channels = 0, count = 0;
        if (ParseChannelLine(line, channels, count))
            lines << line;
    }
    return lines;
}

// Both arrays grow together, which keeps index g in ChannelsPerChip and ChipCounts about the same
// group; the writers rely on that. If nothing parses, ChannelsPerChip stays empty and the writers
// fall back to a plain run of equal steps.
void TDmxAddressPage::BuildChannelArrays(const QStringList& lines)
{
    ChannelList = lines;
    ChannelsPerChip.clear();
    ChipCounts.clear();
    for (const QString& line : lines) {
        int32_t channels = 0, count = 0;
        if (ParseChannelLine(line, channels, count)) {
            ChannelsPerChip.push_back(channels);
            ChipCounts.push_back(count);
        }
    }
}

TDmxAddressPage::~TDmxAddressPage()
{
    // The worker posts its end to this page: it must be gone before the page is.
    OnWriteFinished = nullptr;
    m_job.reset();
}

void TDmxAddressPage::WriteDmxAddresses()
{
    if (Writing())
        return;
    const int32_t type = SelectedChipType();
    btnWriteAddr->setEnabled(false);
    // Restores the button on each way out, the early return included. If a run has started,
    // Writing() is true by then and the button stays off until WriterFinished or AbortWriting.
    struct TReenable {
        TDmxAddressPage* Page;
        ~TReenable() { Page->btnWriteAddr->setEnabled(!Page->Writing()); }
    } reenable{this};
    if (type == ctMHDMX && edtPinFile->text().isEmpty()) {
        m_host.UI().ShowMessage(glimora::ResString(rs::SPinFile), glimora::ResString(rs::SWarning));
        return;
    }
    // Other types leave the arrays as they were; MakeAddressWriter hands them to writer types 4
    // and 7 alone, which are these two.
    if (type == ctMHDMX || type == ct3H)
        BuildChannelArrays(ChannelListFromGrid());
    if (OnWriteAddresses)
        OnWriteAddresses(type + FirstTargetId, spnStart->value(), spnChannels->value());
}

void TDmxAddressPage::ShowDelays(bool value)
{
    for (QWidget* w : std::initializer_list<QWidget*>{spnTime1, spnTime2, lblTime1, lblTime2})
        w->setVisible(value);
}

uint8_t TDmxAddressPage::WriterChipType(int32_t index)
{
    // Indexed by the radio order and holding the numbers CreateEditAddress switches on: 0 ("3G")
    // gives 6, 3 ("UCS512") gives 2. An index outside gives 0, for which no writer is made.
    static constexpr uint8_t types[] = {6, 1, 3, 2, 5, 4, 7};
    return index >= 0 && index < 7 ? types[index] : 0;
}

void TDmxAddressPage::RunWriter(int32_t targetId, int32_t start, int32_t channels, bool subnet, int32_t controllers)
{
    if (Writing())
        return;
    const int32_t index = SelectedChipType();
    // Everything the run needs is copied here, so the worker does not touch the widgets.
    TAddressRequest request;
    request.ChipType = WriterChipType(index);
    request.Subnet = subnet;
    request.Controllers = controllers;
    request.TargetId = static_cast<uint16_t>(targetId);
    request.Start = static_cast<uint16_t>(start);
    request.Channels = static_cast<uint16_t>(channels);
    request.FirstMs = m_host.AddressDelay(index, 1);
    request.NextMs = m_host.AddressDelay(index, 2);
    // "3G" waits this long after its fill packet; the settings hold no key for it.
    request.ExtraMs = index == ct3G ? 2600 : 0;
    request.PreRollMs = spnPreRoll->value();
    request.PinFile = edtPinFile->text();
    request.ChannelsPerChip = ChannelsPerChip;
    request.ChipCounts = ChipCounts;
    request.Host = DestinationHost;
    request.Port = DestinationPort;
    QString error;
    auto writer = MakeAddressWriter(request, &error);
    if (!writer) {
        if (!error.isEmpty())
            m_host.UI().ShowMessage(error, glimora::ResString(rs::SWarning));
        return;
    }
    WatchWindow();
    // The number is bound into the callback to mark this run's result. The job posts that callback
    // through the event queue, so it cannot arrive before m_job is set, however short the run.
    const int32_t run = ++m_run;
    m_job = std::make_unique<TAddressJob>(std::move(writer), request.TargetId, request.Start, request.Channels, this,
                                          [this, run](TWriteResult result) { WriterFinished(run, result); });
    btnWriteAddr->setEnabled(false);
}

void TDmxAddressPage::WriterFinished(int32_t run, TWriteResult result)
{
    // The end of a run that was stopped already arrives after the stop; it changes nothing.
    if (run != m_run || !m_job)
        return;
    // Cleared before the message and the callback, so Writing() is already false when a handler
    // asks, and a new run may be started from there. The reset joins a thread that has just posted
    // its result.
    m_job.reset();
    btnWriteAddr->setEnabled(true);
    if (result == TWriteResult::Failed)
        m_host.UI().ShowMessage(glimora::ResString(rs::SSendFail), glimora::ResString(rs::SError));
    else if (result == TWriteResult::Refused)
        m_host.UI().ShowMessage(glimora::ResString(rs::SNotANumber), glimora::ResString(rs::SWarning));
    if (OnWriteFinished)
        OnWriteFinished(result);
}

// Stops the run and waits for the thread to end, so no packet follows the return. The result the
// worker still posts finds no m_job, or a newer m_run, and is ignored; that is why Aborted is
// reported here.
void TDmxAddressPage::AbortWriting()
{
    if (!m_job)
        return;
    m_job.reset();
    btnWriteAddr->setEnabled(true);
    if (OnWriteFinished)
        OnWriteFinished(TWriteResult::Aborted);
}

void TDmxAddressPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WatchWindow();
}

// window() can change when the page is put into another dialog, so this is checked at each show
// and each run, and the filter moves to the new window. A page that is its own window is not
// watched.
void TDmxAddressPage::WatchWindow()
{
    if (QWidget* top = window(); top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool TDmxAddressPage::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the dialog ends a run between two packets; minimising it (a hide from the window
    // system) does not.
    const bool closing = event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous());
    if (watched == m_watchedWindow && closing)
        AbortWriting();
    return QWidget::eventFilter(watched, event);
}
