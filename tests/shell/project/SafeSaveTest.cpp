// Every file the program writes for the user, written by its own writer while the disk fills up:
// afterwards each is the old file or the new one, never cut, never empty, and a backup beside it
// is the old file whole.
#include <QDir>
#include <QFile>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "IniFiles.h"
#include "LEDViews.h"
#include "Line.h"
#include "LineArrays.h"
#include "PartFile.h"
#include "ProjectPackage.h"
#include "RGBPinData.h"
#include "Streams.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "UserFile.h"
#include "VrLEDChipControls.h"

namespace {

using TWriter = std::function<bool(const QString& path)>;

// A writer whose save throws where the disk is full, as the program's savers do: false then.
TWriter Throwing(std::function<void(const QString& path)> save)
{
    return [save = std::move(save)](const QString& path) {
        try {
            save(path);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
}

// A writer for version 1 or 2 of a file. What needs the main thread (a layout frame) is built
// here, in the test process; the returned writer only writes, and runs in a size-limited child.
struct WriterCase {
    const char* what;
    const char* name;
    std::function<TWriter(int version)> prepare;
};

TWriter ProgramWriter(int version)
{
    auto views = std::make_shared<TLEDViews>();
    for (int i = 0; i < 2 + version; ++i) {
        auto view = std::make_shared<TLEDView>();
        view->Rec.Name = QStringLiteral("screen %1 of version %2").arg(i).arg(version);
        view->Rec.Width = 320;
        view->Rec.Height = 160;
        view->NewItem();
        views->Add(view);
    }
    return Throwing([views](const QString& path) { views->SaveToFile(path); });
}

TWriter WiringWriter(int version)
{
    auto frame = std::make_shared<TLineFrame>();
    auto controller = std::make_unique<TSDControl>();
    controller->SetModel(3);
    TCom* port = controller->Coms().Get(0);
    for (int i = 0; i < 40 * version; ++i) {
        auto node = TLnfData::Create();
        node->Column = i;
        node->Row = version;
        port->Add(node);
    }
    frame->FDocument->AddControl(std::move(controller));
    frame->SetCanvasSize(320, 160, false);
    return Throwing([frame](const QString& path) { frame->SaveConfig(path); });
}

// The settings file as the main window stores it: many keys at once, the old file kept first.
TWriter SettingsWriter(int version)
{
    return [version](const QString& path) {
        TUserFile file(path);
        TIniFile ini(path);
        ini.SetBeforeStore([&file] { return file.KeepPrevious(); });
        ini.BeginUpdate();
        for (int i = 0; i < 30; ++i)
            ini.WriteString(QStringLiteral("Main"), QStringLiteral("Key%1").arg(i), QStringLiteral("value %1 of version %2").arg(i).arg(version));
        ini.EndUpdate();
        return !ini.Dirty();
    };
}

TWriter PlacementWriter(int version)
{
    return [version](const QString& path) {
        if (!QFile::exists(path))
            QFile(path).open(QIODevice::WriteOnly);  // the file is the user's to create
        TPlacementSettings settings(path);
        return settings.Save(TPlacementSettings::SArraySection, {100 * version, 20 * version, version, version});
    };
}

TWriter PresetWriter(int version)
{
    return [version](const QString& path) {
        TUserFile file(path);
        TIniFile ini(path);
        ini.SetBeforeStore([&file] { return file.KeepPrevious(); });
        TRGBPinData presets;
        presets.SettingsFile = &ini;
        presets.LoadPresets();
        // One store for all: each store on its own is whole, and this test looks at one.
        ini.BeginUpdate();
        bool ok = true;
        for (int i = 0; i < 12; ++i)
            ok = presets.SetPreset(QStringLiteral("preset%1").arg(i), version == 1 ? QStringLiteral("RGB") : QStringLiteral("GRBW")) && ok;
        ini.EndUpdate();
        return ok && !ini.Dirty();
    };
}

TWriter PackageWriter(int version)
{
    auto sources = std::make_shared<QTemporaryDir>();
    const QString program = sources->filePath(QStringLiteral("Tessivox.gmv"));
    QFile f(program);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(3000 * version, static_cast<char>('0' + version)));
    f.close();
    return Throwing([sources, program](const QString& path) {
        glimora::SavePackageFile(path, {{glimora::pkProject, program, false}});
    });
}

// The offline frames export, written on a worker.
TWriter ExportWriter(int version)
{
    return [version](const QString& path) {
        const std::atomic<bool> cancel{false};
        return glimora::WriteThroughPartFile(
                   path,
                   [version](TStream& file) {
                       const QByteArray frame(6144, static_cast<char>(version));
                       for (int i = 0; i < version + 1; ++i)
                           file.WriteBuffer(frame.constData(), frame.size());
                   },
                   cancel)
            .Ok;
    };
}

// The offline configuration and the other whole-file exports go through a memory stream.
TWriter ConfigExportWriter(int version)
{
    return Throwing([version](const QString& path) {
        TMemoryStream stream;
        const QByteArray bytes(8000 + version * 100, static_cast<char>(version));
        stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SaveToFile(path);
    });
}

const WriterCase kWriters[] = {
    {"program", "Tessivox.gmv", ProgramWriter},
    {"wiring", "Tessivox.cfg", WiringWriter},
    {"settings", "Tessivox.ini", SettingsWriter},
    {"placement settings", "Glimora.ini", PlacementWriter},
    {"presets", "Tessivox.ini", PresetWriter},
    {"package", "Tessivox.pck", PackageWriter},
    {"offline export", "out.dat", ExportWriter},
    {"offline configuration", "out.cfg", ConfigExportWriter},
};

}  // namespace

TEST(SafeSave, EveryWriterLeavesTheOldFileOrTheNewOneOnAFillingDisk)
{
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.what);
        const TWriter first = c.prepare(1), second = c.prepare(2);
        QByteArray next;
        {
            TempHome reference;
            const QString path = reference.File(c.name);
            ASSERT_TRUE(first(path));
            ASSERT_TRUE(second(path));
            next = testfiles::ReadFile(path);
        }
        const int64_t step = std::max<int64_t>(next.size() / 12, 1);
        for (int64_t limit = 0; limit < next.size() + step; limit += step) {
            SCOPED_TRACE(testing::Message() << "room for " << limit << " of " << next.size() << " bytes");
            TempHome home;
            const QString path = home.File(c.name);
            ASSERT_TRUE(first(path));
            const QByteArray before = testfiles::ReadFile(path);
            ASSERT_NE(before, next);
            const bool saved = WriteInChildWithSizeLimit(limit, [&] { return second(path); });
            const QByteArray now = testfiles::ReadFile(path);
            EXPECT_EQ(now, saved ? next : before) << "saved " << saved << ", " << now.size() << " bytes";
            if (QFile::exists(path + ".bak"))
                EXPECT_EQ(testfiles::ReadFile(path + ".bak"), before);
            if (limit >= next.size())
                EXPECT_TRUE(saved);
        }
    }
}
