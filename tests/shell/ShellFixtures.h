#pragma once
// A test that starts and ends with a fresh layout editor frame and records every message box
// instead of showing it; the texts go back to their built-in language afterwards.
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

#include "Line.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "SculptFrm.h"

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

// The shortcut of window for keys, or nullptr.
inline QShortcut* FindShortcut(QWidget& window, const QKeySequence& keys)
{
    for (QShortcut* s : window.findChildren<QShortcut*>())
        if (s->key() == keys)
            return s;
    return nullptr;
}

// The layout window as Ctrl+Y of the main window opens it; nullptr, and a failure, when the main
// window has no such shortcut.
inline TSculptFrm* OpenLayoutWindowByKey(TMainFrm& main)
{
    QShortcut* ctrlY = FindShortcut(main, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_NE(ctrlY, nullptr) << "the main window has no Ctrl+Y";
    if (!ctrlY)
        return nullptr;
    emit ctrlY->activated();
    return SculptForm();
}

// A layout window of its own on a 10 x 10 canvas with one plain controller; its messages are
// collected instead of shown, and it saves no undo steps to the disk.
struct TPlainLayoutWindow {
    TSculptFrm w;
    TLineFrame& f = w.Frame();
    QStringList messages;

    TPlainLayoutWindow()
    {
        w.LineForm->OnMessage = [this](const QString& caption, const QString& text) { messages << caption + "|" + text; };
        w.Editor().Undo.AutoSavePath.clear();
        f.FModelFamily = 0;
        f.FPortFormat = 0;
        f.SetCanvasSize(10, 10, false);
        w.Editor().Place.AddDefaultController();
    }
    TCom* Port(int i) const { return f.FDocument->GetComs().at(static_cast<size_t>(i)); }
};

}  // namespace shelltest
