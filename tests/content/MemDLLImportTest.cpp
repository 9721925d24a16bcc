#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "MemDLLImport.h"
#include "TestSupport.h"

namespace {

QByteArray ModuleImage()
{
    QFile file(QStringLiteral(GLIMORA_MEMTEST_MODULE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the module's pages come from, as the process's map lists them.
QStringList MappedPathsHolding(const void* address)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList paths;
    if (!maps.open(QIODevice::ReadOnly))
        return paths;
    const auto at = reinterpret_cast<quintptr>(address);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quintptr lo = range[0].toULongLong(nullptr, 16), hi = range[1].toULongLong(nullptr, 16);
        if (at >= lo && at < hi)
            paths.append(QString::fromUtf8(line.mid(line.indexOf(fields[5]))));
    }
    return paths;
}

}  // namespace

TEST(MemDLLImport, LoadsFromMemoryCallsAndUnloadsWithoutAFileOnDisk)
{
    TempHome home;
    QByteArray image = ModuleImage();
    ASSERT_FALSE(image.isEmpty());

    HMEMMODULE module = MemLoadLibrary(image.constData(), size_t(image.size()));
    ASSERT_NE(module, nullptr);
    // The caller may let go of the image at once.
    image.fill('\0');
    image.clear();

    using TAdd = int (*)(int, int);
    using TInt = int (*)();
    auto add = reinterpret_cast<TAdd>(MemGetProcAddress(module, "MemTest_Add"));
    auto loaded = reinterpret_cast<TInt>(MemGetProcAddress(module, "MemTest_Loaded"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(add(40, 2), 42);
    EXPECT_EQ(loaded(), 42);  // the module's constructor ran

    // Its code lives in an anonymous memory file, not in any folder.
    const QStringList paths = MappedPathsHolding(reinterpret_cast<const void*>(add));
    ASSERT_EQ(paths.size(), 1);
    EXPECT_TRUE(paths[0].startsWith(QLatin1String("/memfd:"))) << paths[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths[0]));
    // Other programs share the temporary folder: only a file of the module's own name would tell.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("*glimora-module*")}, QDir::AllEntries).isEmpty());
    EXPECT_TRUE(QDir(home.Path()).isEmpty());

    // Unknown names, case that differs and ordinals in place of a name give nothing.
    EXPECT_EQ(MemGetProcAddress(module, "MemTest_Missing"), nullptr);
    EXPECT_EQ(MemGetProcAddress(module, "memtest_add"), nullptr);
    EXPECT_EQ(MemGetProcAddress(module, reinterpret_cast<const char*>(uintptr_t(1))), nullptr);
    EXPECT_EQ(MemGetProcAddress(module, nullptr), nullptr);

    EXPECT_TRUE(MemFreeLibrary(module));
    // A freed module is no module any more.
    EXPECT_EQ(MemGetProcAddress(module, "MemTest_Add"), nullptr);
    EXPECT_FALSE(MemFreeLibrary(module));
}

TEST(MemDLLImport, RefusesWhatIsNoLibrary)
{
    const char text[] = "MZ this is no shared library, only text long enough to pass the size check.....";
    EXPECT_EQ(MemLoadLibrary(text, sizeof text), nullptr);
    EXPECT_EQ(MemLoadLibrary(nullptr, 100), nullptr);
    // An ELF header alone, cut short, does not load either.
    QByteArray image = ModuleImage();
    ASSERT_GT(image.size(), 256);
    EXPECT_EQ(MemLoadLibrary(image.constData(), 200), nullptr);

    EXPECT_FALSE(MemFreeLibrary(nullptr));
    int notAModule = 0;
    EXPECT_FALSE(MemFreeLibrary(reinterpret_cast<HMEMMODULE>(&notAModule)));
    EXPECT_EQ(MemGetProcAddress(nullptr, "MemTest_Add"), nullptr);
}
