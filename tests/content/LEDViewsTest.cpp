/*
 * Checks saving and loading of the whole program file, from the fixed header down to single items.
 * A list is saved to memory or to a temporary folder and loaded again, and the bytes of a second
 * save are compared with the first. Other tests assemble files with BlockBuilder to reach lengths,
 * counts and tags that saving would not produce. A wrong header makes the load return false, a
 * file that ends early loads what is complete, and impossible values raise EReadError. The tests
 * on failing saves also change limits of the whole process and put them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BlockBuilder.h"
#include "LEDText.h"
#include "LEDViews.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

// 4 bytes of magic, 4 of version and 12 reserved make 20; the length of the reserved block and the
// screen count add 8. The first screen entry thus starts at offset 28, a number the tests below
// use directly.
const char* kEmptyFile = "676D7600 01000000 00000000 00000000 00000000"  // magic, version, reserved
                         "00000000 00000000";                            // reserved block, screen count

std::vector<uint8_t> SavedViews(TLEDViews& views)
{
    TMemoryStream m;
    views.SaveToStream(m);
    return StreamBytes(m);
}

// Loads from the start of a stream holding these bytes. The write is skipped for an empty vector,
// whose data pointer may be null.
bool LoadBytes(TLEDViews& views, const std::vector<uint8_t>& bytes)
{
    TMemoryStream m;
    if (!bytes.empty())
        m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    return views.LoadFromStream(m);
}

std::vector<uint8_t> ReadFileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty vector, so a comparison with real contents fails
    // instead of passing by accident.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    return {all.begin(), all.end()};
}

// A screen with two programs; the second program's window holds one item of every kind.
std::shared_ptr<TLEDView> ScreenWithEveryKind(const QString& name)
{
    auto view = std::make_shared<TLEDView>();
    view->Rec.Name = name;
    view->Rec.Width = 256;
    view->Rec.Height = 64;
    auto first = Supports<ILEDItem>(view->NewItem());
    Supports<ILEDWindow>(first->NewWindow())->AddContent(CreateDisplayByKind(4));
    auto second = Supports<ILEDItem>(view->NewItem());
    auto window = Supports<ILEDWindow>(second->NewWindow());
    // Kinds are added in order, so the item of kind k sits at index k - 1. The Get calls below and
    // in the tests depend on this: Get(5), for instance, is the item of kind 6.
    for (uint8_t kind = 1; kind <= 8; ++kind) {
        ILEDDrawPtr item = CreateDisplayByKind(kind);
        window->AddContent(item);
        Supports<ICustomDisplay>(item)->SetOwnerWindow(window);
    }
    auto contents = window->GetContents();
    TDisplayMovieRec movie;
    movie.FileName = "C:\\AVI\\a.avi";
    movie.EndTime = 12;
    Supports<IMovieDisplay>(contents->Get(0))->SetDisplayRec(movie);
    // Starts from the record the item already has, so the fields not set here keep their defaults.
    TDisplayBmpRec bmp = Supports<IBitmapDisplay>(contents->Get(2))->GetDisplayRec();
    bmp.FileName = "/pics/p.png";
    bmp.Name = "p.png";  // as the property frame sets it
    bmp.EnterEffect = 7;
    Supports<IBitmapDisplay>(contents->Get(2))->SetDisplayRec(bmp);
    // A non-empty password makes the saved file confidential, which the check of the file mode
    // further down is about.
    NodeObject<TLEDHKNetCamera>(contents->Get(5))->Password = "pw";
    auto* text = NodeObject<TLEDText>(contents->Get(6));
    text->AddPage();
    // A 3 x 2 image has its last pixel at (2, 1). That pixel is checked after loading, so an image
    // cut short would be noticed.
    text->Page(0)->Image.SetSize(3, 2);
    text->Page(0)->Image.Clear(0x80FF0000);
    // The text has 7 characters; the terminating null is not written.
    text->Page(0)->RichText->WriteBuffer("{\\rtf1}", 7);
    NodeObject<TLEDTime>(contents->Get(7))->DateFont.Name = "Arial";
    return view;
}

}  // namespace

TEST(ProgramFile, EmptyListIsTheGoldenHeaderAndLoadsEmpty)
{
    TLEDViews views;
    EXPECT_EQ(SavedViews(views), HexBytes(kEmptyFile));
    EXPECT_EQ(SavedViews(views).size(), 28u);

    // Starts from a filled list to show that loading replaces the screens and does not add to
    // them.
    views.Add(ScreenWithEveryKind("a"));
    EXPECT_TRUE(LoadBytes(views, HexBytes(kEmptyFile)));
    EXPECT_EQ(views.GetCount(), 0);
}

TEST(ProgramFile, WrongHeadersLeaveTheScreens)
{
    struct Case { const char* what; const char* hex; };
    for (const auto& c : {Case{"version 2", "676D7600 02000000 00000000 00000000 00000000 00000000 00000000"},
                          Case{"other magic", "676D7800 01000000 00000000 00000000 00000000 00000000 00000000"},
                          Case{"short header", "676D7600 01000000"}, Case{"nothing", ""}}) {
        SCOPED_TRACE(c.what);
        TLEDViews views;
        views.Add(std::make_shared<TLEDView>());
        // The header is judged before the list is touched, so a refused file costs the user
        // nothing that was already loaded.
        EXPECT_FALSE(LoadBytes(views, HexBytes(c.hex)));
        EXPECT_EQ(views.GetCount(), 1);
    }
}

TEST(ProgramFile, ReservedBlockScreenTagsAndUnknownItems)
{
    TLEDViews source;
    auto view = std::make_shared<TLEDView>();
    auto window = Supports<ILEDWindow>(Supports<ILEDItem>(view->NewItem())->NewWindow());
    window->AddContent(CreateDisplayByKind(4));
    window->AddContent(CreateDisplayByKind(8));
    window->SetWindowRec(window->GetWindowRec());  // attaches the items as loading does
    source.Add(view);
    std::vector<uint8_t> file = SavedViews(source);
    std::vector<uint8_t> body(file.begin() + 28, file.end());  // the screen entries

    // A reserved block of 100 bytes and a screen tag with other bytes set.
    BlockBuilder b;
    b.Raw(HexBytes("676D7600 01000000 00000000 00000000 00000000")).Block(BlockBuilder().Raw(std::vector<uint8_t>(100, 0x5A)));
    b.I32(1).Raw(body);
    // 20 bytes of fixed header, 4 of length, 100 of reserved block and 4 of screen count lead to
    // the tag. Its low byte comes first, so setting it changes the low bits only, and the entry
    // must still count as a screen.
    b.bytes[20 + 4 + 100 + 4] = 0x07;  // tag 0x01000007
    TLEDViews views;
    ASSERT_TRUE(LoadBytes(views, b.bytes));
    ASSERT_EQ(views.GetCount(), 1);
    auto again = SavedViews(views);
    // Neither the 100 reserved bytes nor the altered tag byte is carried over: the new save has
    // the size and the bytes of the ordinary file.
    ASSERT_EQ(again.size(), file.size());
    // Comparing byte by byte and stopping at the first difference gives the offset and a short
    // extract instead of two full dumps.
    for (size_t i = 0; i < file.size(); ++i)
        ASSERT_EQ(again[i], file[i]) << "offset " << i << ": " << HexString(file.data() + i, std::min<size_t>(40, file.size() - i)).toStdString();

    // An item of kind 9 inside a window is skipped with its block; the others load.
    BlockBuilder inner;
    // The count of 3 includes the unknown item. Its block length is what lets the reader step over
    // it and find the third entry.
    inner.Block(BlockBuilder().Str("w")).I32(3)
        .Entry(4, BlockBuilder().Str("a"))
        .Entry(9, BlockBuilder().I32(1).I32(2))
        .Entry(8, BlockBuilder().Str("c"));
    TMemoryStream m;
    BlockBuilder().Block(inner).To(m);
    auto loaded = std::make_shared<TLEDWindow>();
    loaded->LoadFromStream(m);
    ASSERT_EQ(loaded->GetContentCount(), 2);
    EXPECT_EQ(loaded->GetContents()->Get(0)->GetName(), "a");
    EXPECT_EQ(Supports<IDisplayKind>(loaded->GetContents()->Get(1))->GetKind(), 8);
}

TEST(ProgramFile, TreeWithEveryKindSavesLoadsAndSavesIdentically)
{
    TempHome home;
    TLEDViews views;
    views.Add(ScreenWithEveryKind("front"));
    views.Add(ScreenWithEveryKind("back"));
    const QString path = home.File("Tessivox.gmv");
    views.SaveToFile(path);
    std::vector<uint8_t> first = ReadFileBytes(path);
    // What lands on disk is the same image that SaveToStream produces, with nothing added by the
    // file path.
    EXPECT_EQ(first, SavedViews(views));

    TLEDViews loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.Get(1)->Rec.Name, "back");
    TLEDItem* program = loaded.Get(0)->GetItem(1);
    ASSERT_TRUE(program);
    auto window = Supports<ILEDWindow>(program->GetWindows()->Get(0));
    ASSERT_EQ(window->GetContents()->GetCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Supports<IDisplayKind>(window->GetContents()->Get(i))->GetKind(), i + 1);
    auto* text = NodeObject<TLEDText>(window->GetContents()->Get(6));
    EXPECT_EQ(text->Page(0)->Image.Pixel(2, 1), 0x80FF0000u);
    EXPECT_EQ(Supports<IMovieDisplay>(window->GetContents()->Get(0))->GetDisplayRec().FileName, "C:\\AVI\\a.avi");
    EXPECT_EQ(program->GetStepDurations(), std::vector<int32_t>(8, 600000));

    const QString again = home.File("again.gmv");
    loaded.SaveToFile(again);
    std::vector<uint8_t> second = ReadFileBytes(again);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "offset " << i << ": " << HexString(first.data() + i, std::min<size_t>(40, first.size() - i)).toStdString();
    // The file carries a camera password: only its owner may read it.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(again).constData(), &st), 0);
    // The mask leaves just the permission bits, without the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProgramFile, TruncatedFilesLoadTheirCompleteEntries)
{
    TLEDViews views;
    views.Add(ScreenWithEveryKind("one"));
    views.Add(ScreenWithEveryKind("two"));
    std::vector<uint8_t> file = SavedViews(views);

    // The first screen's entry ends where the second screen's tag starts.
    TLEDViews single;
    single.Add(ScreenWithEveryKind("one"));
    // A file with one screen has the same header size as one with two, as only the value of the
    // count differs. Its total size is therefore also the offset at which the second screen begins
    // in the longer file.
    const size_t firstEnd = SavedViews(single).size();

    // Every cut loads without error; a cut inside the second screen keeps the first one whole.
    for (size_t cut = 28; cut < file.size(); cut += 7) {
        SCOPED_TRACE(cut);
        TLEDViews loaded;
        ASSERT_TRUE(LoadBytes(loaded, std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut))));
        ASSERT_LE(loaded.GetCount(), 2);
        if (cut >= firstEnd) {
            ASSERT_GE(loaded.GetCount(), 1);
            TLEDViews again;
            // Puts the loaded first screen into a list of its own, so its saved bytes can be
            // compared with a file that never had a second screen.
            again.Add(std::dynamic_pointer_cast<TLEDView>(loaded.List().Get(0)));
            EXPECT_EQ(SavedViews(again), SavedViews(single));
        }
        // Loaded programs are whole: none comes back empty from a cut block.
        for (int32_t s = 0; s < loaded.GetCount(); ++s)
            for (int32_t p = 0; p < loaded.Get(s)->GetItemCount(); ++p)
                EXPECT_EQ(loaded.Get(s)->GetItem(p)->GetWindows()->GetCount(), 1);
    }
}

TEST(ProgramFile, HostileCountsAndUnknownScreenTags)
{
    // Huge counts at every level over a small file: the data's end bounds every loop and size.
    BlockBuilder page = BlockBuilder().Str("t").U32(0).I32(0).I32(0).I32(0).I32(0).Str("").I32(0)
                            .I32(0).I32(0).I32(0).I32(0).I32(16384).I32(16384).I32(0x7FFFFFFF);
    // The nested blocks are built from the inside out: page, text, window, program, and last the
    // file. The lengths of the outer blocks are correct; it is the counts inside that are far too
    // large.
    BlockBuilder text = BlockBuilder().Str("x").I32(0).U32(0).I32(0).I32(0).I32(1).I32(1).U32(0).I32(0).U8(1)
                            .I32(0).I32(0x7FFFFFFF).Block(page);
    BlockBuilder window = BlockBuilder().Block(BlockBuilder().Str("w")).I32(0x7FFFFFFF).Entry(7, text);
    BlockBuilder program = BlockBuilder().Block(BlockBuilder().Str("p")).I32(0x7FFFFFFF).Entry(0x100, window);
    BlockBuilder file;
    file.Raw(HexBytes("676D7600 01000000 00000000 00000000 00000000 00000000")).I32(0x7FFFFFFF)
        .U32(0x01000000).Block(BlockBuilder().Str("s")).I32(0x7FFFFFFF).Entry(0x10000, program);
    TLEDViews views;
    EXPECT_THROW(LoadBytes(views, file.bytes), EReadError);  // the page's pixels run past its block
    // The screen being read when the exception came is not left in the list half loaded.
    EXPECT_EQ(views.GetCount(), 0);

    // The same without the page: the one screen loads and the counts stop at the data's end.
    BlockBuilder quiet;
    quiet.Raw(HexBytes("676D7600 01000000 00000000 00000000 00000000 00000000")).I32(0x7FFFFFFF)
        .U32(0x01000000).Block(BlockBuilder().Str("s")).I32(0x7FFFFFFF);
    ASSERT_TRUE(LoadBytes(views, quiet.bytes));
    ASSERT_EQ(views.GetCount(), 1);
    EXPECT_EQ(views.Get(0)->GetItemCount(), 0);

    // A tag that is no screen's stops the reading: nothing tells where the next screen starts.
    TLEDViews one;
    // The file made from this announces three entries: a screen, an entry with a foreign tag, and
    // the screen again. Only the first may load, although the third would be readable by itself.
    one.Add(std::make_shared<TLEDView>());
    std::vector<uint8_t> good = SavedViews(one);
    std::vector<uint8_t> body(good.begin() + 28, good.end());
    BlockBuilder mixed;
    mixed.Raw(HexBytes("676D7600 01000000 00000000 00000000 00000000 00000000")).I32(3).Raw(body)
        .U32(0x00010000).Block(BlockBuilder().I32(0)).Raw(body);
    ASSERT_TRUE(LoadBytes(views, mixed.bytes));
    EXPECT_EQ(views.GetCount(), 1);
}

TEST(ProgramFile, DamagedSizesAndTimesAreRefused)
{
    // Minimised inputs of a bad-input run: a screen too large for any bitmap made the start-up
    // abort, and a time that is no number was later rounded to an integer.
    const auto screen = [](int32_t w, int32_t h) { return BlockBuilder().Str("s").I32(0).I32(0).I32(w).I32(h); };
    // Builds a program block with the given start time and play date, followed by a window count
    // of 0.
    const auto program = [](double start, double date) {
        return BlockBuilder().Block(BlockBuilder().Str("p").I32(0).I32(0).U32(0).U8(1).F64(start).F64(date)).I32(0);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Each case changes one part and leaves the rest valid, so a refusal can be traced to that
    // part. The accepted cases mark the limits: sides of 0 and 16384 are allowed, and so is a
    // negative date.
    const struct {
        const char* what;
        BlockBuilder screen;
        BlockBuilder program;
        bool refused;
    } cases[] = {
        {"screen of 2^31-1 a side", screen(0x7FFFFFFF, 0x7FFFFFFF), program(0.5, 45000), true},
        {"screen 40000 wide", screen(40000, 64), program(0.5, 45000), true},
        {"negative screen", screen(-1, 64), program(0.5, 45000), true},
        {"start time NaN", screen(64, 32), program(nan, 45000), true},
        {"play date infinite", screen(64, 32), program(0.5, inf), true},
        {"largest screen", screen(16384, 16384), program(0.5, 45000), false},
        {"empty screen", screen(0, 0), program(0.99, -1000), false},
    };
    for (const auto& c : cases) {
        BlockBuilder file;
        file.Raw(HexBytes("676D7600 01000000 00000000 00000000 00000000 00000000")).I32(1).U32(0x01000000)
            .Block(c.screen).I32(1).Entry(0x10000, c.program);
        TLEDViews views;
        if (c.refused) {
            // Bad values inside a well-formed file raise an exception, unlike a wrong header, for
            // which the load returns false.
            EXPECT_THROW(LoadBytes(views, file.bytes), EReadError) << c.what;
            continue;
        }
        ASSERT_TRUE(LoadBytes(views, file.bytes)) << c.what;
        ASSERT_EQ(views.GetCount(), 1) << c.what;
        EXPECT_EQ(views.Get(0)->GetItemCount(), 1) << c.what;
        // Building the list uses the loaded times, so the accepted extremes must get through that
        // step too.
        EXPECT_NE(views.Get(0)->BuildTimingList(), nullptr) << c.what;
    }
}

// A save has to be all or nothing: when writing or replacing fails, the caller gets an exception
// and the previous file is unchanged.
TEST(ProgramFile, FailedSavesReportAndKeepTheOldFile)
{
    TempHome home;
    TLEDViews views;
    views.Add(ScreenWithEveryKind("s"));
    const QString path = home.File("p.gmv");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    // A file size limit makes the write come up short.
    struct sigaction ignore {}, previous {};
    // Exceeding the size limit raises SIGXFSZ, whose default action ends the process. When it is
    // ignored, the write fails with an error instead, and that is the case to be tested.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // 64 bytes is far less than the file needs. Only the soft limit is lowered, so the process may
    // raise it again afterwards.
    limited.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limited);
    bool threw = false;
    // The exception is noted, not asserted at once, because the limit and the signal setting apply
    // to the whole process and have to be restored before anything else happens.
    try {
        views.SaveToFile(path);
    } catch (const EWriteError&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(threw);
    auto oldBytes = ReadFileBytes(path);
    EXPECT_EQ(std::string(oldBytes.begin(), oldBytes.end()), "old contents");

    // A target that cannot be replaced (a folder) fails too.
    const QString folder = home.File("folder.gmv");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_THROW(views.SaveToFile(folder), EWriteError);
    // With the folder missing, no file can be created in the first place, which is reported by a
    // different exception type than a failed write.
    EXPECT_THROW(views.SaveToFile(home.File("no/such/dir/x.gmv")), EFCreateError);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files), QStringList{"p.gmv"});
}

TEST(ProgramFile, AHugeFileIsJudgedByItsHeaderAndSizeBeforeItIsRead)
{
    TempHome home;
    const QString path = home.File("Tessivox.gmv");
    // Takes the header from a real save of an empty list and cuts it to kHeaderSize, so it stays
    // in step with the format.
    const QByteArray header = [] {
        TLEDViews views;
        TMemoryStream image;
        views.SaveToStream(image);
        return QByteArray(reinterpret_cast<const char*>(image.Memory()), TLEDViews::kHeaderSize);
    }();
    const struct {
        const char* what;
        QByteArray start;  // the first bytes; the rest of 2 GB is a hole of zeros
        TLEDViews::TFileRead result;
    } cases[] = {
        {"2 GB of zeros", QByteArray(), TLEDViews::TFileRead::NotAProgram},
        {"2 GB behind a program header", header, TLEDViews::TFileRead::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 2ll << 30 is 2,147,483,648, one more than a signed 32-bit integer can hold, so a size
        // kept in 32 bits would go wrong. The file is sparse and takes up hardly any disk space.
        testfiles::WriteSparseFile(path, c.start, 2ll << 30);
        TMemoryStream data;
        EXPECT_EQ(TLEDViews::ReadFile(path, data), c.result);
        // ReadFile has to decide from the header and the file size alone. Reading first would mean
        // allocating 2 GB just to refuse the file.
        EXPECT_LE(data.Size(), TLEDViews::kHeaderSize) << "nothing past the header was read";
        TLEDViews views;
        // The two results reach the caller of LoadFromFile in different ways: false for a file of
        // another kind, an exception for a program file that is too large.
        if (c.result == TLEDViews::TFileRead::NotAProgram)
            EXPECT_FALSE(views.LoadFromFile(path));
        else
            EXPECT_THROW(views.LoadFromFile(path), EReadError) << "refused as a failed load";
    }
}
