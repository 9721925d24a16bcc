/*
 * Converts a pin assignment between its fixed 224-byte image and TPinFile, and lets the user edit
 * one in a dialog. The widgets themselves hold the dialog's state: Contents gathers them into a
 * TPinFile for saving, and SetContents spreads one over them after loading. Write and Read both
 * force values into range, so a short or damaged file still gives a usable assignment. m_ready
 * holds back the summary line while the constructor or SetContents fills the selectors.
 */
#include "PinUnit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "FileFilters.h"
#include "ResourceStrings.h"
#include "Streams.h"
#include "TextCodec.h"
#include "UserFile.h"

namespace {

// The name takes bytes 0 to 15 and the map starts at 32; bytes 19 to 31 between the count and the
// map are written as zero.
constexpr int kFlagsOffset = 17;
constexpr int kChannelsOffset = 16;
constexpr int kCountOffset = 18;
const QString SPinFilter = QStringLiteral("*.pin|*.pin");

}  // namespace

QStringList TPinFile::ChannelNames()
{
    QStringList names;
    // This order gives a stored pin value its meaning: the index is (pixel - 1) * 3 plus 0, 1 or 2
    // for R, G or B, so G2 is 4.
    for (int pixel = 1; pixel <= ChannelCount / 3; ++pixel)
        for (const char* c : {"R", "G", "B"})
            names << QString::fromLatin1(c) + QString::number(pixel);
    return names;
}

const QStringList& TPinFile::BaudNames()
{
    // A name's position is both the baud index in the file and the button id in BaudGroup, so
    // reordering would change what existing files mean.
    static const QStringList names{QStringLiteral("250K"), QStringLiteral("500K"), QStringLiteral("750K"),
                                   QStringLiteral("1M"), QStringLiteral("1.5M")};
    return names;
}

QByteArray TPinFile::Write() const
{
    QByteArray bytes(FileSize, '\0');
    // The limit counts GBK bytes, not characters. A shorter name keeps the zero fill behind it;
    // one of 16 bytes has no terminator.
    const QByteArray name = glimora::UnicodeToGbk(Name).left(NameSize);
    std::copy(name.begin(), name.end(), bytes.begin());
    bytes[kChannelsOffset] = static_cast<char>(ChannelsPerChip);
    const int baud = Baud >= 0 && Baud < BaudCount ? Baud : 0;
    // The baud index shares its byte with the flag: self-change with index 3 gives 0x08 | 3 =
    // 0x0B.
    bytes[kFlagsOffset] = static_cast<char>((SelfChange ? SelfChangeFlag : 0) | baud);
    const int count = std::clamp(PinCount, 0, MaxPins);
    bytes[kCountOffset] = static_cast<char>(count);
    // Covers all 192 map bytes although Map has only 64 entries: count is at most 64, so the test
    // keeps the index inside Map and the rest becomes NoChannel.
    for (int i = 0; i < MapSize; ++i)
        bytes[MapOffset + i] = static_cast<char>(i < count ? Map[static_cast<size_t>(i)] : NoChannel);
    return bytes;
}

TPinFile TPinFile::Read(const QByteArray& bytes)
{
    // Gives -1 past the end, which the header fields turn into 0 and the map into NoChannel; a 0
    // in the map would mean R1.
    const auto at = [&bytes](int i) -> int { return i < bytes.size() ? static_cast<uint8_t>(bytes.at(i)) : -1; };
    TPinFile pins;
    const QByteArray head = bytes.left(NameSize);
    const qsizetype zero = head.indexOf('\0');
    pins.Name = glimora::GbkToUnicode(zero < 0 ? head : head.left(zero));
    pins.ChannelsPerChip = static_cast<uint8_t>(std::max(at(kChannelsOffset), 0));
    const int flags = std::max(at(kFlagsOffset), 0);
    pins.SelfChange = (flags & SelfChangeFlag) != 0;
    // The mask leaves 0 to 7; 5 to 7 have no rate and fall back to 0.
    pins.Baud = (flags & BaudMask) < BaudCount ? (flags & BaudMask) : 0;
    pins.PinCount = std::min(std::max(at(kCountOffset), 0), static_cast<int>(MaxPins));
    for (int i = 0; i < MaxPins; ++i) {
        const int b = at(MapOffset + i);
        pins.Map[static_cast<size_t>(i)] = b >= 0 && b < ChannelCount ? static_cast<uint8_t>(b) : NoChannel;
    }
    return pins;
}

// ---------------------------------------------------------------------------------------------

TPinFrm::TPinFrm(QWidget* parent) : QDialog(parent)
{
    auto* column = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    const auto row = [this, fields](int r, const QString& caption, QWidget* w) {
        fields->addWidget(new QLabel(caption, this), r, 0);
        fields->addWidget(w, r, 1);
    };
    PinCountEdit = new QLineEdit(QStringLiteral("0"), this);
    PinCountEdit->setValidator(new QIntValidator(0, 999, PinCountEdit));
    row(0, QStringLiteral("控制芯片引脚总位数  "), PinCountEdit);
    NameEdit = new QLineEdit(this);
    row(1, QStringLiteral("名称  "), NameEdit);
    ChannelsEdit = new QLineEdit(QStringLiteral("0"), this);
    ChannelsEdit->setValidator(new QIntValidator(0, 255, ChannelsEdit));
    row(2, QStringLiteral("通道   "), ChannelsEdit);
    SummaryEdit = new QLineEdit(this);
    SummaryEdit->setReadOnly(true);
    row(3, QStringLiteral("快捷输入   "), SummaryEdit);
    column->addLayout(fields);

    auto* groups = new QHBoxLayout;
    const auto radioGroup = [this, groups](const QString& title, const QStringList& captions) {
        auto* box = new QGroupBox(title, this);
        auto* line = new QHBoxLayout(box);
        auto* group = new QButtonGroup(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto* b = new QRadioButton(captions.at(i), box);
            // The id is the caption's position, so Contents and SetContents can use it as the
            // value: 0 or 1 for self-change, the index for the baud rate.
            group->addButton(b, i);
            line->addWidget(b);
        }
        group->button(0)->setChecked(true);
        groups->addWidget(box);
        return group;
    };
    SelfChangeGroup = radioGroup(QStringLiteral("自变"), {QStringLiteral("有"), QStringLiteral("无")});
    BaudGroup = radioGroup(QStringLiteral("波特率"), TPinFile::BaudNames());
    column->addLayout(groups);

    auto* grid = new QGridLayout;
    const QStringList names = TPinFile::ChannelNames();
    for (int i = 0; i < TPinFile::MaxPins; ++i) {
        auto* cbb = new QComboBox(this);
        cbb->addItems(names);
        // A combo box selects its first item when filled, so without this each pin would start at
        // R1.
        cbb->setCurrentIndex(-1);
        cbb->setMaxVisibleItems(24);
        grid->addWidget(cbb, i / 8, i % 8);
        Pins.push_back(cbb);
        connect(cbb, &QComboBox::currentIndexChanged, this, [this] { PinChange(); });
    }
    column->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    SaveButton = new QPushButton(QStringLiteral("保存"), this);
    OpenButton = new QPushButton(QStringLiteral("打开"), this);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton* b : {SaveButton, OpenButton, CancelButton}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(OpenButton, &QPushButton::clicked, this, [this] { OpenClick(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(PinCountEdit, &QLineEdit::textChanged, this, [this] { PinCountChange(); });

    AskSaveFile = [this] { return QFileDialog::getSaveFileName(this, QString(), QString(), glimora::DialogFilters(SPinFilter)); };
    AskOpenFile = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), glimora::DialogFilters(SPinFilter)); };
    OnMessage = [this](const QString& text, const QString& caption) { QMessageBox::warning(this, caption, text); };
    setWindowTitle(QStringLiteral("脚位"));

    m_ready = true;
    // The initial 0 was set before the signal was connected, so this call is what disables the
    // selectors at the start.
    PinCountChange();
}

int TPinFrm::PinCount() const
{
    // Text that is no number, such as an empty field during typing, gives -1, so callers can tell
    // it from a real 0; 100 gives 64.
    bool ok = false;
    const int n = PinCountEdit->text().trimmed().toInt(&ok);
    return ok ? std::clamp(n, 0, static_cast<int>(TPinFile::MaxPins)) : -1;
}

void TPinFrm::PinCountChange()
{
    const int n = PinCount();
    if (n < 0)
        return;
    // Disabling a selector keeps its choice, which counts again when the number of pins is raised.
    for (int i = 0; i < TPinFile::MaxPins; ++i)
        Pins[static_cast<size_t>(i)]->setEnabled(i < n);
}

void TPinFrm::PinChange()
{
    const int n = PinCount();
    if (!m_ready || n < 0)
        return;
    QString summary;
    // Names are joined without separators and a pin without a channel adds nothing: R1, none, B2
    // gives R1B2.
    for (int i = 0; i < n; ++i)
        summary += Pins[static_cast<size_t>(i)]->currentText();
    SummaryEdit->setText(summary);
}

TPinFile TPinFrm::Contents() const
{
    TPinFile pins;
    pins.Name = NameEdit->text();
    bool ok = false;
    const int channels = ChannelsEdit->text().trimmed().toInt(&ok);
    pins.ChannelsPerChip = static_cast<uint8_t>(ok ? std::clamp(channels, 0, 255) : 0);
    pins.SelfChange = SelfChangeGroup->checkedId() != 1;
    pins.Baud = std::max(BaudGroup->checkedId(), 0);
    pins.PinCount = std::max(PinCount(), 0);
    // Disabled selectors are read too; Write drops the entries from PinCount on.
    for (int i = 0; i < TPinFile::MaxPins; ++i) {
        const int index = Pins[static_cast<size_t>(i)]->currentIndex();
        pins.Map[static_cast<size_t>(i)] = index < 0 ? TPinFile::NoChannel : static_cast<uint8_t>(index);
    }
    return pins;
}

void TPinFrm::SetContents(const TPinFile& pins)
{
    NameEdit->setText(pins.Name);
    SelfChangeGroup->button(pins.SelfChange ? 0 : 1)->setChecked(true);
    // Needs Baud within 0 to 4, as Read ensures, because no other id has a button.
    BaudGroup->button(pins.Baud)->setChecked(true);
    // Each selector that changes below calls PinChange; it is held off until all are set and then
    // runs once at the end.
    m_ready = false;
    PinCountEdit->setText(QString::number(pins.PinCount));
    ChannelsEdit->setText(QString::number(pins.ChannelsPerChip));
    for (int i = 0; i < TPinFile::MaxPins; ++i) {
        const uint8_t b = pins.Map[static_cast<size_t>(i)];
        Pins[static_cast<size_t>(i)]->setCurrentIndex(b == TPinFile::NoChannel ? -1 : b);
    }
    m_ready = true;
    PinCountChange();
    PinChange();
}

void TPinFrm::ReadPinFile(TStream& stream)
{
    QByteArray bytes(TPinFile::FileSize, '\0');
    const int64_t got = stream.Read(bytes.data(), TPinFile::FileSize);
    // Cutting to the bytes received lets Read see a short stream as short; otherwise the zero fill
    // would pass for R1 on the missing pins.
    bytes.truncate(static_cast<qsizetype>(std::max<int64_t>(got, 0)));
    SetContents(TPinFile::Read(bytes));
}

void TPinFrm::WritePinFile(TStream& stream) const
{
    const QByteArray bytes = Contents().Write();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

bool TPinFrm::SaveToFile(const QString& fileName)
{
    TUserFile file(fileName);
    // When KeepPrevious fails, the save stops before the existing file is overwritten; a new file
    // name skips this step.
    if (QFile::exists(fileName) && !file.KeepPrevious())
        return false;
    return glimora::WriteWholeFile(fileName, Contents().Write());
}

bool TPinFrm::LoadFromFile(const QString& fileName)
{
    QByteArray bytes;
    // A failed read returns before SetContents, so the dialog keeps what it showed.
    if (!glimora::ReadWholeFile(fileName, bytes))
        return false;
    SetContents(TPinFile::Read(bytes.left(TPinFile::FileSize)));
    return true;
}

void TPinFrm::SaveClick()
{
    const QString name = AskSaveFile ? AskSaveFile() : QString();
    if (name.isEmpty())
        return;
    // A cancelled file dialog has already returned silently above; only a failed save gives a
    // message.
    if (!SaveToFile(name) && OnMessage)
        OnMessage(QStringLiteral("Cannot create file \"%1\"").arg(name), glimora::ResString(rs::SError));
}

void TPinFrm::OpenClick()
{
    const QString name = AskOpenFile ? AskOpenFile() : QString();
    if (name.isEmpty())
        return;
    if (!LoadFromFile(name) && OnMessage)
        OnMessage(QStringLiteral("Cannot open file \"%1\"").arg(name), glimora::ResString(rs::SError));
}
