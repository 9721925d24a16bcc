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

QString UiText(const char* form, const QString& builtIn)
{
    const TUiTextSourceSlot& slot = SourceSlot();
    if (!slot.Source || builtIn.trimmed().isEmpty())
        return builtIn;
    const QString text = slot.Source(QString::fromLatin1(form) + QStringLiteral(".#") + builtIn.trimmed());
    return text.isEmpty() ? builtIn : text;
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
