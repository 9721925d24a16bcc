/*
 * Keeps two parallel sets of texts addressed by the same id: a constant table expanded from the
 * header's list, and a changeable array that starts as a copy of it. Current texts are read from
 * the array, while names, defaults and resets come from the table. Ids are range-checked first, so
 * one outside the list reads as an empty string and a write to it is ignored.
 */
#include "ResourceStrings.h"

#include <QHash>
#include <array>

namespace glimora {

namespace {

struct TEntry {
    const char* Name;
    const char* Text;
};

constexpr TEntry kEntries[] = {
#define GLIMORA_RS_ENTRY(name, text) {#name, text},
    GLIMORA_RESOURCE_STRINGS(GLIMORA_RS_ENTRY)
#undef GLIMORA_RS_ENTRY
};
static_assert(std::size(kEntries) == rs::ResStringCount);

std::array<QString, rs::ResStringCount>& Current()
{
    static std::array<QString, rs::ResStringCount> texts = [] {
        std::array<QString, rs::ResStringCount> t;
        for (int32_t i = 0; i < rs::ResStringCount; ++i)
            t[i] = QString::fromUtf8(kEntries[i].Text);
        return t;
    }();
    return texts;
}

bool Valid(rs::TResString id) { return id >= 0 && id < rs::ResStringCount; }

}  // namespace

const QString& ResString(rs::TResString id)
{
    static const QString none;
    return Valid(id) ? Current()[id] : none;
}

QString ResStringName(rs::TResString id) { return Valid(id) ? QString::fromLatin1(kEntries[id].Name) : QString(); }

QString ResStringDefault(rs::TResString id) { return Valid(id) ? QString::fromUtf8(kEntries[id].Text) : QString(); }

int32_t FindResString(const QString& name)
{
    // Built on the first call and not changed afterwards, since the names are fixed at compile
    // time. SItemName, the twentieth entry, is found as 19.
    static const QHash<QString, int32_t> index = [] {
        QHash<QString, int32_t> h;
        for (int32_t i = 0; i < rs::ResStringCount; ++i)
            h.insert(QString::fromLatin1(kEntries[i].Name), i);
        return h;
    }();
    return index.value(name, -1);
}

void SetResString(rs::TResString id, const QString& text)
{
    if (Valid(id))
        Current()[id] = text;
}

void ResetResStrings()
{
    for (int32_t i = 0; i < rs::ResStringCount; ++i)
        Current()[i] = QString::fromUtf8(kEntries[i].Text);
}

}  // namespace glimora
