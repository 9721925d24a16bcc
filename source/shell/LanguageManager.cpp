/*
 * Switches the interface language by looking up texts in a key=value table and putting them on
 * live controls. SetCurrentLanguageIndex loads the table and refreshes the resource strings; an
 * event filter on the application then translates forms and menus as they are shown. TranslateForm
 * remembers on each control its built-in text and the text last shown, so it can run repeatedly
 * and switch between languages without losing the original. Lookups fall back to the built-in text
 * when the table has no entry.
 */
#include "LanguageManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "BitPanels.h"
#include "ResourceStrings.h"
#include "UiText.h"

namespace {

// Names of dynamic properties set on the controls themselves, so the remembered texts live exactly
// as long as the control and no separate map has to be kept.
const char* const kBuiltIn = "glimoraBuiltInText";
const char* const kShown = "glimoraShownText";
const char* const kBuiltInItems = "glimoraBuiltInItems";
const char* const kShownItems = "glimoraShownItems";

// Recognizes a form by its class name: a leading T and one of four endings, as in TItemFrame. The
// name comes from the meta-object, so a class without Q_OBJECT reports its base class here.
bool IsForm(const QObject* o)
{
    const QString cls = QString::fromLatin1(o->metaObject()->className());
    return cls.startsWith(u'T') && (cls.endsWith(QLatin1String("Frm")) || cls.endsWith(QLatin1String("Frame")) ||
                                    cls.endsWith(QLatin1String("Form")) || cls.endsWith(QLatin1String("Dlg")));
}

// The translatable text of a control, and how to set it; false for controls without one.
bool TextOf(QObject* o, QString& text)
{
    if (auto* panel = qobject_cast<TCustomPanel*>(o))
        text = panel->Caption();
    else if (auto* label = qobject_cast<QLabel*>(o))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(o))
        text = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(o))
        text = group->title();
    else if (auto* menu = qobject_cast<QMenu*>(o))
        text = menu->title();
    else if (auto* action = qobject_cast<QAction*>(o))
        text = action->text();
    else
        return false;
    return true;
}

void SetTextOf(QObject* o, const QString& text)
{
    // The casts have to follow the same order as in TextOf; otherwise a control matching two of
    // them could be read through one and written through the other.
    if (auto* panel = qobject_cast<TCustomPanel*>(o))
        panel->SetCaption(text);
    else if (auto* label = qobject_cast<QLabel*>(o))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(o))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(o))
        group->setTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(o))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(o))
        action->setText(text);
}

}  // namespace

TLanguageManager::TLanguageManager()
{
    if (qApp)
        qApp->installEventFilter(this);
    // Windows below the shell build some captions in code and look them up here.
    glimora::SetUiTextSource(this, [this](const QString& key) { return Translation(key); });
}

TLanguageManager::~TLanguageManager()
{
    glimora::ClearUiTextSource(this);
    if (qApp)
        qApp->removeEventFilter(this);
}

const std::vector<TLanguageInfo>& TLanguageManager::Languages()
{
    static const std::vector<TLanguageInfo> languages{
        {QStringLiteral("CHS"), 2052, QStringLiteral("中文(简体，中国)"), QStringLiteral("CHS"), QStringLiteral("2052")},
        {QStringLiteral("ENU"), 1033, QStringLiteral("英语(美国)"), QStringLiteral("ENU"), QStringLiteral("1033")},
        {QStringLiteral("CHT"), 1028, QStringLiteral("中文(繁体，台湾)"), QStringLiteral("CHT"), QStringLiteral("1028")},
    };
    return languages;
}

QString TLanguageManager::TranslationFile(int32_t index)
{
    // Index 0 is the language of the built-in texts and has no file, so it gives an empty name
    // just as an invalid index does.
    if (index <= 0 || index >= static_cast<int32_t>(Languages().size()))
        return QString();
    const TLanguageInfo& info = Languages()[static_cast<size_t>(index)];
    return QStringLiteral(":/lang/%1/%2.txt").arg(info.FolderName, info.FileName);
}

QHash<QString, QString> TLanguageManager::ParseTranslation(const QByteArray& bytes)
{
    QHash<QString, QString> texts;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines without an equals sign or with nothing before it. Only the first sign
        // separates, so "a=b=c" gives key "a" and value "b=c".
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        // Keys are trimmed but values keep their spaces; a repeated key takes the later value.
        if (!key.isEmpty())
            texts.insert(key, QString::fromUtf8(line.mid(eq + 1)));
    }
    return texts;
}

void TLanguageManager::SetCurrentLanguageIndex(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(Languages().size()))
        return;
    m_index = index;
    // Emptied before loading, so index 0 or a file that cannot be opened leaves the built-in texts
    // in force.
    m_texts.clear();
    const QString file = TranslationFile(index);
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            m_texts = ParseTranslation(f.readAll());
    }
    // Each resource string is set again, untranslated ones to their default, so that nothing of
    // the previous language remains.
    for (int32_t i = 0; i < rs::ResStringCount; ++i) {
        const auto id = static_cast<rs::TResString>(i);
        const QString text = m_texts.value(glimora::ResStringName(id));
        glimora::SetResString(id, text.isEmpty() ? glimora::ResStringDefault(id) : text);
    }
}

QString TLanguageManager::FormClassOf(const QObject* control)
{
    // The search starts at the parent, so a form nested in another is looked up under the outer
    // one's class. A top-level form has no such ancestor and gets its own class from window()
    // below.
    for (const QObject* o = control->parent(); o; o = o->parent())
        if (IsForm(o))
            return QString::fromLatin1(o->metaObject()->className());
    if (const auto* w = qobject_cast<const QWidget*>(control))
        return QString::fromLatin1(w->window()->metaObject()->className());
    return QString();
}

void TLanguageManager::TranslateForm(QWidget* form) const
{
    if (!form)
        return;
    QList<QObject*> controls{form};
    for (QObject* child : form->findChildren<QObject*>())
        controls.append(child);
    for (QObject* o : controls) {
        QString current;
        if (!TextOf(o, current))
            continue;
        // The built-in text: what the control showed before any translation, or what the program
        // has set since the last one.
        QString builtIn = current;
        // Suppose the built-in "停止" is shown as "Stop". If the control still reads "Stop", the
        // remembered "停止" is used as the source; if the program has since set "暂停", the texts
        // differ and "暂停" becomes the new built-in text.
        const QVariant shown = o->property(kShown);
        if (shown.isValid() && shown.toString() == current)
            builtIn = o->property(kBuiltIn).toString();
        if (builtIn.isEmpty())
            continue;
        const QString prefix = FormClassOf(o) + u'.';
        QString text;
        // The object name is tried first, since it can tell apart controls that share a text.
        // After that comes the text itself, with a key such as "TItemFrame.#名称".
        if (!o->objectName().isEmpty())
            text = Translation(prefix + o->objectName());
        if (text.isEmpty())
            text = Translation(prefix + u'#' + builtIn.trimmed());
        // This fallback also brings the original text back when the current table lacks an entry.
        if (text.isEmpty())
            text = builtIn;
        o->setProperty(kBuiltIn, builtIn);
        o->setProperty(kShown, text);
        if (text != current)
            SetTextOf(o, text);
    }
    // TextOf does not cover combo boxes, whose items are a list, so they get a pass of their own.
    for (QObject* o : controls)
        if (auto* combo = qobject_cast<QComboBox*>(o))
            TranslateItems(combo);
}

void TLanguageManager::TranslateItems(QComboBox* combo) const
{
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current << combo->itemText(i);
    // Items the program has filled in again since the last translation are built-in ones.
    QStringList builtIn = current;
    // The lists are compared as a whole, so a single changed item makes the entire current list
    // the built-in one. The empty test is needed because a combo box never translated has no
    // property, which reads as an empty list.
    if (combo->property(kShownItems).toStringList() == current && !current.isEmpty())
        builtIn = combo->property(kBuiltInItems).toStringList();
    const QString prefix = FormClassOf(combo) + QStringLiteral(".#");
    QStringList texts;
    for (const QString& item : builtIn) {
        const QString text = Translation(prefix + item.trimmed());
        texts << (text.isEmpty() ? item : text);
    }
    combo->setProperty(kBuiltInItems, builtIn);
    combo->setProperty(kShownItems, texts);
    // Both lists have the same length here, as the shown and built-in lists are stored together.
    // Changing items in place keeps the combo box's selection.
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i] != current[i])
            combo->setItemText(i, texts[i]);
}

bool TLanguageManager::eventFilter(QObject* watched, QEvent* event)
{
    // Translating on each show picks up controls added since the last one. The filter runs before
    // the widget's own showEvent, so texts set there wait for the next pass. Menus are tested
    // separately because their class names do not mark them as forms.
    if (event->type() == QEvent::Show && m_index != 0 && watched->isWidgetType() &&
        (IsForm(watched) || qobject_cast<QMenu*>(watched)))
        TranslateForm(static_cast<QWidget*>(watched));
    // The event is passed on, so showing continues normally after the translation.
    return QObject::eventFilter(watched, event);
}
