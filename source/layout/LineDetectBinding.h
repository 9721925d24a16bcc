#pragma once
// Controller detection as the layout editor's form runs it: the editor's shared UDP receiver, a
// Qt timer, the hourglass while a probe runs, the tree's link-state highlight when it ends and
// the tree rebuilt after addresses were written. The form must outlive the binding.
#include <memory>

#include "LineDetect.h"
#include "LineUdp.h"

class TLineFrameForm;

class TLineDetection {
public:
    explicit TLineDetection(TLineFrameForm& form);
    ~TLineDetection();
    TLineDetection(const TLineDetection&) = delete;
    TLineDetection& operator=(const TLineDetection&) = delete;

    TLineDetector& Detector() { return *m_detector; }
    // The receiver other users of the editor's UDP component share.
    TLineUdp& Udp() { return m_udp; }
    // The detect button.
    void btn7Click() { m_detector->Detect(); }

private:
    TLineUdp& m_udp;  // shared
    TQtDetectTimer m_timer;
    std::unique_ptr<TLineDetector> m_detector;
    bool m_cursorSet = false;
};
