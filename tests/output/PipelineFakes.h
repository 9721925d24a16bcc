#pragma once
// Test doubles of what the output takes from the main form, the layout editor and the setup tools,
// documents of one controller per family, and a datagram listener on a fixed loopback port.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRect>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "LEDControlIntf.h"
#include "LayoutServices.h"
#include "MainFormServices.h"
#include "SetupToolServices.h"
#include "ShellServices.h"
#include "VrLEDChipHelper.h"

// A program as the shell's current item: only its speed and brightness matter to the output.
class FakeProgram : public TInterfacedObjectEx, public ILEDDraw, public ILEDItem {
public:
    FakeProgram(int32_t speed, int32_t brightness)
    {
        Rec.Speed = speed;
        Rec.Brightness = brightness;
    }
    TLEDItemRec Rec;
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 2; }
    QString GetName() override { return Rec.Name; }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool) override {}
    void RenumberNames() override {}
    ILEDDrawListPtr GetWindows() override { return nullptr; }
    void Reserved(int32_t) override {}
    void AddWindow(ILEDDrawPtr) override {}
    void RemoveWindow(const ILEDDrawPtr&) override {}
    TLEDItemRec GetItemRec() override { return Rec; }
    void SetItemRec(const TLEDItemRec& rec) override { Rec = rec; }
    ILEDDrawPtr NewWindow() override { return nullptr; }
    void Update() override {}
};

class FakeLayout : public ILayoutProvider {
public:
    TLEDControlHelper Doc;
    int Loads = 0;
    TLEDControlHelper* Document() override { return &Doc; }
    void LoadAutoSavedConfig() override { ++Loads; }
};

// The play window: its bitmap is the frame as painted; CaptureWindow leaves it as it is.
class FakePlayForm : public IPlayForm {
public:
    explicit FakePlayForm(int w = 64, int h = 32) : W(w), H(h) {}
    int32_t W, H;
    TBitmap32 Frame;
    // Painted again after every ResetBitmap, as the screen would on its next tick.
    std::function<void(TBitmap32&)> Paint;
    std::atomic<int> Captures{0};

    int32_t ClientWidth() const override { return W; }
    int32_t ClientHeight() const override { return H; }
    void SetClientSize(int32_t w, int32_t h) override { W = w, H = h; }
    void PaintFrame(const TBitmap32&, const QRect&, int32_t, int32_t) override {}
    TBitmap32* Bitmap() override { return Frame.Empty() ? nullptr : &Frame; }
    int32_t Left() const override { return 0; }
    int32_t Top() const override { return 0; }
    void ResetBitmap() override
    {
        Frame.SetSize(W, H);
        Frame.Clear(0xFF000000);
        if (Paint)
            Paint(Frame);
    }
    void CaptureWindow() override { ++Captures; }
};

// The main form with its own fake play window; PlayWindow points elsewhere (or nowhere) where a
// test needs a real window or none.
class FakeMainForm : public TMainFrmServices {
public:
    FakePlayForm Play;
    IPlayForm* PlayWindow = &Play;
    void AutoCloseMessageBox(const QString&, int32_t) override {}
    IPlayForm* PlayForm() override { return PlayWindow; }
};

class FakeParamForm : public IParamForm {
public:
    QString Status;
    QString Address = QStringLiteral("192.168.1.20");
    bool GaugeVisible = false;
    int32_t GaugeMax = 0, GaugeValue = 0;
    void SetGaugeVisible(bool v) override { GaugeVisible = v; }
    void SetGaugeRange(int32_t m) override { GaugeMax = m; }
    void SetGaugeProgress(int32_t v) override { GaugeValue = v; }
    void SetStatusText(const QString& t) override { Status = t; }
    QString BaseAddress() const override { return Address; }
    int32_t ChannelOrderIndex() const override { return 2; }
    int32_t WhiteChannelIndex() const override { return 0; }
    // No lists to reset: the commands under test read none of them.
    void ResetSelections() override {}
};

// Registers the layout double for one test and clears it again.
struct RegisteredServices {
    FakeLayout Layout;
    RegisteredServices() { glimora::SetLayoutProvider(&Layout); }
    ~RegisteredServices() { glimora::SetLayoutProvider(nullptr); }
};

// A network master of the given model with one sub-controller of the given ports; node i of
// port p sits at (i mod width, p).
inline TMasterControl* AddMaster(TLEDControlHelper& doc, uint8_t model, int ports, int pixels, int nodesPerPort,
                                 int width)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(model);
    auto* sub = new TSDFenControl;
    sub->SetLayout(ports, pixels, false);
    sub->Coms().Clear();
    sub->Coms().Build(ports, pixels, sub);
    sub->SetMaster(m.get());
    for (int p = 0; p < ports; ++p) {
        for (int i = 0; i < nodesPerPort; ++i) {
            auto node = TLnfData::Create();
            node->Column = i % width;
            node->Row = p;
            node->X = static_cast<float>(node->Column);
            node->Y = static_cast<float>(node->Row);
            sub->Coms().Get(p)->Add(node);
        }
    }
    TMasterControl* raw = m.get();
    doc.AddControl(std::move(m));
    return raw;
}

// Listens on 127.0.0.1 at a family's fixed port. Another program of the machine may hold the
// port for a moment; the bind is retried for a few seconds.
class PortListener {
public:
    explicit PortListener(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int size = 8 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        for (int i = 0; i < 100; ++i) {
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                m_bound = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PortListener() { close(m_fd); }
    bool Bound() const { return m_bound; }

    struct Datagram {
        std::vector<uint8_t> Bytes;
        std::chrono::steady_clock::time_point At;
    };
    // The next datagram, or an empty one after waitMs. Its time is when the kernel queued it, not
    // when this thread woke to read it.
    Datagram Receive(int waitMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) != 1)
            return {};
        std::vector<uint8_t> buf(2048);
        iovec io{buf.data(), buf.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd, &msg, 0);
        buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
        const auto now = std::chrono::steady_clock::now();
        auto at = now;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
                continue;
            timespec queued{}, wall{};
            std::memcpy(&queued, CMSG_DATA(c), sizeof queued);
            clock_gettime(CLOCK_REALTIME, &wall);
            const auto ago = std::chrono::seconds(wall.tv_sec - queued.tv_sec) +
                             std::chrono::nanoseconds(wall.tv_nsec - queued.tv_nsec);
            if (ago.count() > 0 && ago < std::chrono::seconds(1))
                at = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(ago);
        }
        return {std::move(buf), at};
    }
    // Everything that arrives until the line has been quiet for quietMs.
    std::vector<Datagram> Drain(int quietMs)
    {
        std::vector<Datagram> all;
        for (Datagram d = Receive(quietMs); !d.Bytes.empty(); d = Receive(quietMs))
            all.push_back(std::move(d));
        return all;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};
