/*
 * Exercises the host helpers for neighbour entries, interface lookup, power, autostart and backup
 * folders. Most tests install a recorder through glimora::SetHostActions, call a free function and
 * then read the commands it issued back from Lines() or Calls. The RealActions tests construct the
 * real implementation instead, and those that could write an autostart file point XDG_CONFIG_HOME
 * at a temporary folder first. The host object and the environment are shared by the whole
 * process, so a value set there outlives the call that set it.
 */
#include "sysTool.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Gives each test a fresh recorder with four interfaces. They are listed out of index order on
// purpose, so a result sorted by index cannot come from list order by luck. lo must stay the first
// element: tests call resize(1) to keep only the loopback.
class HostActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_shared<TRecordingSystemActions>();
        host->Interfaces = {
            {"lo", 1, "127.0.0.1", "255.0.0.0", true, true, true},
            {"wlan0", 3, "10.0.0.7", "255.255.255.0", true, true, false},
            {"eth1", 4, "192.168.2.9", "255.255.255.0", false, false, false},  // down
            {"eth0", 2, "192.168.1.5", "255.255.255.0", true, true, false},
        };
        glimora::SetHostActions(host);
    }
    // After this HostActions() falls back to a TRealSystemActions, so later tests do not write
    // into this recorder.
    void TearDown() override { glimora::SetHostActions(nullptr); }

    std::shared_ptr<TRecordingSystemActions> host;
};

TEST(HardwareText, FromAddressText)
{
    const struct {
        const char* ip;
        const char* text;
    } cases[] = {
        {"10.0.0.255", "66-88-0A-00-00-FF"},
        {"192.168.1.10", "66-88-C0-A8-01-0A"},
        {"192.168.001.010", "66-88-C0-A8-01-0A"},
        {"1.2.3", ""},
        {"1.2.3.256", ""},
        {"1.2.3.4.5", ""},
        {"a.b.c.d", ""},
        {"1.2.3.4 dev lo", ""},
        {"1.2.3.-4", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that a rejected address clears the output instead of leaving
        // the old text.
        QString text = "unchanged";
        IPToHardwareText(c.ip, text);
        EXPECT_EQ(text, c.text) << c.ip;
    }
}

TEST(IPRange, StopsBelow255)
{
    // Only the last octet counts up and 254 is the last value used, so ten addresses from .250
    // shrink to five.
    EXPECT_EQ(GetIPRange("192.168.1.250", 10),
              (QStringList{"192.168.1.250", "192.168.1.251", "192.168.1.252", "192.168.1.253", "192.168.1.254"}));
    EXPECT_EQ(GetIPRange("192.168.001.010", 2), (QStringList{"192.168.1.10", "192.168.1.11"}));
    EXPECT_TRUE(GetIPRange("192.168.1.255", 3).isEmpty());
    EXPECT_TRUE(GetIPRange("192.168.1.10", 0).isEmpty());
    EXPECT_TRUE(GetIPRange("192.168.1.10", -5).isEmpty());
    EXPECT_TRUE(GetIPRange("192.168.1", 3).isEmpty());
    EXPECT_TRUE(GetIPRange("192.168.1.x", 3).isEmpty());
}

TEST(ArpList, ComparesAddressesNotSubstrings)
{
    const QStringList lines = {
        "192.168.1.10 dev eth0 lladdr 66:88:c0:a8:01:01 PERMANENT",  // .1's hardware text on .10
        "  192.168.1.11          66-88-c0-a8-01-0b     static",       // a Windows arp -a line
        "192.168.1.12 dev eth0 lladdr 66:88:c0:a8:01:0c PERMANENT",
        "192.168.1.13 dev eth0 FAILED",
    };
    EXPECT_FALSE(FindInArpList("192.168.1.1", lines));
    // Separator and letter case do not matter: dashes here and colons on the next entry both
    // match.
    EXPECT_TRUE(FindInArpList("192.168.1.11", lines));
    EXPECT_TRUE(FindInArpList("192.168.1.12", lines));
    EXPECT_FALSE(FindInArpList("192.168.1.13", lines));
    EXPECT_FALSE(FindInArpList("192.168.1", lines));
}

TEST_F(HostActionsTest, NeighbourEntriesAreArgumentLists)
{
    SetStaticNeighbors("192.168.1.10", 2, false);
    EXPECT_EQ(host->Lines(), (QStringList{
                                 "ip neigh replace 192.168.1.10 lladdr 66:88:c0:a8:01:0a dev eth0 nud permanent",
                                 "ip neigh replace 192.168.1.11 lladdr 66:88:c0:a8:01:0b dev eth0 nud permanent",
                             }));
    ASSERT_EQ(host->Calls.size(), 2u);
    EXPECT_EQ(host->Calls[0].Arguments.size(), 9);  // one argument a word, no shell line

    host->Calls.clear();
    // The flush has to come first, since afterwards it would remove the permanent entries just
    // written. From .254 only one address is left, so a count of 5 gives one replace.
    SetStaticNeighbors("192.168.1.254", 5, true);
    EXPECT_EQ(host->Lines(), (QStringList{
                                 "ip neigh flush dev eth0 nud permanent",
                                 "ip neigh replace 192.168.1.254 lladdr 66:88:c0:a8:01:fe dev eth0 nud permanent",
                             }));
}

TEST_F(HostActionsTest, NeighbourInterfaceChoice)
{
    // No interface on the controllers' subnet: the preferred one (lowest index that runs).
    SetStaticNeighbors("172.16.0.1", 1, false);
    ASSERT_EQ(host->Calls.size(), 1u);
    // Counting from neigh as 0, argument 6 is the word after dev.
    EXPECT_EQ(host->Calls[0].Arguments.value(6), "eth0");
    host->Calls.clear();
    SetStaticNeighbors("10.0.0.20", 1, false);
    EXPECT_EQ(host->Calls.at(0).Arguments.value(6), "wlan0");

    host->Calls.clear();
    host->Interfaces.resize(1);  // loopback only
    SetStaticNeighbors("192.168.1.10", 1, true);
    // Without a usable interface even the requested flush is held back.
    EXPECT_TRUE(host->Calls.empty());
}

TEST_F(HostActionsTest, MalformedAddressIssuesNoCommand)
{
    // The last entry is well formed but yields an empty range, so it must behave like the
    // malformed ones.
    for (const char* ip : {"192.168.1", "192.168.1.10; reboot", "192.168.1.300", "", "192.168.1.255"}) {
        SetStaticNeighbors(ip, 3, true);
        EXPECT_FALSE(CheckStaticNeighbors(ip, 3)) << ip;
    }
    // Checked once for the whole loop: no flush was issued despite the true flag, and the check
    // did not even query the table.
    EXPECT_TRUE(host->Calls.empty());
}

TEST_F(HostActionsTest, CheckStaticNeighborsReadsTheNeighbourTable)
{
    // Canned output is keyed by program name, so any ip command gets this table.
    host->Outputs["ip"] =
        "192.168.1.10 dev eth0 lladdr 66:88:c0:a8:01:0a PERMANENT\n"
        "192.168.1.11 dev eth0 lladdr 66:88:c0:a8:01:0b PERMANENT\n";
    EXPECT_TRUE(CheckStaticNeighbors("192.168.1.10", 2));
    EXPECT_EQ(host->Lines().value(0), "ip neigh show");
    // The third address, .12, has no line, and one missing entry fails the whole check.
    EXPECT_FALSE(CheckStaticNeighbors("192.168.1.10", 3));
    host->RunResult = false;
    // The table still lists .10, but a failed command outweighs its output.
    EXPECT_FALSE(CheckStaticNeighbors("192.168.1.10", 1));
}

TEST_F(HostActionsTest, LocalInterfaces)
{
    QStringList list{"kept"};
    EXPECT_TRUE(GetLocalInterfaces(list));
    EXPECT_EQ(list, (QStringList{"kept", "192.168.1.5", "10.0.0.7"}));  // by index, up only, no loopback

    QString name, index = "old";
    bool preferred = false;
    GetNetInterfaceInfo(name, index, preferred);
    EXPECT_EQ(name, "eth0");
    EXPECT_EQ(index, "2");
    EXPECT_TRUE(preferred);
    EXPECT_EQ(GetNetInterfaceNumber(), 2);

    host->Interfaces.resize(1);
    QStringList none;
    EXPECT_FALSE(GetLocalInterfaces(none));
    EXPECT_TRUE(none.isEmpty());
    // With no usable interface the caller's index text is left alone, while the numeric variant
    // reports -1.
    QString kept = "7";
    GetNetInterfaceIndex(kept);
    EXPECT_EQ(kept, "7");
    EXPECT_EQ(GetNetInterfaceNumber(), -1);
}

TEST_F(HostActionsTest, PowerAutostartAndTasks)
{
    EXPECT_TRUE(ShutdownComputer());
    EXPECT_TRUE(RebootComputer());
    // Leaves nothing in the recorder, so five calls give four lines and Calls[2] is the first
    // autostart.
    DeleteScheduledTask("RunApp");
    SetAutoRun("GlimoraVideo", "/opt/glimora/GlimoraVideo", true);
    SetAutoRun("GlimoraVideo", "/opt/glimora/GlimoraVideo", false);
    EXPECT_EQ(host->Lines(), (QStringList{
                                 "systemctl poweroff",
                                 "systemctl reboot",
                                 "GlimoraVideo /opt/glimora/GlimoraVideo on",
                                 "GlimoraVideo /opt/glimora/GlimoraVideo off",
                             }));
    EXPECT_EQ(host->Calls[0].Kind, "run");
    EXPECT_EQ(host->Calls[2].Kind, "autostart");
}

TEST(AutostartEntry, QuotesTheProgramPath)
{
    // Two escaping layers stack up: quoting turns $ into \$, then the desktop file's string rule
    // doubles the backslash to \\$. A single backslash therefore ends up as four. A percent sign
    // is doubled because it would otherwise start a field code.
    EXPECT_EQ(AutostartEntryText("GlimoraVideo", "/opt/My App/run$1 \"x\" 100%\\b"),
              "[Desktop Entry]\nType=Application\nName=GlimoraVideo\n"
              "Exec=\"/opt/My App/run\\\\$1 \\\\\"x\\\\\" 100%%\\\\\\\\b\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    // A line break would begin a second key in the entry, so the path is refused whole and the
    // text is empty.
    EXPECT_EQ(AutostartEntryText("GlimoraVideo", "/opt/a\nExec=/bin/evil"), "");
    EXPECT_EQ(AutostartEntryText("GlimoraVideo", ""), "");
}

TEST(RealActions, AutostartFileInTheConfigFolder)
{
    TempHome home;
    // A null array means the variable was unset and an empty one that it was set to nothing; the
    // restore at the end needs that difference.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.Path().toLocal8Bit());
    TRealSystemActions real(false);
    const QString file = home.File("autostart/GlimoraVideo.desktop");
    EXPECT_TRUE(real.SetAutostart("GlimoraVideo", "/opt/glimora/GlimoraVideo", true));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/glimora/GlimoraVideo\"\n"));
    f.close();
    // A name never leaves the folder.
    EXPECT_TRUE(real.SetAutostart("../../x", "/bin/true", true));
    // Each slash becomes an underscore and a GlimoraVideo. prefix is added, whereas the name
    // GlimoraVideo itself gives plain GlimoraVideo.desktop.
    EXPECT_TRUE(QFile::exists(home.File("autostart/GlimoraVideo.._.._x.desktop")));
    EXPECT_FALSE(QFile::exists(home.File("x.desktop")));
    EXPECT_TRUE(real.SetAutostart("GlimoraVideo", "", false));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(real.SetAutostart("GlimoraVideo", "", false));  // nothing to remove
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(RealActions, DryRunRunsNothing)
{
    TempHome home;
    TRealSystemActions dry(true);
    // "false" would fail if it ran; in a dry run it is only logged.
    QString out = "x";
    EXPECT_TRUE(dry.Run("false", {}, &out));
    // The output is cleared even though nothing ran, so a caller does not read stale text as a
    // result.
    EXPECT_EQ(out, "");
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.Path().toLocal8Bit());
    EXPECT_TRUE(dry.SetAutostart("GlimoraVideo", "/bin/true", true));
    EXPECT_FALSE(QFile::exists(home.File("autostart/GlimoraVideo.desktop")));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);

    qputenv("GLIMORA_DRY_RUN", "1");
    EXPECT_TRUE(TRealSystemActions().DryRun());
}

TEST(RealActions, DefaultHostActionsOnlyLog)
{
    glimora::SetHostActions(nullptr);
    // The pointer form of the cast yields null on a type mismatch, which the assertion catches
    // before the dereference.
    auto* real = dynamic_cast<TRealSystemActions*>(&glimora::HostActions());
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(real->DryRun());
}

TEST(BackupRoot, ConfiguredOrBesideTheProgram)
{
    TempHome home;
    qunsetenv("GLIMORA_BACKUP_ROOT");
    QString drive;
    GetLastFixedDrive(drive);
    EXPECT_EQ(drive, home.Path() + "/");
    qputenv("GLIMORA_BACKUP_ROOT", "/srv/backup");
    GetLastFixedDrive(drive);
    // A trailing slash is added to the configured root, so callers can append a name directly.
    EXPECT_EQ(drive, "/srv/backup/");
    QStringList drives{"a", "b"};
    GetLogicalDrives(drives);
    // The list is replaced, unlike GetLocalInterfaces, which appends to what the caller passed.
    EXPECT_EQ(drives, QStringList{"/srv/backup/"});
    qunsetenv("GLIMORA_BACKUP_ROOT");
}

TEST(HostName, IsTheMachineName)
{
    QString name;
    GetHostNameFromRegistry(name);
    EXPECT_FALSE(name.isEmpty());
}

}  // namespace
