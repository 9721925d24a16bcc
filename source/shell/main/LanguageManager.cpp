/*
 * Switches the interface's language at run time. Choosing a language loads its table, resets the
 * resource strings and swaps Qt's own translator; forms and menus are translated as they show,
 * through an event filter on the application, or by a direct call. Controls carry their built-in
 * text and the text last shown as dynamic properties, so a further switch starts from the built-in
 * text rather than from a translation. A text is looked up by form class and object name, then by
 * form class and built-in text, and stays built-in if neither is found.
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
#include <QLayout>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>
#include <QWidget>

#include "BitPanels.h"
#include "ResourceStrings.h"
#include "UiText.h"

namespace {

// Property names, in pairs of built-in and last shown value. Titles have their own pair because
// one object can have both: a QMenu is a window with a window title and also has a menu title.
const char* const kBuiltIn = "glimoraBuiltInText";
const char* const kShown = "glimoraShownText";
const char* const kBuiltInItems = "glimoraBuiltInItems";
const char* const kShownItems = "glimoraShownItems";
const char* const kBuiltInTitle = "glimoraBuiltInTitle";
const char* const kShownTitle = "glimoraShownTitle";

// Goes by class name: TMainFrm counts as a form, TBitpanel does not. A form class without Q_OBJECT
// reports the name of its base and is not recognised.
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

// Must handle the same types as TextOf; a type missing here would have its translation recorded as
// shown without being displayed.
void SetTextOf(QObject* o, const QString& text)
{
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
    // Needs the application object: if the manager is made before it, no form is translated on
    // show and Qt's translation is not loaded here.
    if (qApp)
        qApp->installEventFilter(this);
    LoadQtTranslation();
    // Windows below the shell build some captions in code and look them up here.
    glimora::SetUiTextSource(this, [this](const QString& key) { return Translation(key); });
}

TLanguageManager::~TLanguageManager()
{
    // The registered function captures this object, so it must be gone before the object is.
    glimora::ClearUiTextSource(this);
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_qtTranslator && qApp)
        QCoreApplication::removeTranslator(m_qtTranslator.get());
}

QString TLanguageManager::Text(const QString& key, const QString& builtIn)
{
    return glimora::UiTextOfKey(key, builtIn);
}

QString TLanguageManager::QtTranslationName(int32_t index)
{
    switch (index) {
    case 0:
        return QStringLiteral("qtbase_zh_CN");
    case 2:
        return QStringLiteral("qtbase_zh_TW");
    // English needs no file, since Qt's own source texts are English.
    default:
        return QString();
    }
}

void TLanguageManager::LoadQtTranslation()
{
    if (!qApp)
        return;
    // The old translator goes first, so a language without a Qt file returns to Qt's source texts
    // instead of keeping the previous language.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    const QString name = QtTranslationName(m_index);
    if (name.isEmpty())
        return;
    auto translator = std::make_unique<QTranslator>();
    // Without Qt's translations installed the dialogs stay in Qt's English.
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    // Qt does not take ownership of an installed translator, so it is kept here for as long as it
    // is in use.
    m_qtTranslator = std::move(translator);
}

const std::vector<TLanguageInfo>& TLanguageManager::Languages()
{
    // The position in this list is the language index. QtTranslationName has 0 and 2 fixed for CHS
    // and CHT, and index 0 is treated as the built-in language, so reordering needs changes there
    // too.
    static const std::vector<TLanguageInfo> languages{
        {QStringLiteral("CHS"), 2052, QStringLiteral("中文(简体，中国)"), QStringLiteral("CHS"), QStringLiteral("2052")},
        {QStringLiteral("ENU"), 1033, QStringLiteral("英语(美国)"), QStringLiteral("ENU"), QStringLiteral("1033")},
        {QStringLiteral("CHT"), 1028, QStringLiteral("中文(繁体，台湾)"), QStringLiteral("CHT"), QStringLiteral("1028")},
    };
    return languages;
}

QString TLanguageManager::TranslationFile(int32_t index)
{
    if (index <= 0 || index >= static_cast<int32_t>(Languages().size()))
        return QString();
    const TLanguageInfo& info = Languages()[static_cast<size_t>(index)];
    return QStringLiteral(":/lang/%1/%2.txt").arg(info.FolderName, info.FileName);
}

// Reads UTF-8 lines of the form key=value. The first '=' separates, so a value may contain more of
// them; the key is trimmed, the value is kept with its spaces. "A.b = x=y" gives key "A.b" and
// value " x=y". For a repeated key the last line wins.
QHash<QString, QString> TLanguageManager::ParseTranslation(const QByteArray& bytes)
{
    QHash<QString, QString> texts;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Only a '#' at the start of the line marks a comment; keys such as "TMainFrm.#text" have
        // it further in and are kept.
        if (line.startsWith('#'))
            continue;
        const qsizetype eq = line.indexOf('=');
        // Skips lines without '=' (-1) and lines that begin with it (0).
        if (eq <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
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
    // Cleared before loading, so if the file can't be opened the built-in texts are used, not the
    // previous language's.
    m_texts.clear();
    const QString file = TranslationFile(index);
    if (!file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            m_texts = ParseTranslation(f.readAll());
    }
    for (int32_t i = 0; i < rs::ResStringCount; ++i) {
        const auto id = static_cast<rs::TResString>(i);
        const QString text = m_texts.value(glimora::ResStringName(id));
        // Writes the default where the table has no text, so no string of the previous language
        // remains. Open forms are not touched here; they need TranslateForm.
        glimora::SetResString(id, text.isEmpty() ? glimora::ResStringDefault(id) : text);
    }
    LoadQtTranslation();
}

// Finds the class name that starts a control's keys: the nearest form above it, beginning at its
// parent, so a nested form's own text belongs to the outer form. Without such a form it is the
// class of the widget's window, and for other objects an empty string.
QString TLanguageManager::FormClassOf(const QObject* control)
{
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
    // Searches for QObject rather than QWidget so that actions are included.
    QList<QObject*> controls{form};
    for (QObject* child : form->findChildren<QObject*>())
        controls.append(child);
    // The text for current of o, whose keys start with prefix and whose own key is named key;
    // the built-in text is what o showed before any translation, or what the program has set since
    // the last one. Empty when o shows nothing.
    auto translate = [this](QObject* o, const QString& current, const QString& prefix, const QString& key,
                            const char* builtInProperty, const char* shownProperty) {
        QString builtIn = current;
        const QVariant shown = o->property(shownProperty);
        // If the control still shows the last translation, its real built-in text is the stored
        // one. Say "打开" was shown as "Open": finding "Open" restores "打开" as the starting text. If
        // the program has since set "关闭", that differs from "Open" and becomes the new built-in
        // text.
        if (shown.isValid() && shown.toString() == current)
            builtIn = o->property(builtInProperty).toString();
        if (builtIn.isEmpty())
            return QString();
        QString text;
        // A key by object name is preferred, as it can tell apart two controls with equal text;
        // unnamed controls have just the key by text.
        if (!key.isEmpty())
            text = Translation(prefix + key);
        if (text.isEmpty())
            text = Translation(prefix + u'#' + builtIn.trimmed());
        // Also the way back: when the language has no text, the control returns to its built-in
        // one.
        if (text.isEmpty())
            text = builtIn;
        o->setProperty(builtInProperty, builtIn);
        o->setProperty(shownProperty, text);
        return text;
    };
    for (QObject* o : controls) {
        // A window's title is its form's own: "<form class>.Caption" or "<form class>.#<title>".
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
            const QString title = w->windowTitle();
            const QString text = translate(o, title, QString::fromLatin1(o->metaObject()->className()) + u'.',
                                           QStringLiteral("Caption"), kBuiltInTitle, kShownTitle);
            if (!text.isEmpty() && text != title)
                w->setWindowTitle(text);
        }
        QString current;
        if (!TextOf(o, current))
            continue;
        const QString text = translate(o, current, FormClassOf(o) + u'.', o->objectName(), kBuiltIn, kShown);
        if (!text.isEmpty() && text != current)
            SetTextOf(o, text);
    }
    for (QObject* o : controls)
        if (auto* combo = qobject_cast<QComboBox*>(o))
            TranslateItems(combo);
    // Texts set on controls not yet shown leave their layouts' sizes as the old texts had them;
    // the layouts measure again so that every label gets the width of its new text.
    for (QLayout* layout : form->findChildren<QLayout*>())
        layout->invalidate();
    for (QObject* o : controls)
        if (o->isWidgetType())
            static_cast<QWidget*>(o)->updateGeometry();
    for (QWidget* w = form->parentWidget(); w; w = w->parentWidget())
        w->updateGeometry();
}

void TLanguageManager::TranslateItems(QComboBox* combo) const
{
    QStringList current;
    for (int i = 0; i < combo->count(); ++i)
        current << combo->itemText(i);
    // Items the program has filled in again since the last translation are built-in ones.
    QStringList builtIn = current;
    // An item list counts as translated only if it equals the stored one as a whole. An unset
    // property reads as an empty list, which would match a combo box without items, hence the
    // second test.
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
    bool changed = false;
    // Items are changed in place, which keeps the selection and item data. The lists have equal
    // length, since stored built-in items are used only when the shown items match the current
    // ones.
    for (int i = 0; i < texts.size(); ++i)
        if (texts[i] != current[i]) {
            combo->setItemText(i, texts[i]);
            changed = true;
        }
    if (changed) {
        // A list box keeps the sizes its first items gave it; a style change is what makes it
        // measure its items again.
        QEvent measure(QEvent::StyleChange);
        QCoreApplication::sendEvent(combo, &measure);
        combo->updateGeometry();
    }
}

bool TLanguageManager::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of all objects in the application, so the cheap tests come first.
    // It runs before the widget's own show handling, so the translation is in place before the
    // first paint. Menus are translated at each opening, which includes actions added since the
    // last one.
    if (event->type() == QEvent::Show && m_index != 0 && watched->isWidgetType() &&
        (IsForm(watched) || qobject_cast<QMenu*>(watched)))
        TranslateForm(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
}
