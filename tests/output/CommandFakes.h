#pragma once
// Doubles for the device commands (network and serial): virtual time with recorded boxes and
// cursor, a main form that records its self-closing boxes, and a parameter dialog that records
// its gauge.
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "CommandUI.h"
#include "PipelineFakes.h"

// Virtual time; boxes and the cursor are recorded. OnMessages runs where the queue would.
class FakeCommandUI : public ICommandUI {
public:
    int64_t Now = 0;
    int64_t DelayedUs = 0;
    std::vector<std::pair<QString, QString>> Boxes;  // text, caption
    std::vector<bool> Cursor;
    std::function<void()> OnMessages;
    std::function<void()> OnSleep;

    void Sleep(int32_t ms) override
    {
        Now += ms;
        if (OnSleep)
            OnSleep();
    }
    void ProcessMessages() override
    {
        if (OnMessages)
            OnMessages();
    }
    void DelayMicroseconds(int32_t us) override { DelayedUs += us; }
    void SetBusyCursor(bool busy) override { Cursor.push_back(busy); }
    void ShowMessage(const QString& text, const QString& caption) override { Boxes.emplace_back(text, caption); }
};

class RecordingMainForm : public FakeMainForm {
public:
    std::vector<std::pair<QString, int32_t>> Armed;
    void AutoCloseMessageBox(const QString& caption, int32_t interval) override
    {
        Armed.emplace_back(caption, interval);
    }
};

class ParamFormTrace : public FakeParamForm {
public:
    std::vector<int32_t> Progress;
    std::vector<bool> Shown;
    void SetGaugeProgress(int32_t v) override
    {
        FakeParamForm::SetGaugeProgress(v);
        Progress.push_back(v);
    }
    void SetGaugeVisible(bool v) override
    {
        FakeParamForm::SetGaugeVisible(v);
        Shown.push_back(v);
    }
};

