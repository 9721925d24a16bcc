#pragma once
// Pin files (".pin"): the pin assignment of a multi-channel DMX driver chip, 224 bytes, and the
// dialog that edits them. A pin's value is the index of its channel name in R1, G1, B1, R2, ...
// B64; 0xFF is a pin without a channel.
#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class TStream;

struct TPinFile {
    static constexpr int32_t FileSize = 224;
    static constexpr int32_t NameSize = 16;
    static constexpr int32_t MapOffset = 32;
    static constexpr int32_t MapSize = 192;
    static constexpr int32_t MaxPins = 64;       // selectors of the dialog
    static constexpr int32_t ChannelCount = 192; // "R1" .. "B64"
    static constexpr uint8_t NoChannel = 0xFF;
    static constexpr uint8_t SelfChangeFlag = 0x08;
    static constexpr uint8_t BaudMask = 0x07;
    static constexpr int32_t BaudCount = 5;      // "250K" "500K" "750K" "1M" "1.5M"

    QString Name;
    uint8_t ChannelsPerChip = 0;
    bool SelfChange = true;  // "自变" "有"
    int32_t Baud = 0;
    int32_t PinCount = 0;    // 0..MaxPins
    // Channel of each pin; NoChannel for none. Only the first PinCount count.
    std::array<uint8_t, MaxPins> Map{};

    TPinFile() { Map.fill(NoChannel); }

    QByteArray Write() const;
    // Any byte string reads: a short file counts its missing map bytes as 0xFF, a pin count
    // above 64 is cut to 64, a baud index without a rate gives "250K", and a map byte that
    // names no channel is a pin without one.
    static TPinFile Read(const QByteArray& bytes);

    static QStringList ChannelNames();  // "R1" "G1" "B1" "R2" ... "B64"
    static const QStringList& BaudNames();
};

class TPinFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPinFrm(QWidget* parent = nullptr);

    QLineEdit* PinCountEdit = nullptr;  // "控制芯片引脚总位数  "
    QLineEdit* NameEdit = nullptr;      // "名称  "
    QLineEdit* ChannelsEdit = nullptr;  // "通道   "
    QLineEdit* SummaryEdit = nullptr;   // "快捷输入   ", read-only
    QButtonGroup* SelfChangeGroup = nullptr;  // "自变": 0 "有", 1 "无"
    QButtonGroup* BaudGroup = nullptr;        // "波特率"
    std::vector<QComboBox*> Pins;             // 64 selectors
    QPushButton* SaveButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // File names for "保存" and "打开"; empty when cancelled. Tests put their own in.
    std::function<QString()> AskSaveFile;
    std::function<QString()> AskOpenFile;
    std::function<void(const QString& text, const QString& caption)> OnMessage;

    TPinFile Contents() const;
    void SetContents(const TPinFile& pins);
    void ReadPinFile(TStream& stream);
    void WritePinFile(TStream& stream) const;
    bool SaveToFile(const QString& fileName);
    bool LoadFromFile(const QString& fileName);
    void PinCountChange();
    void PinChange();

private:
    void SaveClick();
    void OpenClick();
    int PinCount() const;

    bool m_ready = false;
};
