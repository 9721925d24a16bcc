/*
 * Lets the test dialog work on the main form through a host object, and keeps one such host and
 * one dialog together. ShowTestDialog gets the pair from TestDialogOf, which builds it on first
 * use, then prepares and runs the dialog. From there the dialog's requests pass through the host
 * to the form's settings, the shell's output, the expand window and the play window. The host
 * holds no settings of its own, and requests meant for the shell do nothing while the form has
 * none.
 */
#include "TestDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

#include "Exceptions.h"
#include "ExpandFrm.h"
#include "Line.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "OutputPipeline.h"
#include "ParamBlocks.h"
#include "Playback.h"
#include "SetupToolServices.h"
#include "TestDlgUnit.h"
#include "UiText.h"

namespace {

// The main form as the test dialog sees it.
class TMainFrmTestHost : public ITestDlgHost {
public:
    explicit TMainFrmTestHost(TMainFrm& main) : m_main(main) {}

    IMainForm& Main() override { return m_main; }
    // The snapshot mixes two sources: some fields come from the stored MainSettings, others from
    // the form's Settings(). It is a copy, so the dialog's changes reach the form only through the
    // Store methods.
    TTestDlgSettings Settings() override
    {
        TTestDlgSettings s;
        const TMainSettings& m = m_main.State().MainSettings;
        s.schTestPlayed = m_main.Settings().schTestPlayed;
        s.schTestPlayLen = m.schTestPlayLen;
        s.schTestStopLen = m.schTestStopLen;
        s.Expanded = m_main.Settings().Expanded;
        s.BlueToothed = m.BlueToothed;
        s.BriBirch = m_main.Settings().BriBirch;
        s.ChannelMaxed = m.ChannelMaxed;
        s.ChannelIndex = m.ChannelIndex;
        // Must come before the copy below, which takes whatever the form's ChannelDatas holds at
        // that moment.
        m_main.LoadChannelDatas();
        s.ChannelDatas = m_main.ChannelDatas;
        return s;
    }
    void StoreConsole(bool maxed, int32_t index, const std::vector<int32_t>& values) override
    {
        m_main.State().MainSettings.ChannelMaxed = maxed;
        m_main.State().MainSettings.ChannelIndex = index;
        // SaveChannelDatas takes no argument, so the values have to be in the form before it runs.
        m_main.ChannelDatas = values;
        m_main.SaveChannelDatas();
        m_main.SaveSettings();
    }
    void StoreChannelMaxed(bool maxed) override
    {
        m_main.State().MainSettings.ChannelMaxed = maxed;
        m_main.SaveSettings();
    }
    TLEDControlHelper* Document() override
    {
        TLineFrame* frame = glimora::LineFrame();
        return frame ? frame->Document() : nullptr;
    }
    QSize OutputSize() override { return {m_main.OutputWidth, m_main.OutputHeight}; }

    // Without a shell the result is false and the hook is dropped without being called.
    bool SetOutputWithHook(bool run, int32_t period, TOutputCycleHook hook, int32_t brightness) override
    {
        return m_main.Shell() && m_main.Shell()->Output().SetOutputWithHook(run, period, std::move(hook), brightness);
    }
    void SetQuickStop(bool value) override
    {
        if (m_main.Shell())
            m_main.Shell()->Output().SetQuickStop(value);
    }
    void SetOutputPeriod(int32_t period) override
    {
        if (m_main.Shell())
            m_main.Shell()->Output().SetOutputPeriod(period);
    }
    void SetOutputBrightness(int32_t value) override
    {
        if (m_main.Shell())
            m_main.Shell()->Output().SetOutputBrightness(value);
    }
    void SetExpandActive(bool run) override
    {
        m_main.SetExpandActive(run);
        // The dialog feeds the expand window itself; the screen's painted frames must not.
        TExpandFrm* window = m_main.ExpandWindow();
        // The handler is removed while View still points at the screen it was added to. Clearing
        // both fields afterwards makes a repeated call skip the removal.
        if (window && window->View && window->HandlerId)
            window->View->OnAfterPaint.Remove(window->HandlerId);
        if (window) {
            window->View = nullptr;
            window->HandlerId = 0;
        }
    }
    void DrawExpand(const TBitmap32& frame) override { m_main.DrawExpand(frame); }
    void SetBlueToothActive(bool run) override
    {
        if (m_main.Shell())
            static_cast<IPlaybackHost*>(m_main.Shell())->SetBlueToothActive(run);
    }
    void DrawBlueTooth(TBitmap32& frame) override { m_main.DrawBlueTooth(frame); }

    void ShowPlayWindow(bool place) override
    {
        // Read before EnsurePlayWindow, after which the form exists either way. Only a new window
        // takes the output size; an existing one keeps its own.
        const bool made = !m_main.PlayForm();
        TplayFrm& play = m_main.EnsurePlayWindow();
        if (made)
            play.SetClientSize(m_main.OutputWidth, m_main.OutputHeight);
        if (place) {
            // Without a primary screen the rectangle is empty, with width 0, so an x of 0 or more
            // becomes 0. On a screen 1920 wide, x = 1920 moves to 0 and x = 1919 stays.
            const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
            QPoint pos = play.pos();
            if (pos.x() >= screen.width())
                pos.setX(0);
            if (pos.y() > screen.height())
                pos.setY(0);
            play.move(pos);
            play.SetMode(0);
        }
        play.show();
    }
    bool PlayWindowVisible() override { return m_main.PlayForm() && m_main.PlayForm()->isVisible(); }
    void HidePlayWindow() override
    {
        if (m_main.PlayForm())
            m_main.PlayForm()->hide();
    }
    void StopAndHidePlayWindow() override { m_main.StopAndHidePlayWindow(); }

    QString SaveParamFile(const QString& fileName) override
    {
        TLEDControlHelper* doc = Document();
        if (!doc)
            return glimora::UiText("TTestDlgFrm", QStringLiteral("没有布线文档"));
        // The leading :: is needed: inside the class the plain name finds this one-argument method
        // and hides the free function.
        return ::SaveParamFile(*doc, ParamSettingsOf(glimora::ParamForm(), m_main.Settings()), fileName);
    }
    QString SaveOfflineConfig(const QString& fileName) override
    {
        // The caller gets an empty text on success and the message on failure. Only Exception is
        // turned into a text; other types pass through.
        try {
            m_main.SaveOfflineConfig(fileName);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    int64_t GetBlockCount() override { return m_main.OfflineBlockCount(); }
    void ShowLocator() override
    {
        // The program's one locator; none when the main form runs without it.
        if (TLocationFrm* locator = m_main.Locator())
            locator->ShowLocator();
    }

private:
    TMainFrm& m_main;
};

// Members are destroyed in reverse order, so Host, declared first, outlives the Dialog that was
// built with a reference to it.
struct TTestDialogParts {
    std::unique_ptr<TMainFrmTestHost> Host;
    std::unique_ptr<TTestDlgFrm> Dialog;
};

TTestDialogParts& Parts()
{
    static TTestDialogParts parts;
    return parts;
}

}  // namespace

TTestDlgFrm& TestDialogOf(TMainFrm& main)
{
    TTestDialogParts& parts = Parts();
    // The argument matters only while no dialog exists; later calls return the kept one.
    if (!parts.Dialog) {
        parts.Host = std::make_unique<TMainFrmTestHost>(main);
        parts.Dialog = std::make_unique<TTestDlgFrm>(*parts.Host, &main);
        TTestDlgFrm* dialog = parts.Dialog.get();
        main.LanguageListeners.push_back([dialog] { dialog->RefreshState(); });
        // Freed with the main form, before the objects the dialog's host reaches.
        QObject::connect(&main, &QObject::destroyed, [] {
            // The main form's close has stopped the output; nothing of it may be reached now.
            Parts().Dialog->ForgetRun();
            // QObject emits destroyed before it deletes its children, so the dialog is still alive
            // here. Releasing it leaves a single deletion and empties the slot, so a later main
            // form gets a new pair.
            Parts().Dialog.release();  // a child of the main form, freed by it
            Parts().Host.reset();
        });
    }
    return *parts.Dialog;
}

void ShowTestDialog(TMainFrm& main)
{
    TTestDlgFrm& dialog = TestDialogOf(main);
    dialog.PrepareShow();
    // Blocks until the dialog closes; the object stays for the next show.
    dialog.exec();
}
