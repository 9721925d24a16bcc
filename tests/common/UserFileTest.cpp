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
