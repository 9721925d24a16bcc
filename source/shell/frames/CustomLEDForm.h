#pragma once
// Base of the property frames shown beside the program tree, and what the frames need of the main
// form and the play window. A frame loads its controls from a node with its change handlers
// silenced, and from then on writes every edit back into the node.
#include <QLabel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "LEDControlIntf.h"
#include "LEDText.h"

class TLEDView;

// The main form and its play window as the property frames see them. Colours handed to the play
// window are Windows colours (0x00BBGGRR).
class ILEDFormHost {
public:
    virtual ~ILEDFormHost() = default;

    // The text of the tree node whose frame is shown.
    virtual void SetSelectedNodeText(const QString& text) = 0;
    // The current screen; null when there is none.
    virtual TLEDView* CurrentView() = 0;

    // The output goes to the serial sending card.
    virtual bool IsCommOutput() = 0;
    // value kept on a desktop side of range pixels for a window of size pixels: 0 when negative,
    // range - size (at least 0) when the window would leave the desktop.
    virtual int32_t ClampToRange(int32_t value, int32_t range, int32_t size) = 0;
    virtual int32_t DesktopWidth() = 0;
    virtual int32_t DesktopHeight() = 0;

    // Play window
    virtual int32_t PlayWindowWidth() = 0;
    virtual int32_t PlayWindowHeight() = 0;
    virtual void SetPlayWindowLeft(int32_t value) = 0;
    virtual void SetPlayWindowTop(int32_t value) = 0;
    virtual void SetPlayWindowWidth(int32_t value) = 0;
    virtual void SetPlayWindowHeight(int32_t value) = 0;
    virtual void SetPlayBackground(const QString& fileName, uint32_t color, int32_t fit, bool enabled) = 0;
    virtual void PaintPlayBackground() = 0;
    virtual void SetPlayWindowRec(const TWindowRec& rec) = 0;
    virtual void SetPlayCropRect(const TRect& rect) = 0;
    virtual void RedrawCrop() = 0;

    // Main form
    virtual void SetOutputWidth(int32_t value) = 0;
    virtual void SetOutputHeight(int32_t value) = 0;
    virtual void ResizePlayBitmap(int32_t width, int32_t height) = 0;
    virtual void ClearPlayBitmap() = 0;
    // Send mode of the layout document (3 is the Alder family).
    virtual int32_t OutputMode() = 0;
    // The "BriBirch" setting, percent.
    virtual int32_t BriBirch() = 0;
    virtual void SetOutputBrightness(int32_t value) = 0;
    virtual void BuildTimingList() = 0;
    // The current program is handed the play window again on the next play.
    virtual void ResetItemPrepared() = 0;
    // The "ShowNetCameraPassword" setting.
    virtual bool ShowNetCameraPassword() = 0;

    // Dialogs. False when the operator cancels.
    virtual bool ChoosePictureFile(QString& fileName) = 0;
    virtual bool ChooseColor(uint32_t& color) = 0;
    // The font dialog, started from font; the colour is a Windows colour.
    virtual bool ChooseFont(TFont& font) = 0;
    // Open and save dialogs with a filter in the form "caption|*.a;*.b"; the save dialog adds
    // defaultSuffix ("rtf") to a name without one.
    virtual bool ChooseOpenFile(const QString& filter, QString& fileName) = 0;
    virtual bool ChooseSaveFile(const QString& filter, const QString& defaultSuffix, QString& fileName) = 0;
};

class TCustomLEDForm : public QWidget {
public:
    explicit TCustomLEDForm(ILEDFormHost* host, QWidget* parent = nullptr);

    // Empty here on purpose: a frame that writes every edit into its node at once (the program's)
    // has nothing left to apply, and a frame takes no node it does not show.
    virtual void Apply() {}
    virtual void Attach(const ILEDDrawPtr& item) { (void)item; }

    void BeginUpdate() { Notify = false; }
    void NotifyChanged();
    void EndUpdate();

    // Off while the controls are being loaded.
    bool Notify = false;
    // Raised by content frames after an edit that the running players must pick up.
    std::function<void()> OnChange;

protected:
    // The object behind item when the node is of the given tree level and class; else null.
    template <typename T>
    static T* NodeAt(const ILEDDrawPtr& item, uint8_t level)
    {
        return item && item->GetLevel() == level ? dynamic_cast<T*>(item.get()) : nullptr;
    }

    ILEDFormHost* m_host;
};

// A frame that shows one tree node of class T at tree level Level; the node is kept alive while it
// is shown.
template <typename T, uint8_t Level>
class TNodeFrame : public TCustomLEDForm {
public:
    using TCustomLEDForm::TCustomLEDForm;
    T* Item() const { return m_item; }

protected:
    // Takes item when it is a T at Level; false, changing nothing, otherwise.
    bool Bind(const ILEDDrawPtr& item)
    {
        T* node = NodeAt<T>(item, Level);
        if (!node)
            return false;
        m_node = item;
        m_item = node;
        return true;
    }

    // Applies change to the item, except while the controls load or when nothing is shown; with
    // notify, OnChange follows. True when applied.
    template <typename F>
    bool Edit(F change, bool notify = false)
    {
        if (!Notify || !m_item)
            return false;
        change(*m_item);
        if (notify && OnChange)
            OnChange();
        return true;
    }

    ILEDDrawPtr m_node;
    T* m_item = nullptr;
};

// A label showing a colour (Windows colour); a click asks for a new one.
class TColorLabel : public QLabel {
public:
    explicit TColorLabel(const QString& caption, QWidget* parent = nullptr);
    uint32_t Color() const { return m_color; }
    void SetColor(uint32_t color);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    uint32_t m_color = 0;
};
