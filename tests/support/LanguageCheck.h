#pragma once
// Checks what a window shows against the chosen interface language: in English no Chinese text is
// left, in traditional Chinese no simplified-only character is left, and no label, check box or
// radio button is narrower than its text. Only suites that link Qt Widgets include this header.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace langcheck {

// Interface languages by index, as the language manager numbers them.
enum Language { Simplified = 0, English = 1, Traditional = 2 };

// Characters whose traditional form differs, gathered from the program's built-in texts. A text in
// the traditional interface that holds one of them was left untranslated.
inline const QString& SimplifiedOnly()
{
    static const QString chars = QStringLiteral("个为义书于传体关内写农减删动区华单历压参双发变叠号启围国图圆场坏块声备复够头实宽对导层属带帧应开当态总户扩报拟择损换据摄数断无时显暂机条极标样档检椭横没测渐温湾灯点烁状环现电画盖盘码确积称竖简类红级线组结络统继续绿编缩网联脚脱节蓝规视认设试询语误读调败贴转软载辑输边过运连适选针钟铺销锁错镜长闪闭间阵阶随隐隶静顶顺频颜风馈马黄");
    return chars;
}

inline bool HasChinese(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

inline bool HasSimplifiedOnly(const QString& text)
{
    for (const QChar c : text)
        if (SimplifiedOnly().contains(c))
            return true;
    return false;
}

// True when text does not belong to language. Texts that name a language in its own words (the
// language menu) are the exception the caller passes in allowed.
inline bool Foreign(const QString& text, Language language)
{
    if (language == English)
        return HasChinese(text);
    if (language == Traditional)
        return HasSimplifiedOnly(text);
    return false;
}

struct Finding {
    QString Where;  // object path of the widget
    QString Text;
    QString Why;    // "untranslated" or "cut off"
};

inline QString PathOf(const QObject* object)
{
    QStringList parts;
    for (const QObject* o = object; o; o = o->parent()) {
        const QString name = o->objectName();
        parts.prepend(name.isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : name);
    }
    return parts.join(QLatin1Char('/'));
}

inline std::string Describe(const std::vector<Finding>& findings)
{
    QString out;
    for (const Finding& f : findings)
        out += QStringLiteral("%1: %2 \"%3\"\n").arg(f.Where, f.Why, f.Text);
    return out.toStdString();
}

class Checker {
public:
    Checker(Language language, QStringList allowed = {}) : m_language(language), m_allowed(std::move(allowed)) {}

    // Every text of root and of the widgets under it that would be seen when shown: captions,
    // titles, tabs, menus, list, tree and table items, column headers, tool tips. Hidden widgets
    // are skipped unless includeHidden (pages of a stacked widget are hidden until chosen).
    std::vector<Finding> Check(QWidget* root, bool includeHidden = true)
    {
        m_findings.clear();
        Visit(root, includeHidden);
        return m_findings;
    }

private:
    void Text(const QObject* where, const QString& text, const char* what = "untranslated")
    {
        if (text.isEmpty() || m_allowed.contains(text) || !Foreign(text, m_language))
            return;
        m_findings.push_back({PathOf(where), text, QString::fromLatin1(what)});
    }

    void Actions(const QObject* where, const QList<QAction*>& actions)
    {
        for (QAction* a : actions) {
            if (a->isSeparator())
                continue;
            Text(where, a->text());
            Text(where, a->toolTip() == a->text() ? QString() : a->toolTip());
            if (QMenu* sub = a->menu())
                Actions(sub, sub->actions());
        }
    }

    void Fits(const QWidget* w, const QString& text, int extra)
    {
        if (!w->isVisible() || text.isEmpty() || text.contains(QLatin1Char('\n')))
            return;
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        const int need = w->fontMetrics().horizontalAdvance(plain) + extra;
        if (need > w->width())
            m_findings.push_back({PathOf(w), text, QStringLiteral("cut off (%1 > %2)").arg(need).arg(w->width())});
    }

    void Visit(QWidget* w, bool includeHidden)
    {
        if (!includeHidden && !w->isVisible())
            return;
        if (w->isWindow())
            Text(w, w->windowTitle());
        Text(w, w->toolTip());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->textFormat() != Qt::RichText && !label->wordWrap() && label->pixmap().isNull()) {
                Text(w, label->text());
                const QMargins m = label->contentsMargins();
                Fits(w, label->text(), m.left() + m.right() + 2 * label->margin());
            } else {
                Text(w, label->text());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            Text(w, button->text());
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
                const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
                QStyleOptionButton option;
                option.initFrom(w);
                const QStyle::PixelMetric indicator = check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth;
                const QStyle::PixelMetric spacing = check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing;
                Fits(w, button->text(), w->style()->pixelMetric(indicator, &option, w) + w->style()->pixelMetric(spacing, &option, w));
            }
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            Text(w, group->title());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                Text(w, combo->itemText(i));
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                Text(w, tabs->tabText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                Text(w, list->item(i)->text());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                Text(w, tree->headerItem()->text(c));
            std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
                for (int c = 0; c < item->columnCount(); ++c)
                    Text(w, item->text(c));
                for (int i = 0; i < item->childCount(); ++i)
                    walk(item->child(i));
            };
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                walk(tree->topLevelItem(i));
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* h = table->horizontalHeaderItem(c))
                    Text(w, h->text());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            Actions(w, bar->actions());
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            Actions(w, menu->actions());
        }
        if (!qobject_cast<QMenu*>(w) && !qobject_cast<QMenuBar*>(w))
            Actions(w, w->actions());
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child))
                Visit(cw, includeHidden);
    }

    Language m_language;
    QStringList m_allowed;
    std::vector<Finding> m_findings;
};

}  // namespace langcheck
