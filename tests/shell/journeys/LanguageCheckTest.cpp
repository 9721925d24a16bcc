// The language check that the window tests rely on: it must see untranslated and cut-off texts,
// or those tests pass whatever the windows show.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "LanguageCheck.h"

using langcheck::Checker;

TEST(LanguageCheck, FindsLeftOverTextsPerLanguage)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("参数设置"));
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Width"), &window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("Red"), QStringLiteral("時間")});
    layout->addWidget(label);
    layout->addWidget(combo);

    const struct {
        langcheck::Language language;
        size_t findings;
    } cases[] = {
        {langcheck::Simplified, 0},
        {langcheck::English, 2},      // the title and the traditional item
        {langcheck::Traditional, 1},  // the simplified title only
    };
    for (const auto& c : cases)
        EXPECT_EQ(Checker(c.language).Check(&window).size(), c.findings) << c.language;
    EXPECT_TRUE(Checker(langcheck::English, {QStringLiteral("参数设置"), QStringLiteral("時間")}).Check(&window).empty());
}

TEST(LanguageCheck, FindsLabelsNarrowerThanTheirText)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Background colour"), &window);
    auto* box = new QCheckBox(QStringLiteral("Wednesday"), &window);
    label->setGeometry(0, 0, 30, 20);
    box->move(0, 30);
    box->adjustSize();
    window.show();
    const std::vector<langcheck::Finding> found = Checker(langcheck::English).Check(&window);
    ASSERT_EQ(found.size(), 1u) << langcheck::Describe(found);
    EXPECT_EQ(found[0].Text, QStringLiteral("Background colour"));
    box->setFixedWidth(30);
    EXPECT_EQ(Checker(langcheck::English).Check(&window).size(), 2u);
}
