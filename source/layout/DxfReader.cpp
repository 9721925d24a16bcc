/*
 * Turns the text of a DXF drawing into LED positions, wiring chains and port labels. Loading cuts
 * the lines into a header, one block per entity and a tail; ExtractEntityPoints reads the blocks
 * and fits their points onto a 1024 by 768 area, and Classify sorts them into LEDs, texts and
 * chained segments. That order matters: loading sets m_unitFactor, which scales the radii, and
 * extraction sets m_downScale, by which Classify divides them. OrderLeds then puts the LEDs in
 * wiring order along the chains, while the label functions work on text and positions passed in
 * and need no loaded drawing.
 */
#include "DxfReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "SafeFiles.h"

// QString::arg fills the lowest-numbered marker first, so callers pass the line number before the
// kind or the offending text.
const QString TDXF::SCannotOpen = QStringLiteral("无法打开文件%1");
const QString TDXF::STooLarge = QStringLiteral("文件%1太大");
const QString TDXF::SNoEntities = QStringLiteral("DXF文件中没有ENTITIES段");
const QString TDXF::SNoEndSec = QStringLiteral("DXF文件的ENTITIES段没有ENDSEC结尾");
const QString TDXF::SNoCoordinates = QStringLiteral("DXF第%1行的%2图元没有坐标(组码10)");
const QString TDXF::SNoVertex = QStringLiteral("DXF第%1行的POLYLINE图元没有VERTEX");
const QString TDXF::SBadNumber = QStringLiteral("DXF第%1行的数值无效: %2");
const QString TDXF::SOutOfRange = QStringLiteral("DXF图形的坐标超出范围");

namespace {

// Indexed by TObjectType: KindOf casts an index in this table to the enum and ReadEntity looks up
// names by kind, so both must keep the same order.
const std::array<const char*, 10> KindNames{"None",   "LINE", "CIRCLE", "LWPOLYLINE", "SPLINE",
                                            "ELLIPSE", "MTEXT", "TEXT",  "POLYLINE",   "POINT"};

// Strips control characters as well as blanks. The unsigned cast keeps bytes from 0x80 up, which a
// signed char would make negative and so trim from Chinese text.
std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool TrimsTo(const std::vector<std::string>& lines, size_t i, const char* what)
{
    return i < lines.size() && Trimmed(lines[i]) == what;
}

// Index of the first line equal to what at or after from; npos when none.
size_t FindExact(const std::vector<std::string>& lines, const char* what, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == what)
            return i;
    return std::string::npos;
}

// DXF pads group codes with blanks to three characters, so this accepts " 10" and "10" alike,
// whereas FindExact insists on the padding.
size_t FindTrimmed(const std::vector<std::string>& lines, const char* what, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (Trimmed(lines[i]) == what)
            return i;
    return std::string::npos;
}

// A decimal number with a point, whatever the process locale; false when the whole trimmed text
// is no finite number.
bool ParseNumber(const std::string& text, double& value)
{
    std::string t = Trimmed(text);
    const char* b = t.data();
    const char* e = b + t.size();
    // std::from_chars accepts a minus sign but not a plus sign, so a leading plus is stepped over.
    if (b != e && *b == '+')
        ++b;
    if (b == e)
        return false;
    auto [ptr, ec] = std::from_chars(b, e, value, std::chars_format::general);
    // Reaching the end refuses trailing text such as "12abc"; the finite test refuses "inf" and
    // "nan", which from_chars does parse.
    return ec == std::errc() && ptr == e && std::isfinite(value);
}

// Converting a double beyond the float range is undefined in C++, so values are tested with this
// before they are narrowed.
bool FitsFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

float Dot(const TFloatPoint& a, const TFloatPoint& b) { return a.X * b.X + a.Y * b.Y; }

TFloatPoint Sub(const TFloatPoint& a, const TFloatPoint& b) { return {a.X - b.X, a.Y - b.Y}; }

TFloatPoint Mid(const TFloatPoint& a, const TFloatPoint& b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

// Reads the entity's lines with line numbers for messages.
class TEntityReader {
public:
    // firstFileLine is the zero-based index of the entity's first line; messages add 1 for the
    // reader. The lines and the error string are held by reference and must outlive the reader,
    // and error is written only on failure.
    TEntityReader(const std::vector<std::string>& lines, size_t firstFileLine, QString& error)
        : L(lines), m_first(firstFileLine), m_error(error)
    {
    }

    // The number on line i; false with a message when it is missing or malformed.
    bool Number(size_t i, double& v)
    {
        if (i >= L.size()) {
            m_error = TDXF::SBadNumber.arg(m_first + L.size() + 1).arg(QString());
            return false;
        }
        if (!ParseNumber(L[i], v) || !FitsFloat(v)) {
            m_error = TDXF::SBadNumber.arg(m_first + i + 1).arg(QString::fromLatin1(L[i].c_str()));
            return false;
        }
        return true;
    }

    // The number after the first line exactly equal to code; missing gives fallback.
    bool NumberAfter(const char* code, double& v, double fallback)
    {
        size_t i = FindExact(L, code);
        if (i == std::string::npos) {
            v = fallback;
            return true;
        }
        // Only an absent code yields the fallback. A code that is present but has no valid number
        // after it is an error.
        return Number(i + 1, v);
    }

    // A pair from the next line trimming to "10" at or after pos; pos moves 4 lines on. Returns
    // false on a malformed number; found tells whether a pair was read.
    bool Pair(size_t& pos, TFloatPoint& p, bool& found)
    {
        found = false;
        size_t i = FindTrimmed(L, "10", pos);
        if (i == std::string::npos) {
            // Moving pos to the end is what stops a caller that loops over the pairs.
            pos = L.size();
            return true;
        }
        double x = 0, y = 0;
        if (!Number(i + 1, x))
            return false;
        // Without a "20" straight after the X value, y stays 0.
        if (TrimsTo(L, i + 2, "20") && !Number(i + 3, y))
            return false;
        p = {float(x), float(y)};
        pos = i + 4;
        found = true;
        return true;
    }

    // Each pair found moves pos on by four lines, so the loop ends. Pairs read before a malformed
    // number remain in out even though the result is false.
    bool AllPairs(size_t from, TFloatPointList& out)
    {
        size_t pos = from;
        while (pos < L.size()) {
            TFloatPoint p;
            bool found = false;
            if (!Pair(pos, p, found))
                return false;
            if (!found)
                break;
            out.push_back(p);
        }
        return true;
    }

    const std::vector<std::string>& L;

private:
    size_t m_first;
    QString& m_error;
};

// Recognises a circle drawn as Bezier quarters of four control points each. With 16 points,
// quarters end at indexes 3, 7, 11 and 15, so p[0] to p[7] is one diameter and p[3] to p[11] the
// one across it. Larger multiples of 16 use the same fractions of the list. centre and radius are
// set only on true.
bool SplineIsCircle(const TFloatPointList& p, float tolerance, TFloatPoint& centre, float& radius)
{
    const size_t n = p.size();
    if (n < 16 || n % 16 != 0)
        return false;
    const size_t k = n / 16;
    const TFloatPoint& a0 = p[0];
    const TFloatPoint& a1 = p[8 * k - 1];
    const TFloatPoint& b0 = p[4 * k - 1];
    const TFloatPoint& b1 = p[12 * k - 1];
    const float la = Distance(a0, a1), lb = Distance(b0, b1);
    if (la <= 0 || lb <= 0)
        return false;
    // Only the 16-point form is checked for closure. A tolerance of 0 means no LED has been
    // measured yet, so the spline's own radius, a quarter of the summed diameters, stands in.
    if (k == 1) {
        if (tolerance == 0)
            tolerance = (la + lb) / 4;
        if (!IsNear(a0, p[15], tolerance))
            return false;
    }
    // The two diameters must be nearly perpendicular: a cosine within 0.1 of zero allows roughly
    // 84 to 96 degrees. Both lengths were found positive above, so the division is defined.
    const float cosine = Dot(Sub(a0, a1), Sub(b0, b1)) / (la * lb);
    if (!(cosine > -0.1f && cosine < 0.1f))
        return false;
    // The diameters may differ by less than 1 percent, which keeps ellipses out.
    if (!(std::fabs(la - lb) < la * 0.01f))
        return false;
    centre = Mid(a0, a1);
    radius = (la + lb) / 4;
    return true;
}

// A cubic piece is straight when each inner control point coincides with its neighbouring end
// point. Fewer than 5 percent of the pieces may be bent: with 20 pieces one bent piece already
// fails (1 < 1.0 is false), with 21 it passes (1 < 1.05).
bool SplineIsStraight(const TFloatPointList& p)
{
    if (p.empty() || p.size() % 4 != 0)
        return false;
    const size_t groups = p.size() / 4;
    size_t bent = 0;
    for (size_t g = 0; g < groups; ++g) {
        const TFloatPoint* q = &p[4 * g];
        if (!(PointsEqual(q[0], q[1]) && PointsEqual(q[2], q[3])))
            ++bent;
    }
    return double(bent) < double(groups) * 0.05;
}

// n points give n - 1 joined segments; an empty list or a single point gives none.
TLinePointList SegmentsOf(const TFloatPointList& p)
{
    TLinePointList s;
    for (size_t i = 1; i < p.size(); ++i)
        s.push_back({p[i - 1], p[i]});
    return s;
}

// Decides whether a straight spline is wiring or a small drawn shape. It must spread out from its
// first point by more than one LED diameter on average, and at least one segment end must touch an
// LED.
bool IsWiring(const TLinePointList& candidate, const TFloatPointList& leds, float r)
{
    if (candidate.size() < 2)
        return false;
    const TFloatPoint first = candidate[0].Start;
    // The spread is averaged over at most 20 later segments. The size test above ensures count is
    // at least 1, so the division by it is defined.
    const size_t count = std::min<size_t>(20, candidate.size() - 1);
    double sum = 0;
    for (size_t j = 1; j <= count; ++j)
        sum += Distance(first, candidate[j].Start);
    if (!(sum / double(count) > 2.0 * r))
        return false;
    for (const TLinePoint& s : candidate)
        for (const TFloatPoint& led : leds)
            if (IsNear(s.Start, led, r) || IsNear(s.End, led, r))
                return true;
    return false;
}

void Reverse(TFloatPointList& p) { std::reverse(p.begin(), p.end()); }

}  // namespace

// --- TAnsiStringList ------------------------------------------------------------------------

void TAnsiStringList::LoadFromBytes(const char* data, size_t size)
{
    Lines.clear();
    const char* end = data + size;
    // The text ends at the first zero byte, and whatever follows it is ignored.
    if (const void* zero = std::memchr(data, 0, size))
        end = static_cast<const char*>(zero);
    const char* p = data;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n')
            ++q;
        // Blank lines are kept, because group codes and values are found by their position
        // relative to each other. CR, LF and CR LF each count as one break, so "a\r\n\r\nb" gives
        // "a", "" and "b".
        Lines.emplace_back(p, q);
        if (q < end && *q == '\r') {
            ++q;
            if (q < end && *q == '\n')
                ++q;
        } else if (q < end) {
            ++q;
        }
        p = q;
    }
}

std::string TAnsiStringList::Text() const
{
    std::string out;
    for (const auto& l : Lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// --- Controller records -----------------------------------------------------------------------

int32_t TCustomData::GetPortCount() const
{
    // The larger of the highest port number and the number of entries: ports {1, 4} give 4, while
    // {0, 0, 0} give 3.
    int32_t highest = 0;
    for (int32_t p : Ports)
        highest = std::max(highest, p);
    return std::max(highest, static_cast<int32_t>(Ports.size()));
}

// A master reports its largest sub-controller, not the sum over them; TDataManager::GetPortCount
// likewise takes the maximum over its records.
int32_t TMasterData::GetPortCount() const
{
    int32_t most = 0;
    for (const auto& s : Subs)
        most = std::max(most, s.GetPortCount());
    return most;
}

// Finds the sub-controller or creates it. The reference points into Subs, so it must not be kept
// across a later call, which may grow the vector and move its elements.
TCustomData& TMasterData::Sub(int32_t number)
{
    for (auto& s : Subs)
        if (s.Number == number)
            return s;
    Subs.push_back({number, {}});
    return Subs.back();
}

// Master 0 stands for a controller without a master, which gets a record of its own. Otherwise the
// record belongs to the master and the controller becomes an entry under it. Master 3 and
// stand-alone controller 3 therefore stay separate records.
void TDataManager::AddPort(int32_t master, int32_t controller, int32_t port)
{
    const bool isMaster = master != 0;
    const int32_t number = isMaster ? master : controller;
    TRecord* record = nullptr;
    for (auto& r : Records)
        if (r.IsMaster == isMaster && r.Data.Number == number)
            record = &r;
    if (!record) {
        Records.push_back({});
        // Taken after the push, since growing Records would invalidate an earlier pointer.
        record = &Records.back();
        record->IsMaster = isMaster;
        record->Data.Number = number;
    }
    if (isMaster)
        record->Data.Sub(controller).Ports.push_back(port);
    else
        record->Data.Ports.push_back(port);
}

int32_t TDataManager::GetPortCount() const
{
    int32_t most = 0;
    for (const auto& r : Records)
        most = std::max(most, r.GetPortCount());
    return most;
}

// --- Reading ----------------------------------------------------------------------------------

void TDXF::Clear()
{
    m_header.clear();
    m_entities.clear();
    m_entityLine.clear();
    m_tail.clear();
    m_unitFactor = 1;
    m_downScale = 1;
    m_bounds = {};
}

bool TDXF::LoadFromFile(const QString& fileName, QString& error)
{
    // Cleared before reading, so a file that cannot be opened leaves an empty drawing and not the
    // previous one.
    Clear();
    QByteArray bytes;
    switch (glimora::ReadFileBounded(fileName, bytes, MaxFileSize)) {
    case glimora::TReadResult::Unreadable:
        error = SCannotOpen.arg(fileName);
        return false;
    case glimora::TReadResult::TooLarge:
        error = STooLarge.arg(fileName);
        return false;
    case glimora::TReadResult::Read:
        break;
    }
    return LoadFromBytes(bytes.constData(), size_t(bytes.size()), error);
}

bool TDXF::LoadFromBytes(const char* data, size_t size, QString& error)
{
    Clear();
    TAnsiStringList list;
    list.LoadFromBytes(data, size);
    std::vector<std::string>& lines = list.Lines;
    // Chinese installations of the CAD program write the word for layer in the local code page
    // (GBK) or, from the 2007 format on, in UTF-8; both become the English word.
    static const std::array<std::string, 2> layerWords{std::string("\xCD\xBC\xB2\xE3"),
                                                       std::string("\xE5\x9B\xBE\xE5\xB1\x82")};
    // Done before the sections are cut, so the header, entities and tail all carry the replaced
    // word. Each search resumes 5 characters on, just behind the inserted "Layer".
    for (auto& l : lines)
        for (const auto& w : layerWords)
            for (size_t at = l.find(w); at != std::string::npos; at = l.find(w, at + 5))
                l.replace(at, w.size(), "Layer");

    const size_t a = FindTrimmed(lines, "ENTITIES");
    if (a == std::string::npos) {
        error = SNoEntities;
        return false;
    }
    // Searched from ENTITIES onwards, because earlier sections have an ENDSEC of their own.
    const size_t b = FindTrimmed(lines, "ENDSEC", a);
    if (b == std::string::npos) {
        error = SNoEndSec;
        return false;
    }
    m_header.assign(lines.begin(), lines.begin() + a + 1);
    // The "  0" before ENDSEC belongs to the tail.
    const size_t firstEntity = a + 1;
    // Normally b - 1, the line before ENDSEC. With ENTITIES at index 10 and ENDSEC right behind it
    // at 11, the maximum gives 11 instead of 10, so the tail cannot begin inside the header.
    const size_t tailStart = std::max(b, firstEntity + 1) - 1;
    m_tail.assign(lines.begin() + tailStart, lines.end());
    // Reads m_header, so it has to follow the assignment above.
    m_unitFactor = GetUnitFactor();

    // An entity starts at every "  0" whose next line is not VERTEX, so that a POLYLINE keeps its
    // vertices; text before the first start forms an entity of its own (of no known kind).
    size_t start = firstEntity;
    for (size_t i = firstEntity; i < tailStart; ++i) {
        // The comparison is exact: a "0" with other padding does not start an entity, which keeps
        // plain zero values from splitting one.
        const bool startsHere = lines[i] == "  0" && !(i + 1 < tailStart && lines[i + 1] == "VERTEX");
        if (startsHere && i > start) {
            m_entities.emplace_back(lines.begin() + start, lines.begin() + i);
            // Stored in step with m_entities, so both vectors share an index; ReadEntity needs it
            // for line numbers in messages.
            m_entityLine.push_back(start);
            start = i;
        }
    }
    if (start < tailStart) {
        m_entities.emplace_back(lines.begin() + start, lines.begin() + tailStart);
        m_entityLine.push_back(start);
    }
    return true;
}

double TDXF::GetUnitFactor() const
{
    const size_t i = FindTrimmed(m_header, "$INSUNITS");
    if (i == std::string::npos)
        return 1;
    // Without its group 70 the unit is unknown: the drawing is taken as it stands (millimetres)
    // rather than collapsed into one point.
    if (!TrimsTo(m_header, i + 1, "70") || i + 2 >= m_header.size())
        return 1;
    double v = 0;
    // Fractions and values beyond 1000 count as unknown units; the bound also keeps the cast below
    // within range.
    if (!ParseNumber(m_header[i + 2], v) || v != std::floor(v) || std::fabs(v) > 1000)
        return 1;
    // Millimetres per drawing unit for the $INSUNITS codes: inch, foot, mile, centimetre, metre
    // and kilometre. Code 4, millimetres, falls under the default of 1.
    switch (static_cast<int64_t>(v)) {
    case 1: return 25.4;
    case 2: return 304.8;
    case 3: return 1609344;
    case 5: return 10;
    case 6: return 1000;
    case 7: return 1000000;
    default: return 1;
    }
}

// An entity starts with the "  0" line followed by its name. Text in front of the first start
// lacks that line and becomes otNone, as do names outside the table; the search begins at 1 so
// that the word "None" is never matched.
TObjectType TDXF::KindOf(const std::vector<std::string>& entity)
{
    if (entity.size() < 3 || entity[0] != "  0")
        return otNone;
    for (size_t k = 1; k < KindNames.size(); ++k)
        if (entity[1] == KindNames[k])
            return static_cast<TObjectType>(k);
    return otNone;
}

// Reads one entity into points still in drawing units, with the radius already in millimetres. An
// unknown kind succeeds with otNone and is dropped by the caller; false means a required group is
// absent or a number is malformed, with error set.
bool TDXF::ReadEntity(size_t index, TDxfEntityPoints& out, QString& error) const
{
    const auto& lines = m_entities[index];
    const size_t fileLine = m_entityLine[index] + 1;
    TEntityReader r(lines, m_entityLine[index], error);
    out = {};
    out.Kind = KindOf(lines);
    if (out.Kind == otNone)
        return true;
    // The exact match with padding selects the group code; a value line reading "10" does not
    // match.
    const size_t at10 = FindExact(lines, " 10");
    auto needCoordinates = [&]() {
        if (at10 != std::string::npos)
            return true;
        error = SNoCoordinates.arg(fileLine).arg(QString::fromLatin1(KindNames[out.Kind]));
        return false;
    };
    auto onePair = [&](size_t from) {
        size_t pos = from;
        TFloatPoint p;
        bool found = false;
        if (!r.Pair(pos, p, found))
            return false;
        if (found)
            out.Points.push_back(p);
        return true;
    };

    switch (out.Kind) {
    case otLine: {
        if (!needCoordinates() || !onePair(at10))
            return false;
        // The end point is found by position: from the " 10" line, offsets 0 to 5 hold the 10, 20
        // and 30 groups, so code 11 is expected at offset 6 and code 21 at offset 8.
        double ex = 0, ey = 0;
        if (TrimsTo(lines, at10 + 6, "11") && !r.Number(at10 + 7, ex))
            return false;
        if (TrimsTo(lines, at10 + 8, "21") && !r.Number(at10 + 9, ey))
            return false;
        out.Points.push_back({float(ex), float(ey)});
        return true;
    }
    case otCircle: {
        if (!needCoordinates() || !onePair(at10))
            return false;
        double extrusion = 0;
        if (!r.NumberAfter("230", extrusion, 0))
            return false;
        if (extrusion == -1 && !out.Points.empty())
            out.Points[0] = {std::fabs(out.Points[0].X), std::fabs(out.Points[0].Y)};
        double radius = 0;
        if (!r.NumberAfter(" 40", radius, 0))
            return false;
        // Radii are converted to millimetres here, whereas points stay in drawing units until
        // ExtractEntityPoints scales them.
        out.Radius = float(radius * m_unitFactor);
        return true;
    }
    case otPolyLine: {
        if (!needCoordinates() || !r.AllPairs(at10, out.Points))
            return false;
        // Group 70 is optional; without it the polyline is open.
        double flag = 0;
        if (!r.NumberAfter(" 70", flag, 0))
            return false;
        // A closed polyline repeats its first point, so that SegmentsOf also yields the closing
        // edge.
        if (flag == 1 && !out.Points.empty())
            out.Points.push_back(out.Points.front());
        return true;
    }
    case otSPline:
        return needCoordinates() && r.AllPairs(at10, out.Points);
    case otELLIPSE: {
        double ratio = 0;
        if (!r.NumberAfter(" 40", ratio, 0))
            return false;
        // Only a nearly round ellipse, with an axis ratio from 0.8 to 1.25, receives a centre.
        // Others keep an empty point list, which Classify passes over, so they are ignored without
        // an error.
        if (ratio >= 0.8 && ratio <= 1.25 && at10 != std::string::npos && !onePair(at10))
            return false;
        double mx = 0, my = 0;
        const size_t i11 = FindTrimmed(lines, "11"), i21 = FindTrimmed(lines, "21");
        if (i11 != std::string::npos && !r.Number(i11 + 1, mx))
            return false;
        if (i21 != std::string::npos && !r.Number(i21 + 1, my))
            return false;
        // Groups 11 and 21 give the end of the major axis relative to the centre. The larger
        // component serves as the radius: (3, 0) gives 3, and (3, 4) gives 4.
        out.Radius = float(std::max(std::fabs(mx), std::fabs(my)) * m_unitFactor);
        return true;
    }
    case otMText:
    case otText: {
        if (!needCoordinates() || !onePair(at10))
            return false;
        const size_t t = FindExact(lines, "  1");
        out.Text = CleanText(t != std::string::npos && t + 1 < lines.size() ? lines[t + 1] : std::string());
        const size_t h = FindExact(lines, " 40");
        double height = 0;
        // The height is optional: a missing or malformed one leaves the default and does not fail
        // the load.
        if (h != std::string::npos && h + 1 < lines.size() && ParseNumber(lines[h + 1], height) && FitsFloat(height))
            out.Height = float(height);
        return true;
    }
    case otPolylineV: {
        const size_t v = FindExact(lines, "VERTEX");
        if (v == std::string::npos) {
            error = SNoVertex.arg(fileLine);
            return false;
        }
        // Starting at the first VERTEX skips a group 10 in the POLYLINE's own leading lines, which
        // is not one of its vertices.
        return r.AllPairs(v, out.Points);
    }
    case otPoint:
        return needCoordinates() && onePair(at10);
    case otNone:
        break;
    }
    return true;
}

// Replaces entities with those of a known kind and maps their points from drawing units onto the
// 1024 by 768 area. m_bounds keeps the extent before scaling, while m_downScale holds the
// reduction, which Classify needs later.
bool TDXF::ExtractEntityPoints(std::vector<TDxfEntityPoints>& entities, QString& error)
{
    entities.clear();
    for (size_t i = 0; i < m_entities.size(); ++i) {
        TDxfEntityPoints e;
        if (!ReadEntity(i, e, error))
            return false;
        if (e.Kind != otNone)
            entities.push_back(std::move(e));
    }
    TFloatPointList all;
    for (const auto& e : entities)
        AppendPoints(all, e.Points);
    m_bounds = Bounds(all);
    const double f = m_unitFactor;
    const double minX = m_bounds.Left, minY = m_bounds.Top;
    const double spanY = double(m_bounds.Bottom) - minY;
    const double w = (double(m_bounds.Right) - minX) * f, h = spanY * f;
    // The tighter side decides the reduction, and small drawings are never enlarged. A drawing of
    // 2048 by 768 mm gives max(2, 1) = 2.
    const double s = std::max(w / 1024, h / 768);
    m_downScale = s > 1 ? s : 1;
    // Centres the result. In the same example dx = 512 - 2048 / 4 = 0 and dy = 384 - 768 / 4 =
    // 192, so the picture fills the width and lies between 192 and 576 vertically.
    const double dx = 512 - w / (2 * m_downScale), dy = 384 - h / (2 * m_downScale);
    if (!FitsFloat(w) || !FitsFloat(h)) {
        error = SOutOfRange;
        return false;
    }
    for (auto& e : entities)
        for (auto& p : e.Points) {
            const double x = (p.X - minX) * f / m_downScale + dx;
            // DXF's Y axis points up and the target's points down, so the highest point lands at
            // dy.
            const double y = (spanY - (p.Y - minY)) * f / m_downScale + dy;
            p = {float(x), float(y)};
        }
    return true;
}

// Sorts the entities in one pass, then resolves what depends on all of them: the mean radius,
// which spline candidates are wiring, and the chains. Labels and texts are appended to data, so
// entries already there stay.
void TDXF::Classify(const std::vector<TDxfEntityPoints>& entities, TDXFExtractData& data)
{
    TFloatPointList leds, splineLeds;
    TLinePointList segments;
    std::vector<TLinePointList> candidates;
    double radiusSum = 0;
    size_t ledCount = 0;
    // Each LED counts towards the mean radius, which later sets the thinning, wiring and chaining
    // tolerances.
    auto addLed = [&](TFloatPointList& to, const TFloatPoint& p, double radius) {
        to.push_back(p);
        radiusSum += radius;
        ++ledCount;
    };

    for (const auto& e : entities) {
        const TFloatPointList& p = e.Points;
        switch (e.Kind) {
        case otLine:
            if (p.size() >= 2)
                segments.push_back({p[0], p[1]});
            break;
        case otCircle:
            // Circle and ellipse radii were stored in millimetres and need the same reduction as
            // the points. A spline's radius is measured from points already reduced, so it is
            // passed on undivided.
            if (!p.empty())
                addLed(leds, p[0], e.Radius / m_downScale);
            break;
        case otPolyLine:
        case otPolylineV: {
            const TLinePointList s = SegmentsOf(p);
            segments.insert(segments.end(), s.begin(), s.end());
            break;
        }
        case otSPline: {
            // The mean radius of the LEDs met so far, so the result depends on entity order; 0
            // makes SplineIsCircle use its own estimate.
            const float tolerance = ledCount ? float(radiusSum / double(ledCount)) : 0.0f;
            TFloatPoint centre;
            float radius = 0;
            if (SplineIsCircle(p, tolerance, centre, radius))
                addLed(splineLeds, centre, radius);
            else if (SplineIsStraight(p))
                candidates.push_back(SegmentsOf(p));
            break;
        }
        case otELLIPSE:
            if (!p.empty())
                addLed(leds, p[0], e.Radius / m_downScale);
            break;
        case otMText:
        case otText: {
            if (e.Text.empty() || p.empty())
                break;
            // The first text of a given wording that contains a "p" is a label; a repetition of it
            // goes to Texts, as does wording without a "p". Labels and LabelPositions grow
            // together and share an index.
            const bool isLabel = e.Text.find('p') != std::string::npos &&
                                 std::find(data.Labels.begin(), data.Labels.end(), e.Text) == data.Labels.end();
            if (isLabel) {
                data.Labels.push_back(e.Text);
                data.LabelPositions.push_back(p[0]);
                data.LabelHeight = e.Height;
            } else {
                data.Texts.push_back(e.Text);
                data.TextPositions.push_back(p[0]);
            }
            break;
        }
        case otPoint:
            if (!p.empty())
                addLed(leds, p[0], 1);
            break;
        case otNone:
            break;
        }
    }

    // LEDs recognised from splines follow all others, whatever their place in the file.
    AppendPoints(leds, splineLeds);
    const float r = ledCount ? float(radiusSum / double(ledCount)) : 0.0f;
    data.Radius = r;
    if (!leds.empty()) {
        if (!data.KeepDuplicatePoints)
            ThinPoints(leds, r / 2);
        data.Leds = leds;
    }
    TLinePointList wiring;
    // Has to wait until the LEDs and the mean radius are final, since both decide whether a
    // candidate is wiring.
    for (const auto& c : candidates)
        if (IsWiring(c, data.Leds, r))
            wiring.insert(wiring.end(), c.begin(), c.end());
    if (!segments.empty()) {
        segments.insert(segments.end(), wiring.begin(), wiring.end());
        if (!data.KeepDuplicateSegments)
            ThinSegments(segments, r / 2);
        data.Chains = ChainSegments(segments, r);
    } else {
        ThinSegments(wiring, r / 2);
        data.Chains = ChainSegments(wiring, r);
    }
}

// --- Chains -----------------------------------------------------------------------------------

bool TDXF::OnSegment(const TFloatPoint& p, const TFloatPoint& a, const TFloatPoint& b, float e)
{
    const float da = Distance(p, a), db = Distance(p, b), len = Distance(a, b);
    // Two limits along the line: a point closer than e / 2 to a does not count, and the detour
    // through p may exceed the length by less than 2e. For a = (0, 0), b = (10, 0) and e = 1, the
    // point (0.3, 0) is refused and (10.5, 0.5) accepted, its detour being about 11.2 against 12.
    if (!(da >= e / 2) || !(da + db < len + 2 * e))
        return false;
    // A segment of no length has no direction, so the distance to a stands in for the distance to
    // the line. Otherwise it is the cross product divided by the length.
    float off = da;
    if (len > 0) {
        const TFloatPoint ab = Sub(b, a), ap = Sub(p, a);
        off = std::fabs(ab.X * ap.Y - ab.Y * ap.X) / len;
    }
    return off <= e;
}

// Joins loose segments into polylines. Each chain starts with the first remaining segment and
// grows at either end until nothing fits; a second pass then merges finished chains. The input
// order thus decides where a chain starts and which way it runs.
std::vector<TFloatPointList> TDXF::ChainSegments(const TLinePointList& segments, float tolerance)
{
    std::vector<TFloatPointList> chains;
    TLinePointList rest = segments;
    while (!rest.empty()) {
        TFloatPointList chain{rest.front().Start, rest.front().End};
        rest.erase(rest.begin());
        bool attached = true;
        while (attached && !rest.empty()) {
            attached = false;
            for (size_t i = 0; i < rest.size(); ++i) {
                const TLinePoint& s = rest[i];
                // Copies, because the insertions below can move the chain's storage.
                const TFloatPoint a = chain.front(), z = chain.back();
                // The tail is tried before the head. Only the far end of the segment is added; its
                // near end is represented by the point the chain already has.
                if (IsNear(s.Start, z, tolerance))
                    chain.push_back(s.End);
                else if (IsNear(s.End, z, tolerance))
                    chain.push_back(s.Start);
                else if (IsNear(s.Start, a, tolerance))
                    chain.insert(chain.begin(), s.End);
                else if (IsNear(s.End, a, tolerance))
                    chain.insert(chain.begin(), s.Start);
                else
                    continue;
                // Each attachment removes one segment and restarts the scan, because the new end
                // may fit a segment passed over before. This also bounds the loop.
                rest.erase(rest.begin() + std::ptrdiff_t(i));
                attached = true;
                break;
            }
        }
        chains.push_back(std::move(chain));
    }
    for (size_t i = 0; i < chains.size(); ++i) {
        if (chains[i].empty())
            continue;
        // A chain that has been merged is emptied and not erased at once, so the indexes stay
        // valid; the empty ones are removed after the loops.
        for (size_t j = i + 1; j < chains.size(); ++j)
            JoinChains(chains[i], chains[j], tolerance);
    }
    std::erase_if(chains, [](const TFloatPointList& c) { return c.empty(); });
    return chains;
}

// Attaches q to either end of p and empties it, or returns false with both unchanged. p keeps its
// direction and q is reversed where needed. q needs two points because its end segments are tested
// as well as its end points.
bool TDXF::JoinChains(TFloatPointList& p, TFloatPointList& q, float r)
{
    if (p.empty() || q.size() < 2)
        return false;
    const TFloatPoint z = p.back(), a = p.front();
    const size_t n = q.size();
    auto append = [&](TFloatPointList& tail) { p.insert(p.end(), tail.begin(), tail.end()); };
    auto prepend = [&](TFloatPointList& head) { p.insert(p.begin(), head.begin(), head.end()); };
    if (IsNear(z, q[0], r)) {
        append(q);
    } else if (OnSegment(z, q[0], q[1], r)) {
        // p ends partway along q's first segment, so q[0] lies behind that end and would make the
        // line run back. With p = (0, 0), (5, 0), q = (4, 0), (9, 0) and r = 0.1, dropping (4, 0)
        // gives 0, 5, 9. The other OnSegment cases drop their overlapping end point for the same
        // reason.
        q.erase(q.begin());
        append(q);
    } else if (IsNear(z, q[n - 1], r)) {
        Reverse(q);
        append(q);
    } else if (OnSegment(z, q[n - 1], q[n - 2], r)) {
        Reverse(q);
        q.erase(q.begin());
        append(q);
    } else if (IsNear(a, q[0], r)) {
        Reverse(q);
        prepend(q);
    } else if (OnSegment(a, q[0], q[1], r)) {
        q.erase(q.begin());
        Reverse(q);
        prepend(q);
    } else if (IsNear(a, q[n - 1], r)) {
        prepend(q);
    } else if (OnSegment(a, q[n - 1], q[n - 2], r)) {
        q.pop_back();
        prepend(q);
    } else {
        return false;
    }
    q.clear();
    return true;
}

// Walks each chain segment by segment and lists the LEDs in the order the wire meets them, in
// units of the grid pitch. An LED is taken once, by the first segment that reaches it. Chains of
// fewer than two points give no list, so result indexes can differ from chain indexes.
std::vector<TFloatPointList> TDXF::OrderLeds(const std::vector<TFloatPointList>& chains, const TFloatPointList& leds,
                                             float tolerance, float pitchY, float pitchX) const
{
    std::vector<TFloatPointList> ordered;
    // Written as a negated test so that NaN is refused along with zero and negative pitches, by
    // which grid would divide.
    if (!(pitchX > 0) || !(pitchY > 0))
        return ordered;
    const float r = tolerance;
    // ThroughCentres demands that the wire pass almost exactly through an LED's centre, within 2
    // percent of the tolerance.
    const float e = ThroughCentres ? r * 0.02f : r;
    std::vector<bool> taken(leds.size(), false);
    auto grid = [&](const TFloatPoint& p) { return TFloatPoint{p.X / pitchX, p.Y / pitchY}; };
    for (const auto& chain : chains) {
        if (chain.size() < 2)
            continue;
        TFloatPointList list;
        for (size_t s = 0; s + 1 < chain.size(); ++s) {
            const TFloatPoint a = chain[s], b = chain[s + 1];
            TFloatPointList got;
            // OnSegment refuses points close to the start of a segment, so the LED under the
            // chain's first point is looked up separately. Later segments start where the previous
            // one ended, and that one has already reached the LED there.
            if (s == 0)
                for (size_t i = 0; i < leds.size(); ++i)
                    if (!taken[i] && IsNear(leds[i], a, r)) {
                        taken[i] = true;
                        got.push_back(grid(leds[i]));
                        break;
                    }
            // A cheap box test ahead of the distance work. Its margin of 5r is wider than anything
            // OnSegment accepts with e at most r.
            const float minX = std::min(a.X, b.X) - 5 * r, maxX = std::max(a.X, b.X) + 5 * r;
            const float minY = std::min(a.Y, b.Y) - 5 * r, maxY = std::max(a.Y, b.Y) + 5 * r;
            for (size_t i = 0; i < leds.size(); ++i) {
                const TFloatPoint& l = leds[i];
                if (taken[i] || l.X < minX || l.X >= maxX || l.Y < minY || l.Y >= maxY)
                    continue;
                if (OnSegment(l, a, b, e)) {
                    taken[i] = true;
                    got.push_back(grid(l));
                }
            }
            if (got.size() > 1) {
                const TFloatPoint ga = grid(a);
                // LEDs were collected in list order, so they are sorted by distance from the
                // segment's start; the stable sort keeps list order for equal distances.
                std::stable_sort(got.begin(), got.end(), [&](const TFloatPoint& u, const TFloatPoint& v) {
                    return Distance(u, ga) < Distance(v, ga);
                });
            }
            list.insert(list.end(), got.begin(), got.end());
        }
        ordered.push_back(std::move(list));
    }
    return ordered;
}

float TDXF::ComputeGridPitch(const TFloatPointList& leds, bool minimumSpacing, float radius)
{
    float px = 0, py = 0;
    TFloatPointListTool(leds).ComputePitch(px, py, minimumSpacing, radius);
    // Only the horizontal pitch is returned; the vertical one is dropped.
    return px;
}

// --- Labels -----------------------------------------------------------------------------------

std::string TDXF::CleanText(const std::string& source)
{
    // Lower-cases ASCII letters first, so the tests for "p" here and in Classify also accept "P".
    std::string t = source;
    for (char& c : t)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // Formatting codes run from a backslash to the next semicolon. A semicolon before the first
    // backslash ends nothing, so the cut always looks for the semicolon after the backslash; each
    // cut shortens the text, and a backslash without a later semicolon ends the cleaning.
    while (t.find('-') != std::string::npos) {
        const size_t bs = t.find('\\');
        if (bs == std::string::npos)
            break;
        const size_t sc = t.find(';', bs);
        if (sc == std::string::npos)
            break;
        t.erase(bs, sc - bs + 1);
    }
    std::erase(t, '{');
    std::erase(t, '}');
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Text containing digit, dash, "p", digit is a full port label and is returned whole:
    // "{\fArial-x;1-P2}" loses its formatting code and braces and becomes "1-p2".
    for (size_t i = 1; i + 2 < t.size(); ++i)
        if (digit(t[i - 1]) && t[i] == '-' && t[i + 1] == 'p' && digit(t[i + 2]))
            return t;
    if (t.size() >= 2 && t[0] == 'p' && digit(t[1])) {
        // The last run of digits that directly follows a "p"; the one after the leading "p" at least.
        size_t end = t.size();
        // Scans backwards for a run of digits preceded by "p": "p1p23" gives "p23". Text that does
        // not begin with "p" and a digit skips this and yields an empty string, which Classify
        // ignores.
        while (end > 0) {
            if (!digit(t[end - 1])) {
                --end;
                continue;
            }
            size_t begin = end;
            while (begin > 0 && digit(t[begin - 1]))
                --begin;
            if (begin > 0 && t[begin - 1] == 'p')
                return "p" + t.substr(begin, end - begin);
            end = begin;
        }
    }
    return {};
}

// The last run of decimal digits, so "p12a7" gives 7; -1 when there is no digit. The wider return
// type keeps -1 distinct from every 32-bit value.
int64_t TDXF::LastNumberIn(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9'))
        --end;
    if (end == 0)
        return -1;
    size_t begin = end;
    while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9')
        --begin;
    // Unsigned arithmetic wraps on very long runs without undefined behaviour: "4294967297" gives
    // 1.
    uint32_t value = 0;
    for (size_t i = begin; i < end; ++i)
        value = value * 10u + uint32_t(text[i] - '0');
    return value;
}

// Packs two or three parts separated by dashes into one number, a byte each with the port lowest.
// "2-p5" gives 2 * 256 + 5 = 517, and "1-2-p3" gives 65536 + 512 + 3 = 66051. At most 24 bits are
// used, so a valid code is never negative and cannot be confused with -1.
int32_t TDXF::ParsePortLabel(const std::string& text)
{
    if (text.find('-') == std::string::npos)
        return -1;
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= text.size()) {
        size_t dash = text.find('-', from);
        if (dash == std::string::npos)
            dash = text.size();
        // Empty parts are dropped, so "1--p2" reads like "1-p2".
        if (dash > from)
            parts.push_back(text.substr(from, dash - from));
        from = dash + 1;
    }
    if (parts.size() != 2 && parts.size() != 3)
        return -1;
    uint32_t code = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const int64_t v = LastNumberIn(parts[i]);
        // A part without digits counts as 0, and only the low byte of a number is kept, so 300
        // becomes 44.
        const uint32_t byte = v > 0 ? uint32_t(v) & 0xFF : 0;
        code |= byte << (8 * (parts.size() - 1 - i));
    }
    return int32_t(code);
}

// Returns 0 when every label parses, 1 when there are none and 2 when at least one is not a port
// label.
int32_t TDXF::ValidateLabels(const std::vector<std::string>& labels)
{
    if (labels.empty())
        return 1;
    for (const auto& l : labels)
        if (ParsePortLabel(l) == -1)
            return 2;
    return 0;
}

// Sorts labels by port code and reorders positions with them, changing both arguments and also
// returning the positions. Sorting index records carries the pairing along, and the stable sort
// keeps equal keys in their former order.
TFloatPointList TDXF::MStringsSort(std::vector<std::string>& labels, TFloatPointList& positions)
{
    struct TIndexRec {
        int64_t Key;
        size_t Index;
    };
    std::vector<TIndexRec> recs;
    for (size_t i = 0; i < labels.size(); ++i) {
        int64_t key = ParsePortLabel(labels[i]);
        // A plain "p7" sorts by its number 7. Text without a usable number keeps -1 and comes
        // first.
        if (key == -1)
            key = labels[i].find('p') != std::string::npos ? LastNumberIn(labels[i]) : -1;
        recs.push_back({key, i});
    }
    std::stable_sort(recs.begin(), recs.end(), [](const TIndexRec& a, const TIndexRec& b) { return a.Key < b.Key; });
    std::vector<std::string> sortedLabels;
    TFloatPointList sortedPositions;
    for (const auto& rec : recs) {
        sortedLabels.push_back(labels[rec.Index]);
        if (rec.Index < positions.size())
            sortedPositions.push_back(positions[rec.Index]);
    }
    labels = std::move(sortedLabels);
    positions = sortedPositions;
    return sortedPositions;
}

// Reorders the chains so that chain i belongs to sorted label i. Each label in turn claims the
// nearest unused chain, measured to either end, so earlier labels have first choice.
void TDXF::AlignChains(std::vector<TFloatPointList>& chains, const TFloatPointList& sortedPositions)
{
    // With fewer chains than labels no full assignment exists, so the chains stay as they are.
    if (sortedPositions.empty() || chains.size() < sortedPositions.size())
        return;
    std::vector<TFloatPointList> aligned;
    std::vector<bool> used(chains.size(), false);
    for (const TFloatPoint& at : sortedPositions) {
        size_t best = chains.size();
        float bestDistance = 0;
        bool bestReversed = false;
        for (size_t i = 0; i < chains.size(); ++i) {
            if (used[i] || chains[i].empty())
                continue;
            const float df = Distance(at, chains[i].front()), dl = Distance(at, chains[i].back());
            const float d = std::min(df, dl);
            if (best == chains.size() || d < bestDistance) {
                best = i;
                bestDistance = d;
                // The label marks where the wire begins, so a chain whose last point is nearer is
                // turned round; at equal distances it keeps its direction.
                bestReversed = dl < df;
            }
        }
        if (best == chains.size())
            break;
        used[best] = true;
        aligned.push_back(chains[best]);
        if (bestReversed)
            Reverse(aligned.back());
    }
    // Chains that no label claimed follow in their former order, so none is lost.
    for (size_t i = 0; i < chains.size(); ++i)
        if (!used[i])
            aligned.push_back(std::move(chains[i]));
    chains = std::move(aligned);
}

// Builds the controller records from the labels, skipping those that do not parse.
TDataManager TDXF::BuildDataManager(const std::vector<std::string>& labels)
{
    TDataManager m;
    for (const auto& l : labels) {
        const int32_t code = ParsePortLabel(l);
        if (code < 0)
            continue;
        // Unpacks the bytes set by ParsePortLabel: 66051 becomes master 1, controller 2, port 3,
        // while 517 has master 0 and so becomes stand-alone controller 2, port 5.
        m.AddPort((code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF);
    }
    return m;
}
