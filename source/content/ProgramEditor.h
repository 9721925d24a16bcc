#pragma once
// The editing rules of the program tree, without the tree: new programs and windows, the kind a
// media file becomes by its name, the window new content goes into, where a pasted program,
// window or content item goes, the clipboard record, taking nodes out and exchanging neighbours.
// It works on the current screen and the node the user selected; the tree widget asks it and
// then shows the screen again. It also holds what may be edited while playing and the defaults of
// new camera items.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "LEDView.h"
#include "MediaLengthProbe.h"
#include "Streams.h"

class TIniFile;
class TLEDVLCDisplayMovie;

// The main form as the editor sees it.
class IProgramEditorHost {
public:
    virtual ~IProgramEditorHost() = default;
    // The current screen; null when there is none.
    virtual TLEDView* CurrentView() = 0;
    // Makes the default screen when there is none.
    virtual void CreateDefaultScreen() = 0;
    // New windows fill the output, and new pictures are scaled to it.
    virtual int32_t OutputWidth() = 0;
    virtual int32_t OutputHeight() = 0;
    virtual bool Playing() = 0;
};

// The content kind a media file becomes.
enum class TMediaKind { Picture, Flash, Movie };

// Where new content goes: the window, and the program made for it when the screen was selected.
struct TContentPlace {
    ILEDDrawPtr Window;
    ILEDDrawPtr NewProgram;
};

class TProgramEditor {
public:
    explicit TProgramEditor(IProgramEditorHost& host);

    // Nothing is edited while playing: the tree's commands are refused with StoppedOnlyText, no
    // new item is added, and a node selected only shows its frame, leaving the play window to the
    // program playing.
    bool MayEdit() { return !m_host.Playing(); }
    static QString StoppedOnlyText() { return QStringLiteral("停止状态才能操作"); }

    static constexpr const char* kDefaultCameraPassword = "kz908172";
    // The default password of new camera items: setting Main/NetCameraPassword.
    static QString ReadDefaultCameraPassword(const TIniFile& ini);
    QString DefaultCameraPassword = QString::fromLatin1(kDefaultCameraPassword);
    // A camera item at the default address, user and password.
    ILEDDrawPtr NewCamera() const;

    // The kind is read from markers anywhere in the name, not from the last extension, so
    // "clip.bmp.mp4" is a picture.
    static TMediaKind MediaKindOf(const QString& fileName);
    // The windows of a program or the content items of a window; null for any other node.
    static ILEDDrawListPtr ChildList(const ILEDDrawPtr& parent);
    // The program holding a window or the window holding a content item on the current screen;
    // null for a program, the screen and a node that is not on the screen.
    ILEDDrawPtr ParentOf(const ILEDDrawPtr& node);

    // A new program at the end of the screen, made first when there is none; null without a screen.
    ILEDDrawPtr NewProgram();
    // A new window filling the output, in the program or in the program of the window given.
    ILEDDrawPtr NewWindowIn(const ILEDDrawPtr& node);
    // Adds the file to the window as the kind its name says; null when the node is no window.
    // probeLength asks for the length and frame rate of a movie (RequestMediaLength): the item is
    // there at once and takes them when the answer comes, its end at the length too, so that it
    // plays through; unless its file or length changed meanwhile. An unknown length (a failed or
    // timed-out read) leaves both at 0.
    ILEDDrawPtr AddMediaFile(const ILEDDrawPtr& window, const QString& fileName, bool probeLength);
    // Adds every file, each probed; the last item added.
    ILEDDrawPtr AddMediaFileList(const ILEDDrawPtr& window, const QStringList& files);
    // Where new content goes for the selected node: the screen (or none) gets a new program with a
    // new window, a program a new window; a window takes it, and beside an item its window does.
    TContentPlace PlaceForContent(const ILEDDrawPtr& selected);
    // Puts a new content item at the end of the window; false when the node is no window.
    bool AddContent(const ILEDDrawPtr& window, const ILEDDrawPtr& item);
    // Takes a program, window or content item off the screen; the screen's players stop first
    // when a program or window goes.
    void Remove(const ILEDDrawPtr& node);
    // Exchanges two nodes of one list (programs of the screen, windows of a program, items of a
    // window); false when they are not in one list.
    bool Exchange(const ILEDDrawPtr& a, const ILEDDrawPtr& b);

    // The clipboard: the copied node's level, one byte, then its record as the program file holds
    // it. Copying the screen or with no screen leaves it empty.
    void Copy(const ILEDDrawPtr& node);
    // A record is only pasted onto a node of its own level.
    bool CanPaste(const ILEDDrawPtr& selected);
    // A program goes right after the selected program, a window or content item right before the
    // selected one in the same parent. The node is read whole before it joins the screen, so a
    // read that throws changes nothing. False when nothing could take it.
    bool Paste(const ILEDDrawPtr& selected);
    TMemoryStream Clip;

    // Length in ms and frame rate of a media file, run away from the main thread; replaceable
    // for tests.
    TMediaLengthProbe::TProbe MediaProbe;
    // Reads a file's length through MediaProbe off the main thread; answer is called later on
    // the main thread (ms 0 and fps -1 when unknown), never once the editor is gone.
    void RequestMediaLength(const QString& fileName, TMediaLengthProbe::TAnswer answer);
    // Puts an answer for fileName into the movie while it still holds that file and no length:
    // the length in whole seconds, the rounded frame rate and, with setEnd, the end at the
    // length. False when it takes nothing (also for an unknown length).
    static bool TakeMediaLength(TLEDVLCDisplayMovie& movie, const QString& fileName, int64_t ms, float fps,
                                bool setEnd);
    // Length reads not answered yet.
    int PendingMediaLengths() const { return m_lengths.Pending(); }

private:
    IProgramEditorHost& m_host;
    TMediaLengthProbe m_lengths;
};
