/*
 * Resolves captions through one process-wide source function and falls back to the built-in text
 * when no source is set or it answers with an empty string. UiText only builds the key and leaves
 * the look-up to UiTextOfKey.
 */
#include "UiText.h"

namespace glimora {

namespace {

struct TUiTextSourceSlot {
    const void* Owner = nullptr;
    TUiTextSource Source;
};

TUiTextSourceSlot& SourceSlot()
{
    static TUiTextSourceSlot slot;
    return slot;
}

}  // namespace

TUiLanguage* UiLanguage()
{
    static TUiLanguage language;
    return &language;
}

QString UiTextOfKey(const QString& key, const QString& builtIn)
{
    const TUiTextSourceSlot& slot = SourceSlot();
    if (!slot.Source)
        return builtIn;
    const QString text = slot.Source(key);
    return text.isEmpty() ? builtIn : text;
}

QString UiText(const char* form, const QString& builtIn)
{
    if (builtIn.trimmed().isEmpty())
        return builtIn;
    // Blanks are trimmed for the key alone; the fallback keeps them. A built-in " OK " on form
    // TMain is looked up as "TMain.#OK".
    return UiTextOfKey(QString::fromLatin1(form) + QStringLiteral(".#") + builtIn.trimmed(), builtIn);
}

void SetUiTextSource(const void* owner, TUiTextSource source)
{
    SourceSlot() = {owner, std::move(source)};
}

void ClearUiTextSource(const void* owner)
{
    if (SourceSlot().Owner == owner)
        SourceSlot() = {};
}

void NotifyUiLanguageChanged() { emit UiLanguage()->Changed(); }

}  // namespace glimora
