/*
 * Moves blocks between the system clipboard and byte vectors under one private format. Writing
 * wraps the data with MakeClipBlock; reading fetches the raw block and has ClipBlockData check it.
 * Without a GUI application there is no clipboard, so writing does nothing and reading finds
 * nothing.
 */
#include "LineClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "LineClipRecord.h"

const QString SLayoutClipboardFormat = QStringLiteral("application/x-glimora-layout-block");

namespace {

QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

QByteArray ClipboardBlock()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    return mime && mime->hasFormat(SLayoutClipboardFormat) ? mime->data(SLayoutClipboardFormat) : QByteArray();
}

}  // namespace

void PutClipboardBuffer(uint16_t kind, const std::vector<uint8_t>& data)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return;
    const std::vector<uint8_t> block = MakeClipBlock(kind, data);
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData(SLayoutClipboardFormat, QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    clipboard->setMimeData(mime);
}

bool HasClipboardKind(uint16_t kind)
{
    const QByteArray block = ClipboardBlock();
    if (block.size() < 2)
        return false;
    // The low byte comes first, so kind 1 is the bytes 1, 0. The length is not looked at, so
    // GetClipboardData can still fail.
    return static_cast<uint8_t>(block[0]) == (kind & 0xFF) && static_cast<uint8_t>(block[1]) == (kind >> 8);
}

bool GetClipboardData(uint16_t kind, std::vector<uint8_t>& data)
{
    const QByteArray block = ClipboardBlock();
    const uint8_t* p = nullptr;
    size_t n = 0;
    if (!ClipBlockData(reinterpret_cast<const uint8_t*>(block.constData()), static_cast<size_t>(block.size()), kind, p, n))
        return false;
    // p points into block, so the bytes are copied out before block goes.
    data.assign(p, p + n);
    return true;
}
