#pragma once
// Helpers of the main-form suites: files in the test's home, a played item, waiting on the loop.
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include <QMessageBox>

#include "LEDDisplay.h"
#include "Line.h"
#include "MessageBoxes.h"
#include "ResourceStrings.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "ShellFixtures.h"
#include "sysTool.h"

namespace mainfrmtest {

// A fresh home and layout editor per case; message boxes are answered and recorded, and the
// texts go back to their built-in language afterwards.
class TMainFrmFixture : public shelltest::TFrameAndBoxesTest {
protected:
    void WriteIni(const QByteArray& text)
    {
        QFile f(home.File("Tessivox.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    TempHome home;
};

// The main-form fixture with host actions (shut down, restart, the on-screen keyboard) that are
// recorded instead of run: the forms and dialogs a case makes are handed them.
class TRecordedActionsFixture : public TMainFrmFixture {
protected:
    std::shared_ptr<TRecordingSystemActions> actions = std::make_shared<TRecordingSystemActions>();
};

using testfiles::ReadFile;
using testfiles::WriteFile;

// Readable and writable by the owner, by no one else.
inline bool OwnerOnly(const QString& fileName)
{
    const QFileDevice::Permissions p = QFileInfo(fileName).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

// Files are dated back, so that a rewrite shows in the date whatever the clock's resolution.
inline void Age(const QString& fileName)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
}

inline bool Rewritten(const QString& fileName)
{
    return QFileInfo(fileName).lastModified() > QDateTime(QDate(2001, 1, 2), QTime(0, 0));
}

inline void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Something to play in the form's first program: a window with a characters item.
inline void AddFontItem(TMainFrm& form)
{
    TProgramTree* tree = form.Shell()->Tree();
    tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
    tree->NewFontItem();
    auto* font = NodeObject<TLEDFont>(tree->SelectedNode);
    ASSERT_NE(font, nullptr);
    font->Text = "欢迎";
}

}  // namespace mainfrmtest
