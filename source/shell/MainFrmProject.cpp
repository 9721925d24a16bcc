// The main form's package, backup and file-menu commands.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "AppPaths.h"
#include "DebugUtils.h"
#include "Exceptions.h"
#include "FileDialogs.h"
#include "IniFiles.h"
#include "LanguageManager.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "ProjectPackage.h"
#include "RGBPinData.h"
#include "ResourceStrings.h"
#include "sysTool.h"

namespace {

// A filter is a label and a pattern parted by a bar. The save dialog joins the two with one more
// bar, program first, which is the order SaveFileCommand relies on when it takes index 1 as the
// program and 2 as the package.
const QString kProgramFilter = QStringLiteral("节目文件(*.gmv)|*.gmv");
const QString kPackageFilter = QStringLiteral("打包文件(*.pck)|*.pck");

QString ProgramFolderSlash() { return glimora::ProgramFolder() + u'/'; }

// The extension is passed with its dot, so ".cfg" gives the wiring file that lies beside the
// program.
QString ProjectFile(const char* ext) { return glimora::BesideProgram(TMainFrm::SProjectName + QLatin1String(ext)); }

// Restores the cursor on every way out.
struct THourGlass {
    // Qt keeps override cursors on a stack, so one restore must match this call. A copy of the
    // object would restore once too often.
    THourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourGlass() { QApplication::restoreOverrideCursor(); }
};

// Lists files on disk, not what is in memory: unsaved changes are packed only if the caller saves
// first. Without a view the list holds just the three project files.
std::vector<glimora::TPackageSource> PackageSources(TLEDView* view)
{
    std::vector<glimora::TPackageSource> files{{glimora::pkProject, ProjectFile(".gmv")},
                                               {glimora::pkProject, ProjectFile(".cfg"), true},
                                               {glimora::pkProject, ProjectFile(".ini")}};
    if (view)
        for (const TFileInfo& info : view->GetMediaFiles())
            files.push_back({info.Kind, info.Path});
    return files;
}

}  // namespace

// Packs the same files as SavePackage but catches nothing, so a failure reaches the caller as an
// exception.
void TMainFrm::WritePackage(TStream& stream) { glimora::WritePackageFiles(stream, PackageSources(FirstView())); }

// Catches and reports its own failures; a caller that gets false need not show another message.
bool TMainFrm::SavePackage(const QString& fileName)
{
    try {
        glimora::SavePackageFile(fileName, PackageSources(FirstView()));
        return true;
    } catch (const glimora::EPackageError& e) {
        // This error carries the name of the file that failed, so that one is reported; the
        // general handler below can only name the package itself.
        XwLogger().Send(QStringLiteral("SavePackage"), QString::fromUtf8(e.what()));
        ReportSaveFailure(e.FileName);
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("SavePackage"), QString::fromUtf8(e.what()));
        ReportSaveFailure(fileName);
    }
    return false;
}

// Replaces files on disk only; OpenPackage does the reloading. A file that is no package gives
// false without a message, which leaves the message to OpenFileCommand, while a package that fails
// during extraction is reported here.
bool TMainFrm::LoadPackage(const QString& fileName)
{
    const auto folderOf = [](uint8_t kind) {
        QString folder;
        TLEDView::GetMediaFolder(ProgramFolderSlash(), kind, folder);
        return folder;
    };
    const QString programName = ProjectFile(".gmv");
    const QString wiringName = ProjectFile(".cfg");
    const QString settingsName = ProjectFile(".ini");
    // The project's own files are the user's work: the first one replaced in a run is kept as
    // "<name>.bak", as a save would keep it.
    const auto keep = [&](const QString& destination) {
        // Both sides are made absolute before they are compared, so a relative destination still
        // matches its project file.
        const QString path = QFileInfo(destination).absoluteFilePath();
        if (path == QFileInfo(programName).absoluteFilePath())
            return m_state.ProgramFile.KeepPrevious();
        if (path == QFileInfo(wiringName).absoluteFilePath())
            return m_state.WiringFile.KeepPrevious();
        if (path == QFileInfo(settingsName).absoluteFilePath())
            return m_state.SettingsUserFile.KeepPrevious();
        // Media and other files have no kept copy, so there is nothing that could fail.
        return true;
    };
    // The keep callback calls KeepPrevious on this object, so it must be bound to the settings
    // file before extraction starts.
    if (m_state.SettingsUserFile.FileName().isEmpty())
        m_state.SettingsUserFile = TUserFile(settingsName);
    const glimora::TPackageOpenResult result =
        glimora::ExtractPackageFile(fileName, glimora::ProgramFolder(), folderOf, keep);
    if (result.Status == glimora::TPackageStatus::NotAPackage)
        return false;
    if (result.Status != glimora::TPackageStatus::Ok) {
        XwLogger().Send(QStringLiteral("LoadPackage"), result.Error);
        // Counting the message tells OpenFileCommand that the user has already been told.
        ++m_readErrorsShown;
        glimora::ShowMessageBox(this, glimora::ResString(rs::SFileFormatError), glimora::ResString(rs::SWarning));
        return false;
    }
    return true;
}

// The order matters: playback stops, the files are replaced, then settings, program, wiring and
// media paths are read from them, and the shell rebuilds its tree last. False means that
// LoadPackage failed; a program or wiring file that cannot be read afterwards still ends in true.
bool TMainFrm::OpenPackage(const QString& fileName)
{
    THourGlass cursor;
    // The screens are replaced: nothing may still play them or send their frames.
    if (m_shell && (Playing || Paused))
        m_shell->SetPlaying(false, true, true, false);
    if (!LoadPackage(fileName))
        return false;
    // The assignment destroys the previous settings object. The new one has no store hook, and
    // PinData was given a plain pointer, so both are set again below.
    m_state.SettingsFile = std::make_unique<TIniFile>(glimora::SettingsFileName());
    m_state.SettingsFile->SetBeforeStore([this] { return m_state.SettingsUserFile.KeepPrevious(); });
    ReadSettings();
    if (m_state.PinData) {
        m_state.PinData->SettingsFile = m_state.SettingsFile.get();
        m_state.PinData->LoadPresets();
    }
    if (QFile::exists(m_state.ProgramFileName)) {
        const bool read = LoadProgramFile(m_state.ProgramFileName);
        // A program file that did not read leaves the tree as it was; that tree is not written
        // over the package's file unless the operator changes it.
        TMemoryStream image;
        m_state.Views->SaveToStream(image);
        // The byte array copies the stream's memory, so the image may go out of scope after this
        // call.
        m_state.ProgramFile.Loaded(QByteArray(reinterpret_cast<const char*>(image.Memory()), image.Size()), !read);
        BuildTimingList();
    }
    if (TLineFrame* frame = glimora::LineFrame()) {
        // A wiring file that fails is only logged; the model update and the steps after it still
        // run.
        try {
            frame->LoadConfigInto(ProjectFile(".cfg"), *frame->FDocument);
        } catch (const std::exception& e) {
            XwLogger().Send(QStringLiteral("OpenPackage"), QString::fromUtf8(e.what()));
        }
        frame->UpdateModelFromLayout();
    }
    // Runs after the program is read, because it works on the screen that the load produced. The
    // root is the same one folderOf used to place the extracted media.
    if (TLEDView* view = FirstView())
        view->RelocateMediaFiles(ProgramFolderSlash());
    // Loading made new screen objects; the tree follows their changes again.
    if (m_shell)
        m_shell->ProgramLoaded();
    return true;
}

// Nothing adds a separator after the root, so "D:/" gives "D:/GlimVedio/". An empty result means
// no drive was found, and BackupOrRestore then gives up.
void TMainFrm::GetBackupFolder(QString& folder)
{
    QString root;
    GetLastFixedDrive(root);
    if (root.isEmpty()) {
        folder.clear();
        return;
    }
    folder = root + QStringLiteral("GlimVedio/");
}

// The package name depends only on the project name, so backup and restore meet at the same file.
// A restore without that file returns false and shows nothing.
bool TMainFrm::BackupOrRestore(bool backup)
{
    QString folder;
    GetBackupFolder(folder);
    if (folder.isEmpty())
        return false;
    const QString file = folder + SProjectName + QStringLiteral(".pck");
    if (backup) {
        // There is no hidden or system attribute here; the folder is the owner's alone, as the
        // package in it may hold camera passwords.
        if (!QDir().mkpath(folder) ||
            !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            ReportSaveFailure(folder);
            return false;
        }
        // The package is built from the files on disk, so the present state has to be written to
        // them first.
        SaveAll();
        return SavePackage(file);
    }
    return QFile::exists(file) && OpenPackage(file);
}

void TMainFrm::OpenFileCommand(const QString& fileName)
{
    bool opened = false;
    // If the count has risen by the end, a loader has already shown its own message and the
    // general one is left out. A name with neither extension opens nothing and does get the
    // general message.
    const int32_t shown = m_readErrorsShown;
    if (fileName.contains(QStringLiteral(".gmv")))
        opened = LoadProgramFile(fileName);
    else if (fileName.contains(QStringLiteral(".pck")))
        opened = OpenPackage(fileName);
    // A file that did not open says so; the tree stays as it was.
    if (!opened && m_readErrorsShown == shown)
        glimora::ShowMessageBox(this,
                                TLanguageManager::Text(QStringLiteral("TMainFrm.SOpenFailed"), SOpenFailed)
                                    .arg(QDir::toNativeSeparators(fileName)),
                                glimora::ResString(rs::SWarning));
}

// Index 1 writes the screens in memory straight to the chosen file. Index 2 saves the project's
// own files first and then packs them. With another index nothing is written.
void TMainFrm::SaveFileCommand(const QString& fileName, int32_t filterIndex)
{
    if (filterIndex == 1) {
        try {
            m_state.Views->SaveToFile(fileName);
        } catch (const std::exception& e) {
            XwLogger().Send(QStringLiteral("SaveFile"), QString::fromUtf8(e.what()));
            ReportSaveFailure(fileName);
        }
    } else if (filterIndex == 2) {
        SaveAll();
        SavePackage(fileName);
    }
}

void TMainFrm::BuildFileMenu()
{
    pm2 = new QMenu(this);
    pm2->addAction(QStringLiteral("打开文件"), this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), glimora::ProgramFolder(),
                                                          glimora::DialogFilters(kProgramFilter));
        if (!name.isEmpty())
            OpenFileCommand(name);
    });
    pm2->addAction(QStringLiteral("保存文件"), this, [this] {
        int index = 1;
        const QString filters = glimora::DialogFilters(kProgramFilter + u'|' + kPackageFilter);
        const QString name = glimora::AskSaveFileName(this, glimora::ProgramFolder(), filters, &index);
        if (!name.isEmpty())
            SaveFileCommand(name, index);
    });
    pm2->addAction(QStringLiteral("另存为..."));
    pm2->addAction(QStringLiteral("备份"), this, [this] { BackupOrRestore(true); });
    pm2->addAction(QStringLiteral("恢复"), this, [this] { BackupOrRestore(false); });
    pm2->addAction(QStringLiteral("保存脱机文件"), this, [this] { N21Click(); });
    pm2->addSeparator();
    pm2->addAction(QStringLiteral("退出"), this, [this] { QuitApplication(); });
}
