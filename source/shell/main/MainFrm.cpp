#include "MainFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QVBoxLayout>

#include "AppPaths.h"
#include "BitPanels.h"
#include "BlueToothUnit.h"
#include "SensorPoll.h"
#include "UltrasonicUnit.h"
#include "CommandUI.h"
#include "DebugUtils.h"
#include "Exceptions.h"
#include "IniFiles.h"
#include "LanguageManager.h"
#include "LEDWindowFrame.h"
#include "Line.h"
#include "LineUdp.h"
#include "RGBPinData.h"
#include "MainFrmRemote.h"
#include "HCCamera.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "MiniFrm.h"
#include "OutputPipeline.h"
#include "ProgramEditor.h"
#include "RemoteInputs.h"
#include "ResourceStrings.h"
#include "SculptFrm.h"
#include "SetupFrm.h"
#include "SerialCommands.h"
#include "ShellIcons.h"
#include "ShellSchedules.h"
#include "ViewFrame.h"

const QString TMainFrm::SProjectName = QStringLiteral("Tessivox");
const QString TMainFrm::SPlayWindow = QStringLiteral("播放窗");
const QString TMainFrm::SOpenFailed = QStringLiteral("文件无法打开：%1");

namespace {

std::unique_ptr<TLineFrame>& LineFrameSlot()
{
    static std::unique_ptr<TLineFrame> frame;
    return frame;
}

QByteArray StreamBytes(TMemoryStream& stream)
{
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.GetSize()));
}

// The program file's bytes for the screens as they stand.
QByteArray ProgramImage(TLEDViews& views)
{
    TMemoryStream image;
    views.SaveToStream(image);
    return StreamBytes(image);
}

// The wiring file's bytes for the layout document: the first controller's wiring, or nothing.
QByteArray WiringImage(TLineFrame& frame)
{
    TMemoryStream image;
    if (frame.FDocument->GetControlCount() > 0)
        frame.WriteConfig(*frame.FDocument->GetControl(0), image);
    return StreamBytes(image);
}

// The marked node the tree selects on a rebuild: the last marked program, window or content item
// in tree order; null when none is marked.
ILEDDrawPtr MarkedNode(TLEDView& view)
{
    ILEDDrawPtr marked;
    const auto note = [&marked](const ILEDDrawPtr& node) {
        if (node && node->GetSelected())
            marked = node;
    };
    auto programs = view.GetItems();
    for (int32_t i = 0; i < programs->GetCount(); ++i) {
        ILEDDrawPtr program = programs->Get(i);
        note(program);
        auto windows = TProgramEditor::ChildList(program);
        for (int32_t j = 0; windows && j < windows->GetCount(); ++j) {
            ILEDDrawPtr window = windows->Get(j);
            note(window);
            auto contents = TProgramEditor::ChildList(window);
            for (int32_t k = 0; contents && k < contents->GetCount(); ++k)
                note(contents->Get(k));
        }
    }
    return marked;
}

}  // namespace

namespace glimora {

TLineFrame* LineFrame() { return LineFrameSlot().get(); }

TLineFrame& CreateLineFrameOnce()
{
    if (!LineFrameSlot())
        LineFrameSlot() = std::make_unique<TLineFrame>();
    return *LineFrameSlot();
}

void ReleaseLineFrame()
{
    LineFrameSlot().reset();
    ReleaseSharedLineUdp();
}

}  // namespace glimora

TMainFrm::TMainFrm(QWidget* parent, std::shared_ptr<SystemActions> actions)
    : QWidget(parent), m_actions(std::move(actions))
{
    FormCreate();
}

TMainFrm::~TMainFrm()
{
    // Whether or not close ran, nothing may still be playing or working when the tree goes.
    StopWorkers();
    if (TLineFrame* frame = glimora::LineFrame(); frame && frame->FWiringFile == &m_state.WiringFile)
        frame->FWiringFile = nullptr;
    tmr1.stop();
    tmr3.stop();
    // The schedule thread ends before the tree and playback it calls into; so do the remote
    // inputs.
    m_state.SetSchedules(nullptr);
    m_remote.reset();
    if (m_shell) {
        // The tree widget and its property frame call into the adapter; both go before it, and
        // the adapter (with the output threads) before the document and the screens.
        delete m_shell->Tree();
        m_shell.reset();
    }
    m_onceForms.clear();
    m_playForm.reset();
    SetCurrentItem(nullptr);
    SelectedNode.reset();
    SetCurrentView(nullptr);
    m_state.Views.reset();
    const bool named = Settings().WhiteBalanceFile.isEmpty() && Settings().WhiteBalanced;
    SaveWhiteBalanceFile();
    if (named && m_state.SettingsFile)
        m_state.SettingsFile->WriteString(QStringLiteral("Main"), QStringLiteral("WhiteBalanceFile"), Settings().WhiteBalanceFile);
    // The editor frame outlives this window and keeps the store; it must not write to a closed file.
    if (m_state.PinData)
        m_state.PinData->SettingsFile = nullptr;
    m_state.SettingsFile.reset();
    m_state.TimingList.reset();
    // The texts are the program's; a switched language ends with the form that switched it.
    if (m_language)
        glimora::ResetResStrings();
}

// --- start-up ------------------------------------------------------------------------------------

void TMainFrm::FormCreate()
{
    // 1
    resize(665, 560);
    setWindowTitle(QStringLiteral("GlimoraVideo"));
    // The run ends with this window's close alone (closeEvent). This window may be hidden (a
    // maximise of the layout window by the system hides it, auto-play keeps it back) while the
    // layout window, the mini bar, the play window or a dialog made without a parent is the last
    // window showing: closing any of them leaves the program running.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Playing = QuickStop = false;
    Settings().SendDataed = true;
    m_state.MainSettings.ItemTimed = true;
    ChannelDatas.assign(5, 0);
    ScheduleWritesEnabled = true;
    ExpandBitmap.SetSize(0, 0);

    // 2
    m_state.SettingsFile = std::make_unique<TIniFile>(glimora::SettingsFileName());
    // A settings file that was not readable text is rewritten from the defaults: what it held
    // stays in "Tessivox.ini.bak", as for the other files the user owns.
    m_state.SettingsUserFile = TUserFile(glimora::SettingsFileName());
    m_state.SettingsFile->SetBeforeStore([this] { return m_state.SettingsUserFile.KeepPrevious(); });
    // A settings file that exists but could not be read (no settings file is that large) is
    // left as it is: the run goes on with the defaults and never writes them over it.
    if (m_state.SettingsFile->LoadFailed()) {
        ++m_readErrorsShown;
        glimora::ShowMessageBox(this, TLineFrame::SFileFormatError, TLineFrame::SWarning);
    }
    ReadSettings();
    // How a camera item's address becomes a stream URL; the built-in pattern when unset. Read
    // here, so that the settings file is read once a run.
    SetCameraUrlPattern(m_state.SettingsFile->ReadString(QStringLiteral("Main"), QStringLiteral("CameraUrl"), QString()));

    // 3
    m_state.Views = std::make_unique<TLEDViews>();
    OutputWidth = OutputHeight = 200;
    OutputBrightness = 100;
    PlayBitmap.SetSize(200, 200);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    BuildChrome();
    BuildFileMenu();
    InstallWiringEditorEntry(*this);
    InstallSetupDialogs(*this);

    // 4
    m_state.ProgramFileName = glimora::BesideProgram(SProjectName + QStringLiteral(".gmv"));
    SaveOnClose = true;
    Paused = false;

    // 6: the tree and playback come with the first program; loading hands its selection to them.
    CreateShell();
    bool programUnread = false;
    if (QFile::exists(m_state.ProgramFileName)) {
        programUnread = !LoadProgramFile(m_state.ProgramFileName);
        BuildTimingList();
    } else {
        CreateDefaultScreen();
    }
    m_state.ProgramFile = TUserFile(m_state.ProgramFileName);
    m_state.ProgramFile.Loaded(ProgramImage(*m_state.Views), programUnread);

    // 9
    TLineFrame& frame = glimora::CreateLineFrameOnce();
    frame.SetPaintEnabled(false);
    frame.LoadAutoSavedConfig();
    m_state.WiringFile = TUserFile(TLineFrame::AutoSavedConfigName());
    m_state.WiringFile.Loaded(WiringImage(frame), frame.AutoSavedConfigFailed());
    frame.FWiringFile = &m_state.WiringFile;
    m_state.PinData = std::make_shared<TRGBPinData>();
    m_state.PinData->SettingsFile = m_state.SettingsFile.get();
    m_state.PinData->LoadPresets();
    frame.FPinData = m_state.PinData;

    // 10
    SendMode = static_cast<uint8_t>(frame.FDocument->GetOutputMode());
    if (TSendMode(SendMode).IsSerial() &&
        (frame.FDocument->GridWidth != OutputWidth || frame.FDocument->GridHeight != OutputHeight) &&
        frame.FDocument->GridWidth > 0 && frame.FDocument->GridHeight > 0)
        SetScreenSize(frame.FDocument->GridWidth, frame.FDocument->GridHeight);

    // 11
    LoadMaskBitmap();

    // 12
    tmr1.setSingleShot(true);
    connect(&tmr1, &QTimer::timeout, this, &TMainFrm::tmr1Timer);
    tmr3.setSingleShot(true);
    connect(&tmr3, &QTimer::timeout, this, &TMainFrm::tmr3Timer);
    if (m_state.MainSettings.AutoPlay) {
        ShowOnStart = false;
        tmr1.setInterval(m_state.MainSettings.delayedTime);
        tmr1.start();
    }

    // 7, 16, 17
    m_state.SetSchedules(std::make_unique<TShellSchedules>(*this));
    Schedules()->Start();

    // 19, 20
    CaptureBitmap.SetSize(0, 0);
    if (LoadWhiteBalanceBitmap() && !WhiteBalanceBitmap().Empty())
        XwLogger().SendBitmap(QStringLiteral("WhiteBalance"), WhiteBalanceBitmap());

    // 14, 19, 22
    CreateRemoteInputs();
    CreateEffects();

    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &TMainFrm::StopAndHidePlayWindow);
}

void TMainFrm::CreateShell()
{
    m_shell = std::make_unique<TMainFrmShell>(*this, Jvshow);
    Jvshow->layout()->addWidget(m_shell->Tree());
    m_shell->OnPlayButtonState = [this](int32_t state) { btspdpnl1->SetChecked(state == 1); };
    m_shell->OnMiniPlayButtonState = [this](int32_t state) {
        if (m_miniForm)
            m_miniForm->SetPlayButtonState(state);
    };
    btspdpnl1->OnClick = [this] { m_shell->PlayPauseClick(); };
    btpnl7->OnClick = [this] { m_shell->StopClick(); };
}

void TMainFrm::showEvent(QShowEvent* e)
{
    if (!Shown)
        ApplyStartLanguage();
    Shown = true;
    QWidget::showEvent(e);
}

TLEDView* TMainFrm::FirstView() const { return m_state.Views && m_state.Views->GetCount() > 0 ? m_state.Views->Get(0) : nullptr; }

void TMainFrm::CreateDefaultScreen()
{
    if (m_state.Views->GetCount() > 0)
        return;
    auto view = std::make_shared<TLEDView>();
    view->Rec.Name = SPlayWindow;
    view->Rec.Width = OutputWidth;
    view->Rec.Height = OutputHeight;
    const QString background = glimora::BesideProgram(QStringLiteral("LED.bmp"));
    if (QFile::exists(background)) {
        view->Rec.BackgroundFile = background;
        view->Rec.BackgroundFit = 2;
    }
    const QPoint place = DefaultPlayWindowPlace(QSize(view->Rec.Width, view->Rec.Height));
    view->Rec.Left = place.x();
    view->Rec.Top = place.y();
    m_state.Views->Add(view);
    SetCurrentView(view.get());
    SelectedNode = view;
    SetCurrentItem(view->NewItem());
    if (m_shell)
        m_shell->ProgramLoaded();
}

QPoint TMainFrm::DefaultPlayWindowPlace(QSize size)
{
    // The menu button's place on the desktop. Before the window is first shown its layout has
    // not placed the button yet; it is the first of the title bar, in the window's top-left corner.
    const QRect main = geometry();
    const QRect menu = btpnl1 ? QRect(btpnl1->mapTo(this, QPoint(0, 0)) + main.topLeft(), btpnl1->size()) : QRect();
    QRect desktop(QPoint(0, 0), size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->availableGeometry();
    // The top-left corner of the desktop, unless the window would lie over the menu button there;
    // then beside the main window, below it, or else just below the button.
    const QPoint places[] = {desktop.topLeft(),
                             QPoint(main.right() + 1, main.top()),
                             QPoint(main.left() - size.width(), main.top()),
                             QPoint(main.left(), main.bottom() + 1)};
    for (const QPoint& p : places) {
        const QRect r(p, size);
        if (!r.intersects(menu) && desktop.contains(r))
            return p;
    }
    return QPoint(desktop.left(), menu.bottom() + 1);
}

void TMainFrm::SetScreenSize(int32_t width, int32_t height)
{
    if (m_shell)
        m_shell->Playback().SetScreenSize(width, height);
}

// --- settings ------------------------------------------------------------------------------------

void TMainFrm::ReadSettings()
{
    QPoint centred(0, 0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        centred = QPoint((screen->geometry().width() - width()) / 2, (screen->geometry().height() - height()) / 2);
    m_state.ReadSettingsFile(centred);
    move(m_state.MainSettings.Left, m_state.MainSettings.Top);
    SetBlueToothSendCount(m_state.MainSettings.BlueToothSendCount);
}

bool TMainFrm::WriteSettings()
{
    const bool ok = m_state.WriteSettingsFile(pos(), TSendMode(SendMode).IsSerial());
    // A file that could not be read is not written back; the user heard of it at the start.
    if (!ok && !m_state.SettingsFile->LoadFailed())
        ReportSaveFailure(m_state.SettingsFile->FileName());
    return ok;
}

void TMainFrm::SaveSettings() { WriteSettings(); }

int32_t TMainFrm::GetLanguageID() { return m_state.SettingsFile ? TMainSettings::ReadLanguageID(*m_state.SettingsFile) : 0; }

void TMainFrm::SetLanguageID(int32_t value)
{
    if (m_state.SettingsFile)
        TMainSettings::WriteLanguageID(*m_state.SettingsFile, value);
}

void TMainFrm::SetAutoPlay(bool value)
{
    m_state.MainSettings.AutoPlay = value;
    WriteSettings();
}

void TMainFrm::SetCopymoded(bool value)
{
    if (value == m_state.MainSettings.CopyModed)
        return;
    m_state.MainSettings.CopyModed = value;
    if (TLEDView* view = FirstView())
        view->MirrorWindows = value;
    SaveSettings();
}

void TMainFrm::SetMaskFile(const QString& value)
{
    if (value == Settings().MaskFile)
        return;
    Settings().MaskFile = value;
    m_state.SettingsFile->WriteString(QStringLiteral("Main"), QStringLiteral("MaskFile"), value);
    MaskBitmap().SetSize(0, 0);
    LoadMaskBitmap();
    if (value.isEmpty()) {
        Settings().Masked = false;
        m_state.SettingsFile->WriteBool(QStringLiteral("Main"), QStringLiteral("Masked"), false);
    }
}

void TMainFrm::SetTimeListed(bool value)
{
    if (Schedules())
        Schedules()->Timing().SetTimeListed(value);
    else
        m_state.MainSettings.TimeListed = value;
}

void TMainFrm::SetBlueToothSendCount(int32_t value)
{
    m_state.MainSettings.BlueToothSendCount = value;
    m_state.SettingsFile->WriteInteger(QStringLiteral("Main"), QStringLiteral("BlueToothSendCount"), value);
    if (m_blueToothQuery)
        m_blueToothQuery->SetPeriod(value);
}

void TMainFrm::LoadChannelDatas() { ChannelDatas = TMainSettings::ReadChannelDatas(*m_state.SettingsFile); }

void TMainFrm::SaveChannelDatas() { TMainSettings::WriteChannelDatas(*m_state.SettingsFile, ChannelDatas); }

// --- files ---------------------------------------------------------------------------------------

bool TMainFrm::LoadProgramFile(const QString& fileName)
{
    bool read = false;
    // The screens are about to be replaced: nothing may keep hooks into the old ones.
    if (m_remote)
        m_remote->AttachView(nullptr);
    try {
        read = m_state.Views->LoadFromFile(fileName);
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("LoadProgramFile"), QString::fromUtf8(e.what()));
        ++m_readErrorsShown;
        glimora::ShowMessageBox(this, glimora::ResString(rs::SFileFormatError), glimora::ResString(rs::SWarning));
    }
    TLEDView* view = FirstView();
    SetCurrentView(view);
    if (view) {
        // Screen sizes are bounded where they are read; a machine that still lacks the memory
        // starts with an empty play bitmap rather than not at all.
        try {
            PlayBitmap.SetSize(std::max(view->Rec.Width, 0), std::max(view->Rec.Height, 0));
        } catch (const std::exception& e) {
            XwLogger().Send(QStringLiteral("LoadProgramFile"), QString::fromUtf8(e.what()));
            PlayBitmap.SetSize(0, 0);
        }
        TplayFrm& play = EnsurePlayWindow();
        play.move(view->Rec.Left, view->Rec.Top);
        play.SetClientSize(view->Rec.Width, view->Rec.Height);
        OutputWidth = view->Rec.Width;
        OutputHeight = view->Rec.Height;
    }
    SetCurrentItem(nullptr);
    SelectedNode.reset();
    if (view) {
        // The program that holds the node marked in the file (a program, one of its windows or
        // one of their items), else the first one.
        const ILEDDrawPtr marked = MarkedNode(*view);
        const ILEDDrawPtr program = marked ? view->FindOwnerItem(marked) : nullptr;
        if (program) {
            SelectedNode = marked;
            SetCurrentItem(program);
            view->SetItemIndex(view->IndexOfOwnerItem(marked));
        } else if (view->GetItemCount() > 0) {
            SelectedNode = view->GetItems()->Get(0);
            SetCurrentItem(SelectedNode);
        }
    }
    if (m_shell)
        m_shell->ProgramLoaded();
    return read;
}

void TMainFrm::BuildTimingList()
{
    TLEDView* view = FirstView();
    m_state.TimingList = view ? view->BuildTimingList() : nullptr;
    if (Schedules())
        Schedules()->Timing().TimingListBuilt();
}

bool TMainFrm::SaveProgramFile()
{
    if (!SaveOnClose || m_state.ProgramFileName.isEmpty())
        return true;
    try {
        TUserFile other(m_state.ProgramFileName);
        TUserFile& file = m_state.ProgramFileName == m_state.ProgramFile.FileName() ? m_state.ProgramFile : other;
        if (!file.NeedsWrite(ProgramImage(*m_state.Views)))
            return true;
        if (!file.KeepPrevious())
            throw EWriteError(QStringLiteral("cannot keep %1").arg(file.BackupName()));
        m_state.Views->SaveToFile(m_state.ProgramFileName);
        return true;
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("SaveProgramFile"), QString::fromUtf8(e.what()));
        ReportSaveFailure(m_state.ProgramFileName);
        return false;
    }
}

bool TMainFrm::SaveWiringFile(const QString& fileName)
{
    TLineFrame* frame = glimora::LineFrame();
    if (!frame)
        return true;
    try {
        const QByteArray bytes = WiringImage(*frame);
        // Without a controller there is no wiring to write; only a file that exists is emptied.
        if (bytes.isEmpty() && !QFile::exists(fileName))
            return true;
        TUserFile other(fileName);
        TUserFile& file = fileName == m_state.WiringFile.FileName() ? m_state.WiringFile : other;
        if (!file.NeedsWrite(bytes))
            return true;
        if (!file.KeepPrevious())
            throw EWriteError(QStringLiteral("cannot keep %1").arg(file.BackupName()));
        if (!glimora::WriteWholeFile(fileName, bytes))
            throw EWriteError(QStringLiteral("cannot write %1").arg(fileName));
        return true;
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("SaveWiringFile"), QString::fromUtf8(e.what()));
        ReportSaveFailure(fileName);
        return false;
    }
}

bool TMainFrm::SaveAll()
{
    // One save, one message: a full disk fails every file at once, and the user is told once,
    // with every file that was left as it was.
    QStringList failed;
    m_saveFailures = &failed;
    bool ok = SaveProgramFile();
    ok = SaveWiringFile(glimora::BesideProgram(SProjectName + QStringLiteral(".cfg"))) && ok;
    ok = WriteSettings() && ok;
    m_saveFailures = nullptr;
    if (!failed.isEmpty())
        glimora::ShowMessageBox(this, glimora::ResString(rs::SSaveFailed).arg(failed.join(QLatin1Char('\n'))),
                                glimora::ResString(rs::SWarning));
    return ok;
}

void TMainFrm::ReportSaveFailure(const QString& fileName)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    if (m_saveFailures)
        m_saveFailures->append(shown);
    else
        glimora::ShowMessageBox(this, glimora::ResString(rs::SSaveFailed).arg(shown), glimora::ResString(rs::SWarning));
}

// --- play window ---------------------------------------------------------------------------------

TplayFrm& TMainFrm::EnsurePlayWindow()
{
    if (!m_playForm)
        m_playForm = std::make_unique<TplayFrm>(this);
    return *m_playForm;
}

void TMainFrm::RepaintPlayWindow()
{
    if (m_shell)
        m_shell->Playback().RepaintPlayWindow();
}

void TMainFrm::StopAndHidePlayWindow()
{
    if (m_shell)
        m_shell->StopAndHidePlayWindow();
}

void TMainFrm::StorePlayWindowBounds()
{
    if (!m_shell)
        return;
    m_shell->Playback().StorePlayWindowBounds();
    // A border resize sizes the screen: the output and the play bitmap follow the window.
    if (TplayFrm* form = PlayForm()) {
        OutputWidth = form->width();
        OutputHeight = form->height();
        if (PlayBitmap.Width() != OutputWidth || PlayBitmap.Height() != OutputHeight)
            PlayBitmap.SetSize(OutputWidth, OutputHeight);
        // The screen frame's working copy is written back on its next edit; it takes the new place.
        if (auto* frame = dynamic_cast<TViewFrame*>(m_shell->Tree()->HostedFrame()))
            frame->SetPlayWindowBounds(form->x(), form->y(), form->width(), form->height());
    }
}

void TMainFrm::StorePlayWindowPos()
{
    if (!m_shell)
        return;
    m_shell->Playback().StorePlayWindowPos();
    if (TplayFrm* form = PlayForm())
        if (auto* frame = dynamic_cast<TViewFrame*>(m_shell->Tree()->HostedFrame()))
            frame->SetPlayWindowBounds(form->x(), form->y(), form->width(), form->height());
}

void TMainFrm::CropRectChanged(const TRect& rect)
{
    // The window frame holds the record being edited; it writes the rectangle through to the
    // window and its content items.
    if (m_shell)
        if (auto* frame = dynamic_cast<TLEDWindowFrame*>(m_shell->Tree()->HostedFrame()))
            frame->SetWindowRect(rect);
}

void TMainFrm::RefreshCommWindow(bool force)
{
    if (!IsCommOutput())
        return;
    TSystemCommandUI ui([this](const QString& text, const QString& caption) {
        glimora::ShowMessageBox(this, text, caption);
    });
    SendCommWindow(*this, ui, force);
}

void TMainFrm::PlayWindowDestroyed()
{
    if (TLEDView* view = FirstView())
        view->SetState(0);
}

void TMainFrm::FrameShown(const TBitmap32& surface)
{
    if (m_shell)
        m_shell->Output().OfferFrame(surface);
}

void TMainFrm::tmr1Timer()
{
    tmr1.stop();
    if (AutoPlayDone)
        return;
    // In mini mode the bar stands in for the main window and starts playing when it first shows.
    if (m_state.MainSettings.FormModel == 1) {
        ShowMiniForm();
        return;
    }
    AutoPlayDone = true;
    if (m_shell)
        m_shell->SetPlaying(true, true, true, false);
    show();
}

// --- services ------------------------------------------------------------------------------------

void TMainFrm::SetLocator(TLocationFrm* locator)
{
    m_locator = locator;
    if (locator)
        locator->SetPlayWindowSource([this] { return static_cast<QWidget*>(PlayForm()); });
}

void TMainFrm::AutoCloseMessageBox(const QString& caption, int32_t interval)
{
    m_autoCloseCaption = caption;
    m_windowsBeforeBox.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            m_windowsBeforeBox.emplace_back(w);
    tmr3.setInterval(interval);
    tmr3.start();
}

void TMainFrm::tmr3Timer()
{
    tmr3.stop();
    auto wasShowing = [this](QWidget* w) {
        for (const auto& before : m_windowsBeforeBox)
            if (before == w)
                return true;
        return false;
    };
    auto opened = [&](QWidget* w) {
        return w && w->isVisible() && w->windowTitle() == m_autoCloseCaption && !wasShowing(w);
    };
    // The box shown right after arming is modal and on top; any other window that has come up
    // with the same caption since is the next choice.
    QWidget* target = QApplication::activeModalWidget();
    if (!opened(target)) {
        target = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (opened(w)) {
                target = w;
                break;
            }
    }
    m_windowsBeforeBox.clear();
    if (target)
        target->close();
}

void TMainFrm::QuitApplication()
{
    close();
    QApplication::quit();
}

// --- close ---------------------------------------------------------------------------------------

void TMainFrm::StopWorkers()
{
    // No schedule or timed program fires while closing. Playback and the output threads; the
    // remote links join here once they exist.
    if (Schedules())
        Schedules()->Stop();
    if (m_remote)
        m_remote->Stop();
    if (m_shell)
        m_shell->StopAll();
}

void TMainFrm::FormClose()
{
    StopWorkers();
    // The level sensor stops with the window; the stored switch stays as it is.
    if (m_levelSensor)
        m_levelSensor->SetSensored(false, QString());
    if (const ILEDDrawPtr item = CurrentItem()) {
        item->SetActive(false);
        item->SetState(0);
    }
    if (SaveOnClose)
        SaveAll();
    m_closed = true;
}

void TMainFrm::closeEvent(QCloseEvent* e)
{
    FormClose();
    if (m_playForm)
        m_playForm->hide();
    e->accept();
    // Also when the window manager closed the window: nothing else ends the run.
    QCoreApplication::quit();
}
