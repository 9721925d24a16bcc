/*
 * Converts text between GBK and UTF-16 through iconv and picks the encoding of a loaded text file.
 * Both directions run through one loop, Convert, which puts a substitute in place of what it
 * cannot convert, so a bad byte costs one character and not the whole text. DecodeTextFile tests
 * for UTF-8 first and falls back to GBK.
 */
#include "TextCodec.h"

#include <QStringDecoder>
#include <iconv.h>
#include <vector>

namespace glimora {

namespace {

QByteArray Convert(const char* to, const char* from, const QByteArray& in, bool replaceWithQuestion)
{
    iconv_t cd = iconv_open(to, from);
    // Without the converter the result is empty, the same as for empty input.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    std::vector<char> buf(4096);
    char* inPtr = const_cast<char*>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char* outPtr = buf.data();
        size_t outLeft = buf.size();
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf.data(), static_cast<qsizetype>(buf.size() - outLeft));
        if (r == static_cast<size_t>(-1)) {
            // The 4096-byte buffer was full; its content is already appended and inPtr has moved
            // on, so the loop resumes there.
            if (errno == E2BIG)
                continue;
            // An invalid or unmappable sequence: substitute and step over one source unit.
            size_t step = std::min<size_t>(inLeft, replaceWithQuestion ? 2 : 1);
            if (replaceWithQuestion)
                out.append("?", 1);
            else
                out.append("\xFD\xFF", 2);  // U+FFFD in UTF-16LE
            // iconv leaves inPtr at the sequence it refused, so without this step the loop would
            // never end. A lead byte cut off at the end of the input also comes here.
            inPtr += step;
            inLeft -= step;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

QString GbkToUnicode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray u16 = Convert("UTF-16LE", "GBK", bytes, false);
    return QString(reinterpret_cast<const QChar*>(u16.constData()), u16.size() / 2);
}

QByteArray UnicodeToGbk(const QString& text)
{
    if (text.isEmpty())
        return {};
    QByteArray u16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return Convert("GBK", "UTF-16LE", u16, true);
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // The decoder works lazily: the conversion to QString runs it, and only then does hasError()
    // mean anything.
    QStringDecoder dec(QStringDecoder::Utf8);
    (void)QString(dec(bytes));
    return !dec.hasError();
}

QString DecodeTextFile(const QByteArray& bytes)
{
    if (IsValidUtf8(bytes)) {
        QString s = QString::fromUtf8(bytes);
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        return s;
    }
    return GbkToUnicode(bytes);
}

}  // namespace glimora
