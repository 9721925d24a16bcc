#include "LineDetectBinding.h"

#include <QGuiApplication>
#include <QStatusBar>

#include "LineForm.h"
#include "ResourceStrings.h"

namespace {
// As long as the tree's link-state highlight.
constexpr int kResultShownMs = 15000;
}  // namespace

TLineDetection::TLineDetection(TLineFrameForm& form)
    : m_udp(glimora::SharedLineUdp()), m_detector(std::make_unique<TLineDetector>(form.Frame(), m_udp, m_timer))
{
    m_detector->OnBusyChanged = [this](bool busy) {
        if (busy && !m_cursorSet)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && m_cursorSet)
            QGuiApplication::restoreOverrideCursor();
        m_cursorSet = busy;
    };
    m_detector->OnHighlight = [&form] { form.Tree().SetTreeHighlight(true); };
    // The result stays in the status bar as long as the tree shows the link states.
    m_detector->OnResult = [&form](int32_t answered, int32_t asked) {
        QString text;
        if (asked < 0)
            text = glimora::ResString(rs::SDetectFound).arg(answered);
        else if (asked == 0)
            text = glimora::ResString(rs::SDetectNone);
        else
            text = glimora::ResString(rs::SDetectAnswered).arg(answered).arg(asked);
        form.StatusBar1->showMessage(text, kResultShownMs);
    };
}

TLineDetection::~TLineDetection()
{
    // The receiver stays with the frame; its handler must not call into a detector that is gone.
    m_udp.SetHandler(nullptr);
    m_detector.reset();
    if (m_cursorSet)
        QGuiApplication::restoreOverrideCursor();
}
