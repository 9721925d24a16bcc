/*
 * Checks that the settings file is opened only if it is already there: a missing file gives a null
 * pointer and is not created, an existing one can be read.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "GlimoraIni.h"
#include "IniFiles.h"
#include "TestSupport.h"

TEST(GlimoraIni, UsedOnlyWhenItExists)
{
    TempHome home;
    const QString name = home.File(QStringLiteral("Glimora.ini"));
    EXPECT_EQ(GlimoraIniFileName(), name);
    EXPECT_EQ(OpenGlimoraIni(), nullptr);
    EXPECT_FALSE(QFile::exists(name));

    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Array]\r\nCols=4\r\n");
    // Closing flushes the text to disk before the file is opened for reading.
    f.close();
    std::unique_ptr<TIniFile> ini = OpenGlimoraIni();
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->ReadInteger(QStringLiteral("Array"), QStringLiteral("Cols"), 0), 4);
}
