/*
 * Runs the console session on socket and timer signals. An attempt sends the hello and starts a
 * timer, and the first frame that comes back settles it; m_done is set while an attempt is open,
 * which is how the handlers tell an attempt from a running session. Received bytes pass through
 * the frame reader to HandlePacket, which writes file pieces at once but posts commands as events.
 * ExecuteConsoleCommand then drives the host and acknowledges some of the codes.
 */
#include "ConsoleLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include "AppPaths.h"
#include "DebugUtils.h"
#include "LanguageManager.h"
#include "LEDView.h"
#include "MainSettings.h"
#include "MessageBoxes.h"
#include "RemoteHost.h"
#include "ResourceStrings.h"
#include "sysTool.h"

using namespace glimora::console;

const QString TConsoleLink::SConnectConsoleError = QStringLiteral("无法连接控制台");
const QString TConsoleLink::SConnectConsoleTimeout = QStringLiteral("连接控制台超时");
const QString TConsoleLink::SWarning = QStringLiteral("警告");

namespace {

class TConsoleCommandEvent : public QEvent {
public:
    explicit TConsoleCommandEvent(int32_t code) : QEvent(TConsoleLink::WM_CONSOLECOMMAND), Code(code) {}
    int32_t Code;
};

QString HostName()
{
    QString name;
    GetHostNameFromRegistry(name);
    return name;
}

}  // namespace

TConsoleLink::TConsoleLink(IRemoteHost& host, QWidget* messageParent)
    : m_host(host), m_messageParent(messageParent), m_packets(HostName())
{
    m_helloTimer.setSingleShot(true);
    connect(&m_helloTimer, &QTimer::timeout, this, [this] { Finish(false, SConnectConsoleTimeout); });
    connect(&IdTCPClient1, &QTcpSocket::connected, this, [this] {
        SendToConsole(m_packets.BuildHello());
        m_helloTimer.start(HelloTimeoutMs);
    });
    // While the hello timer runs, an error is left to the disconnected handler or the timer;
    // before that, a refused or unreachable host ends the attempt here.
    connect(&IdTCPClient1, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_done && !m_helloTimer.isActive())
            Finish(false, SConnectConsoleError);
    });
    connect(&IdTCPClient1, &QTcpSocket::readyRead, this, [this] { ReadConsole(); });
    connect(&IdTCPClient1, &QTcpSocket::disconnected, this, [this] {
        if (m_done)
            Finish(false, m_helloTimer.isActive() ? SConnectConsoleTimeout : SConnectConsoleError);
        m_readerRunning = false;
        m_reader.Clear();
        ResetCounters();
    });
}

TConsoleLink::~TConsoleLink()
{
    // abort() can emit disconnected straight away; with m_done cleared, that handler shows no
    // message box and calls nobody back during destruction.
    m_done = nullptr;
    // An unfinished file is dropped, never left half-written in the media folder.
    DropFile();
    IdTCPClient1.abort();
}

bool TConsoleLink::Connected() const { return IdTCPClient1.state() == QAbstractSocket::ConnectedState; }

void TConsoleLink::ConnectConsoleAsync(const QString& host, uint16_t port, std::function<void(bool)> done)
{
    if (m_done) {
        // One attempt at a time; a second request fails without disturbing the first.
        if (done)
            done(false);
        return;
    }
    // Set before the socket is touched, because the error, disconnect and read handlers take an
    // empty m_done to mean that no attempt is open.
    m_done = std::move(done);
    m_reader.Clear();
    if (Connected()) {
        SendToConsole(m_packets.BuildHello());
        m_helloTimer.start(HelloTimeoutMs);
        return;
    }
    IdTCPClient1.abort();
    IdTCPClient1.connectToHost(host, port);
}

bool TConsoleLink::ConnectConsole(const QString& host)
{
    QEventLoop loop;
    bool result = false;
    bool finished = false;
    ConnectConsoleAsync(host, static_cast<uint16_t>(m_host.Settings().ConsolePort), [&](bool ok) {
        result = ok;
        finished = true;
        loop.quit();
    });
    // The callback may already have run, for instance when another attempt is open. quit() has no
    // effect on a loop that has not started, so exec() would then wait for good.
    if (!finished)
        loop.exec();
    return result;
}

void TConsoleLink::Finish(bool ok, const QString& message)
{
    m_helloTimer.stop();
    // Emptied before abort() and the message box, as both can lead back into the handlers: they
    // then see no open attempt, and done is called just once.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (!ok) {
        IdTCPClient1.abort();
        m_reader.Clear();
        // The texts are the built-in ones; the box shows them in the interface language.
        const QString text = message == SConnectConsoleError
                                 ? glimora::ResString(rs::SConnectConsoleError)
                                 : TLanguageManager::Text(QStringLiteral("TMainFrm.#") + message, message);
        glimora::ShowMessageBox(m_messageParent, text, glimora::ResString(rs::SWarning));
    }
    if (done)
        done(ok);
}

bool TConsoleLink::DisconnectConsole()
{
    if (!Connected())
        return true;
    SendToConsole(m_packets.BuildBye());
    // The goodbye leaves before the link closes.
    IdTCPClient1.waitForBytesWritten(200);
    ResetCounters();
    IdTCPClient1.disconnectFromHost();
    // Waiting is only valid while the socket is still closing. Both waits are capped at 200 ms, so
    // a silent console holds the caller for about 0.4 s before abort() cuts the link.
    if (IdTCPClient1.state() != QAbstractSocket::UnconnectedState)
        IdTCPClient1.waitForDisconnected(200);
    IdTCPClient1.abort();
    m_readerRunning = false;
    m_reader.Clear();
    m_host.SetPlaying(false, true);
    return true;
}

void TConsoleLink::SendToConsole(const QByteArray& packet)
{
    if (!Connected())
        return;
    IdTCPClient1.write(TClientData::Frame(packet));
}

void TConsoleLink::ReportToConsole()
{
    TLEDView* view = m_host.CurrentView();
    if (!view)
        return;
    const int32_t count = view->GetItemCount();
    const auto item = m_host.CurrentItem();
    const int32_t index = item ? view->GetItems()->IndexOf(item) : -1;
    // Programs are counted from 1 on the wire: index 2 is sent as 3. With no current item, or one
    // not in the list, the item count goes out instead, so an empty list gives 0 and is reported
    // as stopped.
    const int32_t number = index >= 0 ? index + 1 : count;
    uint8_t state = m_host.Paused() ? csPaused : m_host.Playing() ? csPlaying : csStopped;
    if (number == 0)
        state = csStopped;
    SendToConsole(m_packets.BuildStatus(number, state));
}

void TConsoleLink::SendProgramList()
{
    TLEDView* view = m_host.CurrentView();
    SendToConsole(m_packets.BuildProgramList(view ? view->GetVideoFileNames() : QStringList()));
    ReportToConsole();
}

// --- the console's packets -----------------------------------------------------------------------

void TConsoleLink::ReadConsole()
{
    m_reader.Append(IdTCPClient1.readAll());
    QByteArray frame;
    // One read may hold several frames or part of one, so frames are taken until the reader asks
    // for more; the rest stays buffered for the next call.
    for (;;) {
        const auto result = m_reader.Next(frame);
        if (result == TConsoleFrameReader::TResult::NeedMore)
            return;
        if (result == TConsoleFrameReader::TResult::Broken) {
            XwLogger().Send(QStringLiteral("console"), QStringLiteral("bad frame length, link closed"));
            if (m_done) {
                Finish(false, SConnectConsoleError);
            } else {
                DropFile();
                IdTCPClient1.abort();
            }
            return;
        }
        if (m_done) {
            // The hello's answer: its content is not examined.
            m_helloTimer.stop();
            SendProgramList();
            // Set before the loop goes on, so that frames behind the answer in the same read are
            // already handled as packets.
            m_readerRunning = true;
            Finish(true, QString());
            continue;
        }
        if (!m_readerRunning)
            continue;
        if (const auto packet = ReadConsolePacket(frame))
            HandlePacket(*packet);
    }
}

void TConsoleLink::HandlePacket(const TConsolePacket& packet)
{
    switch (packet.Kind) {
    case TConsolePacket::TKind::Command:
        // Codes 7 and 8 select a program: the console's 3 becomes index 2, handed to the host
        // before the command that uses it is posted.
        if (packet.Code == 7 || packet.Code == 8)
            m_host.SetRequestedProgram(packet.Program - 1);
        PostCommand(packet.Code);
        break;
    case TConsolePacket::TKind::FileStart:
        StartFile(packet);
        break;
    case TConsolePacket::TKind::FileData:
        AddFileData(packet.Data);
        break;
    }
}

void TConsoleLink::PostCommand(int32_t code) { QCoreApplication::postEvent(this, new TConsoleCommandEvent(code)); }

// Begins a new transfer after dropping an unfinished one. When the name is refused or the file
// cannot be opened, m_file stays empty and AddFileData ignores the pieces that follow.
void TConsoleLink::StartFile(const TConsolePacket& packet)
{
    DropFile();
    const QString name = AcceptedFileName(packet.FileName);
    if (name.isEmpty()) {
        XwLogger().Send(QStringLiteral("console file refused"), packet.FileName);
        return;
    }
    const QString folder = MediaFolder.isEmpty() ? glimora::BesideProgram(QStringLiteral("AVI")) : MediaFolder;
    if (!QDir().mkpath(folder))
        return;
    m_file = std::make_unique<glimora::TAtomicFileStream>(QDir(folder).filePath(name));
    if (!m_file->IsOpen()) {
        m_file.reset();
        return;
    }
    m_fileSize = packet.FileSize;
    m_fileReceived = 0;
    // An announced size of 0 needs no data piece to complete it, so this empty piece stores the
    // file at once.
    AddFileData({});
}

void TConsoleLink::AddFileData(const QByteArray& bytes)
{
    if (!m_file)
        return;
    // More bytes than announced drop the whole file: with 100 announced and 90 received, a piece
    // of 20 would make 110. A short write does the same, and later pieces are ignored until the
    // next file start.
    if (m_fileReceived + bytes.size() > m_fileSize || m_file->Write(bytes.constData(), bytes.size()) != bytes.size()) {
        DropFile();
        return;
    }
    m_fileReceived += bytes.size();
    if (m_fileReceived < m_fileSize)
        return;
    const QString fileName = m_file->FileName();
    // A file of the same name that was there before is kept beside the new one; without that
    // copy the new one is not stored.
    const bool kept = !QFile::exists(fileName) || glimora::BackupFile(fileName, fileName + QStringLiteral(".bak"));
    const bool stored = kept && m_file->Commit();
    m_file.reset();
    ResetCounters();
    if (!stored)
        return;
    PendingFile = fileName;
    PostCommand(10);
}

void TConsoleLink::DropFile()
{
    if (m_file) {
        m_file.reset();
    }
    ResetCounters();
}

void TConsoleLink::ResetCounters()
{
    m_fileSize = 0;
    m_fileReceived = 0;
}

// --- commands on the main thread -----------------------------------------------------------------

bool TConsoleLink::event(QEvent* e)
{
    if (e->type() == WM_CONSOLECOMMAND) {
        ExecuteConsoleCommand(static_cast<TConsoleCommandEvent*>(e)->Code);
        return true;
    }
    return QObject::event(e);
}

// Sends the code where a status packet has its state, with the requested program counted from 1:
// index 2 and code 4 give program 3, state 4. A negative code goes out as its byte value, -1 as
// 255.
void TConsoleLink::Acknowledge(int32_t code)
{
    SendToConsole(m_packets.BuildStatus(m_host.RequestedProgram() + 1, static_cast<uint8_t>(code)));
}

void TConsoleLink::ExecuteConsoleCommand(int32_t code)
{
    switch (code) {
    case 0:
        m_host.StopCommand();
        Acknowledge(0);
        break;
    case 1:
        m_host.SwitchPlaying(false);
        Acknowledge(1);
        break;
    case 2:
    case 3:
        Acknowledge(code);
        break;
    case 4:
        m_host.SetPaused(true, true);
        Acknowledge(4);
        break;
    case 7:
        m_host.SelectRequestedProgram(false);
        break;
    // Selects and starts in one command; the answer is 1, the code of the start command and also
    // the value of csPlaying.
    case 8:
        m_host.SelectRequestedProgram(false);
        m_host.SwitchPlaying(false);
        Acknowledge(1);
        break;
    case 10: {
        if (PendingFile.isEmpty())
            break;
        TLEDView* view = m_host.CurrentView();
        const QString name = QFileInfo(PendingFile).fileName();
        // A file that replaced one already listed needs no second entry, so no new list is sent.
        // PendingFile is cleared either way, and a repeated command 10 then does nothing.
        if (view && !view->GetVideoFileNames().contains(name)) {
            m_host.AddVideoProgram(PendingFile);
            PendingFile.clear();
            SendProgramList();
        } else {
            PendingFile.clear();
        }
        break;
    }
    default:
        if (code < 0)
            Acknowledge(code);
        break;
    }
}
