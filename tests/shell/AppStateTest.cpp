// The application state on its own: made and used with no main form and no window.
#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

#include "AppState.h"
#include "IniFiles.h"
#include "OutputPipeline.h"
#include "TestSupport.h"

namespace {

// The output's services without a play window or message boxes.
class AppStateServices : public TMainFrmServices {
public:
    IPlayForm* PlayForm() override { return nullptr; }
    // No box is ever shown here, so there is nothing to close.
    void AutoCloseMessageBox(const QString&, int32_t) override {}
};

// Fixture that fails a test if the number of top-level widgets differs after it. TearDown runs
// before the members are destroyed, so the count is taken while the state is still alive and a
// window it holds would show.
class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override { windowsBefore = QApplication::topLevelWidgets().size(); }
    void TearDown() override
    {
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore) << "the state made a window";
    }

    QString WriteIni(const QByteArray& text)
    {
        // The file lies in this test's own folder. It is closed when f goes out of scope, so the
        // text is on disk before the caller opens the returned name.
        const QString name = home.File("Tessivox.ini");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return name;
    }

    qsizetype windowsBefore = 0;
    TempHome home;
    AppStateServices services;
    // Declared last because it is built on services. Members are destroyed in reverse order, so
    // the state goes while its services and the folder are still there.
    TAppState state{services};
};

}  // namespace

TEST_F(AppStateTest, TheSettingsFileFillsBothRecordsAndTheOutputReadsTheSharedOne)
{
    // The sections do not match the records one to one: SendDataed stands under Main, yet it is
    // read into the shared settings along with ClearRomms from COM.
    state.SettingsFile = std::make_unique<TIniFile>(WriteIni("[Main]\nFontSize=30\nSendDataed=0\n[COM]\nClearRomms=2500\n"));
    state.ReadSettingsFile(QPoint(0, 0));
    EXPECT_EQ(state.MainSettings.FontSize, 30);
    EXPECT_FALSE(state.SharedSettings().SendDataed);
    EXPECT_EQ(state.SharedSettings().ClearRomms, 2500);
    // Addresses are compared, not values: an equal copy would miss later changes.
    EXPECT_EQ(&state.SharedSettings(), &services.Settings()) << "the output must see what the dialogs change";

    state.ChangeSettings([](TMainSettings& main, TMainFrmSettings& shared) {
        main.FontSize = 12;
        shared.Alder = 450;
    });
    // The query hands back what the callback returns, here a pair of copied values, so no
    // reference into the records is kept.
    const auto [fontSize, alder] = state.QuerySettings([](const TMainSettings& main, const TMainFrmSettings& shared) {
        return std::pair{main.FontSize, shared.Alder};
    });
    EXPECT_EQ(fontSize, 12);
    EXPECT_EQ(alder, 450);

    // The point becomes Left and Top under Main. A second TIniFile then reads the disk, so the
    // checks do not see values held in memory; ClearRomms, unchanged since loading, has to survive
    // the rewrite.
    ASSERT_TRUE(state.WriteSettingsFile(QPoint(7, 9), false));
    TIniFile stored(home.File("Tessivox.ini"));
    EXPECT_EQ(stored.ReadInteger("Main", "FontSize", 0), 12);
    EXPECT_EQ(stored.ReadInteger("COM", "ClearRomms", 0), 2500);
    EXPECT_EQ(stored.ReadInteger("Main", "Left", 0), 7);
    EXPECT_EQ(stored.ReadInteger("Main", "Top", 0), 9);
}

TEST_F(AppStateTest, ThePipelineIsMadeForTheServicesWithoutAWindowAndEndsOnRelease)
{
    // There is no pipeline until CreateOutput, and a new one is not running yet.
    EXPECT_EQ(state.Output(), nullptr);
    TOutputPipeline& output = state.CreateOutput();
    EXPECT_EQ(state.Output(), &output);
    EXPECT_FALSE(output.Running());
    // The reference in output must not be used after this call.
    state.ReleaseOutput();
    EXPECT_EQ(state.Output(), nullptr);
}
