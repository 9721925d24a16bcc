#pragma once
// "ANSI" text of the stored formats and devices is code page 936 (GBK).
#include <QByteArray>
#include <QString>

namespace glimora {

QString GbkToUnicode(const QByteArray& bytes);
// Characters that GBK cannot hold become '?'.
QByteArray UnicodeToGbk(const QString& text);
bool IsValidUtf8(const QByteArray& bytes);
// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), GBK otherwise.
QString DecodeTextFile(const QByteArray& bytes);

}  // namespace glimora
