/*
 * Builds the effect menu from two tables and finds its entries again by number. The constructor
 * puts two general entries at the top and the numbered effects into submenus; each entry carries
 * its tag as action data. A click and Choose both end in the action's triggered signal, which
 * calls OnEffect with the tag and the current caption.
 */
#include "EffectMenu.h"

namespace {

struct EffectEntry {
    int32_t Tag;
    const char* Caption;
};

// The bitmap frame stores these numbers in its records, so renumbering an entry would change the
// meaning of values already stored.
const EffectEntry kEffects[] = {
    {1, "上移"}, {2, "下移"}, {3, "左移"}, {4, "右移"}, {5, "左上角移"}, {6, "右上角移"}, {7, "左下角移"},
    {8, "右下角移"}, {9, "淡入淡出"}, {10, "中间缩放"}, {11, "左上角缩放"}, {12, "右上角缩放"},
    {13, "左下角缩放"}, {14, "右下角缩放"}, {15, "上覆盖"}, {16, "下覆盖"}, {17, "左覆盖"}, {18, "右覆盖"},
    {19, "左上角覆盖(斜角)"}, {20, "右上角覆盖(斜角)"}, {21, "左下角覆盖(斜角)"}, {22, "右下角覆盖(斜角)"},
    {23, "左上角覆盖(直角)"}, {24, "右上角覆盖(直角)"}, {25, "左下角覆盖(直角)"}, {26, "右下角覆盖(直角)"},
    {27, "正时针360度"}, {28, "逆时针360度"}, {29, "正时针180度"}, {30, "逆时针180度"}, {31, "正时针90度"},
    {32, "逆时针90度"}, {33, "左右对开"}, {34, "左右闭合"}, {35, "上下对开"}, {36, "上下闭合"},
    {37, "水平百叶窗"}, {38, "垂直百叶窗"}, {39, "矩形展开"}, {40, "矩形收缩"}, {41, "菱形展开"},
    {42, "菱形收缩"}, {43, "十字展开"}, {44, "十字收缩"}, {45, "椭圆展开"}, {46, "椭圆收缩"},
};

struct EffectGroup {
    const char* Caption;
    int32_t First, Last;
};

// The ranges are inclusive and cover 1 to 46 without gap or overlap. A tag outside them would get
// no entry, and one in two ranges would appear twice.
const EffectGroup kGroups[] = {{"移动", 1, 8},       {"渐变效果", 9, 9},    {"缩放效果", 10, 14},
                               {"覆盖效果", 15, 26}, {"时钟效果", 27, 32},  {"拉幕效果", 33, 36},
                               {"百叶窗效果", 37, 38}, {"形状效果", 39, 46}};

}  // namespace

TEffectMenu::TEffectMenu(QWidget* parent) : QMenu(parent)
{
    auto add = [this](QMenu* menu, int32_t tag, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setData(tag);
        // The caption as the menu shows it now, in the language of the moment.
        connect(a, &QAction::triggered, this, [this, tag, a] {
            if (OnEffect)
                OnEffect(tag, a->text());
        });
    };
    add(this, 0, QStringLiteral("无转场效果"));
    add(this, -1, QStringLiteral("随机效果"));
    for (const EffectGroup& g : kGroups) {
        QMenu* sub = addMenu(QString::fromUtf8(g.Caption));
        for (const EffectEntry& e : kEffects)
            if (e.Tag >= g.First && e.Tag <= g.Last)
                add(sub, e.Tag, QString::fromUtf8(e.Caption));
    }
}

namespace {
// Descends into a submenu where it stands in the menu, so the first match in display order wins.
// Entries without data are passed over, because an empty value would read as 0 and pass for the
// entry with tag 0.
QAction* FindEffect(const QMenu* menu, int32_t tag)
{
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = FindEffect(sub, tag))
                return found;
        } else if (a->data().isValid() && a->data().toInt() == tag) {
            return a;
        }
    }
    return nullptr;
}
}  // namespace

QString TEffectMenu::CaptionOf(int32_t tag) const
{
    const QAction* a = FindEffect(this, tag);
    return a ? a->text() : QString();
}

void TEffectMenu::PopupAt(QWidget* button, int32_t menuTag)
{
    // Set before the popup, which returns without waiting for a choice; OnEffect handlers read Tag
    // later to learn who asked.
    Tag = menuTag;
    popup(button->mapToGlobal(QPoint(button->width(), button->height())));
}

bool TEffectMenu::Choose(int32_t tag)
{
    QAction* a = FindEffect(this, tag);
    if (!a)
        return false;
    // Runs the same handler as a click, with Tag left as the last PopupAt set it.
    a->trigger();
    return true;
}
