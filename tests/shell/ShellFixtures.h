#pragma once
// A test that starts and ends with a fresh layout editor frame and records every message box
// instead of showing it; the texts go back to their built-in language afterwards.
#include <QMessageBox>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

#include "MainFrm.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"

namespace shelltest {

class TFrameAndBoxesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glimora::ReleaseLineFrame();
        glimora::SetMessageBoxHook([this](const QString& text, const QString& caption) {
            boxes.push_back(caption + ": " + text);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        glimora::ResetResStrings();
        glimora::SetMessageBoxHook(nullptr);
        glimora::ReleaseLineFrame();
    }

    std::vector<QString> boxes;
};

}  // namespace shelltest
