#pragma once
// The sending card's command link (TCommSendData).
//
// In send mode 1 the controllers sit behind a sending card that takes its pixels from the PC's
// video output; no frame goes over the serial line. The card is told which screen rectangle to
// take and is sent gamma tables, controller parameters, the mapping, IP addresses and firmware,
// each as a frame: "qxj", the command, the payload length (16 bits, high byte first), the
// payload, and the NOT of the 8-bit sum of everything before it.
//
// It lives on the main thread.
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "CPortSync.h"
#include "Numbers.h"
#include "SerialReplies.h"

class ICommandUI;

namespace serial {
inline constexpr int32_t CardBaud = 57600;

inline constexpr size_t HeaderBytes = 6;  // "qxj", command, length
inline constexpr size_t CheckBytes = 1;
inline constexpr size_t CommandAt = 3;
inline constexpr size_t LengthAt = 4;

inline constexpr uint8_t SetupCommand = 1;     // start and end of an IP setting or firmware upgrade
inline constexpr uint8_t WindowCommand = 3;
inline constexpr uint8_t GammaCommand = 4;
inline constexpr uint8_t IPCommand = 5;
inline constexpr uint8_t IPDataCommand = 6;
inline constexpr uint8_t ParamCommand = 18;
inline constexpr uint8_t MappingCommand = 19;

inline constexpr size_t StartEndLength = 2;
inline constexpr uint8_t StartMark = 0xEE;
inline constexpr uint8_t EndMark = 0xFF;
inline constexpr size_t WindowLength = 13;
inline constexpr size_t GammaLength = 1538;
inline constexpr size_t GammaTableBytes = 512;
inline constexpr size_t IPLength = 11;
inline constexpr uint8_t IPEndLetter = 'E';
inline constexpr size_t IPDataLength = 264;
inline constexpr size_t IPDataBytes = 260;
inline constexpr size_t DataLength = 280;  // the first bytes of a 512-byte block

inline constexpr int32_t WideScreen = 1280;
inline constexpr int32_t NarrowScreen = 1024;
inline constexpr int32_t ScreenHeight = 768;

constexpr size_t FrameSize(size_t Length) { return HeaderBytes + Length + CheckBytes; }
}  // namespace serial

using TSerialFrame = std::vector<uint8_t>;

// The screen rectangle the sending card takes.
struct TCommWindow {
    QPoint TopLeft;
    int32_t Width = 0;
    int32_t Height = 0;
};

class TCommSendData {
public:
    TCommSendData();
    ~TCommSendData();

    void SetPortName(const QString& Name);
    QString PortName() const { return m_portName; }
    // Opens or closes the port when Value differs from the open state; a failure leaves it
    // closed. Returns the open state.
    bool SetActive(bool Value);
    bool GetActive() const;
    // The error of the last failed open: SerialNoPortError or SerialInUseError (or
    // SerialOtherError).
    int32_t GetLastError() const;
    void ClearLastError();

    // Frames
    static void BeginFrame(TSerialFrame& Frame, uint8_t Command, uint16_t Length);
    static void PutWord(TSerialFrame& Frame, size_t Offset, uint16_t Value);
    static uint8_t SealFrame(TSerialFrame& Frame);
    static uint8_t Checksum(std::span<const uint8_t> Data);
    static void BuildStartFrame(uint8_t Command, TSerialFrame& Frame);
    static void BuildEndFrame(uint8_t Command, TSerialFrame& Frame);
    // ScreenWidth is the PC screen's: the card knows 1280 and otherwise takes 1024.
    static void BuildWindowFrame(QPoint TopLeft, int32_t Width, TSerialFrame& Frame, bool Flag, int32_t Height,
                                 int32_t ScreenWidth);
    static void BuildGammaFrame(uint8_t Channel, bool Flag, TSerialFrame& Frame, float GammaR, float GammaG,
                                float GammaB);
    // False (and a frame of zero address bytes) for text that is not an IPv4 address.
    static bool BuildIPFrame(const QString& IP, TSerialFrame& Frame);
    static bool BuildIPDataFrame(const QString& IP, std::span<const uint8_t> Data, TSerialFrame& Frame);
    // Command 18 or 19 with the first 280 bytes of Data, zero where Data is shorter.
    static void BuildDataFrame(uint8_t Command, std::span<const uint8_t> Data, TSerialFrame& Frame);

    // Writes the whole frame. A failed or unfinished write closes the port; false then, and when
    // the port was closed already.
    bool WriteFrame(std::span<const uint8_t> Frame);

    // Set while a transfer runs, so that no second one (nor a window refresh) writes between its
    // frames.
    bool TransferRunning = false;

private:
    TComPortSync m_port;
    QString m_portName;
    bool m_active = false;
};
