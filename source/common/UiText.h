#pragma once
// Texts of windows that build their captions in code (titles, tabs, column headers, the captions
// a button takes while it runs), in the interface language. A text is looked up as the language
// manager keys the forms' own texts, "<form class>.#<built-in text without outer blanks>", so one
// entry of the translation files serves both. The shell's language manager answers the look-ups
// and announces a switch; without one every text is its built-in simplified-Chinese value.
// Main thread only.
#include <QObject>
#include <QString>
#include <functional>

namespace glimora {

// The text for key in the current language; empty when it has none.
using TUiTextSource = std::function<QString(const QString& key)>;

// Announces a switch of the interface language, after the new texts are in place.
class TUiLanguage : public QObject {
    Q_OBJECT
signals:
    void Changed();
};

TUiLanguage* UiLanguage();

// The current language's text under key, else builtIn.
QString UiTextOfKey(const QString& key, const QString& builtIn);
// The current language's text of builtIn on the form class form, else builtIn itself.
QString UiText(const char* form, const QString& builtIn);

// A text kept as a constant but read in the language current when it is used.
class TUiString {
public:
    constexpr TUiString(const char* form, const char* builtIn) : m_form(form), m_builtIn(builtIn) {}
    operator QString() const { return UiText(m_form, QString::fromUtf8(m_builtIn)); }

private:
    const char* m_form;
    const char* m_builtIn;
};

// owner answers the look-ups until it clears its source; a source of another owner stays.
void SetUiTextSource(const void* owner, TUiTextSource source);
void ClearUiTextSource(const void* owner);
void NotifyUiLanguageChanged();

}  // namespace glimora
