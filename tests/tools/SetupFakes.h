/*
 * Lets the setup dialogs run without hardware, real waiting or message boxes, and leaves a trace a
 * test can check. FakeSetupHost owns the main form, UI, device, document and settings and hands
 * them out by reference or pointer, so a test sets its public fields first and reads the recorded
 * calls and boxes afterwards. Sleeping only advances a counter and then runs a callback, which is
 * where a test can read a LoopbackPeer and send an answer. The device reads the main form's
 * result-message switch through a pointer the host sets on construction.
 */
#pragma once
// Doubles for the setup dialogs: a recording device, a host over them with virtual time, and a
// fake controller on a loopback port that answers in the sleeps of the virtual clock.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "CommandUI.h"
#include "IniFiles.h"
#include "LineUdp.h"
#include "MainFormServices.h"
#include "SetupDevice.h"
#include "VrLEDChipHelper.h"

class FakeSetupUI : public ICommandUI {
public:
    // Virtual milliseconds. Only Sleep moves them; DelayMicroseconds leaves them alone.
    int64_t Now = 0;
    std::vector<std::pair<QString, QString>> Boxes;
    // Runs after Now has moved, so it sees the time at the end of the sleep. Sleeping inside it
    // would enter it again.
    std::function<void()> OnSleep;
    void Sleep(int32_t ms) override
    {
        Now += ms;
        if (OnSleep)
            OnSleep();
    }
    void ProcessMessages() override {}
    void DelayMicroseconds(int32_t) override {}
    void SetBusyCursor(bool) override {}
    void ShowMessage(const QString& text, const QString& caption) override { Boxes.emplace_back(text, caption); }
};

// Records every command with the result-message switch as it stood; Result decides the outcome.
class RecordingDevice : public ISetupDevice {
public:
    struct Call {
        QString Name;
        QStringList Args;
        bool ShowResult;
    };
    std::vector<Call> Calls;
    // Borrowed, not owned. While null, each call is recorded with the switch on.
    std::atomic<bool>* ShowResult = nullptr;
    // Gets the method's name, so a test can fail one command and let the others pass. Unset means
    // success.
    std::function<bool(const QString& name)> Result;

    bool Rec(const QString& name, QStringList args)
    {
        // Recorded before Result is asked, so a command that fails still appears in Calls.
        Calls.push_back({name, args, ShowResult ? ShowResult->load() : true});
        return Result ? Result(name) : true;
    }
    // The default format keeps six significant digits: 16 gives "16", 2.2f gives "2.2" despite its
    // float error, but 1234567 gives "1.23457e+06".
    static QString N(double v) { return QString::number(v); }
    QStringList Names() const
    {
        QStringList n;
        for (const Call& c : Calls)
            n << c.Name;
        return n;
    }

    bool SetBirchIPByComm(const QString& ip) override { return Rec("SetBirchIPByComm", {ip}); }
    bool SetBirchIPByNet(const QString& ip) override { return Rec("SetBirchIPByNet", {ip}); }
    bool SendMappingByComm() override { return Rec("SendMappingByComm", {}); }
    bool SendMappingByNet(const QString& ip, int32_t w, int32_t h) override
    {
        return Rec("SendMappingByNet", {ip, N(w), N(h)});
    }
    bool UpgradeICByComm(const QString& f, const QString& h) override { return Rec("UpgradeICByComm", {f, h}); }
    bool UpgradeBirchICByNet(const QString& f, const QString& h) override
    {
        return Rec("UpgradeBirchICByNet", {f, h});
    }
    bool UpgradeICByNet(const QString& f, const QString& h) override { return Rec("UpgradeICByNet", {f, h}); }
    bool SendParamsByComm(const QString& host, int32_t v1, int32_t v2) override
    {
        return Rec("SendParamsByComm", {host, N(v1), N(v2)});
    }
    bool SendParamsByNet(const QString& host, int32_t i, int32_t v1, int32_t v2, int32_t v3, int32_t v4) override
    {
        return Rec("SendParamsByNet", {host, N(i), N(v1), N(v2), N(v3), N(v4)});
    }
    bool SendDataByComm(std::span<const uint8_t> d, int32_t v1, int32_t v2) override
    {
        // Only the length of the data is kept, not its bytes.
        return Rec("SendDataByComm", {N(d.size()), N(v1), N(v2)});
    }
    bool SendDataByNet(const QString& host, std::span<const uint8_t> d, int32_t v1, int32_t v2, int32_t v3,
                       int32_t v4) override
    {
        return Rec("SendDataByNet", {host, N(d.size()), N(v1), N(v2), N(v3), N(v4)});
    }
    bool SendGammaByComm(uint8_t b, float r, float g, float bl) override
    {
        return Rec("SendGammaByComm", {N(b), N(r), N(g), N(bl)});
    }
    bool SendParamRequest(const QString& host) override { return Rec("SendParamRequest", {host}); }
    void CloseCommPort() override { Rec("CloseCommPort", {}); }
};

class RecordingMain : public TMainFrmServices {
public:
    std::vector<std::pair<QString, int32_t>> Armed;
    IPlayForm* PlayForm() override { return nullptr; }
    void AutoCloseMessageBox(const QString& caption, int32_t interval) override { Armed.emplace_back(caption, interval); }
};

class FakeSetupHost : public ISetupHost {
public:
    RecordingMain MainForm;
    FakeSetupUI Ui;
    RecordingDevice Dev;
    TLEDControlHelper Doc;
    // Null until the test creates it, and SettingsFile returns null until then.
    std::unique_ptr<TIniFile> Ini;
    TLineUdp Udp;
    bool AbortFlag = false;
    int32_t Mode = 2;
    int32_t Language = 0;
    bool Addred = false;
    // Indexed by chip 0 to 6 and by which minus one, as which counts from 1: which 2 is column 1.
    // Nothing checks the range.
    int32_t Delays[7][2] = {};
    QString Folder;
    QStringList Presets;
    // Borrowed from the test, which must keep it alive while the host is in use.
    TRGBPinData* Store = nullptr;

    FakeSetupHost() { Dev.ShowResult = &MainForm.ShowResult; }
    IMainForm& Main() override { return MainForm; }
    ICommandUI& UI() override { return Ui; }
    ISetupDevice& Device() override { return Dev; }
    bool Aborted() override { return AbortFlag; }
    void SetAborted(bool v) override { AbortFlag = v; }
    TIniFile* SettingsFile() override { return Ini.get(); }
    void ReadSettings() override {}
    int32_t AddressDelay(int32_t chip, int32_t which) override { return Delays[chip][which - 1]; }
    void SetAddressDelay(int32_t chip, int32_t which, int32_t v) override { Delays[chip][which - 1] = v; }
    bool EditAddred() override { return Addred; }
    int32_t LanguageID() override { return Language; }
    TLEDControlHelper* Document() override { return &Doc; }
    int32_t OutputMode() override { return Mode; }
    TLineUdp* SharedUdp() override { return &Udp; }
    QStringList PresetNames() override { return Presets; }
    std::vector<uint8_t> PresetBytes(const QString& name) override
    {
        // Any name that isn't empty yields the same three bytes, whether or not Presets lists it.
        return name.isEmpty() ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 2, 3};
    }
    QString FirmwareFolder() override { return Folder; }
    TRGBPinData* PresetStore() override { return Store; }
};

// A datagram socket on 127.0.0.1 at a port the system chose; reads never block.
class LoopbackPeer {
public:
    LoopbackPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero here, which asks the system to choose a free one; getsockname
        // then tells which.
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        Port = ntohs(a.sin_port);
        fcntl(m_fd, F_SETFL, O_NONBLOCK);
        // Room for a few hundred full packets sent back to back before the test reads them.
        const int room = 4 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    ~LoopbackPeer() { close(m_fd); }
    uint16_t Port = 0;
    // The next datagram, empty when none waits.
    std::vector<uint8_t> Receive()
    {
        // A datagram longer than 2048 bytes is cut to that length.
        std::vector<uint8_t> buf(2048);
        const ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
        // With nothing waiting recv returns -1, which must not reach resize as a huge size.
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }
    std::vector<std::vector<uint8_t>> ReceiveAll()
    {
        std::vector<std::vector<uint8_t>> all;
        for (auto d = Receive(); !d.empty(); d = Receive())
            all.push_back(d);
        return all;
    }
    void SendTo(uint16_t port, const std::vector<uint8_t>& data)
    {
        // Sent from the bound socket, so the receiver sees Port as the source and its replies
        // arrive in Receive.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

private:
    int m_fd = -1;
};

// A port free at the time of asking.
inline uint16_t FreeUdpPort()
{
    LoopbackPeer probe;
    // The port is copied out before the probe closes its socket. Nothing reserves it after that,
    // so bind it soon.
    return probe.Port;
}
