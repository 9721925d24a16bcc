#pragma once
// Writing of a layout as a CAD drawing (DXF text, version AC1015): one circle per LED, one
// polyline per port in wiring order and one text per port label, put into the ENTITIES section
// of a template drawing carried by the program.
#include <string>
#include <vector>

#include "XwCollections.h"

using TDxfLines = std::vector<std::string>;

// The template drawing split into lines; empty when the resource is missing.
TDxfLines LoadDxfTemplate();

// Builds the group-code and value lines of single entities. Numbers are written with 13
// decimals and a decimal point, whatever the locale; handles in upper-case hexadecimal.
class TCreateDxfData {
public:
    // Head: the template up to and including its "ENTITIES" line; Tail: from the "  0" before
    // the first "ENDSEC" after it. False when the template has no such section.
    static bool SplitTemplate(const TDxfLines& templ, TDxfLines& head, TDxfLines& tail);
    static TDxfLines AddCircle(int handle, int colour, bool noHandle, float radius, float y, float x);
    // Nothing for an empty point list.
    static TDxfLines AddPolyline(int handle, const TFloatPointList& points, int colour);
    // text is in the drawing's code page already.
    static TDxfLines AddText(int handle, const TFloatPoint& position, bool noHandle, int colour, float height,
                             const std::string& text);
    // Lines 27, 29, 31, 35, 37, 39 of the head: the extents' x, y, z; only for a head of more
    // than 39 lines.
    static void SetExtents(TDxfLines& head, float minX, float minY, float maxX, float maxY);
    static void SetHandSeed(TDxfLines& head, int handle);
    static std::string Number(double v);
    static std::string Handle(int handle);
};
