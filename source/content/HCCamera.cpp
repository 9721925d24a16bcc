/*
 * Logs in to network cameras and shows their live streams through libVLC, which all cameras share
 * as one reference-counted instance. A login builds the stream URL, then a detached thread tests
 * whether the host can be reached and creates the instance; the thread leaves its result in a job
 * object. The owner collects that result by polling, and only then can a live view start. The
 * control on top must have its Poll called repeatedly: it starts the view once the login is
 * through and logs in again after a failure or a lost stream.
 */
#include "HCCamera.h"

#include "DebugUtils.h"
#include "VLCUtils.h"

#include <vlc/vlc.h>

#include <QRegularExpression>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t NowMs()
{
    // The steady clock keeps the reconnect interval right when the system time is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One lock guards all the fields, since login threads and camera owners both reach them.
struct TClientState {
    std::mutex Lock;
    int32_t Count = 0;
    libvlc_instance_t* Instance = nullptr;
    QString Pattern = QString::fromLatin1(DefaultCameraUrlPattern);
    TCameraReach Reach;
};

TClientState& Client()
{
    static TClientState state;
    return state;
}

// Tries each resolved address in turn until one accepts. The timeout applies per address, so a
// host with two silent addresses can take twice timeoutMs, besides the name lookup.
bool ReachByTcp(const QString& host, uint16_t port, int32_t timeoutMs)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (getaddrinfo(name.constData(), service.constData(), &hints, &list) != 0)
        return false;
    bool reached = false;
    for (addrinfo* a = list; a != nullptr && !reached; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof(error);
            // A writable socket only means that the connect attempt has finished, perhaps with a
            // refusal; SO_ERROR tells which. A poll result of 0 is the timeout and counts as not
            // reached.
            reached = poll(&p, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 &&
                      error == 0;
        }
        close(fd);
    }
    freeaddrinfo(list);
    return reached;
}

uint16_t StreamPort(const QUrl& url)
{
    if (url.port() > 0)
        return uint16_t(url.port());
    const QString scheme = url.scheme().toLower();
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 554;
}

}  // namespace

void SetCameraUrlPattern(const QString& pattern)
{
    std::lock_guard lock(Client().Lock);
    Client().Pattern = pattern.isEmpty() ? QString::fromLatin1(DefaultCameraUrlPattern) : pattern;
}

QString CameraUrlPattern()
{
    std::lock_guard lock(Client().Lock);
    return Client().Pattern;
}

void SetCameraReach(TCameraReach reach)
{
    std::lock_guard lock(Client().Lock);
    Client().Reach = std::move(reach);
}

// Returns an empty string for an address that is neither a plain host name nor an IP address. IPv6
// goes in brackets, so that its colons are not read as the port separator: "fe80::1" becomes
// "[fe80::1]".
QString BuildCameraUrl(const QString& pattern, const QString& address, uint16_t port, const QString& user,
                       const QString& password, int32_t channel, int32_t streamType)
{
    // A host name, an IPv4 address or an IPv6 address; nothing that could end the host part.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9._-]+$"));
    static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    const QString a = address.trimmed();
    QString hostPart;
    if (host.match(a).hasMatch())
        hostPart = a;
    else if (a.contains(':') && ipv6.match(a).hasMatch())
        hostPart = '[' + a + ']';
    else
        return QString();
    QString url = pattern;
    url.replace(QLatin1String("{address}"), hostPart);
    url.replace(QLatin1String("{port}"), QString::number(port));
    url.replace(QLatin1String("{channel}"), QString::number(channel));
    url.replace(QLatin1String("{stream}"), QString::number(streamType));
    // Percent-encoding keeps characters such as '@' or '/' from ending the user part early. It
    // also encodes braces, so a user named "{password}" is not filled in by the next replacement.
    url.replace(QLatin1String("{user}"), QString::fromLatin1(QUrl::toPercentEncoding(user)));
    url.replace(QLatin1String("{password}"), QString::fromLatin1(QUrl::toPercentEncoding(password)));
    return url;
}

QString MaskCameraUrl(const QString& url)
{
    QUrl u(url);
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("***"));
    return u.toString();
}

int32_t CameraClientInit()
{
    TClientState& c = Client();
    std::lock_guard lock(c.Lock);
    return ++c.Count;
}

// Creating a libVLC instance loads its plugins, which takes a while: the login thread does it,
// never the main thread.
libvlc_instance_t* CameraClientAcquireInstance()
{
    TClientState& c = Client();
    std::lock_guard lock(c.Lock);
    // With a count of 0 nobody would be left to release a new instance, so a login thread that
    // outlives the last camera gets null. Holding the lock throughout keeps two logins from
    // creating one each.
    if (c.Count > 0 && c.Instance == nullptr)
        c.Instance = CreateVlcInstance(false, false);
    return c.Instance;
}

int32_t CameraClientCleanup()
{
    TClientState& c = Client();
    std::lock_guard lock(c.Lock);
    if (c.Count == 0)
        return 0;
    // The last camera out releases the instance; a later login creates a fresh one.
    if (--c.Count == 0 && c.Instance != nullptr) {
        libvlc_release(c.Instance);
        c.Instance = nullptr;
    }
    return c.Count;
}

int32_t CameraClientInitCount()
{
    std::lock_guard lock(Client().Lock);
    return Client().Count;
}

libvlc_instance_t* CameraClientInstance()
{
    std::lock_guard lock(Client().Lock);
    return Client().Instance;
}

// Shared with the login thread, which may outlive the camera: a camera that goes away while its
// login still waits on the network does not wait for it.
struct THKWSCamera::TLoginJob {
    // -2 while the login runs, -1 when it failed, 0 or more as the login handle.
    std::atomic<int32_t> Result{-2};
};

THKWSCamera::THKWSCamera() { CameraClientInit(); }

THKWSCamera::~THKWSCamera()
{
    StopLiveView();
    Logout();
    // The decoder was made from the shared instance, so it must go before the cleanup below may
    // release that instance.
    m_video.reset();
    CameraClientCleanup();
}

bool THKWSCamera::Connect() { return Login(User, Password, LoginPort, Address); }

// True means only that the login has started; PollLogin delivers the outcome. False means that no
// usable URL came out, and the handle is -1 at once.
bool THKWSCamera::Login(const QString& user, const QString& password, uint16_t port, const QString& address)
{
    m_loginHandle = -2;
    // A thread from an earlier login still holds its own job, so its late result can't be mistaken
    // for this one's.
    m_job.reset();
    const QString pattern = UrlPattern.isEmpty() ? CameraUrlPattern() : UrlPattern;
    m_url = BuildCameraUrl(pattern, address, port, user, password, Channel, StreamType);
    const QUrl url(m_url);
    if (m_url.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        m_loginHandle = -1;
        XwLogger().Send(QStringLiteral("camera login refused"), address);
        return false;
    }
    XwLogger().Send(QStringLiteral("camera login"), MaskCameraUrl(m_url));
    TCameraReach reach;
    {
        // Copied under the lock and called without it, so a slow network test does not block the
        // other cameras.
        std::lock_guard lock(Client().Lock);
        reach = Client().Reach;
    }
    if (!reach)
        reach = ReachByTcp;
    auto job = std::make_shared<TLoginJob>();
    m_job = job;
    // The host goes to the thread as a copy of its own: a string sharing the QUrl's data would be
    // released on both threads.
    const QString urlHost = url.host();
    // The thread captures copies and the shared job, never the camera itself, which may be gone
    // before it ends. The port comes from the finished URL, as the pattern need not contain
    // {port}.
    std::thread([job, reach, host = QString(urlHost.constData(), urlHost.size()), streamPort = StreamPort(url)] {
        static std::atomic<int32_t> next{0};
        const bool ok = reach(host, streamPort, ConnectTimeMs) && CameraClientAcquireInstance() != nullptr;
        // The mask keeps handles from 0 to 0x3FFFFFFF even after the counter wraps to negative
        // values, so none can equal -1 or -2.
        job->Result = ok ? (next.fetch_add(1) & 0x3FFFFFFF) : -1;
    }).detach();
    return true;
}

// Moves a finished result into the login handle and drops the job; while the thread still runs,
// nothing changes.
void THKWSCamera::PollLogin()
{
    if (m_job == nullptr)
        return;
    const int32_t result = m_job->Result.load();
    if (result == -2)
        return;
    m_loginHandle = result;
    m_job.reset();
}

bool THKWSCamera::StartLiveView(int32_t width, int32_t height)
{
    PollLogin();
    if (m_loginHandle < 0 || width <= 0 || height <= 0)
        return false;
    // The decoder is kept across stops and reused; it is made here because the instance exists
    // only after a successful login.
    if (!m_video) {
        libvlc_instance_t* instance = CameraClientInstance();
        if (instance == nullptr)
            return false;
        m_video = std::make_unique<TVLCDec>(instance);
        m_video->SetStretch(true);
        m_video->SetMute(true);
    }
    m_video->OpenLocation(m_url, width, height);
    // No bitmap counts as a failed start. The login stays valid, so the view can be tried again
    // without a new one.
    if (m_video->Bitmap() == nullptr) {
        m_liveViewHandle = -1;
        return false;
    }
    m_liveViewHandle = m_loginHandle;
    return true;
}

bool THKWSCamera::StopLiveView()
{
    if (m_liveViewHandle < 0)
        return false;
    if (m_video)
        m_video->Close();
    m_liveViewHandle = -1;
    return true;
}

bool THKWSCamera::Logout()
{
    // Picks up a login that has just finished, so that it is logged out properly. One still
    // running is abandoned: its job is dropped and the result is false.
    PollLogin();
    m_job.reset();
    if (m_loginHandle < 0)
        return false;
    m_loginHandle = -1;
    return true;
}

TBitmap32* THKWSCamera::Frame() const { return m_video ? m_video->Bitmap() : nullptr; }

std::unique_lock<std::recursive_mutex> THKWSCamera::FrameLock() const
{
    // Without a decoder the caller still gets a held lock, on a stand-by mutex, and need not treat
    // that case apart.
    return m_video ? m_video->FrameLock() : std::unique_lock<std::recursive_mutex>(m_noFrameLock);
}

THKWSControl::~THKWSControl() { m_camera.reset(); }

void THKWSControl::SetParams(const QString& user, const QString& password, int32_t streamType,
                             const QString& address)
{
    // Unchanged values leave a running stream alone. Changed ones drop the camera, and the next
    // Connect uses them.
    if (user == m_user && password == m_password && streamType == m_streamType && address == m_address)
        return;
    Disconnect();
    m_user = user;
    m_password = password;
    m_streamType = streamType;
    m_address = address;
}

// Read when a live view starts; one already running keeps its size.
void THKWSControl::SetBounds(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
}

void THKWSControl::SetActive(bool active)
{
    m_active = active;
    if (active) {
        Connect();
        Poll();
    } else if (m_camera) {
        Disconnect();
    }
}

void THKWSControl::Connect()
{
    if (!m_camera)
        m_camera = std::make_unique<THKWSCamera>();
    m_camera->Address = m_address;
    m_camera->User = m_user;
    m_camera->Password = m_password;
    m_camera->StreamType = m_streamType;
    // Set at every attempt, so that Poll spaces out its retries from the start of the last one.
    m_lastAttemptMs = NowMs();
    m_camera->Connect();
}

void THKWSControl::Disconnect()
{
    if (!m_camera)
        return;
    m_camera->StopLiveView();
    m_camera->Logout();
    m_camera.reset();
}

void THKWSControl::Poll()
{
    if (!m_active || !m_camera)
        return;
    m_camera->PollLogin();
    // Logged in but not showing: a start that fails, for instance while the bounds are still 0, is
    // simply repeated at the next Poll without the reconnect wait.
    if (m_camera->LoginHandle() >= 0 && m_camera->LiveViewHandle() < 0) {
        m_camera->StartLiveView(m_width, m_height);
        return;
    }
    const bool lost = m_camera->LoginHandle() == -1 ||
                      (m_camera->LiveViewHandle() >= 0 && m_camera->Video() &&
                       (m_camera->Video()->IsEnded() || m_camera->Video()->GetState() == 7));
    // A lost stream is restarted only when no login is under way and ReconnectMs has passed since
    // the last attempt.
    if (lost && !m_camera->LoginPending() && NowMs() - m_lastAttemptMs >= THKWSCamera::ReconnectMs) {
        m_camera->StopLiveView();
        m_camera->Logout();
        Connect();
    }
}
