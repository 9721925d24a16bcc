/*
 * Checks the package file that bundles a project with its videos, animations and pictures. One
 * half writes packages with the real writer and compares them with exact bytes or extracts them
 * again. The other half assembles packages byte by byte with Head, Entry and Compressed, so that
 * single fields can be wrong, and feeds them to the reader. The rule behind most tests is all or
 * nothing: a save or an extraction that fails leaves the files on disk as they were, which Listing
 * shows by comparing the whole folder before and after.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ProjectPackage.h"
#include "BlockChecksum.h"
#include "CheckedBuffers.h"
#include "Streams.h"
#include "MainFrmTestUtil.h"
#include "TestSupport.h"

using mainfrmtest::OwnerOnly;
using mainfrmtest::ReadFile;
using mainfrmtest::WriteFile;

using namespace glimora;

namespace {


// Takes int so that bytes above 127 can be listed directly; in a braced list of char a value such
// as 0xFF would be a narrowing error.
QByteArray Raw(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// Lowest byte first: 258 becomes 02 01 00 00.
QByteArray Le32(uint32_t v) { return Raw({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }

// Two bytes per UTF-16 unit, low byte first, with no byte order mark and no terminator, so "a."
// becomes 61 00 2e 00. The reader depends on the length stored in front of the name.
QByteArray Utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        b += Raw({c.unicode() & 0xFF, c.unicode() >> 8});
    return b;
}

// A package head written by hand: magic, 12 zeros, extension count, entry count.
QByteArray Head(uint32_t count, uint32_t extension = 0)
{
    // 24 bytes plus the extension. The count is written as given and not compared with the entries
    // that follow, which lets a test state a wrong one.
    return QByteArray("QXPG") + QByteArray(12, '\0') + Le32(extension) + Le32(count) + QByteArray(extension, 'e');
}

// An entry written by hand: kind, flag, stated size, 8 zeros, no extension, name, payload.
QByteArray Entry(int kind, int flag, uint32_t size, const QString& name, const QByteArray& payload)
{
    // 22 bytes stand before the name, whose length counts UTF-16 units and not bytes. The size is
    // what the caller states, so it can disagree with the payload; for a compressed entry it means
    // the unpacked size.
    return Raw({kind, flag}) + Le32(size) + QByteArray(8, '\0') + Le32(0) + Le32(static_cast<uint32_t>(name.size())) +
           Utf16(name) + payload;
}

// The payload of an entry with flag 1: the length of the packed block, then the block itself,
// which begins with its checksum.
QByteArray Compressed(const QByteArray& plain)
{
    std::vector<uint8_t> packed;
    CompressBufferChecked(plain.constData(), static_cast<int32_t>(plain.size()), packed);
    return Le32(static_cast<uint32_t>(packed.size())) + QByteArray(reinterpret_cast<const char*>(packed.data()), packed.size());
}

QByteArray StreamBytes(TMemoryStream& s) { return QByteArray(reinterpret_cast<const char*>(s.Memory()), s.Size()); }



// Every file below root with its bytes, to show that nothing changed.
QStringList Listing(const QString& root)
{
    QStringList out;
    // Folders and hidden entries are listed too, so an empty or hidden staging folder left behind
    // by a failed extraction also counts as a change.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << QDir(root).relativeFilePath(path) + u'=' + QString::fromLatin1(ReadFile(path).toHex());
    }
    // QDirIterator promises no order, and two listings can only be compared once sorted.
    out.sort();
    return out;
}

// The kind is used directly as an index into the four names, so it has to be 0 to 3. Kind 0, the
// project files, goes into the root itself.
QString Folder(const QString& root, uint8_t kind)
{
    static const char* const names[] = {"", "AVI/", "SWF/", "BMP/"};
    return root + u'/' + QLatin1String(names[kind]);
}

TPackageOpenResult Extract(const QString& package, const QString& root)
{
    return ExtractPackageFile(package, root, [&](uint8_t kind) { return Folder(root, kind); });
}

}  // namespace

TEST(ProjectPackage, EntryAndHeadBytesAreExact)
{
    TMemoryStream s;
    WritePackageHead(s, 3);
    WritePackageEntry(s, pkPicture, "a.bmp", "xyz");
    WritePackageTrailer(s);
    // Read from the left: the magic "QXPG", zeros, an empty extension and the count 3; then kind
    // 3, flag 0, size 3, a name of 5 units, the name and "xyz"; last the trailer of 256 zeros. The
    // count is the number handed to WritePackageHead, although only one entry follows here.
    const QByteArray expected = QByteArray::fromHex("51 58 50 47 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00"
                                          " 03 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00"
                                          " 61 00 2e 00 62 00 6d 00 70 00 78 79 7a") +
                               QByteArray(256, '\0');
    EXPECT_EQ(StreamBytes(s).toHex(' '), expected.toHex(' '));
}

TEST(ProjectPackage, NamesThatLeaveTheirFolderAreNotBare)
{
    // Besides separators and parent folders this covers "C:x", which has no separator but still
    // names a drive, and a control character within a name.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "C:\\x", "C:x", "a\\b", "x\ny"})
        EXPECT_FALSE(IsBarePackageName(QString::fromUtf8(bad))) << bad;
    // Dots alone do not disqualify a name; only "." and ".." as the whole name do.
    for (const char* good : {"a.mp4", "节目.bmp", "..a", "a..b.png"})
        EXPECT_TRUE(IsBarePackageName(QString::fromUtf8(good))) << good;
}

TEST(ProjectPackage, VideoIsCompressedAndEveryKindRoundTrips)
{
    QTemporaryDir src, dst;
    QByteArray video;
    for (int i = 0; i < 200000; ++i)
        video.append(static_cast<char>((i * 7) % 13));
    const QByteArray picture = "BM picture bytes";
    WriteFile(src.filePath("Tessivox.gmv"), "gmv");
    WriteFile(src.filePath("Tessivox.ini"), "[Main]\n");
    WriteFile(src.filePath("clips/intro.mp4"), video);
    WriteFile(src.filePath("pics/a.bmp"), picture);
    WriteFile(src.filePath("anim.swf"), "FWS");
    // Tessivox.cfg is never created in the source folder. The true in its entry lets the save go
    // on without it, and it travels as an empty file, which is why it reads back as "" further
    // down.
    const std::vector<TPackageSource> files{{pkProject, src.filePath("Tessivox.gmv")},
                                            {pkProject, src.filePath("Tessivox.cfg"), true},
                                            {pkProject, src.filePath("Tessivox.ini")},
                                            {pkVideo, src.filePath("clips/intro.mp4")},
                                            {pkFlash, src.filePath("anim.swf")},
                                            {pkPicture, src.filePath("pics/a.bmp")}};
    const QString package = src.filePath("p.pck");
    SavePackageFile(package, files);
    EXPECT_TRUE(OwnerOnly(package));
    EXPECT_LT(QFileInfo(package).size(), video.size() / 2);  // the video went in compressed

    TMemoryStream stream;
    stream.LoadFromFile(package);
    std::vector<std::pair<int, QString>> entries;
    ReadPackage(stream, [&](TPackageEntry& e) {
        entries.push_back({e.Kind, e.Name});
        return true;
    });
    // Entries keep the order of the source list, and only the bare name is stored: clips/intro.mp4
    // becomes intro.mp4. The target folder is chosen by kind when the package is opened.
    EXPECT_EQ(entries, (std::vector<std::pair<int, QString>>{{0, "Tessivox.gmv"},
                                                             {0, "Tessivox.cfg"},
                                                             {0, "Tessivox.ini"},
                                                             {1, "intro.mp4"},
                                                             {2, "anim.swf"},
                                                             {3, "a.bmp"}}));

    const TPackageOpenResult opened = Extract(package, dst.path());
    ASSERT_EQ(opened.Status, TPackageStatus::Ok) << opened.Error.toStdString();
    EXPECT_EQ(ReadFile(dst.filePath("AVI/intro.mp4")), video);
    EXPECT_EQ(ReadFile(dst.filePath("BMP/a.bmp")), picture);
    EXPECT_EQ(ReadFile(dst.filePath("SWF/anim.swf")), "FWS");
    EXPECT_EQ(ReadFile(dst.filePath("Tessivox.gmv")), "gmv");
    EXPECT_EQ(ReadFile(dst.filePath("Tessivox.cfg")), "");
    EXPECT_TRUE(OwnerOnly(dst.filePath("Tessivox.gmv")));
    // No staging folder is left behind.
    EXPECT_EQ(QDir(dst.path()).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{"AVI", "BMP", "SWF"}));
}

// A video that does not compress goes in stored: the block is the checksum, codec A's head of one
// literal run of all its bytes, and the bytes as they are. Every reader of the codec reads it; the
// package reader copies it, and a changed byte is still found by the checksum.
TEST(ProjectPackage, AVideoThatDoesNotCompressIsStored)
{
    // 1 MB in which no two bytes repeat closer than 65536 bytes apart (the order-2 de Bruijn
    // sequence over and over): nothing for codec A to refer to.
    QByteArray period;
    // 256 single bytes and two bytes for each of the 32640 pairs with a < b make 256 + 65280 =
    // 65536, so sixteen repeats give exactly 1 MB.
    for (int a = 0; a < 256; ++a) {
        period.append(static_cast<char>(a));
        for (int b = a + 1; b < 256; ++b)
            period.append(static_cast<char>(a)).append(static_cast<char>(b));
    }
    const QByteArray video = period.repeated(16);
    ASSERT_EQ(video.size(), 1 << 20);
    // Size 1048576: header words 0x8000, 0x0020; then 0, and 1048576 - 18 = 4111 * 255 + 253.
    const QByteArray head = Raw({0x00, 0x80, 0x20, 0x00, 0x00}) + QByteArray(4111, '\0') + Raw({0xFD});
    // The checksum covers the literal-run head as well as the data, so a change in either of them
    // is found.
    TBlockChecksum sum;
    sum.Add(head.constData(), head.size());
    sum.Add(video.constData(), video.size());
    const QByteArray block = Le32(sum.Value()) + head + video;
    // The entry states the plain size, 1048576. The length in front of the block counts what is
    // really stored: 4 bytes of checksum, 4117 of head and the video, 1052697 in all.
    const QByteArray expected = Entry(pkVideo, 1, 1 << 20, "v.mp4", Le32(static_cast<uint32_t>(block.size())) + block);

    TMemoryStream written;
    WritePackageEntry(written, pkVideo, "v.mp4", video);
    EXPECT_TRUE(StreamBytes(written) == expected);
    EXPECT_TRUE(Compressed(video) == Le32(static_cast<uint32_t>(block.size())) + block) << "the same as a checked buffer";
    // The ordinary decoder has to accept the block too, so a stored video needs no special case in
    // a reader.
    std::vector<uint8_t> decoded;
    ASSERT_EQ(DecompressBufferChecked(block.constData(), static_cast<int32_t>(block.size()), decoded), 1 << 20);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(decoded.data()), decoded.size()) == video);

    struct Case {
        const char* what;
        qsizetype at;  // byte of the block changed, -1 none
        TPackageStatus status;
    };
    // Offsets count from the start of the block, whose first 4 bytes are the checksum. Thus 4 +
    // head.size() - 1 = 4120 is the last byte of the head, and 5000 bytes past the head lies well
    // inside the video.
    for (const Case& c : {Case{"as written", -1, TPackageStatus::Ok}, Case{"data", 4 + head.size() + 5000, TPackageStatus::Damaged},
                          Case{"head", 4 + head.size() - 1, TPackageStatus::Damaged}, Case{"checksum", 0, TPackageStatus::Damaged}}) {
        QByteArray bytes = Head(1) + expected;
        // No trailer was appended, so the block is the end of the file and its start can be
        // counted back from there. Flipping one bit is enough to make the byte differ.
        if (c.at >= 0)
            bytes[bytes.size() - block.size() + c.at] = static_cast<char>(bytes[bytes.size() - block.size() + c.at] ^ 0x40);
        TMemoryStream stream;
        stream.WriteBuffer(bytes.constData(), bytes.size());
        // Writing leaves the position at the end; without going back the reader would find nothing
        // to read.
        stream.SetPosition(0);
        QByteArray read;
        const TPackageReadResult r = ReadPackage(stream, [&](TPackageEntry& e) {
            read = e.Bytes;
            return true;
        });
        EXPECT_EQ(r.Status, c.status) << c.what;
        if (c.status == TPackageStatus::Ok)
            EXPECT_TRUE(read == video) << c.what;

        // Opened from a file the video goes to its place piece by piece; a damaged one leaves
        // nothing behind, not even the part written before the checksum was known.
        QTemporaryDir root;
        WriteFile(root.filePath("p.pck"), bytes);
        // Taken after the package itself is written, so that p.pck is in both listings and
        // anything else that appears is a difference.
        const QStringList before = Listing(root.path());
        const TPackageOpenResult opened = Extract(root.filePath("p.pck"), root.path());
        EXPECT_EQ(opened.Status, c.status) << c.what;
        if (c.status == TPackageStatus::Ok)
            EXPECT_TRUE(ReadFile(root.filePath("AVI/v.mp4")) == video) << c.what;
        else
            EXPECT_EQ(Listing(root.path()), before) << c.what;
    }
}

TEST(ProjectPackage, AFileThePackageCannotCarryFailsByNameAndLeavesTheOldPackage)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("p.pck");
    WriteFile(package, "old");
    WriteFile(dir.filePath("a/x.bmp"), "1");
    WriteFile(dir.filePath("b/x.bmp"), "2");
    WriteFile(dir.filePath("b/x.mp4"), "3");
    struct Case {
        const char* what;
        std::vector<TPackageSource> files;
        QString failing;
    };
    // In the second case the two pictures come from different folders but would both be stored as
    // x.bmp and overwrite each other on extraction. The later one is blamed, and the video between
    // them shows that the clash is found across other entries.
    const std::vector<Case> cases{
        {"missing", {{pkPicture, dir.filePath("a/x.bmp")}, {pkVideo, dir.filePath("gone.mp4")}}, dir.filePath("gone.mp4")},
        {"same bare name",
         {{pkPicture, dir.filePath("a/x.bmp")}, {pkVideo, dir.filePath("b/x.mp4")}, {pkPicture, dir.filePath("b/x.bmp")}},
         dir.filePath("b/x.bmp")},
    };
    for (const Case& c : cases) {
        try {
            SavePackageFile(package, c.files);
            // Reaching this line means that the save was accepted. An exception of another type is
            // not caught here and fails the test as well.
            ADD_FAILURE() << c.what;
        } catch (const EPackageError& e) {
            EXPECT_EQ(e.FileName, c.failing) << c.what;
        }
        EXPECT_EQ(ReadFile(package), "old") << c.what;
    }
    // A picture and a video of one name land in different folders: that is fine.
    EXPECT_NO_THROW(CheckPackageSources({{pkPicture, dir.filePath("a/x.bmp")}, {pkVideo, dir.filePath("b/x.mp4")}}));
}

TEST(ProjectPackage, ABadPackageChangesNothingAndSaysWhy)
{
    // This valid entry stands first in most of the cases. A reader that wrote files while still
    // reading would have replaced Tessivox.ini with "new" before it came to the damaged entry.
    const QByteArray good = Entry(0, 0, 3, "Tessivox.ini", "new");
    const QByteArray video = "video video video video";
    QByteArray badChecksum = Compressed(video);
    // Bytes 0 to 3 are the length and 4 to 7 the checksum, so this changes the second byte of the
    // checksum and leaves the packed data intact.
    badChecksum[5] = static_cast<char>(badChecksum[5] ^ 0x55);
    struct Case {
        const char* what;
        QByteArray bytes;
        TPackageStatus status;
    };
    // A wrong magic or fewer than 24 bytes of head mean that the file is no package; whatever is
    // wrong after that makes it a damaged one. Several cases state a length far beyond the file,
    // such as a name of 0x40000000 units or 1000 packed bytes where 4 follow. Those have to be
    // refused by comparing with what is left in the file. In "wrong stated size" the packed data
    // is good, and just the plain size is one too large.
    const std::vector<Case> cases{
        {"another magic", QByteArray("QXPH") + Head(1).mid(4) + good, TPackageStatus::NotAPackage},
        {"short head", Head(1).left(20), TPackageStatus::NotAPackage},
        {"parent folder", Head(2) + good + Entry(3, 0, 1, "../x", "x"), TPackageStatus::Damaged},
        {"drive path", Head(2) + good + Entry(3, 0, 1, "C:\\x", "x"), TPackageStatus::Damaged},
        {"kind 0 not a project file", Head(2) + good + Entry(0, 0, 1, "GlimoraVideo", "x"), TPackageStatus::Damaged},
        {"unknown kind", Head(2) + good + Entry(4, 0, 1, "a.bin", "x"), TPackageStatus::Damaged},
        {"unknown flag", Head(2) + good + Entry(3, 2, 1, "a.bmp", "x"), TPackageStatus::Damaged},
        {"short file", Head(2) + good + Entry(3, 0, 10, "a.bmp", "12345"), TPackageStatus::Damaged},
        {"fewer entries than counted", Head(3) + good + Entry(3, 0, 1, "a.bmp", "x"), TPackageStatus::Damaged},
        {"name past the end", Head(2) + good + Raw({3, 0}) + Le32(1) + QByteArray(8, '\0') + Le32(0) + Le32(0x40000000),
         TPackageStatus::Damaged},
        {"head extension past the end", Head(1).left(16) + Le32(0x7FFFFFFF) + Le32(1) + good, TPackageStatus::Damaged},
        {"bad checksum", Head(2) + good + Entry(1, 1, video.size(), "v.mp4", badChecksum), TPackageStatus::Damaged},
        {"wrong stated size", Head(2) + good + Entry(1, 1, video.size() + 1, "v.mp4", Compressed(video)),
         TPackageStatus::Damaged},
        {"compressed length past the end", Head(2) + good + Entry(1, 1, 4, "v.mp4", Le32(1000) + "abcd"),
         TPackageStatus::Damaged},
        {"one name twice", Head(3) + good + Entry(3, 0, 1, "a.bmp", "x") + Entry(3, 0, 1, "a.bmp", "y"),
         TPackageStatus::Damaged},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        WriteFile(root.filePath("Tessivox.ini"), "old");
        WriteFile(root.filePath("p.pck"), c.bytes);
        const QStringList before = Listing(root.path());
        const TPackageOpenResult r = Extract(root.filePath("p.pck"), root.path());
        EXPECT_EQ(r.Status, c.status) << c.what;
        if (c.status == TPackageStatus::Damaged) {
            // An explanation is required for damaged packages only; for NotAPackage the status
            // alone is checked.
            EXPECT_FALSE(r.Error.isEmpty()) << c.what;
        }
        // The old Tessivox.ini has to be unchanged, and no folder such as AVI or a staging folder
        // may have appeared.
        EXPECT_EQ(Listing(root.path()), before) << c.what;
    }
}

TEST(ProjectPackage, AGoodHandWrittenPackageIsExtractedReplacingOldFiles)
{
    QTemporaryDir root;
    WriteFile(root.filePath("AVI/v.mp4"), "old video");
    WriteFile(root.filePath("Tessivox.gmv"), "old program");
    const QByteArray video = "the new video, the new video, the new video";
    // The head carries two extension bytes, which the reader has to skip to find the first entry.
    // The project file is named in another letter case than the one on disk, and the empty video
    // is marked as compressed but has a packed length of 0 and no block, not even a checksum.
    const QByteArray bytes = Head(3, 2) + Entry(0, 0, 3, "tessivox.GMV", "new") +
                             Entry(1, 1, video.size(), "v.mp4", Compressed(video)) + Entry(1, 1, 0, "empty.mp4", Le32(0)) +
                             QByteArray(256, '\0');
    WriteFile(root.filePath("p.pck"), bytes);
    QStringList replaced;
    const TPackageOpenResult r = ExtractPackageFile(
        root.filePath("p.pck"), root.path(), [&](uint8_t kind) { return Folder(root.path(), kind); },
        [&](const QString& destination) {
            // Called with the destination of a file that already exists; true lets the extraction
            // go on.
            replaced << QFileInfo(destination).fileName();
            return true;
        });
    ASSERT_EQ(r.Status, TPackageStatus::Ok) << r.Error.toStdString();
    EXPECT_EQ(ReadFile(root.filePath("Tessivox.gmv")), "new");  // spelled as the project spells it
    EXPECT_EQ(ReadFile(root.filePath("AVI/v.mp4")), video);
    EXPECT_EQ(ReadFile(root.filePath("AVI/empty.mp4")), "");
    // empty.mp4 is absent because nothing was there to replace. The other two come in the order of
    // their entries, and the first already has the project's own spelling.
    EXPECT_EQ(replaced, (QStringList{"Tessivox.gmv", "v.mp4"}));
}
