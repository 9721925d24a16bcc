#include "LineDetectBinding.h"

#include <QGuiApplication>

#include "LineForm.h"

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
}

TLineDetection::~TLineDetection()
{
    // The receiver stays with the frame; its handler must not call into a detector that is gone.
    m_udp.SetHandler(nullptr);
    m_detector.reset();
    if (m_cursorSet)
        QGuiApplication::restoreOverrideCursor();
}
