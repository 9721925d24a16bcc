/*
 * Drives the system and advanced settings dialogs through their controls and checks where each
 * value ends up: the main form's state, the INI file, the recorded system actions or the message
 * boxes. The fixture supplies actions, boxes and home, and each test builds its own main form on
 * them. Some controls store at once through their handlers while others wait for OK, so many tests
 * cancel, reopen and compare. The last tests put a fake modem on a pseudo-terminal and a fake
 * console on a local socket.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BitPanels.h"
#include "ConsoleLink.h"
#include "IniFiles.h"
#include "LanguageManager.h"
#include "MainFrm.h"
#include "Injectables.h"
#include "MainFrmTestUtil.h"
#include "PtyPair.h"
#include "RemoteInputs.h"
#include "RemoteTestUtil.h"
#include "SetupTestUtil.h"
#include "SetupFrm.h"
#include "TestSupport.h"
#include "WhiteBlanceFrm.h"
#include "sysTool.h"

namespace {

using namespace mainfrmtest;

// Opens the dialog without a modal loop, so a test can set controls line by line. Reopening yields
// the same dialog object, which is why the tests reassign one pointer.
class SetupFrmTest : public setuptest::TRecordedActionsFixture {
protected:
    // The dialog as the main window opens it, at noon.
    TSetupFrm* Open(TMainFrm& form)
    {
        TSetupFrm* dialog = OpenSystemSettings(form, false);
        // A fixed noon makes "past" and "later" independent of the hour at which the test runs.
        dialog->Now = [] { return QTime(12, 0, 0); };
        return dialog;
    }
    QString Stored(const QString& key) { return TIniFile(home.File("Tessivox.ini")).ReadString("Main", key, "<none>"); }
};

bool HasChinese(const QString& text)
{
    // The range spans the CJK ideographs from extension A to the end of the basic block;
    // full-width punctuation lies outside it and does not count.
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9FFF}]"));
    return han.match(text).hasMatch();
}

// Looks at labels, buttons and group box titles only. Other objects leave text empty and so are
// never listed; window titles and tooltips are not covered.
QStringList UntranslatedControls(QWidget* window)
{
    QStringList found;
    for (QObject* o : window->findChildren<QObject*>()) {
        QString text;
        if (auto* l = qobject_cast<QLabel*>(o))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            text = g->title();
        if (HasChinese(text))
            found << TLanguageManager::FormClassOf(o) + " #" + text;
    }
    return found;
}

}  // namespace

TEST_F(SetupFrmTest, AShutdownInThePastIsRefusedAndALaterOneArmsAtOnce)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);

    // One minute before the dialog's noon, so the time is already past when the box is checked.
    // The order matters: checking runs the handler at once with the time then in the field.
    dialog->dtpShutdown->setTime(QTime(11, 59, 0));
    dialog->chkShutdown->setChecked(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "警告: 时间要大于现在时间");
    EXPECT_FALSE(form.State().MainSettings.Shutdown);
    EXPECT_FALSE(dialog->chkShutdown->isChecked()) << "the refused switch goes back";
    EXPECT_EQ(Stored("Shutdown"), "<none>");

    // The refused attempt left the box unchecked, so checking it again is a real change and runs
    // the handler a second time.
    dialog->dtpShutdown->setTime(QTime(12, 30, 0));
    dialog->chkShutdown->setChecked(true);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form.State().MainSettings.Shutdown) << "armed before OK";
    EXPECT_EQ(glimora::SettingTimeToTime(form.State().MainSettings.ShutdownTime), QTime(12, 30, 0));
    EXPECT_EQ(Stored("Shutdown"), "1");
    EXPECT_EQ(Stored("ShutdownTime"), "12:30:00");

    // Cancel keeps what the handler stored; the restart switch has no handler and is dropped.
    dialog->chkRestartPC->setChecked(true);
    dialog->dtpRestartPC->setTime(QTime(23, 0, 0));
    dialog->btnCancel->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(form.State().MainSettings.Shutdown);
    EXPECT_FALSE(form.State().MainSettings.restartPC);

    // Reopening shows what is stored; OK then arms the restart.
    dialog = Open(form);
    EXPECT_TRUE(dialog->chkShutdown->isChecked());
    EXPECT_FALSE(dialog->chkRestartPC->isChecked());
    dialog->chkRestartPC->setChecked(true);
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(form.State().MainSettings.restartPC);
    // 23:00 was entered before the cancel and not again since, so the time field kept it across
    // the cancelled round.
    EXPECT_EQ(glimora::SettingTimeToTime(form.State().MainSettings.restartPCTime), QTime(23, 0, 0));

    // A restart time in the past keeps the dialog open.
    dialog = Open(form);
    // Switches the restart off and stores that, so the refused attempt below starts from false and
    // the last check means something.
    dialog->chkRestartPC->setChecked(false);
    dialog->btnOK->click();
    dialog = Open(form);
    // -1 is neither Accepted nor Rejected. If it is still there after the click, the dialog was
    // not closed.
    dialog->setResult(-1);
    dialog->dtpRestartPC->setTime(QTime(8, 0, 0));
    dialog->chkRestartPC->setChecked(true);
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_EQ(boxes.back(), "警告: 时间要大于现在时间");
    EXPECT_FALSE(form.State().MainSettings.restartPC);
}

TEST_F(SetupFrmTest, ABadDecimalIsNamedAndNothingIsApplied)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);
    dialog->setResult(-1);
    // A valid change next to the bad one: it must not get through either, which shows that the
    // fields are checked before the first is stored.
    dialog->edtFontSpeed->setText("0.7");
    dialog->edtTopScale->setText("abc");
    dialog->edtConsoleIP->setText("10.0.0.9");
    // With signals on, checking the box would run its handler and store AutoRun right away.
    // Blocked, the change sits in the control alone and could reach the settings only through OK.
    dialog->chkAutoRun->blockSignals(true);
    dialog->chkAutoRun->setChecked(true);
    dialog->chkAutoRun->blockSignals(false);
    dialog->btnOK->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "错误: 顶部空比例 \"abc\": 不是有效的数值");
    EXPECT_EQ(dialog->result(), -1) << "the dialog stays open";
    // 0.5 is the value from before the edit.
    EXPECT_DOUBLE_EQ(form.State().MainSettings.FontSpeed, 0.5);
    EXPECT_EQ(form.State().MainSettings.ConsoleIP, "");
    EXPECT_FALSE(form.State().MainSettings.AutoRun);
    EXPECT_TRUE(actions->Calls.empty());

    // The console connect stops the same way.
    dialog->btnConnectConsole->click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(form.State().MainSettings.ConsoleIP, "");

    // A decimal comma is a number; the fields are shown with three decimals.
    dialog->edtTopScale->setText("0,25");
    dialog->btnOK->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The 0.7 typed before the refusal was still in its field and is stored now, together with the
    // corrected scale.
    EXPECT_DOUBLE_EQ(form.State().MainSettings.FontSpeed, 0.7);
    EXPECT_DOUBLE_EQ(form.State().MainSettings.TopScale, 0.25);
    EXPECT_EQ(form.State().MainSettings.ConsoleIP, "10.0.0.9");
    dialog = Open(form);
    EXPECT_EQ(dialog->edtTopScale->text(), "0.250");
}

TEST_F(SetupFrmTest, ControlsShowTheStoredSettingsAndWriteThemBack)
{
    // The file has to be there before the form is built, since the form takes its settings from
    // it.
    WriteIni("[Main]\nSensorData=77\nUltrasonicRects=0100000001000000020000000300000004000000\n");
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);
    EXPECT_EQ(dialog->seSensorData->value(), 77);
    // setValue fires the change handler, which updates both the state and the file without OK.
    dialog->seSensorData->setValue(55);
    EXPECT_EQ(form.State().MainSettings.SensorData, 55);
    EXPECT_EQ(Stored("SensorData"), "55");
    dialog->seSensorData->setValue(12);
    dialog = Open(form);
    EXPECT_EQ(dialog->seSensorData->value(), 12);

    // One stored area (or a damaged value) shows eight zeros.
    for (QSpinBox* area : dialog->seAreas)
        EXPECT_EQ(area->value(), 0);
    // The same single-area case again, this time set through the form and not read from the file.
    form.SetUltrasonicRects({QRect(1, 2, 10, 20)});
    dialog = Open(form);
    for (QSpinBox* area : dialog->seAreas)
        EXPECT_EQ(area->value(), 0);
    // Two areas are written as a count and left, top, right, bottom.
    const int32_t values[] = {1, 2, 10, 20, 3, 4, 5, 6};
    // The eight boxes are two groups of left, top, width and height.
    for (int32_t i = 0; i < 8; ++i)
        dialog->seAreas[i]->setValue(values[i]);
    // Called directly, so the areas are written without the OK button closing the dialog.
    ASSERT_TRUE(dialog->ApplyFields());
    // Numbers are 32-bit, low byte first. The stored right and bottom are sums: 1 + 10 = 11 (0B)
    // and 2 + 20 = 22 (16) for the first area, 3 + 5 = 8 and 4 + 6 = 10 (0A) for the second.
    EXPECT_EQ(Stored("UltrasonicRects"), "02000000"
                                         "01000000020000000B00000016000000"
                                         "0300000004000000080000000A000000");
    dialog = Open(form);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(dialog->seAreas[i]->value(), values[i]) << i;

    // Loading writes nothing through the handlers.
    QFile::remove(home.File("Tessivox.ini"));
    // With the file gone, any handler fired while the controls are filled would create it again.
    dialog = Open(form);
    EXPECT_FALSE(QFile::exists(home.File("Tessivox.ini")));

    // The Bluetooth, ultrasonic and expand setters write their keys at once.
    dialog->chkBlueToothed->setChecked(true);
    dialog->seBlueToothLevel->setValue(64);
    dialog->seUltrasonicCom->setValue(7);
    dialog->seUltrasonicMax->setValue(900);
    // Stands in for the colour dialog, which would otherwise wait for a user; returning true means
    // a colour was chosen.
    dialog->PickColor = [](QColor& c) {
        c = QColor(255, 0, 0);
        return true;
    };
    dialog->btnBlueToothColor->click();
    EXPECT_EQ(Stored("BlueToothed"), "1");
    EXPECT_EQ(Stored("BlueToothLevel"), "64");
    EXPECT_EQ(Stored("UltrasonicCom"), "7");
    EXPECT_EQ(Stored("UltrasonicMax"), "900");
    // The colour is held as ARGB: FF alpha, FF red, then green and blue at zero.
    EXPECT_EQ(form.GetBlueToothColor(), 0xFFFF0000u);
    dialog->seExpandWidth->setValue(640);
    EXPECT_EQ(form.Settings().ExpandWidth, 0) << "only while expand mode is on";
    // Switching expand mode on takes over the width already in the box, so the 640 refused above
    // is applied now.
    dialog->chkExpanded->setChecked(true);
    EXPECT_TRUE(form.Settings().Expanded);
    EXPECT_EQ(form.Settings().ExpandWidth, 640);
    dialog->seExpandWidth->setValue(5000);
    // 5000 ends up as 1920, the largest width taken.
    EXPECT_EQ(form.Settings().ExpandWidth, 1920);
    dialog = Open(form);
    EXPECT_TRUE(dialog->chkBlueToothed->isChecked());
    EXPECT_EQ(dialog->seBlueToothLevel->value(), 64);
    EXPECT_EQ(dialog->seUltrasonicMax->value(), 900);
}

TEST_F(SetupFrmTest, AutoRunGoesThroughTheSystemActionsAndTheBluetoothFileMustExist)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);
    // Here the signals are live, so the handler runs. The fixture's actions object records the
    // autostart request, and the test can read it back.
    dialog->chkAutoRun->setChecked(true);
    ASSERT_EQ(actions->Calls.size(), 1u);
    EXPECT_EQ(actions->Calls[0].Kind, "autostart");
    EXPECT_EQ(actions->Calls[0].Arguments.value(1), "on");
    EXPECT_TRUE(form.State().MainSettings.AutoRun);
    EXPECT_EQ(Stored("AutoRun"), "1");

    struct Case {
        QString name;
        bool taken;
    };
    const QString clip = home.File("clips/a.avi");
    WriteFile(clip, "x");
    // The order matters. The missing file comes first, while the stored name is still empty, so a
    // refusal shows as a difference. The existing clip is then taken, and the empty name clears it
    // again, which the check after the loop relies on.
    for (const Case& c : {Case{home.File("clips/none.avi"), false}, Case{clip, true}, Case{"", true}}) {
        dialog->edtBlueToothFile->setText(c.name);
        // setText does not emit editingFinished; the test sends it as leaving the field would.
        emit dialog->edtBlueToothFile->editingFinished();
        EXPECT_EQ(form.State().MainSettings.BlueToothFileName == c.name, c.taken) << c.name.toStdString();
    }
    dialog->edtBlueToothFile->setText(home.File("clips/none.avi"));
    emit dialog->edtBlueToothFile->editingFinished();
    EXPECT_EQ(dialog->edtBlueToothFile->text(), "") << "the refused name is replaced by the stored one";

    // "打开" hands the picked file to the same handler.
    dialog->PickFile = [&](const QString& filter) {
        // Replaces the file dialog. It checks the filter passed to it and returns a file that
        // exists, as the handler would refuse any other.
        EXPECT_EQ(filter, "avi file|*.avi");
        return clip;
    };
    dialog->btnBlueToothOpen->click();
    EXPECT_EQ(form.State().MainSettings.BlueToothFileName, clip);
}

TEST_F(SetupFrmTest, WhiteBalanceSetUpShowsTheMainFormsBitmap)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    // Unequal sides, so that swapped width and height limits would be noticed.
    form.WhiteBalanceBitmap().SetSize(120, 40);
    TSetupFrm* dialog = Open(form);
    TWhiteBlanceFrm* shown = nullptr;
    // Keeps the white balance dialog from blocking and gives the test its pointer.
    dialog->ShowModal = [&](QDialog& d) { shown = qobject_cast<TWhiteBlanceFrm*>(&d); };
    dialog->btnWhiteBalance->click();
    ASSERT_NE(shown, nullptr);
    // Compares addresses: the dialog must work on the main form's own bitmap, not on a copy.
    EXPECT_EQ(shown->Bitmap(), &form.WhiteBalanceBitmap());
    EXPECT_EQ(shown->se3->maximum(), 120);
    EXPECT_EQ(shown->se4->maximum(), 40);
}

// The operator opens "系统设置" from the main window, switches a setting of each record and
// types the console's address, then presses "确定": every value is in the main form's state, where
// the output and the other threads read it, and in the settings file.
TEST_F(SetupFrmTest, TheOperatorsChoicesReachTheApplicationState)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    // Real mouse events need a window that is on screen, so the test waits for it first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool answered = false;
    // Set up before the click below, which blocks in the settings dialog's modal loop until OK is
    // pressed. The timer runs inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TSetupFrm*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answered = true;
        // On the check mark: a box stretched by its column takes no click right of its text.
        for (QCheckBox* box : {dialog->chkAPPPlayed, dialog->chkGammaed})
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
        // Turns to the page first, so that the address field can take the focus and the typed
        // keys.
        QTest::mouseClick(dialog->PageButtons[2], Qt::LeftButton);
        dialog->edtConsoleIP->setFocus();
        QTest::keyClicks(dialog->edtConsoleIP, QStringLiteral("127.0.0.1"));
        // OK ends the modal loop, and with it the click on the main window that is still waiting.
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form.btcptnpnl5, Qt::LeftButton);
    ASSERT_TRUE(answered) << "the settings dialog did not open";

    // One call sees both records, and the values leave it as copies, so nothing refers to the
    // records afterwards.
    const auto [appPlayed, gammaed, consoleIP] =
        form.State().QuerySettings([](const TMainSettings& main, const TMainFrmSettings& shared) {
            return std::tuple{main.APPPlayed, shared.Gammaed, main.ConsoleIP};
        });
    EXPECT_TRUE(appPlayed);
    EXPECT_TRUE(gammaed);
    EXPECT_EQ(consoleIP, "127.0.0.1");
    EXPECT_TRUE(form.Settings().Gammaed) << "the output reads the same record";
    EXPECT_EQ(Stored("APPPlayed"), "1");
    EXPECT_EQ(Stored("Gammaed"), "1");
    // The address is kept under [Console], while Stored looks under [Main].
    EXPECT_EQ(TIniFile(home.File("Tessivox.ini")).ReadString("Console", "ConsoleIP", ""), "127.0.0.1");
}

TEST_F(SetupFrmTest, AdvancedSettingsStoreOnOKOnly)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TAdvancedSetupFrm* dialog = OpenAdvancedSettings(form, false);
    EXPECT_EQ(dialog->seAlder->value(), 300);
    EXPECT_EQ(dialog->edtCopyModeScale->text(), "1.00");
    // Unlike several controls of the system settings, this one has stored nothing by the time
    // Cancel is pressed.
    dialog->seAlder->setValue(450);
    dialog->btnCancel->click();
    EXPECT_EQ(form.Settings().Alder, 300);

    dialog = OpenAdvancedSettings(form, false);
    EXPECT_EQ(dialog->seAlder->value(), 300);
    dialog->seAlder->setValue(450);
    dialog->seClearRomms->setValue(2500);
    dialog->chkVLCStretch->setChecked(false);
    // An unreadable scale does not stop OK here: the other fields are stored and the scale stays
    // at 1.0. The system settings dialog refuses the whole set in that case.
    dialog->edtCopyModeScale->setText("x");
    dialog->btnOK->click();
    EXPECT_EQ(form.Settings().Alder, 450);
    EXPECT_EQ(form.Settings().ClearRomms, 2500);
    EXPECT_FALSE(form.State().MainSettings.VLCStretch);
    EXPECT_DOUBLE_EQ(form.Settings().CopyModeScale, 1.0);
    // This key lives in the [COM] section.
    EXPECT_EQ(TIniFile(home.File("Tessivox.ini")).ReadString("COM", "ClearRomms", ""), "2500");
}

TEST_F(SetupFrmTest, TheMainWindowOpensBothDialogsOnceAndTheyAreTranslated)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    QStringList opened;
    // Has to be called before each opening, because the opening blocks until its dialog is closed.
    // It notes the class name and rejects the dialog, which lets the opening call return.
    auto closeNext = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened << d->metaObject()->className();
                d->reject();
            }
        });
    };
    closeNext();
    form.btcptnpnl5->OnClick();
    closeNext();
    form.btcptnpnl5->OnClick();
    QShortcut* shiftX = nullptr;
    // The shortcut is found by its key sequence, and the test then activates it directly, so no
    // keyboard focus is needed.
    for (QShortcut* s : form.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::SHIFT | Qt::Key_X))
            shiftX = s;
    ASSERT_NE(shiftX, nullptr);
    closeNext();
    emit shiftX->activated();
    EXPECT_EQ(opened, QStringList({"TSetupFrm", "TSetupFrm", "TAdvancedSetupFrm"}));
    EXPECT_EQ(OpenSystemSettings(form, false), OpenSystemSettings(form, false));

    form.Playing = true;
    emit shiftX->activated();
    QApplication::processEvents();
    EXPECT_EQ(opened.size(), 3) << "not while playing";
    form.Playing = false;

    form.SetLanguage(1);
    TSetupFrm* setup = OpenSystemSettings(form, false);
    TAdvancedSetupFrm* advanced = OpenAdvancedSettings(form, false);
    // Shows the white balance dialog without blocking, so the test goes on and can check all three
    // windows together.
    setup->ShowModal = [](QDialog& d) { d.show(); };
    form.WhiteBalanceBitmap().SetSize(10, 10);
    setup->btnWhiteBalance->click();
    TWhiteBlanceFrm* white = nullptr;
    // The button hands back no pointer, so the dialog is looked up among the top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TWhiteBlanceFrm*>(w))
            white = d;
    ASSERT_NE(white, nullptr);
    for (QWidget* w : {static_cast<QWidget*>(setup), static_cast<QWidget*>(advanced), static_cast<QWidget*>(white)}) {
        form.Language().TranslateForm(w);
        // Joined into one text, so a failure lists each control left in Chinese and not just the
        // first.
        EXPECT_EQ(UntranslatedControls(w).join(u'\n').toStdString(), "") << w->metaObject()->className();
    }
    EXPECT_EQ(setup->lbl1->text(), "System settings");
    white->hide();
    form.SetLanguage(0);
    // Language 0 must bring the source text back, so translating may not lose it.
    EXPECT_EQ(setup->chkAutoRun->text(), "启动windows时启动");
}

namespace {

// A base-station modem on the far end of a pseudo-terminal: answers the echo switch and every
// clock query with Reply, and keeps the commands it was sent.
class TModemOnPty {
public:
    TModemOnPty(PtyPair& pty, QByteArray reply) : m_pty(pty), m_reply(std::move(reply)), m_thread([this] { Run(); }) {}
    // Joins the thread even when a test leaves early; destroying a std::thread that is still
    // joinable would end the program.
    ~TModemOnPty() { Stop(); }
    // The commands received, one per line.
    QList<QByteArray> Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // The worker has ended once joined, so m_lines can be read here without a lock. A second
        // call finds nothing to join and returns the same lines.
        return m_lines;
    }

private:
    void Run()
    {
        QByteArray pending;
        for (bool last = false; !last;) {
            last = m_stop;  // what came before the stop is still read
            const std::vector<uint8_t> got = m_pty.TakeAtLeast(1, 10);
            // Bytes can arrive in mid-command, so an unfinished line stays in pending for the next
            // round.
            pending.append(reinterpret_cast<const char*>(got.data()), qsizetype(got.size()));
            // Handles each complete line and removes it with its 2-byte ending; one read may hold
            // several.
            for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0; pending.remove(0, end + 2)) {
                const QByteArray line = pending.left(end);
                m_lines << line;
                // An empty reply makes the modem silent even to ATE0, though the commands are
                // still recorded.
                if (!m_reply.isEmpty())
                    m_pty.Write(line == "ATE0" ? "\r\nOK\r\n" : m_reply.constData());
            }
        }
    }

    PtyPair& m_pty;
    QByteArray m_reply;
    std::atomic<bool> m_stop{false};
    QList<QByteArray> m_lines;
    // Declared last, so it is built last: Run starts when the other members it uses already exist.
    std::thread m_thread;
};

}  // namespace

TEST_F(SetupFrmTest, TheBaseStationButtonSetsTheClockFromTheModemOnItsPort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Written before the form is built, so that the form finds the pseudo-terminal as its base
    // station port.
    WriteIni("[Console]\nBTSCom=" + pty.SlavePath().toUtf8() + "\n");
    // Restores the real clock on every way out, including a failed ASSERT, so later tests do not
    // run at the fixed time. Declared before the form, it is destroyed after it.
    struct TClockBack {
        ~TClockBack() { glimora::SetWallClock(nullptr); }
    } clockBack;
    // The same moment the modem reports below, so its time and the PC's agree.
    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 400))));
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);

    // The modem's two-digit year is this century's; its time of day then agrees with the PC's.
    TModemOnPty modem(pty, "\r\n+CCLK: \"26/05/06,07:08:09.400\"\r\n\r\nOK\r\n");
    dialog->btnSyncClock->click();
    // Opening the port sends the echo switch once; a successful setting then takes two clock
    // queries.
    EXPECT_EQ(modem.Stop(), (QList<QByteArray>{"ATE0", "AT+cclk?", "AT+cclk?"}));
    EXPECT_EQ(boxes, std::vector<QString>{"信息: 基站校时成功"});
    ASSERT_EQ(actions->Calls.size(), 1u);
    // Setting the time is recorded as an action too. The recorded text has whole seconds, so the
    // .400 is gone.
    EXPECT_EQ(actions->Calls[0].Kind, "time");
    EXPECT_EQ(actions->Calls[0].Program, "2026-05-06T07:08:09");

    // A modem that stays silent sets nothing; its port is open already.
    boxes.clear();
    // The first modem's thread was joined by its Stop, so just one reader takes bytes from the
    // pseudo-terminal.
    TModemOnPty silent(pty, {});
    dialog->btnSyncClock->click();
    EXPECT_EQ(silent.Stop(), QList<QByteArray>{"AT+cclk?"});
    EXPECT_EQ(boxes, std::vector<QString>{"信息: 基站校时失败"});
    // Still the one call from the first round: the failed attempt set no time.
    EXPECT_EQ(actions->Calls.size(), 1u);
}

// The console buttons: connecting returns at once and keeps the button off while the console has
// its time to answer; a console that never answers gives the time-out message and the button back.
TEST_F(SetupFrmTest, TheConsoleConnectsWhileTheDialogStaysResponsive)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    TSetupFrm* dialog = Open(form);
    ASSERT_NE(form.Remote(), nullptr);
    TConsoleLink& console = form.Remote()->Console();
    // A desk that answers the hello only when told to.
    QTcpServer desk;
    ASSERT_TRUE(desk.listen(QHostAddress::LocalHost, 0));
    bool answer = false;
    QByteArray heard;
    QObject::connect(&desk, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = desk.nextPendingConnection();
        // Each connection starts afresh, so the sizes checked below count one session only.
        heard.clear();
        QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
            heard += peer->readAll();
            // The hello is 37 bytes: 4 of framing and 33 of content. TCP may deliver it in pieces,
            // so the desk waits for the full size, and the exact match keeps it from answering
            // again when more data follows.
            if (answer && heard.size() == 4 + 33)
                peer->write(TClientData::Frame("ok"));
        });
    });
    dialog->edtConsoleIP->setText("127.0.0.1");
    dialog->seConsolePort->setValue(desk.serverPort());

    // Short, so the console gives up well within the 5000 allowed to the wait below.
    console.HelloTimeoutMs = 300;
    dialog->btnConnectConsole->click();
    EXPECT_FALSE(dialog->btnConnectConsole->isEnabled());
    // The desk lives in this thread too: it can hear the hello only while this wait turns the
    // event loop.
    ASSERT_TRUE(remotetest::SpinUntil([&] { return dialog->btnConnectConsole->isEnabled(); }, 5000));
    EXPECT_EQ(heard, TClientData::Frame(console.Packets().BuildHello()));
    EXPECT_EQ(boxes, std::vector<QString>{"警告: 连接控制台超时"});
    EXPECT_FALSE(console.Connected());

    answer = true;
    heard.clear();
    // Long enough that the time-out cannot get in before the desk's answer.
    console.HelloTimeoutMs = 5000;
    dialog->btnConnectConsole->click();
    EXPECT_FALSE(dialog->btnConnectConsole->isEnabled());
    // The desk's handlers need the event loop, so anything heard by now would mean that the click
    // had run it while connecting.
    EXPECT_TRUE(heard.isEmpty()) << "the click does not wait for the desk";
    // Hello, then the program list and the status once the desk has answered.
    ASSERT_TRUE(remotetest::SpinUntil([&] { return heard.size() >= (4 + 33) + (4 + 30) + (4 + 31); }, 5000));
    EXPECT_TRUE(console.Connected());
    // While connected the button stays off; it comes back with a time-out or, as below, with a
    // disconnect.
    EXPECT_FALSE(dialog->btnConnectConsole->isEnabled());
    // The one box is the time-out from the first round; connecting raises none.
    EXPECT_EQ(boxes.size(), 1u);

    dialog->btnDisconnectConsole->click();
    EXPECT_TRUE(dialog->btnConnectConsole->isEnabled());
    EXPECT_FALSE(console.Connected());
}
