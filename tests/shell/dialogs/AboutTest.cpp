/*
 * Tests the about dialog: the version text derived from a compile time, the icon file that decides
 * whether the supplier's contact lines show, the web link, and the main window's button. The
 * dialog tests share the fixture's recorded actions and its home directory, where the icon file is
 * placed. Most checks call the dialog's methods without showing it; only the last test runs it
 * modally.
 */
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "About.h"
#include "BitPanels.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "SetupTestUtil.h"
#include "RemotePackets.h"
#include "TestSupport.h"
#include "sysTool.h"

namespace {

using namespace mainfrmtest;

class AboutTest : public setuptest::TRecordedActionsFixture {
protected:
    static bool SupplierLinesShown(TAboutFrm& about)
    {
        bool all = true, none = true;
        // isHidden tells a line hidden on purpose from one whose dialog was not shown; isVisible
        // would be false for both.
        for (QWidget* w : std::initializer_list<QWidget*>{about.lblOwner, about.lblWeb, about.lblEmail, about.lnkWeb,
                                                           about.lnkEmail}) {
            all = all && !w->isHidden();
            none = none && w->isHidden();
        }
        EXPECT_TRUE(all || none) << "the lines show or hide together";
        return all;
    }
};

QByteArray ShippedIcon()
{
    QFile f(":/icons/QX.ico");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(AboutVersion, TheVersionCountsYearsFrom2014)
{
    struct Case {
        const char* compiled;
        const char* version;
        const char* date;
    };
    // The version is the year less 2014, then month and day without leading zeros: 2018/06/08
    // gives 4.6.8. The date keeps the blank after the day, and without that blank both texts are
    // empty. An unreadable year gives -2013, which is 1 - 2014. Dots as separators yield a date
    // but no version.
    for (const Case& c : {Case{"2018/06/08 12:00:00", "4.6.8 ", "2018/06/08 "},
                          Case{"2019-12-31 10:00:00", "5.12.31 ", "2019-12-31 "},
                          Case{"2026/10/01 08:15:00", "12.10.1 ", "2026/10/01 "},
                          Case{"year/0x/08 1", "-2013.0.8 ", "year/0x/08 "},
                          Case{"2019.12.31 10:00:00", "", "2019.12.31 "},
                          Case{"2019/12/31", "", ""},
                          Case{"", "", ""}}) {
        QString date;
        EXPECT_EQ(glimora::VersionFromCompiledTime(c.compiled, date), c.version) << c.compiled;
        EXPECT_EQ(date, c.date) << c.compiled;
    }
    // The build's own time gives a version.
    QString date;
    EXPECT_FALSE(glimora::VersionFromCompiledTime(glimora::LastCompiledTime(), date).isEmpty());
}

TEST_F(AboutTest, TitleDateAndBrandIcon)
{
    const QByteArray icon = ShippedIcon();
    ASSERT_FALSE(icon.isEmpty());
    // Ties the constant to the icon in the resources: whoever changes one must change the other.
    EXPECT_EQ(glimora::remote::CommandCrc32(reinterpret_cast<const uint8_t*>(icon.constData()), icon.size()),
              TAboutFrm::kSupplierIconCrc);

    TAboutFrm about;
    about.SetActions(actions);
    EXPECT_EQ(about.lblTitle->text(), "Glimora   1.27");
    about.ShowVersion("2019-12-31 10:00:00");
    EXPECT_EQ(about.lblTitle->text(), "Glimora   5.12.31  ");
    EXPECT_EQ(about.lblDate->text(), "(2019-12-31 )");
    // With dots the version is empty, and the title keeps just its blanks.
    about.ShowVersion("31.12.2019");
    EXPECT_EQ(about.lblTitle->text(), "Glimora    ");

    const QString beside = home.File("QX.ico");
    about.LoadBrandIcon(beside);
    EXPECT_TRUE(SupplierLinesShown(about)) << "no icon beside the program";

    WriteFile(beside, icon);
    about.LoadBrandIcon(beside);
    EXPECT_TRUE(SupplierLinesShown(about)) << "our own icon";

    // A single colour stays the same when scaled, so the centre pixel can be compared exactly
    // after 32x32 becomes 48x48.
    QImage foreign(32, 32, QImage::Format_ARGB32);
    foreign.fill(QColor(200, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    foreign.save(&buffer, "PNG");
    WriteFile(beside, png);
    about.LoadBrandIcon(beside);
    EXPECT_FALSE(SupplierLinesShown(about));
    const QImage shown = about.img1->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(48, 48));
    EXPECT_EQ(shown.pixelColor(24, 24), QColor(200, 0, 0)) << "the reseller's picture, stretched";

    // The links open through the system's opener.
    about.lnkWeb->Open();
    ASSERT_EQ(actions->Calls.size(), 1u);
    EXPECT_EQ(actions->Calls[0].Line(), "xdg-open https://www.glimora.example");
}

TEST_F(AboutTest, TheMainWindowsAboutButtonOpensItOnce)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    QStringList seen;
    for (int32_t i = 0; i < 2; ++i) {
        // Queued before the click, because OnClick does not return until the dialog closes; the
        // timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            if (auto* about = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget())) {
                seen << about->lblDate->text();
                about->btnOK->click();
            }
        });
        form.btpnl6->OnClick();
    }
    ASSERT_EQ(seen.size(), 2);
    QString date;
    glimora::VersionFromCompiledTime(glimora::LastCompiledTime(), date);
    EXPECT_EQ(seen[0], "(" + date + ")");
    // The same pointer twice means that one dialog is reused.
    EXPECT_EQ(OpenAbout(form, false), OpenAbout(form, false));
}
