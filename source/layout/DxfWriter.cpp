/*
 * Turns layout geometry into DXF text held as a flat list of lines, where each item takes two: a
 * group code and then its value. LoadDxfTemplate supplies the template and SplitTemplate cuts it
 * in two; the entity builders return separate lists that belong between head and tail. SetExtents
 * and SetHandSeed then patch the head in place. Nothing is remembered between calls, so the caller
 * chooses the handles and keeps them distinct.
 */
#include "DxfWriter.h"

#include <QFile>
#include <QString>

#include "DxfReader.h"

namespace {

const char* const kTemplateResource = ":/dxf/template.dxf";

void Pair(TDxfLines& out, const char* code, std::string value)
{
    out.emplace_back(code);
    out.push_back(std::move(value));
}

// The kind, and unless noHandle the handle, the owner (the model space) and the entity class;
// then the colour when one is given.
TDxfLines EntityStart(const char* kind, int handle, bool noHandle, int colour)
{
    TDxfLines l;
    Pair(l, "  0", kind);
    if (!noHandle) {
        Pair(l, "  5", TCreateDxfData::Handle(handle));
        Pair(l, "330", "A");
        Pair(l, "100", "AcDbEntity");
    }
    // A negative colour leaves group 62 out, and by the DXF rules the entity then takes the colour
    // of its layer.
    if (colour >= 0)
        Pair(l, " 62", std::to_string(colour));
    return l;
}

}  // namespace

TDxfLines LoadDxfTemplate()
{
    QFile file(QString::fromLatin1(kTemplateResource));
    // The empty list returned here is refused later by SplitTemplate, which finds neither marker
    // in it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    TAnsiStringList list;
    list.LoadFromBytes(bytes.constData(), size_t(bytes.size()));
    return list.Lines;
}

std::string TCreateDxfData::Number(double v)
{
    // QString's formatting ignores the locale: a comma never reaches the drawing.
    return QString::asprintf("%.13f", v).toStdString();
}

// Handle(255) gives "FF".
std::string TCreateDxfData::Handle(int handle) { return QString::number(handle, 16).toUpper().toStdString(); }

bool TCreateDxfData::SplitTemplate(const TDxfLines& templ, TDxfLines& head, TDxfLines& tail)
{
    head.clear();
    tail.clear();
    size_t a = 0;
    while (a < templ.size() && templ[a] != "ENTITIES")
        ++a;
    size_t b = a;
    while (b < templ.size() && templ[b] != "ENDSEC")
        ++b;
    // A missing "ENTITIES" takes a, and b with it, to the end, so one test catches either marker
    // missing. Both outputs are still empty then.
    if (b >= templ.size() || b == 0)
        return false;
    head.assign(templ.begin(), templ.begin() + std::ptrdiff_t(a) + 1);
    tail.assign(templ.begin() + std::ptrdiff_t(b) - 1, templ.end());
    return true;
}

// Mind the parameter order: radius, then y, then x.
TDxfLines TCreateDxfData::AddCircle(int handle, int colour, bool noHandle, float radius, float y, float x)
{
    TDxfLines l = EntityStart("CIRCLE", handle, noHandle, colour);
    Pair(l, "  8", "0");
    Pair(l, "100", "AcDbCircle");
    Pair(l, " 10", Number(x));
    Pair(l, " 20", Number(y));
    Pair(l, " 30", "0.0");
    Pair(l, " 40", Number(radius));
    return l;
}

TDxfLines TCreateDxfData::AddPolyline(int handle, const TFloatPointList& points, int colour)
{
    TDxfLines l;
    // front() and back() below need at least one point.
    if (points.empty())
        return l;
    Pair(l, "  0", "LWPOLYLINE");
    Pair(l, "  5", Handle(handle));
    Pair(l, "100", "AcDbEntity");
    if (colour >= 0)
        Pair(l, " 62", std::to_string(colour));
    Pair(l, "100", "AcDbPolyline");
    Pair(l, " 90", std::to_string(points.size()));
    // Equal end points set the closed flag, yet the last point is still written and counted: A, B,
    // C, A gives a count of 4 and flag 1.
    Pair(l, " 70", PointsEqual(points.front(), points.back()) ? "     1" : "     0");
    for (const TFloatPoint& p : points) {
        Pair(l, " 10", Number(p.X));
        Pair(l, " 20", Number(p.Y));
    }
    return l;
}

TDxfLines TCreateDxfData::AddText(int handle, const TFloatPoint& position, bool noHandle, int colour, float height,
                                  const std::string& text)
{
    TDxfLines l = EntityStart("TEXT", handle, noHandle, colour);
    Pair(l, "100", "AcDbText");
    Pair(l, " 10", Number(position.X));
    Pair(l, " 20", Number(position.Y));
    Pair(l, " 30", "0.0");
    Pair(l, " 40", Number(height));
    Pair(l, "  1", text);
    // DXF expects the AcDbText marker a second time at the end of a TEXT entity.
    Pair(l, "100", "AcDbText");
    return l;
}

void TCreateDxfData::SetExtents(TDxfLines& head, float minX, float minY, float maxX, float maxY)
{
    if (head.size() <= 39)
        return;
    const std::pair<size_t, std::string> values[] = {{27, Number(minX)}, {29, Number(minY)}, {31, "0.0"},
                                                     {35, Number(maxX)}, {37, Number(maxY)}, {39, "0.0"}};
    for (const auto& [line, text] : values)
        if (head[line] != text)
            head[line] = text;
}

void TCreateDxfData::SetHandSeed(TDxfLines& head, int handle)
{
    for (size_t i = 0; i < head.size(); ++i)
        if (head[i].find("$HANDSEED") != std::string::npos) {
            // The name is followed by its group code and then the value, hence i + 2. DXF takes
            // the seed as the next free handle, so it must lie above those in use.
            if (i + 2 < head.size())
                head[i + 2] = Handle(handle);
            return;
        }
}
