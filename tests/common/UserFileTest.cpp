#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UserFile.h"

TEST(UserFile, WhenADocumentGoesBackToItsFile)
{
    const struct {
        const char* what;
        const char* stored;  // nullptr: no file
        bool failed;
        const char* loaded;
        const char* image;
        bool write;
    } cases[] = {
        {"no file yet", nullptr, false, "", "doc", true},
        {"file holds the document", "doc", false, "doc", "doc", false},
        {"document changed", "doc", false, "doc", "doc2", true},
        {"unread file, document as loading left it", "???", true, "", "", false},
        {"unread file, document changed since", "???", true, "", "new", true},
        {"unread file, changed back to what it holds", "new", true, "", "new", false},
    };
    for (const auto& c : cases) {
        TempHome home;
        const QString name = home.File("doc.gmv");
        if (c.stored)
            ASSERT_TRUE(glimora::WriteWholeFile(name, c.stored));
        TUserFile file(name);
        file.Loaded(c.loaded, c.failed);
        EXPECT_EQ(file.NeedsWrite(c.image), c.write) << c.what;
    }
}

TEST(UserFile, TheFirstRewriteOfARunKeepsTheFileOnce)
{
    TempHome home;
    const QString name = home.File("doc.cfg");
    TUserFile created(name);
    ASSERT_TRUE(created.KeepPrevious()) << "nothing to keep";
    ASSERT_TRUE(glimora::WriteWholeFile(name, "one"));
    EXPECT_TRUE(created.KeepPrevious());
    EXPECT_FALSE(QFile::exists(created.BackupName())) << "a file this run made has no earlier state";

    TUserFile next(name);
    ASSERT_TRUE(next.KeepPrevious());
    ASSERT_TRUE(glimora::WriteWholeFile(name, "two"));
    ASSERT_TRUE(next.KeepPrevious());
    QByteArray kept;
    ASSERT_TRUE(glimora::ReadWholeFile(next.BackupName(), kept));
    EXPECT_EQ(kept, "one");

    // What cannot be read cannot be kept: the caller must not write then.
    const QString folder = home.File("folder.gmv");
    ASSERT_TRUE(QDir().mkpath(folder));
    TUserFile unreadable(folder);
    EXPECT_FALSE(unreadable.KeepPrevious());
}

TEST(UserFile, TheBackupIsNeverReplacedByAWorseCopy)
{
    const struct {
        const char* what;
        const char* stored;  // the file as the run found it
        bool failed;         // it could not be read
        const char* backup;  // nullptr: none yet
        const char* kept;    // the backup afterwards
    } cases[] = {
        {"good file, no backup yet", "wiring 2", false, nullptr, "wiring 2"},
        {"good file over an older backup", "wiring 2", false, "wiring 1", "wiring 2"},
        {"empty file over a good backup", "", false, "wiring 1", "wiring 1"},
        {"unread file over a good backup", "garbage", true, "wiring 1", "wiring 1"},
        {"unread file with no backup: kept, it may still be read elsewhere", "garbage", true, nullptr, "garbage"},
        {"good file over an empty backup", "wiring 2", false, "", "wiring 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempHome home;
        const QString name = home.File("Tessivox.cfg");
        ASSERT_TRUE(glimora::WriteWholeFile(name, c.stored));
        TUserFile file(name);
        if (c.backup)
            ASSERT_TRUE(glimora::WriteWholeFile(file.BackupName(), c.backup));
        file.Loaded(c.failed ? QByteArray() : QByteArray(c.stored), c.failed);
        ASSERT_TRUE(file.KeepPrevious());
        ASSERT_TRUE(glimora::WriteWholeFile(name, "wiring 3"));
        QByteArray kept;
        ASSERT_TRUE(glimora::ReadWholeFile(file.BackupName(), kept));
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(UserFile, ARewriteOnAFillingDiskKeepsTheFileAndABackupWhole)
{
    QByteArray before(8744, '\0'), after(9100, '\0');
    for (int i = 0; i < before.size(); ++i)
        before[i] = static_cast<char>('A' + i % 26);
    for (int i = 0; i < after.size(); ++i)
        after[i] = static_cast<char>('a' + i % 26);
    for (int64_t limit = 0; limit <= after.size() + 300; limit += 300) {
        SCOPED_TRACE(testing::Message() << "room for " << limit << " bytes");
        TempHome home;
        const QString name = home.File("Tessivox.cfg");
        ASSERT_TRUE(glimora::WriteWholeFile(name, before));
        TUserFile file(name);
        file.Loaded(before, false);
        const bool saved = WriteInChildWithSizeLimit(limit, [&] {
            return file.NeedsWrite(after) && file.KeepPrevious() && glimora::WriteWholeFile(name, after);
        });
        QByteArray now, kept;
        ASSERT_TRUE(glimora::ReadWholeFile(name, now));
        EXPECT_EQ(now, saved ? after : before);
        // A backup, where one was made, is the old file whole.
        if (QFile::exists(file.BackupName())) {
            ASSERT_TRUE(glimora::ReadWholeFile(file.BackupName(), kept));
            EXPECT_EQ(kept, before);
        } else {
            EXPECT_FALSE(saved);
        }
    }
}
