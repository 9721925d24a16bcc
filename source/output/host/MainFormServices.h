#pragma once
// What the output pipeline and the device commands take from the main form: its settings, the
// objects it creates for the output, the play window, the self-closing message box and the
// command flags. The device commands see only the parts of it they use (CommandHost.h).
//
// The shell lives above this layer, so its main form implements IMainForm and hands itself to the
// output; the output never includes a widget header.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Bitmap32.h"
#include "CommandHost.h"
#include "MainFrmSettings.h"

class IPlayForm;
class TCommSendData;
class TLEDView;
class ILEDDraw;

// The main form as the output pipeline sees it; the serial transfers and the device commands'
// results take it as their host.
class IMainForm : public ISerialHost {
public:
    TMainFrmSettings& Settings() override = 0;
    virtual TBitmap32& WhiteBalanceBitmap() = 0;
    virtual TBitmap32& MaskBitmap() = 0;
    // The one serial sender; null until the shell has created it.
    TCommSendData* CommSender() override = 0;
    // The current screen; null before a program file or the default screen exists.
    TLEDView* CurrentView() override = 0;
    // The current program, also while stopped; null when there is none.
    virtual std::shared_ptr<ILEDDraw> CurrentItem() = 0;
    // The play window the frames are painted on and captured from; null until the main form has
    // created it and again once it is being freed.
    IPlayForm* PlayForm() override = 0;

    // With white balance on and no file named yet, names "White.bmp" beside the program; then
    // saves the white-balance bitmap there, errors dropped.
    virtual void SaveWhiteBalanceFile() = 0;
    // Arms a timer of interval ms that then closes the top-level window with this caption; the
    // caller shows its modal box with that caption right after.
    void AutoCloseMessageBox(const QString& caption, int32_t interval) override = 0;

    // Set by the setup dialogs for a single command and cleared for all but the last command of a
    // batch: the device commands show their result box only while it is set.
    std::atomic<bool> ShowResult{true};
    // Keeps a serial-port failure from being reported twice at once.
    std::atomic<bool> CommErrorShowing{false};

    bool ShowsResult() override { return ShowResult; }
    bool ClaimCommErrorReport() override { return !CommErrorShowing.exchange(true); }
    void EndCommErrorReport() override { CommErrorShowing = false; }
};

// The objects the main form creates for the output, with their real behaviour. The shell derives
// its main form from it and adds the play window and the message box, which need widgets.
class TMainFrmServices : public IMainForm {
public:
    TMainFrmServices();
    ~TMainFrmServices() override;

    TMainFrmSettings& Settings() override { return m_settings; }
    TBitmap32& WhiteBalanceBitmap() override { return m_whiteBalance; }
    TBitmap32& MaskBitmap() override { return m_mask; }
    TCommSendData* CommSender() override { return m_commSender; }
    TLEDView* CurrentView() override { return m_currentView; }
    std::shared_ptr<ILEDDraw> CurrentItem() override { return m_currentItem; }
    void SaveWhiteBalanceFile() override;

    // The form's own sender (closed until a transfer opens it) unless another is given.
    void SetCommSender(TCommSendData* sender) { m_commSender = sender; }
    void SetCurrentView(TLEDView* view) { m_currentView = view; }
    void SetCurrentItem(std::shared_ptr<ILEDDraw> item) { m_currentItem = std::move(item); }

    // Loads the white-balance and mask bitmaps from the files the settings name, where they exist.
    // Returns false for a file that exists but cannot be read; the bitmap is then left empty.
    bool LoadWhiteBalanceBitmap();
    bool LoadMaskBitmap();

private:
    TMainFrmSettings m_settings;
    TBitmap32 m_whiteBalance;
    TBitmap32 m_mask;
    std::unique_ptr<TCommSendData> m_ownCommSender;
    TCommSendData* m_commSender = nullptr;
    TLEDView* m_currentView = nullptr;
    std::shared_ptr<ILEDDraw> m_currentItem;
};
