/*
 * Builds DXF text by joining group code and value pairs, from single numbers up to a complete
 * drawing. The entity builders return fragments that can be concatenated in any number, and
 * Drawing wraps them in the sections a reader looks for.
 */
#pragma once
// Small drawing texts for the DXF tests, as the CAD program writes them.
#include <cstdio>
#include <string>
#include <vector>

#include "XwCollections.h"

namespace dxftest {

// Drawing texts as the CAD program writes them: group codes right-aligned to three characters,
// CR LF line breaks.
inline std::string G(int code, const std::string& value)
{
    char c[8];
    std::snprintf(c, sizeof c, "%3d", code);
    return std::string(c) + "\r\n" + value + "\r\n";
}

// %g keeps six significant digits, so 53.65418 is written as 53.6542 and tests on computed points
// need a tolerance.
inline std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// The y and z codes follow from the x code: 10 gives 10, 20, 30, and 11 gives 11, 21, 31 for a
// second point.
inline std::string Xy(double x, double y, int code = 10) { return G(code, Num(x)) + G(code + 10, Num(y)) + G(code + 20, "0.0"); }

// With an empty header ten lines precede the entities, and expected line numbers in error messages
// rely on that.
inline std::string Drawing(const std::string& entities, const std::string& header = {})
{
    return G(0, "SECTION") + G(2, "HEADER") + header + G(0, "ENDSEC") + G(0, "SECTION") + G(2, "ENTITIES") +
           entities + G(0, "ENDSEC") + G(0, "EOF");
}

inline std::string Line(double x0, double y0, double x1, double y1)
{
    return G(0, "LINE") + G(8, "0") + Xy(x0, y0) + Xy(x1, y1, 11);
}
inline std::string Circle(double x, double y, double r) { return G(0, "CIRCLE") + G(8, "0") + Xy(x, y) + G(40, Num(r)); }
inline std::string Point(double x, double y) { return G(0, "POINT") + G(8, "0") + Xy(x, y); }
inline std::string LwPolyline(const std::vector<TFloatPoint>& pts, int flag)
{
    std::string s = G(0, "LWPOLYLINE") + G(8, "0") + G(90, std::to_string(pts.size())) + G(70, std::to_string(flag));
    for (const auto& p : pts)
        s += G(10, Num(p.X)) + G(20, Num(p.Y));
    return s;
}
// The point in the POLYLINE entity itself is a dummy; the real points are in the VERTEX entities
// up to SEQEND.
inline std::string Polyline(const std::vector<TFloatPoint>& pts)
{
    std::string s = G(0, "POLYLINE") + G(8, "0") + G(66, "1") + Xy(0, 0);
    for (const auto& p : pts)
        s += G(0, "VERTEX") + G(8, "0") + Xy(p.X, p.Y);
    return s + G(0, "SEQEND");
}
inline std::string Spline(const std::vector<TFloatPoint>& pts)
{
    std::string s = G(0, "SPLINE") + G(8, "0") + G(73, std::to_string(pts.size()));
    for (const auto& p : pts)
        s += Xy(p.X, p.Y);
    return s;
}
inline std::string Text(const char* kind, double x, double y, const std::string& text, double h = 2.5)
{
    return G(0, kind) + G(8, "0") + Xy(x, y) + G(40, Num(h)) + G(1, text);
}
// (mx, my) is the main axis as a vector from the centre, so (0, -6) means a length of 6.
inline std::string Ellipse(double x, double y, double mx, double my, double ratio)
{
    return G(0, "ELLIPSE") + G(8, "0") + Xy(x, y) + Xy(mx, my, 11) + G(40, Num(ratio));
}
inline std::string Units(int code) { return G(9, "$INSUNITS") + G(70, std::to_string(code)); }

}  // namespace dxftest
