#pragma once
// The TCP link to a hardware console (a control desk several players can join): the program
// connects on request, introduces the PC, sends its program list and play state, reports every
// change, acknowledges the console's commands and says goodbye. The console's commands reach the
// main thread as event 0x40B and are carried out there; a video file the console sends is stored
// in the media folder and added as a program.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

#include "ConsolePackets.h"
#include "SafeFiles.h"

class IRemoteHost;

class TConsoleLink : public QObject {
public:
    static const QString SConnectConsoleError;  // "无法连接控制台"
    static const QString SConnectConsoleTimeout;  // "连接控制台超时"
    static const QString SWarning;             // "警告"
    static constexpr QEvent::Type WM_CONSOLECOMMAND = static_cast<QEvent::Type>(0x40B);

    explicit TConsoleLink(IRemoteHost& host, QWidget* messageParent = nullptr);
    ~TConsoleLink() override;

    // Connects without blocking the main thread and introduces the PC; done gets true when the
    // console answered the hello. A failure shows its message first.
    void ConnectConsoleAsync(const QString& host, uint16_t port, std::function<void(bool)> done);
    // The same, waiting for the outcome while events keep being handled; the port is "ConsolePort".
    bool ConnectConsole(const QString& host);
    // Says goodbye, closes and stops playing; true when closed or not connected.
    bool DisconnectConsole();
    bool Connected() const;

    void SendToConsole(const QByteArray& packet);
    void ReportToConsole();
    void SendProgramList();
    void ExecuteConsoleCommand(int32_t code);

    // How long the console has to answer the hello.
    int32_t HelloTimeoutMs = 5000;
    // Where the console's files go ("AVI/" beside the program unless set).
    QString MediaFolder;
    // The file the console sent last, waiting for command 10.
    QString PendingFile;
    TClientData& Packets() { return m_packets; }

protected:
    bool event(QEvent* e) override;

private:
    void Finish(bool ok, const QString& message);
    void ReadConsole();
    void HandlePacket(const TConsolePacket& packet);
    void PostCommand(int32_t code);
    void StartFile(const TConsolePacket& packet);
    void AddFileData(const QByteArray& bytes);
    void DropFile();
    void ResetCounters();
    void Acknowledge(int32_t code);

    IRemoteHost& m_host;
    QPointer<QWidget> m_messageParent;
    TClientData m_packets;
    QTcpSocket IdTCPClient1;
    QTimer m_helloTimer;
    TConsoleFrameReader m_reader;
    std::function<void(bool)> m_done;
    bool m_readerRunning = false;
    // The two receive counters: the size the console announced and the bytes received.
    int64_t m_fileSize = 0;
    int64_t m_fileReceived = 0;
    std::unique_ptr<glimora::TAtomicFileStream> m_file;
};
