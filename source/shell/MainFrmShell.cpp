/*
 * Joins the main form to the program tree and the playback control. Both receive this adapter as
 * their host, and what they ask for is passed on to the form, its play window, the output pipeline
 * or the remote inputs. Tree and playback hold the working copies of the selection and the play
 * flags, and SyncToMain copies them out to the form around calls that may change them. The play
 * window, the remote inputs and the schedules may not exist, so calls to them are checked first.
 * The destructor ends playback before it releases the pipeline.
 */
#include "MainFrmShell.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QScreen>

#include "CropEditor.h"
#include "BitPanels.h"
#include "FileDialogs.h"
#include "MainFrm.h"
#include "MiniFrm.h"
#include "MessageBoxes.h"
#include "OutputPipeline.h"
#include "RemoteInputs.h"
#include "ShellSchedules.h"

// The pipeline is created in the main form's state and only borrowed here; the destructor hands it
// back through ReleaseOutput.
TMainFrmShell::TMainFrmShell(TMainFrm& main, QWidget* treeParent)
    : m_main(main), m_output(&main.State().CreateOutput()), m_tree(new TProgramTree(this, treeParent))
{
    m_playback = std::make_unique<TPlaybackControl>(*this, *m_tree);
    if (main.State().SettingsFile)
        m_tree->Editor.DefaultCameraPassword = TProgramEditor::ReadDefaultCameraPassword(*main.State().SettingsFile);
    // Must come last: it fills the tree, and its SyncToMain reads the playback's flags, so both
    // objects have to exist by now.
    ProgramLoaded();
}

TMainFrmShell::~TMainFrmShell()
{
    // The screen outlives the adapter; its change event must not reach a freed tree.
    if (TLEDView* view = CurrentView())
        view->OnContentChange = nullptr;
    // Output is switched off and its threads are released while the playback object still exists.
    m_output->SetQuickStop(true);
    m_output->SetOutputActive(false);
    m_output->FreeOutputThreads();
    // Playback drives the pipeline, so it ends first and the pipeline last.
    m_playback.reset();
    m_main.State().ReleaseOutput();
}

// Needed whenever the form's screens have been replaced, as after OpenPackage. The selection is
// copied from the form into the tree first; otherwise the SyncToMain further down would write the
// tree's old pointers back over the new ones.
void TMainFrmShell::ProgramLoaded()
{
    m_tree->CurrentItem = m_main.CurrentItem();
    m_tree->SelectedNode = m_main.SelectedNode;
    m_tree->ItemPrepared = false;
    if (TLEDView* view = CurrentView())
        view->OnContentChange = [this](const ILEDDrawPtr& content) { m_tree->ViewDisplayChanged(content); };
    m_tree->RebuildTree();
    // The frame shown before belongs to the screens that were replaced.
    m_tree->FollowSelection();
    // Placed after the rebuild so that the form receives the selection the tree ended up with.
    SyncToMain();
    // The remote inputs are given the new screen as well, since the one they were attached to may
    // be gone.
    if (TRemoteInputs* remote = m_main.Remote())
        remote->AttachView(CurrentView());
}

void TMainFrmShell::StopAll()
{
    // Set before the stop, so that playback and pipeline already have the flag when SetPlaying
    // runs.
    SetQuickStop(true);
    SetPlaying(false, true, true, false);
    // Output started without playback (a test pattern, a capture) ends here too.
    m_output->SetOutputActive(false);
    SyncToMain();
}

// Copies one way only, from tree and playback to the form. A value set on the form alone is lost
// at the next call, which is why SetPlayingFlag and SetQuickStop write both sides.
void TMainFrmShell::SyncToMain()
{
    m_main.SetCurrentItem(m_tree->CurrentItem);
    m_main.SelectedNode = m_tree->SelectedNode;
    m_main.Playing = m_playback->Playing;
    m_main.Paused = m_playback->Paused;
    m_main.QuickStop = m_playback->QuickStop;
}

void TMainFrmShell::PlayPauseClick()
{
    // The first sync gives the form the present selection and flags before playback calls back
    // into it; the second brings over what the click changed.
    SyncToMain();
    m_playback->btspdpnl1Click();
    SyncToMain();
}

void TMainFrmShell::StopClick()
{
    m_playback->btpnl7Click();
    SyncToMain();
}

void TMainFrmShell::SetPaused(bool value, bool notifyConsole)
{
    SyncToMain();
    m_playback->SetPaused(value, notifyConsole);
    SyncToMain();
}

void TMainFrmShell::StopAndHidePlayWindow()
{
    m_playback->StopAndHidePlayWindow();
    SyncToMain();
}

// --- ILEDFormHost --------------------------------------------------------------------------------

void TMainFrmShell::SetSelectedNodeText(const QString& text) { m_tree->SetSelectedNodeText(text); }

TLEDView* TMainFrmShell::CurrentView() { return m_main.CurrentView(); }

bool TMainFrmShell::IsCommOutput() { return m_main.IsCommOutput(); }

// The leading colons pick the global function; without them the member would call itself without
// end.
int32_t TMainFrmShell::ClampToRange(int32_t value, int32_t range, int32_t size) { return ::ClampToRange(value, range, size); }

// Takes the whole primary screen, taskbar included. Without a screen the width is 0, which callers
// must allow for.
int32_t TMainFrmShell::DesktopWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int32_t TMainFrmShell::DesktopHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

// A width of 0 means that there is no play window.
int32_t TMainFrmShell::PlayWindowWidth() { return m_main.PlayForm() ? m_main.PlayForm()->width() : 0; }

int32_t TMainFrmShell::PlayWindowHeight() { return m_main.PlayForm() ? m_main.PlayForm()->height() : 0; }

// This setter and the three after it change one value and pass the other as it stands, so setting
// left and top takes two separate moves.
void TMainFrmShell::SetPlayWindowLeft(int32_t value)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->move(value, form->y());
}

void TMainFrmShell::SetPlayWindowTop(int32_t value)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->move(form->x(), value);
}

void TMainFrmShell::SetPlayWindowWidth(int32_t value)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetClientSize(value, form->height());
}

void TMainFrmShell::SetPlayWindowHeight(int32_t value)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetClientSize(form->width(), value);
}

void TMainFrmShell::SetPlayBackground(const QString& fileName, uint32_t color, int32_t fit, bool enabled)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetBackground(fileName, color, fit, enabled);
}

void TMainFrmShell::PaintPlayBackground()
{
    if (TplayFrm* form = m_main.PlayForm())
        form->PaintBackground();
}

void TMainFrmShell::SetPlayWindowRec(const TWindowRec& rec)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetWindowRec(rec);
}

void TMainFrmShell::SetPlayCropRect(const TRect& rect)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetCropRect(rect);
}

void TMainFrmShell::RedrawCrop()
{
    if (TplayFrm* form = m_main.PlayForm())
        form->RedrawCrop();
}

void TMainFrmShell::SetOutputWidth(int32_t value) { m_main.OutputWidth = value; }

void TMainFrmShell::SetOutputHeight(int32_t value) { m_main.OutputHeight = value; }

// A call with the present size leaves the bitmap and its picture untouched.
void TMainFrmShell::ResizePlayBitmap(int32_t width, int32_t height)
{
    if (width != m_main.PlayBitmap.Width() || height != m_main.PlayBitmap.Height())
        m_main.PlayBitmap.SetSize(width, height);
}

void TMainFrmShell::ClearPlayBitmap() { m_main.PlayBitmap.Clear(clBlack32); }

// The pipeline's own mode wins unless it is 0. With 0 there and 2 on the form the result is 2;
// with 3 in the pipeline it is 3, whatever the form holds.
int32_t TMainFrmShell::OutputMode() { return m_output->SendMode() ? m_output->SendMode() : m_main.SendMode; }

int32_t TMainFrmShell::BriBirch() { return m_main.Settings().BriBirch; }

void TMainFrmShell::SetOutputBrightness(int32_t value) { m_output->SetOutputBrightness(value); }

void TMainFrmShell::BuildTimingList() { m_main.BuildTimingList(); }

void TMainFrmShell::ResetItemPrepared() { m_tree->ItemPrepared = false; }

bool TMainFrmShell::ShowNetCameraPassword() { return m_main.State().MainSettings.ShowNetCameraPassword; }

// The choosers share one rule: on cancel they return false and leave the caller's value as it was.
bool TMainFrmShell::ChoosePictureFile(QString& fileName)
{
    QString chosen = QFileDialog::getOpenFileName(&m_main, QString(), QString(),
                                                  QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png)"));
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TMainFrmShell::ChooseColor(uint32_t& color)
{
    // Red is in the low byte, then green, then blue: 0xFF8000 is red 0, green 128, blue 255. The
    // result is packed the same way, with the top byte 0 whatever it was before.
    const QColor initial(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(initial, &m_main);
    // Qt returns an invalid colour when the dialog is cancelled.
    if (!chosen.isValid())
        return false;
    color = static_cast<uint32_t>(chosen.red()) | (static_cast<uint32_t>(chosen.green()) << 8) |
            (static_cast<uint32_t>(chosen.blue()) << 16);
    return true;
}

bool TMainFrmShell::ChooseFont(TFont& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font.ToQFont(), &m_main);
    if (!ok)
        return false;
    font.Name = chosen.family();
    // A font sized in pixels reports a point size of -1; the old size is kept then.
    if (chosen.pointSize() > 0)
        font.Size = chosen.pointSize();
    // The style is replaced as a whole, so an attribute cleared in the dialog is cleared here too.
    font.Style = (chosen.bold() ? TFont::fsBold : 0) | (chosen.italic() ? TFont::fsItalic : 0) |
                 (chosen.underline() ? TFont::fsUnderline : 0) | (chosen.strikeOut() ? TFont::fsStrikeOut : 0);
    return true;
}

bool TMainFrmShell::ChooseOpenFile(const QString& filter, QString& fileName)
{
    const QString chosen = QFileDialog::getOpenFileName(&m_main, QString(), QString(), glimora::DialogFilters(filter));
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TMainFrmShell::ChooseSaveFile(const QString& filter, const QString& defaultSuffix, QString& fileName)
{
    // A dialog object is used because the static save function takes no default suffix. The suffix
    // is added when the typed name has none.
    QFileDialog dialog(&m_main, QString(), QString(), glimora::DialogFilters(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().first();
    return true;
}

// --- IProgramTreeHost ----------------------------------------------------------------------------

void TMainFrmShell::CreateDefaultScreen()
{
    m_main.CreateDefaultScreen();
    // The new screen has no change handler yet. Without this one the tree would not hear of
    // content changes on it until the next ProgramLoaded.
    if (TLEDView* view = CurrentView())
        view->OnContentChange = [this](const ILEDDrawPtr& content) { m_tree->ViewDisplayChanged(content); };
}

int32_t TMainFrmShell::OutputWidth() { return m_main.OutputWidth; }

int32_t TMainFrmShell::OutputHeight() { return m_main.OutputHeight; }

void TMainFrmShell::SaveProgramFile() { m_main.SaveProgramFile(); }

void TMainFrmShell::MessageBox(const QString& caption, const QString& text)
{
    // The arguments change places here: this interface takes the caption first, the message box
    // takes the text first.
    glimora::ShowMessageBox(&m_main, text, caption);
}

bool TMainFrmShell::PlayWindowExists() { return m_main.PlayForm() != nullptr; }

void TMainFrmShell::EnsurePlayWindow() { m_main.EnsurePlayWindow(); }

void TMainFrmShell::SetPlayMode(int32_t mode)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetMode(mode);
}

void TMainFrmShell::SetPlayControlsVisible(bool value)
{
    if (TplayFrm* form = m_main.PlayForm())
        form->SetControlsVisible(value);
}

void TMainFrmShell::ShowPlayWindow()
{
    if (TplayFrm* form = m_main.PlayForm())
        form->show();
}

bool TMainFrmShell::Playing() { return m_playback->Playing; }

// Start and stop both pass through here, so the form's selection and flags match the tree and
// playback before and after the change.
void TMainFrmShell::SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations)
{
    SyncToMain();
    m_playback->SetPlaying(play, notifyConsole, switchOutput, loadStepDurations);
    SyncToMain();
}

// Changes the flag alone, on both sides, and neither starts nor stops anything.
void TMainFrmShell::SetPlayingFlag(bool value)
{
    m_playback->Playing = value;
    m_main.Playing = value;
}

// Three objects hold this flag. Playback's copy is the one SyncToMain reads, and the pipeline has
// to be told separately.
void TMainFrmShell::SetQuickStop(bool value)
{
    m_playback->QuickStop = value;
    m_main.QuickStop = value;
    m_output->SetQuickStop(value);
}

// The state is dropped when no handler has been set.
void TMainFrmShell::SetPlayButtonState(int32_t state)
{
    if (OnPlayButtonState)
        OnPlayButtonState(state);
}

// --- IPlaybackHost -------------------------------------------------------------------------------

const TMainFrmSettings& TMainFrmShell::SharedSettings() { return m_main.Settings(); }

const TMainSettings& TMainFrmShell::MainSettings() { return m_main.State().MainSettings; }

TplayFrm* TMainFrmShell::PlayWindow() { return m_main.PlayForm(); }

// Unlike PlayWindow, which may return null, this makes sure that the window exists and so can
// return a reference.
TplayFrm& TMainFrmShell::MakePlayWindow() { return m_main.EnsurePlayWindow(); }

TBitmap32& TMainFrmShell::PlayBitmap() { return m_main.PlayBitmap; }

void TMainFrmShell::SetOutputSize(int32_t width, int32_t height)
{
    m_main.OutputWidth = width;
    m_main.OutputHeight = height;
}

// The form is brought up to date before the pipeline is switched; the pipeline's answer is
// returned unchanged.
bool TMainFrmShell::SetOutputActive(bool active)
{
    SyncToMain();
    return m_output->SetOutputActive(active);
}

void TMainFrmShell::FitMaskBitmap() { m_output->FitMaskBitmap(); }

void TMainFrmShell::ViewFrameToMask(TBitmap32& frame) { m_output->ViewFrameToMask(frame); }

void TMainFrmShell::LoadStepDurations()
{
    if (TShellSchedules* schedules = m_main.Schedules())
        schedules->Timing().LoadStepDurations();
}

void TMainFrmShell::SetExpandActive(bool value) { m_main.SetExpandActive(value); }

void TMainFrmShell::SetBlueToothActive(bool value) { m_main.SetBlueToothActive(value); }

void TMainFrmShell::SetUltrasonicActive(bool value) { m_main.SetUltrasonicActive(value); }

// Without remote inputs the console counts as not connected.
bool TMainFrmShell::ConsoleConnected() { return m_main.Remote() && m_main.Remote()->ConsoleConnected(); }

void TMainFrmShell::ReportToConsole()
{
    if (TRemoteInputs* remote = m_main.Remote())
        remote->ReportToConsole();
}

void TMainFrmShell::SetOrderClientPlaying()
{
    if (TRemoteInputs* remote = m_main.Remote())
        remote->SetOrderClientPlaying();
}

void TMainFrmShell::SetMiniPlayButtonState(int32_t state)
{
    if (OnMiniPlayButtonState)
        OnMiniPlayButtonState(state);
}

// The main form and the mini form have a stop button each. Either button, or the mini form itself,
// may be absent, so they are checked one by one.
void TMainFrmShell::SetStopButtonsHover(bool value)
{
    if (m_main.btpnl7)
        m_main.btpnl7->SetHover(value);
    if (TMiniFrm* mini = m_main.MiniForm(); mini && mini->btpnl7)
        mini->btpnl7->SetHover(value);
}

// Only asks for a repaint: Qt paints later from the event loop and may merge several requests into
// one.
void TMainFrmShell::RepaintMainForm() { m_main.update(); }
