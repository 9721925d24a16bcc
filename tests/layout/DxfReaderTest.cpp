/*
 * Exercises the DXF import from raw bytes to LEDs ordered along their wires, with drawings put
 * together as strings. Loading splits the text into lines and entities, and extraction turns
 * entities into points normalised to a 1024 x 768 frame with y pointing down. The label and chain
 * functions are static and are tested on plain lists without a reader. The extraction tests at the
 * end run the stages in sequence: Classify needs the extracted entities, alignment needs the
 * sorted label positions, and OrderLeds needs the pitch. Table cases that need a reader build
 * their own TDXF, so no state passes from one case to the next.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "DxfReader.h"
#include "DxfTestDrawings.h"
#include "TestFiles.h"

namespace {

using namespace dxftest;

// The message goes through a local string because LoadFromBytes needs somewhere to write it even
// when the caller passes no pointer. A given error is overwritten on success too.
bool Load(TDXF& dxf, const std::string& text, QString* error = nullptr)
{
    QString e;
    const bool ok = dxf.LoadFromBytes(text.data(), text.size(), e);
    if (error)
        *error = e;
    return ok;
}

// Passing error changes the contract: without it a failed extraction fails the test here, with it
// the caller has to judge the message. A failed load is reported in both cases but does not stop
// the helper, so extraction still runs.
std::vector<TDxfEntityPoints> Extract(TDXF& dxf, const std::string& text, QString* error = nullptr)
{
    std::vector<TDxfEntityPoints> out;
    QString e;
    EXPECT_TRUE(Load(dxf, text, &e)) << e.toStdString();
    const bool ok = dxf.ExtractEntityPoints(out, e);
    if (error)
        *error = e;
    else
        EXPECT_TRUE(ok) << e.toStdString();
    return out;
}

// The size check is fatal because the loop indexes want by got's length. ASSERT leaves only this
// helper, so the calling test goes on. The tolerance allows for coordinates that were scaled and
// shifted as floats.
void ExpectPoints(const TFloatPointList& got, const TFloatPointList& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].X, want[i].X, 1e-3) << what << " point " << i;
        EXPECT_NEAR(got[i].Y, want[i].Y, 1e-3) << what << " point " << i;
    }
}

}  // namespace

TEST(DxfLines, SplitsAtEveryLineBreakAndStopsAtAZeroByte)
{
    // The third text shows how breaks are told apart: a lone CR ends a line, while CR LF counts
    // once, so "b\r\r\nc" holds exactly one empty line between b and c. A break at the very end
    // opens no further line. The text with the zero byte carries its length, 7, because
    // construction from the bare literal would already stop at the zero.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r\r\nc", {"a", "b", "", "c"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TAnsiStringList l;
        l.LoadFromBytes(c.text.data(), c.text.size());
        EXPECT_EQ(l.Lines, c.lines) << c.text;
    }
    // Writing back uses CR LF after each line, the last one included, and keeps the leading blanks
    // that group codes depend on.
    TAnsiStringList l;
    l.Add("  0");
    l.Add("EOF");
    EXPECT_EQ(l.Text(), "  0\r\nEOF\r\n");
}

// Every case is one entity in a frame of two points at (0, 0) and (100, 100), so that
// normalisation maps a drawing point (x, y) to (x + 462, 434 - y).
TEST(DxfReader, EntityTable)
{
    // The cases fix where a kind changes its result. A polyline with flag 1 repeats its first
    // point at the end, but flag 129 does not. An ellipse counts as round at ratio 0.8 and yields
    // its centre; at 0.79 it yields no point yet still reports the length of its axis as radius.
    // Points have to stay within 0 to 100, or they would widen the frame and shift the expected
    // positions.
    struct Case {
        const char* name;
        std::string entity;
        TObjectType kind;  // otNone: no entity yielded
        TFloatPointList points;
        float radius = 0;
        std::string text = {};
    } cases[] = {
        {"line", Line(10, 20, 30, 40), otLine, {{10, 20}, {30, 40}}},
        {"circle", Circle(50, 50, 3), otCircle, {{50, 50}}, 3},
        {"circle with extrusion -1", Circle(-5, -5, 1) + G(230, "-1.0"), otCircle, {{5, 5}}, 1},
        {"open polyline", LwPolyline({{10, 10}, {20, 10}, {20, 20}}, 0), otPolyLine, {{10, 10}, {20, 10}, {20, 20}}},
        {"closed polyline", LwPolyline({{10, 10}, {20, 10}}, 1), otPolyLine, {{10, 10}, {20, 10}, {10, 10}}},
        {"polyline flag 129", LwPolyline({{10, 10}, {20, 10}}, 129), otPolyLine, {{10, 10}, {20, 10}}},
        {"old polyline", Polyline({{10, 10}, {20, 30}}), otPolylineV, {{10, 10}, {20, 30}}},
        {"spline", Spline({{1, 2}, {3, 4}}), otSPline, {{1, 2}, {3, 4}}},
        {"round ellipse", Ellipse(40, 40, 0, -6, 0.8), otELLIPSE, {{40, 40}}, 6},
        {"flat ellipse", Ellipse(40, 40, 7, 0, 0.79), otELLIPSE, {}, 7},
        {"text", Text("TEXT", 40, 60, "1-P1"), otText, {{40, 60}}, 0, "1-p1"},
        {"mtext", Text("MTEXT", 40, 60, "{\\fArial|b0;1-P2}"), otMText, {{40, 60}}, 0, "1-p2"},
        {"point", Point(30, 30), otPoint, {{30, 30}}},
        {"unknown kind", G(0, "ARC") + G(8, "0") + Xy(5, 5), otNone, {}},
    };
    for (const auto& c : cases) {
        TDXF dxf;
        const auto list = Extract(dxf, Drawing(c.entity + Point(0, 0) + Point(100, 100)));
        // The two frame points are extracted as well, so a known kind gives three entries and an
        // unknown one gives two. The entity under test is written first and is therefore list[0].
        const size_t own = c.kind == otNone ? 0 : 1;
        ASSERT_EQ(list.size(), own + 2) << c.name;
        if (!own)
            continue;
        EXPECT_EQ(list[0].Kind, c.kind) << c.name;
        // The 100 x 100 drawing is centred on (512, 384): x moves by 512 - 50 = 462, and y is
        // mirrored around 384 + 50 = 434. The line's start (10, 20) is expected at (472, 414).
        TFloatPointList want;
        for (const auto& p : c.points)
            want.push_back({p.X + 462, 434 - p.Y});
        ExpectPoints(list[0].Points, want, c.name);
        EXPECT_FLOAT_EQ(list[0].Radius, c.radius) << c.name;
        EXPECT_EQ(list[0].Text, c.text) << c.name;
    }
}

TEST(DxfReader, UnpaddedGroupCodesYieldNoEntities)
{
    // The codes lack the padding to three characters that G writes. Loading still succeeds and
    // finds the section, but "0" is not taken as the start of an entity, so the result is empty
    // rather than an error.
    const std::string text = "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nPOINT\r\n10\r\n1\r\n20\r\n2\r\n0\r\nENDSEC\r\n";
    TDXF dxf;
    EXPECT_TRUE(Extract(dxf, text).empty());
}

TEST(DxfReader, UnitFactorFromTheHeader)
{
    // The factor converts drawing units to millimetres. A missing value and one far beyond the
    // integer range, 4e125, both fall back to 1.
    struct Case {
        std::string header;
        double factor;
    } cases[] = {
        {"", 1},
        {Units(1), 25.4},
        {Units(2), 304.8},
        {Units(4), 1},  // millimetres
        {Units(6), 1000},
        {G(9, "$INSUNITS") + G(9, "$OTHER"), 1},  // without its group 70: taken as millimetres
        {G(9, "$INSUNITS") + G(70, "4e125"), 1},
    };
    for (const auto& c : cases) {
        TDXF dxf;
        // Circle and point share (0, 0), so the drawing has no extent to scale down and the radius
        // shows the unit factor alone: code 6 gives 2 * 1000 = 2000.
        const auto list = Extract(dxf, Drawing(Circle(0, 0, 2) + Point(0, 0), c.header));
        EXPECT_DOUBLE_EQ(dxf.UnitFactor(), c.factor) << c.header;
        EXPECT_FLOAT_EQ(list.at(0).Radius, float(2 * c.factor)) << c.header;
    }
}

TEST(DxfReader, NormalisationCentresAndScalesIntoTheFrame)
{
    TDXF big;
    // The width decides here: 2048 / 1024 = 2. The height becomes 768 / 2 = 384, which leaves 192
    // above and below, so y runs from 192 to 576, with the drawing's lower edge at 576.
    auto list = Extract(big, Drawing(Point(0, 0) + Point(2048, 768)));
    EXPECT_DOUBLE_EQ(big.DownScale(), 2);
    ExpectPoints({list[0].Points[0], list[1].Points[0]}, {{0, 576}, {1024, 192}}, "2048 x 768");

    TDXF small;
    // A drawing smaller than the frame is not enlarged. The margins are (1024 - 500) / 2 = 262 and
    // (768 - 300) / 2 = 234.
    list = Extract(small, Drawing(Point(10, 10) + Point(510, 310)));
    EXPECT_DOUBLE_EQ(small.DownScale(), 1);
    ExpectPoints({list[0].Points[0], list[1].Points[0]}, {{262, 534}, {762, 234}}, "500 x 300");

    TDXF inches;  // 10 x 10 inches are 254 mm: centred, not scaled
    // The unit factor is applied before centring: (1024 - 254) / 2 = 385 and (768 - 254) / 2 =
    // 257. Centring the raw 10 units would give 507 and 379 instead.
    list = Extract(inches, Drawing(Point(0, 0) + Point(10, 10), Units(1)));
    ExpectPoints({list[0].Points[0], list[1].Points[0]}, {{385, 511}, {639, 257}}, "inches");
}

TEST(DxfReader, MalformedFilesGiveMessagesNotIndexErrors)
{
    struct Case {
        const char* name;
        std::string text;
        QString error;
        // Damage to the section structure is found while loading, damage inside an entity only
        // when its points are extracted. The last case passes loading since 3e38 fits a float; the
        // distance of 6e38 between the two points does not.
        bool atLoad;
    } cases[] = {
        {"no entities", G(0, "SECTION") + G(2, "HEADER") + G(0, "ENDSEC"), TDXF::SNoEntities, true},
        {"no endsec", G(0, "SECTION") + G(2, "ENTITIES") + Point(1, 1), TDXF::SNoEndSec, true},
        {"line without 10", Drawing(G(0, "LINE") + G(8, "0") + G(11, "1")), TDXF::SNoCoordinates.arg(11).arg("LINE"),
         false},
        {"text without 10", Drawing(G(0, "TEXT") + G(1, "1-p1")), TDXF::SNoCoordinates.arg(11).arg("TEXT"), false},
        {"polyline without vertex", Drawing(G(0, "POLYLINE") + G(66, "1") + G(0, "SEQEND")),
         TDXF::SNoVertex.arg(11), false},
        {"decimal comma", Drawing(G(0, "POINT") + G(10, "1,5") + G(20, "2")), TDXF::SBadNumber.arg(14).arg("1,5"),
         false},
        {"coordinate at the end",
         G(0, "SECTION") + G(2, "ENTITIES") + G(0, "POINT") + G(8, "0") + " 10\r\n" + G(0, "ENDSEC"),
         TDXF::SBadNumber.arg(10).arg(QString()), false},
        {"overflowing float", Drawing(Point(3e38, 0) + Point(-3e38, 0)), TDXF::SOutOfRange, false},
    };
    for (const auto& c : cases) {
        TDXF dxf;
        QString error;
        const bool loaded = Load(dxf, c.text, &error);
        if (c.atLoad) {
            EXPECT_FALSE(loaded) << c.name;
            EXPECT_EQ(error, c.error) << c.name;
            continue;
        }
        // Extraction after a failed load would say nothing about the entity, so this check is
        // fatal.
        ASSERT_TRUE(loaded) << c.name << error.toStdString();
        std::vector<TDxfEntityPoints> list;
        EXPECT_FALSE(dxf.ExtractEntityPoints(list, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name << " got " << error.toStdString();
    }
    // One reader serves both refused files, which also shows that the second failure replaces the
    // message of the first.
    TDXF dxf;
    QString error;
    EXPECT_FALSE(dxf.LoadFromFile("/nonexistent/drawing.dxf", error));
    EXPECT_EQ(error, TDXF::SCannotOpen.arg("/nonexistent/drawing.dxf"));
    // A drawing past the bound is refused unread.
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.dxf");
    testfiles::WriteSparseFile(huge, "0\nSECTION\n", TDXF::MaxFileSize + 1);
    EXPECT_FALSE(dxf.LoadFromFile(huge, error));
    EXPECT_EQ(error, TDXF::STooLarge.arg(huge));
}

TEST(DxfReader, EntityLinesHeaderAndTail)
{
    TDXF dxf;
    // Entities are kept in file order whether or not their kind is known. The count of 4 is made
    // up of the point, the arc, the polyline with its two vertices, and SEQEND.
    ASSERT_TRUE(Load(dxf, Drawing(Point(1, 2) + G(0, "ARC") + G(8, "0") + Polyline({{1, 1}, {2, 2}}))));
    ASSERT_EQ(dxf.Entities().size(), 4u);  // the vertices stay inside their polyline; SEQEND is its own
    EXPECT_EQ(TDXF::KindOf(dxf.Entities()[0]), otPoint);
    EXPECT_EQ(TDXF::KindOf(dxf.Entities()[1]), otNone);
    EXPECT_EQ(TDXF::KindOf(dxf.Entities()[2]), otPolylineV);
    // The lines around the entities are kept verbatim: the header part runs up to and including
    // the name of the section, and the tail starts at the group 0 that closes it.
    EXPECT_EQ(dxf.HeaderLines().back(), "ENTITIES");
    EXPECT_EQ(dxf.TailLines(), (std::vector<std::string>{"  0", "ENDSEC", "  0", "EOF"}));
}

TEST(DxfLabels, CleaningParsingAndValidation)
{
    // Cleaning lowers the case, drops format codes from a backslash to the next semicolon, and
    // keeps text only if it ends up holding a label. In "a;b-\\c;1-p4" the search for the
    // semicolon has to begin at the backslash: "\\c;" goes, the earlier semicolon stays, and
    // "a;b-1-p4" remains. Of two bare port labels, "p1 p7", the last one is kept.
    struct Clean {
        std::string in, out;
    } cleans[] = {
        {"1-P1", "1-p1"},
        {"\\A1;1-P2", "1-p2"},
        {"{\\fArial|b0|i0;\\H2.5;1-2-P3}", "1-2-p3"},
        {"P12", "p12"},
        {"p1 p7", "p7"},
        {"Port 3", ""},
        {"1-P", ""},
        {"a;b-\\c", ""},      // the semicolon stands before the backslash: cleaning still ends
        {"a;b-\\c;1-p4", "a;b-1-p4"},
        {"x-\\y", ""},        // no semicolon: the codes stay, no label pattern
    };
    for (const auto& c : cleans)
        EXPECT_EQ(TDXF::CleanText(c.in), c.out) << c.in;

    // A code packs one number per byte with the port lowest: "12-p3" is 12 * 256 + 3 = 0x0C03, and
    // "1-2-p3" is 0x010203. A part without digits counts as 0, as in "a-p2", and an empty part is
    // skipped, as in "1--p2". A port of its own or more than three numbers gives -1. For "1-p300"
    // the port byte is 300 - 256 = 44, or 0x2C.
    struct Parse {
        std::string text;
        int32_t code;
    } parses[] = {
        {"1-p1", 0x0101}, {"12-p3", 0x0C03}, {"1-2-p3", 0x010203}, {"p3", -1},
        {"1--p2", 0x0102}, {"a-p2", 0x0002}, {"1-2-3-p4", -1}, {"1-p300", 0x012C},  // the low byte only
        {"0-p0", 0}, {"9-p4294967297", 0x0901},  // a run past 32 bits wraps
    };
    for (const auto& p : parses)
        EXPECT_EQ(TDXF::ParsePortLabel(p.text), p.code) << p.text;
    // Only the last run of digits counts, and -1 marks a text without digits, which keeps it apart
    // from a real 0.
    EXPECT_EQ(TDXF::LastNumberIn("ab12c34d"), 34);
    EXPECT_EQ(TDXF::LastNumberIn("abc"), -1);

    // 1 stands for an empty list, 2 for a list with a label that has no code, and 0 for success.
    // "p3" survives cleaning but is refused here, since it names no controller.
    EXPECT_EQ(TDXF::ValidateLabels({}), 1);
    EXPECT_EQ(TDXF::ValidateLabels({"1-p1", "p3"}), 2);
    EXPECT_EQ(TDXF::ValidateLabels({"1-p1", "1-2-p3"}), 0);
}

TEST(DxfLabels, SortingAndControllerRecords)
{
    // The sort key is the parsed code: 0x0201, 0x0102, -1 and 0x0101. "p5" has no code and so
    // comes first. Each position starts out as a match for its label and has to move with it.
    std::vector<std::string> labels{"2-p1", "1-p2", "p5", "1-p1"};
    TFloatPointList positions{{2, 1}, {1, 2}, {0, 5}, {1, 1}};
    const TFloatPointList sorted = TDXF::MStringsSort(labels, positions);
    EXPECT_EQ(labels, (std::vector<std::string>{"p5", "1-p1", "1-p2", "2-p1"}));
    EXPECT_EQ(sorted, (TFloatPointList{{0, 5}, {1, 1}, {1, 2}, {2, 1}}));
    // The positions are reordered in place and also returned, so a caller may use either list.
    EXPECT_EQ(positions, sorted);

    // Equal codes keep the drawing's order.
    std::vector<std::string> same{"1-p1", "01-p01"};
    TFloatPointList samePos{{1, 0}, {2, 0}};
    TDXF::MStringsSort(same, samePos);
    EXPECT_EQ(same, (std::vector<std::string>{"1-p1", "01-p01"}));

    // Labels with two numbers and labels with three form separate records even though both name
    // controller 1. Ports keep the order in which they appear, and "p9" is left out because it has
    // no code.
    const TDataManager m = TDXF::BuildDataManager({"1-p1", "1-2-p3", "1-p8", "1-2-p1", "1-p2", "1-3-p1", "p9"});
    ASSERT_EQ(m.Records.size(), 2u);
    EXPECT_FALSE(m.Records[0].IsMaster);
    EXPECT_EQ(m.Records[0].Data.Number, 1);
    EXPECT_EQ(m.Records[0].Data.Ports, (std::vector<int32_t>{1, 8, 2}));
    // The count follows the highest port number, 8, and not the three entries, so gaps in the
    // numbering are covered.
    EXPECT_EQ(m.Records[0].GetPortCount(), 8);
    EXPECT_TRUE(m.Records[1].IsMaster);
    EXPECT_EQ(m.Records[1].Data.Number, 1);
    ASSERT_EQ(m.Records[1].Data.Subs.size(), 2u);
    EXPECT_EQ(m.Records[1].Data.Subs[0].Number, 2);
    EXPECT_EQ(m.Records[1].Data.Subs[0].Ports, (std::vector<int32_t>{3, 1}));
    // The larger subcontroller decides: sub 2 reaches port 3 and sub 3 reaches port 1, giving 3
    // and not their sum. The manager takes the maximum in the same way, 8 out of 8 and 3.
    EXPECT_EQ(m.Records[1].GetPortCount(), 3);
    EXPECT_EQ(m.GetPortCount(), 8);

    TCustomData repeats{1, {1, 1, 1}};
    EXPECT_EQ(repeats.GetPortCount(), 3);  // more entries than the highest port
}

TEST(DxfChains, SegmentsInAnyOrderAndDirectionFormChains)
{
    // One wire drawn as four segments out of order and direction, and a second, separate wire.
    const TLinePointList segments{
        {{20, 0}, {10, 0}}, {{100, 100}, {110, 100}}, {{20, 0}, {30, 0}}, {{0, 0}, {10, 0}}, {{40, 0}, {30, 0}},
    };
    // The first segment sets the direction of its chain: it runs from x = 20 to 10, so the
    // finished wire runs from 40 down to 0. Each joint appears once, which leaves five points from
    // four segments.
    const auto chains = TDXF::ChainSegments(segments, 1);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0], (TFloatPointList{{40, 0}, {30, 0}, {20, 0}, {10, 0}, {0, 0}}));
    EXPECT_EQ(chains[1], (TFloatPointList{{100, 100}, {110, 100}}));
    EXPECT_TRUE(TDXF::ChainSegments({}, 1).empty());
}

TEST(DxfChains, JoinCases)
{
    const TFloatPointList p{{0, 0}, {10, 0}};
    // Where end points meet, the joint is kept twice. Where an end of p lies inside an outer
    // segment of q, q's point beyond it is dropped: with q = (5, 0), (20, 0), (30, 0), the end
    // (10, 0) lies between 5 and 20, so (5, 0) goes. q is reversed when it is attached by the
    // other end. The segment test comes before the test of the last point, which is why (20, 0) is
    // lost in the case named for it.
    struct Case {
        const char* name;
        TFloatPointList q;
        TFloatPointList joined;  // empty: no join
    } cases[] = {
        {"end to first", {{10, 0}, {20, 0}}, {{0, 0}, {10, 0}, {10, 0}, {20, 0}}},
        {"end on first segment", {{5, 0}, {20, 0}, {30, 0}}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}},
        {"end to last", {{20, 5}, {20, 0}, {10, 0}}, {{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 5}}},
        {"end on last segment", {{30, 0}, {20, 0}, {5, 0}}, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}},
        {"start to first", {{0, 0}, {-10, 0}}, {{-10, 0}, {0, 0}, {0, 0}, {10, 0}}},
        {"start to last", {{-10, 5}, {-10, 0}, {0, 0}}, {{-10, 5}, {-10, 0}, {0, 0}, {0, 0}, {10, 0}}},
        {"end on the first segment wins over the last point", {{20, 0}, {10, 0}}, {{0, 0}, {10, 0}, {10, 0}}},
        {"start on last segment", {{-20, 0}, {-10, 0}, {5, 0}}, {{-20, 0}, {-10, 0}, {0, 0}, {10, 0}}},
        {"apart", {{50, 50}, {60, 60}}, {}},
        {"single point", {{10, 0}}, {}},
    };
    for (const auto& c : cases) {
        // JoinChains edits both lists, so each case works on copies. A join leaves the result in
        // the first list and empties the second; a refusal must leave the first unchanged and the
        // second filled.
        TFloatPointList pp = p, q = c.q;
        const bool joined = TDXF::JoinChains(pp, q, 1);
        EXPECT_EQ(joined, !c.joined.empty()) << c.name;
        EXPECT_EQ(pp, joined ? c.joined : p) << c.name;
        EXPECT_EQ(q.empty(), joined) << c.name;
    }
}

namespace {

// Two wires of four LEDs 10 mm apart (radius 2) each, labelled at their starts. The first wire
// runs right to left, the second is drawn from its far end, so ordering and alignment matter.
std::string TwoPortDrawing(bool withLabels = true)
{
    std::string e;
    // The circles alternate between the two rows from left to right, so the order of the LEDs in
    // the file matches neither wire.
    for (int i = 0; i < 4; ++i) {
        e += Circle(10 + 10 * i, 100, 2);
        e += Circle(10 + 10 * i, 50, 2);
    }
    e += LwPolyline({{40, 100}, {30, 100}, {20, 100}, {10, 100}}, 0);  // port 1 starts at x = 40
    e += LwPolyline({{10, 50}, {20, 50}}, 0);                           // port 2 starts at x = 40 as well
    // This line shares only its last point, (20, 50), with the polyline above, so it has to be
    // joined reversed. The wire then runs from x = 10 to 40 and must be turned round to start at
    // its label.
    e += Line(40, 50, 20, 50);
    // Port 2 is written first so that the result depends on sorting. Each label sits 8 to the
    // right of its wire's start and 2 above it.
    if (withLabels) {
        e += Text("TEXT", 48, 52, "1-P2");
        e += Text("MTEXT", 48, 102, "\\A1;1-P1");
    }
    return Drawing(e);
}

// Results of one run of Import. data stays in frame coordinates with labels and chains already
// sorted and aligned, while ordered is in grid units.
struct TImported {
    TDXFExtractData data;
    std::vector<TFloatPointList> ordered;
    TDataManager manager;
    float pitch = 0;
};

TImported Import(const std::string& text, bool throughCentres = false)
{
    TImported r;
    TDXF dxf;
    const auto entities = Extract(dxf, text);
    dxf.Classify(entities, r.data);
    // Sorting has to come first: AlignChains matches the wires to the sorted positions, and
    // BuildDataManager takes the ports in the order of the sorted labels.
    const TFloatPointList sorted = TDXF::MStringsSort(r.data.Labels, r.data.LabelPositions);
    TDXF::AlignChains(r.data.Chains, sorted);
    r.manager = TDXF::BuildDataManager(r.data.Labels);
    r.pitch = TDXF::ComputeGridPitch(r.data.Leds, false, r.data.Radius);
    dxf.ThroughCentres = throughCentres;
    const TFloatRect b = Bounds(r.data.Leds);
    // Chains and LEDs are copied and shifted by the same offset, so the top-left LED becomes the
    // origin of the grid while r.data keeps its coordinates for the checks. Shifting only one of
    // them would part the wires from their LEDs.
    std::vector<TFloatPointList> chains = r.data.Chains;
    TFloatPointList leds = r.data.Leds;
    for (auto& c : chains)
        for (auto& p : c)
            p = {p.X - b.Left, p.Y - b.Top};
    for (auto& p : leds)
        p = {p.X - b.Left, p.Y - b.Top};
    r.ordered = dxf.OrderLeds(chains, leds, r.data.Radius, r.pitch, r.pitch);
    return r;
}

}  // namespace

TEST(DxfExtraction, TwoLabelledWiresGiveOneControllerWithPortsInWiringOrder)
{
    const TImported r = Import(TwoPortDrawing());
    EXPECT_EQ(r.data.Leds.size(), 8u);
    EXPECT_FLOAT_EQ(r.data.Radius, 2);
    EXPECT_FLOAT_EQ(r.pitch, 10);
    EXPECT_EQ(r.data.Labels, (std::vector<std::string>{"1-p1", "1-p2"}));
    EXPECT_FLOAT_EQ(r.data.LabelHeight, 2.5f);
    ASSERT_EQ(r.data.Chains.size(), 2u);
    ASSERT_EQ(r.manager.Records.size(), 1u);
    EXPECT_FALSE(r.manager.Records[0].IsMaster);
    EXPECT_EQ(r.manager.Records[0].Data.Number, 1);
    EXPECT_EQ(r.manager.Records[0].Data.Ports, (std::vector<int32_t>{1, 2}));
    // Grid units, the top-left LED at (0, 0): port 1 on the upper row, both from the right.
    ASSERT_EQ(r.ordered.size(), 2u);
    // The columns come from (40 - 10) / 10 = 3 down to 0. The second wire lies 50 mm lower, which
    // is 50 / 10 = 5 rows.
    ExpectPoints(r.ordered[0], {{3, 0}, {2, 0}, {1, 0}, {0, 0}}, "port 1");
    ExpectPoints(r.ordered[1], {{3, 5}, {2, 5}, {1, 5}, {0, 5}}, "port 2");
}

TEST(DxfExtraction, DuplicateCirclesThroughCentresAndSplines)
{
    // A circle drawn twice becomes one LED unless duplicates are kept.
    const std::string twice = Drawing(Circle(10, 10, 2) + Circle(10.5, 10, 2) + Circle(30, 10, 2));
    {
        // The centres at x = 10 and 10.5 are much closer than the radius of 2, so they merge.
        // Extract loads the same reader a second time below; the count of 3 also shows that the
        // new load replaces the old entities.
        TDXF dxf;
        TDXFExtractData data;
        dxf.Classify(Extract(dxf, twice), data);
        EXPECT_EQ(data.Leds.size(), 2u);
        TDXFExtractData kept;
        kept.KeepDuplicatePoints = true;
        dxf.Classify(Extract(dxf, twice), kept);
        EXPECT_EQ(kept.Leds.size(), 3u);
    }
    // An LED half a radius off the wire is taken unless the wire must pass through the centres.
    const std::string off =
        Drawing(Circle(0, 0, 2) + Circle(10, 1, 2) + Circle(20, 0, 2) + LwPolyline({{0, 0}, {20, 0}}, 0));
    // The middle circle is 1 off the wire with a radius of 2. These drawings have no labels, so
    // Import also runs here with nothing to sort or align.
    EXPECT_EQ(Import(off, false).ordered.at(0).size(), 3u);
    EXPECT_EQ(Import(off, true).ordered.at(0).size(), 2u);

    // A spline of 16 control points around a circle is an LED; a spline of straight pieces between
    // LEDs is the wiring when the drawing has no lines.
    // Control points on a circle of radius 4 around (50, 50); P0 - P7 and P3 - P11 are
    // perpendicular diameters and P15 closes the curve.
    TFloatPointList ring(16);
    // Dividing by 15 brings the last point back to the angle of the first. The sampled points miss
    // the axes, P7 for instance lies at 168 degrees, so the assignments after the loop set the two
    // diameters and the closing point exactly.
    for (int i = 0; i < 16; ++i)
        ring[i] = {float(50 + 4 * std::cos(i * 2 * M_PI / 15)), float(50 + 4 * std::sin(i * 2 * M_PI / 15))};
    ring[0] = ring[15] = {54, 50};
    ring[7] = {46, 50};
    ring[3] = {50, 54};
    ring[11] = {50, 46};
    // The second spline consists of two straight pieces of four control points each, from 10 to 30
    // and from 30 to 50. Its repeated points collapse, so the chain has three points, one at each
    // LED. The third LED, at (50, 50), comes from the ring alone.
    const std::string splines = Drawing(Spline(ring) + Circle(10, 50, 4) + Circle(30, 50, 4) +
                                        Spline({{10, 50}, {10, 50}, {30, 50}, {30, 50}, {30, 50}, {30, 50},
                                                {50, 50}, {50, 50}}));
    TDXF dxf;
    TDXFExtractData data;
    dxf.Classify(Extract(dxf, splines), data);
    ASSERT_EQ(data.Leds.size(), 3u);
    EXPECT_NEAR(data.Radius, 4, 1e-3);
    ASSERT_EQ(data.Chains.size(), 1u);
    EXPECT_EQ(data.Chains[0].size(), 3u);
}

TEST(DxfExtraction, CirclesWithoutRadiusStillGiveTheirLeds)
{
    // The mean radius is 0: thinning is skipped and the pitch's cells shrink to nothing.
    const TImported r = Import(Drawing(Circle(0, 0, 0) + Circle(10, 0, 0) + LwPolyline({{0, 0}, {10, 0}}, 0)));
    // Import runs through pitch and ordering as well, so these checks are reached only if both
    // stages return with a radius of 0.
    EXPECT_EQ(r.data.Leds.size(), 2u);
    EXPECT_FLOAT_EQ(r.data.Radius, 0);
    EXPECT_EQ(r.data.Chains.size(), 1u);
}
