#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exceptions.h"
#include "SafeFiles.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

QByteArray Pattern(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7) % 50);
    return bytes;
}

// The limits a filling disk goes through while a file of size bytes is written: every few
// hundred bytes, and on both sides of the end.
std::vector<int64_t> LimitsUpTo(int64_t size)
{
    std::vector<int64_t> limits;
    for (int64_t l = 0; l < size; l += 300)
        limits.push_back(l);
    for (int64_t l : {size - 1, size, size + 1, size + 4096})
        if (l >= 0)
            limits.push_back(l);
    return limits;
}

}  // namespace

TEST(SafeFiles, AFillingDiskLeavesTheOldFileOrTheNewOneNeverACutOne)
{
    const struct {
        const char* what;
        int oldSize;  // -1: no file yet
        int newSize;
    } cases[] = {
        {"wiring grows", 8744, 9100},
        {"program shrinks", 2653, 1200},
        {"settings made for the first time", -1, 175},
        {"settings under the stdio buffer", 175, 181},
        {"a file over several buffers", 3000, 70000},
        {"emptied on purpose", 400, 0},
    };
    for (const auto& c : cases) {
        const QByteArray next = Pattern(c.newSize, 'a');
        const QByteArray before = c.oldSize < 0 ? QByteArray("<missing>") : Pattern(c.oldSize, 'K');
        for (const int64_t limit : LimitsUpTo(c.newSize)) {
            SCOPED_TRACE(testing::Message() << c.what << ", room for " << limit << " bytes");
            TempHome home;
            const QString name = home.File("Tessivox.cfg");
            if (c.oldSize >= 0)
                testfiles::WriteFile(name, before);
            const bool saved = WriteInChildWithSizeLimit(limit, [&] { return glimora::WriteFileAtomic(name, next); });
            EXPECT_EQ(testfiles::ReadFile(name), saved ? next : before);
            EXPECT_EQ(saved, limit >= c.newSize) << "a write that fits is made, one that does not is refused";
            // No temporary file is left beside it.
            EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files | QDir::Hidden).size(), c.oldSize >= 0 || saved ? 1 : 0);
        }
    }
}

TEST(SafeFiles, PermissionsLinksAndFailures)
{
    TempHome home;
    // A file that exists keeps its permissions; a forced mode is the owner's alone.
    const QString shared = home.File("shared.ini");
    testfiles::WriteFile(shared, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    ASSERT_TRUE(glimora::WriteFileAtomic(shared, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(glimora::WriteFileAtomic(shared, "newer", nullptr, 0600, true));
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link stays a link; the file it points at is replaced.
    const QString link = home.File("link.ini");
    ASSERT_TRUE(QFile::link(shared, link));
    ASSERT_TRUE(glimora::WriteFileAtomic(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testfiles::ReadFile(shared), "through the link");

    // A folder in the file's place, or no folder for it: refused, with the reason.
    const QString folder = home.File("folder.gmv");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    EXPECT_FALSE(glimora::WriteFileAtomic(folder, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_THROW(glimora::SaveFileAtomic(folder, "x"), EWriteError);
    EXPECT_THROW(glimora::SaveFileAtomic(home.File("no/such/x.gmv"), "x"), EFCreateError);
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2) << "no temporary file left";
}

TEST(SafeFiles, ABackupIsWholeOrTheEarlierOne)
{
    const QByteArray earlier = Pattern(900, 'e');
    const QByteArray current = Pattern(5000, 'c');
    for (const int64_t limit : LimitsUpTo(current.size())) {
        SCOPED_TRACE(testing::Message() << "room for " << limit << " bytes");
        TempHome home;
        const QString name = home.File("Tessivox.ini");
        testfiles::WriteFile(name, current);
        testfiles::WriteFile(name + ".bak", earlier);
        const bool kept = WriteInChildWithSizeLimit(limit, [&] { return glimora::BackupFile(name, name + ".bak"); });
        EXPECT_EQ(testfiles::ReadFile(name + ".bak"), kept ? current : earlier);
        EXPECT_EQ(testfiles::ReadFile(name), current);
    }
    // Kept twice in a row (a run whose rewrite failed after the backup was linked): nothing left
    // over beside the two.
    TempHome home;
    const QString name = home.File("Tessivox.cfg");
    testfiles::WriteFile(name, current);
    ASSERT_TRUE(glimora::BackupFile(name, name + ".bak"));
    ASSERT_TRUE(glimora::BackupFile(name, name + ".bak"));
    EXPECT_EQ(testfiles::ReadFile(name + ".bak"), current);
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_FALSE(glimora::BackupFile(home.File("missing"), home.File("missing.bak")));
}

TEST(SafeFiles, AFileOverTheBoundIsNotRead)
{
    TempHome home;
    const struct {
        const char* what;
        int64_t size;
        int64_t bound;
        glimora::TReadResult result;
    } cases[] = {
        {"sparse 2 GB settings file", 2ll << 30, glimora::kMaxSettingsFileSize, glimora::TReadResult::TooLarge},
        {"one byte over", 101, 100, glimora::TReadResult::TooLarge},
        {"right at the bound", 100, 100, glimora::TReadResult::Read},
        {"empty", 0, 100, glimora::TReadResult::Read},
        // Found by fuzzing: every read of a settings file of a few bytes took a buffer of the
        // whole 64 MB bound.
        {"81 bytes under the settings bound", 81, glimora::kMaxSettingsFileSize, glimora::TReadResult::Read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = home.File("Tessivox.ini");
        testfiles::WriteSparseFile(name, QByteArray(), c.size);
        QByteArray bytes("stale");
        EXPECT_EQ(glimora::ReadFileBounded(name, bytes, c.bound), c.result);
        EXPECT_EQ(bytes.size(), c.result == glimora::TReadResult::Read ? c.size : 0);
        EXPECT_LT(bytes.capacity(), 64 * 1024);  // what was read, not what the bound allows
    }
    QByteArray none;
    EXPECT_EQ(glimora::ReadFileBounded(home.File("missing.ini"), none, 100), glimora::TReadResult::Unreadable);
}
