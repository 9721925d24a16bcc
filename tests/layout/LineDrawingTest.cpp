/*
 * Drives a line frame through real files: drawings and layout files are imported into its
 * document, and layouts are exported as DXF text or a BMP. A TFixture ties the frame, its
 * document, the drawing data in movie and a recording view together. Import tests mostly feed it
 * DXF text built by Rows, while FillLayout places points directly when the layout itself is the
 * input. Results are then read from the document, from the recorded messages or from the written
 * file. A drawing's y axis points up and grid rows count down, so the highest row of LEDs becomes
 * row 0.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "DxfExportFixture.h"
#include "DxfReader.h"
#include "DxfTestDrawings.h"
#include "DxfWriter.h"
#include "Line.h"
#include "ScuFile.h"
#include "Streams.h"
#include "VrLEDChipHelper.h"

namespace {

using namespace dxftest;

std::string Wire(const std::vector<TFloatPoint>& pts) { return LwPolyline(pts, 0); }
std::string Label(double x, double y, const std::string& text) { return Text("TEXT", x, y, text); }

// Rows of four LEDs 10 mm apart (radius 2) at the given heights, each with a wire drawn from
// its right end and one label per entry of labels (at the right end of the row of that index).
std::string Rows(const std::vector<double>& heights, const std::vector<std::string>& labels)
{
    // Circle centres fall at x = 10, 20, 30 and 40, and the wire visits the same four centres from
    // 40 down to 10. An imported port therefore lists columns 3, 2, 1, 0.
    std::string e;
    for (double y : heights) {
        for (int i = 0; i < 4; ++i)
            e += Circle(10 + 10 * i, y, 2);
        e += Wire({{40, float(y)}, {30, float(y)}, {20, float(y)}, {10, float(y)}});
    }
    // Labels beyond the last height share the last row, which is how a test gets more labels than
    // wires: one height of 100 with two labels puts both at (48, 102). With labels present,
    // heights must not be empty, because heights.size() - 1 would wrap around and the index would
    // have nothing to hit.
    for (size_t i = 0; i < labels.size(); ++i)
        e += Label(48, heights[std::min(i, heights.size() - 1)] + 2, labels[i]);
    return Drawing(e);
}

// A frame that records its messages instead of showing them.
struct TMessageView : ILineFrameView {
    QStringList Messages;
    // Keeps the texts in call order and drops the first argument, so a test can compare the whole
    // list or just the last entry.
    void ShowError(const QString&, const QString& text) override { Messages << text; }
};

struct TFixture {
    QTemporaryDir dir;
    TLineFrame frame;
    TQvMovie movie;
    TMessageView view;

    TFixture()
    {
        frame.SetView(&view);
        // The movie only borrows the document that the frame owns, and the frame in turn holds a
        // plain pointer to the movie. Both live in this fixture, so neither pointer outlasts a
        // test.
        movie.Document = frame.FDocument.get();
        frame.FMovie = &movie;
    }
    // Members are destroyed in reverse order, so view goes before frame. Detaching it first keeps
    // the frame from holding a pointer to a dead view while it is torn down itself.
    ~TFixture() { frame.SetView(nullptr); }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes and flushes when it goes out of scope on return, so the caller can open
        // the path at once. Writing the same name twice in one fixture replaces the earlier
        // content.
        f.write(bytes);
        return path;
    }
    QString WriteDxf(const std::string& text) { return Write(QStringLiteral("drawing.dxf"), QByteArray::fromStdString(text)); }
    // Serialises the whole document so that two states can be compared byte by byte. The bytes are
    // copied into the result because the stream dies with this call.
    QByteArray Image()
    {
        TMemoryStream s;
        frame.FDocument->SaveToStream(s);
        return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.Size()));
    }
};

// The order of the result is the wiring order of the port, so comparing it checks the sequence as
// well as the positions.
std::vector<QPoint> PointsOf(const TCom& port)
{
    std::vector<QPoint> r;
    for (const TLnfDataPtr& n : port)
        r.emplace_back(n->Column, n->Row);
    return r;
}

// A controller of four ports of 1024 holding the given points (column, row) port by port.
void FillLayout(TLineFrame& f, const std::vector<std::vector<QPoint>>& ports, int gridW, int gridH)
{
    f.FDocument->Clear();
    auto unit = std::make_unique<TSDControl>();
    // The model is set before any point is added because GetComs() is indexed below without a
    // check. The ports argument must not have more entries than the controller has ports.
    unit->SetModel(5);
    unit->Name = QStringLiteral("C1");
    for (size_t i = 0; i < ports.size(); ++i)
        for (const QPoint& p : ports[i]) {
            auto n = TLnfData::Create();
            n->Column = p.x();
            n->Row = p.y();
            n->X = float(p.x());
            n->Y = float(p.y());
            unit->GetComs()[i]->Add(n);
        }
    // The document takes ownership here and unit is empty afterwards. The port list is rebuilt
    // only once the controller is in the document.
    f.FDocument->AddControl(std::move(unit));
    f.FDocument->RebuildComList();
    f.FDocument->SetGridSize(gridW, gridH, false);
}

std::vector<std::string> ReadLines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Expects the last line to be terminated too. The check is not fatal, so the lines are still
    // returned and the comparisons of the caller report their own differences.
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    TAnsiStringList l;
    l.LoadFromBytes(bytes.constData(), size_t(bytes.size()));
    return l.Lines;
}

}  // namespace

TEST(DrawingImport, TwoLabelledWiresGiveControllerC1WithPortsInWiringOrder)
{
    TFixture t;
    // Port 2's wire is the upper row; the labels sit at the right ends.
    ASSERT_TRUE(t.frame.ImportDrawing(t.WriteDxf(Rows({100, 50}, {"1-P2", "1-P1"}))));
    EXPECT_TRUE(t.view.Messages.isEmpty()) << t.view.Messages.join(QLatin1Char('\n')).toStdString();
    TLEDControlHelper& doc = *t.frame.FDocument;
    ASSERT_EQ(doc.GetControlCount(), 1);
    const TLEDControl* c1 = doc.GetControl(0);
    EXPECT_EQ(c1->Name, QStringLiteral("C1"));
    ASSERT_GE(c1->GetComs().size(), 2u);
    EXPECT_EQ(c1->GetComs()[0]->Name, QStringLiteral("P1"));
    // Grid units from the top-left LED; each port starts at the LED next to its label.
    EXPECT_EQ(PointsOf(*c1->GetComs()[0]), (std::vector<QPoint>{{3, 5}, {2, 5}, {1, 5}, {0, 5}}));
    EXPECT_EQ(PointsOf(*c1->GetComs()[1]), (std::vector<QPoint>{{3, 0}, {2, 0}, {1, 0}, {0, 0}}));
    // Columns run from 0 to 3. The lower row lies (100 - 50) / 10 = 5 grid steps below the upper
    // one, so rows run from 0 to 5 and the height is 6.
    EXPECT_EQ(doc.GridWidth, 4);
    EXPECT_EQ(doc.GridHeight, 6);
    EXPECT_EQ(t.frame.FCanvasWidth, 4);
    // The drawing keeps what the import found, for the export and the labels.
    EXPECT_EQ(t.movie.PlayData().Leds.size(), 8u);
    // The drawing holds "1-P2" before "1-P1"; the kept labels are in lower case and in port order.
    EXPECT_EQ(t.movie.PlayData().Labels, (QStringList{QStringLiteral("1-p1"), QStringLiteral("1-p2")}));
    EXPECT_FLOAT_EQ(t.movie.PlayData().PitchX, 10);
}

// Each case still ends in a successful import, so the messages are warnings. They are compared as
// a complete list, which makes an extra message or a changed order fail as well.
TEST(DrawingImport, WarningsAndReportedStops)
{
    const struct {
        const char* what;
        std::string drawing;
        std::vector<QString> warnings;
        int controllers;
    } cases[] = {
        // Without usable labels the wires go to ports of the editor's own controllers (-1).
        {"no text", Rows({100, 50}, {}),
         {QStringLiteral("没有控制器编号和端口号(1-P1)")}, -1},
        {"a text that is no port label", Rows({100}, {"p3"}), {QStringLiteral("控制器编号和端口号格式不正确,应为1-p1")}, -1},
        {"more wires than labels", Rows({100, 50}, {"1-p1"}), {QStringLiteral("控制器端口数和接线图端不同")}, 1},
        {"port number 0", Rows({100, 50}, {"1-p0", "1-p1"}), {QStringLiteral("C1的端口号不能为0")}, 1},
        {"a port the controller does not have", Rows({100}, {"1-p9"}),
         {QStringLiteral("单机的端口数要小于8"), QStringLiteral("C1没有端口P9")}, 1},
        {"more labels than wires", Rows({100}, {"1-p1", "1-p2"}),
         {QStringLiteral("控制器端口数和接线图端不同"), QStringLiteral("C1-P2没有接线")}, 1},
    };
    for (const auto& c : cases) {
        TFixture t;
        EXPECT_TRUE(t.frame.ImportDrawing(t.WriteDxf(c.drawing))) << c.what;
        EXPECT_EQ(std::vector<QString>(t.view.Messages.begin(), t.view.Messages.end()), c.warnings) << c.what;
        // A negative count marks the cases where the number of controllers is left open; there it
        // is enough that the wires produced some points.
        if (c.controllers >= 0)
            EXPECT_EQ(t.frame.FDocument->GetControlCount(), c.controllers) << c.what;
        else
            EXPECT_GT(t.frame.FDocument->GetNodeCount(), 0) << c.what;
    }
}

TEST(DrawingImport, AFailedImportChangesNothing)
{
    // Two LEDs 0.05 apart and one far away: a pitch that would make a canvas of 20000 columns.
    const std::string tinyPitch =
        Drawing(Circle(0, 0, 0.01) + Circle(0.05, 0, 0.01) + Circle(1000, 700, 0.01));
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        // Compared with the last message only, so earlier ones may precede it. In the tiny pitch
        // case 1000 / 0.05 = 20000 steps need 20001 columns, and 700 / 0.05 = 14000 steps need
        // 14001 rows.
        QString message;
    } cases[] = {
        {"no ENTITIES", QStringLiteral("a.dxf"), QByteArray("  0\r\nEOF\r\n"), TDXF::SNoEntities},
        {"a circle without its centre", QStringLiteral("b.DXF"),
         QByteArray::fromStdString(Drawing(G(0, "CIRCLE") + G(8, "0") + G(40, "2"))),
         TDXF::SNoCoordinates.arg(11).arg(QStringLiteral("CIRCLE"))},
        {"no circle", QStringLiteral("c.dxf"), QByteArray::fromStdString(Drawing(Label(0, 0, "1-p1"))),
         QStringLiteral("没有圆")},
        {"a single LED has no pitch", QStringLiteral("d.dxf"), QByteArray::fromStdString(Drawing(Circle(5, 5, 2))),
         QStringLiteral("无法确定LED的间距")},
        {"a pitch far too small", QStringLiteral("e.dxf"), QByteArray::fromStdString(tinyPitch),
         QStringLiteral("造型大小太大(20001 x 14001)")},
        {"no SCU image", QStringLiteral("f.scu"), QByteArray("SCU9"), QStringLiteral("文件格式错误")},
        {"a wiring file without layout", QStringLiteral("g.cfg"), QByteArray(8000, '\0'), QStringLiteral("文件格式错误")},
    };
    for (const auto& c : cases) {
        TFixture t;
        t.frame.FKeepDuplicatePoints = true;
        FillLayout(t.frame, {{{0, 0}, {1, 0}}}, 4, 4);
        // The layout, one undo entry and one LED are put in place beforehand, so that losing any
        // of them shows up below. The stream can stay empty because only the number of entries is
        // checked.
        t.frame.FUndoList.push_back(std::make_unique<TMemoryStream>());
        t.movie.PlayData().Leds = {{1, 2}};
        const QByteArray before = t.Image();
        EXPECT_FALSE(t.frame.ImportDrawing(t.Write(c.name, c.bytes))) << c.what;
        EXPECT_EQ(t.Image(), before) << c.what;
        EXPECT_EQ(t.frame.FUndoList.size(), 1u) << c.what;
        EXPECT_EQ(t.movie.PlayData().Leds.size(), 1u) << c.what;
        // value() returns an empty string for an index out of range, so a failure without any
        // message fails this comparison instead of reading past the list.
        EXPECT_EQ(t.view.Messages.value(t.view.Messages.size() - 1), c.message) << c.what;
    }
}

TEST(DrawingImport, ScuAndWiringFilesReplaceTheLayout)
{
    TFixture source;
    FillLayout(source.frame, {{{0, 0}, {1, 0}}, {{2, 1}}}, 5, 3);
    const std::vector<uint8_t> scu = WriteScu(*source.frame.FDocument);
    // The wiring file is made of 8000 filler bytes followed by the same SCU image as the other
    // case, so both must give the same layout. The 8000 bytes alone are refused in
    // AFailedImportChangesNothing.
    QByteArray cfg(8000, '\0');
    cfg.append(reinterpret_cast<const char*>(scu.data()), qsizetype(scu.size()));
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("w.scu"), QByteArray(reinterpret_cast<const char*>(scu.data()), qsizetype(scu.size()))},
          std::pair{QStringLiteral("w.cfg"), cfg}}) {
        TFixture t;
        // The target starts with another grid size and a point at (3, 3), so anything left over
        // from the old layout would be noticed.
        FillLayout(t.frame, {{{3, 3}}}, 9, 9);
        t.frame.FUndoList.push_back(std::make_unique<TMemoryStream>());
        ASSERT_TRUE(t.frame.ImportDrawing(t.Write(name, bytes))) << name.toStdString();
        // A successful import drops the undo entries, whereas a failed one keeps them.
        EXPECT_TRUE(t.frame.FUndoList.empty());
        EXPECT_EQ(t.frame.FDocument->GridWidth, 5);
        const TComList& ports = t.frame.FDocument->GetComs();
        ASSERT_GE(ports.size(), 2u);
        EXPECT_EQ(PointsOf(*ports[0]), (std::vector<QPoint>{{0, 0}, {1, 0}}));
        EXPECT_EQ(PointsOf(*ports[1]), (std::vector<QPoint>{{2, 1}}));
    }
}

TEST(DrawingExport, ThreePortsOfFivePointsByteForByte)
{
    TFixture t;
    FillLayout(t.frame,
               {{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
                {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}},
                {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}}},
               3, 6);
    const QString path = t.dir.filePath(QStringLiteral("out.dxf"));
    ASSERT_TRUE(t.frame.ExportDxf(path));
    const std::vector<std::string> lines = ReadLines(path);

    TDxfLines head, tail;
    ASSERT_TRUE(TCreateDxfData::SplitTemplate(LoadDxfTemplate(), head, tail));
    // Guarantees that the range cut out between head and tail below is valid and not empty.
    ASSERT_GT(lines.size(), head.size() + tail.size());
    std::vector<std::string> want;
    // An expected entry has the form code|value and becomes two lines of the file. The value is
    // everything after the first bar, so it could contain further bars.
    for (const QString& pair : QString::fromLatin1(kExport3x5Entities).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        want.push_back(pair.section(QLatin1Char('|'), 0, 0).toStdString());
        want.push_back(pair.section(QLatin1Char('|'), 1).toStdString());
    }
    const std::vector<std::string> entities(lines.begin() + std::ptrdiff_t(head.size()),
                                            lines.end() - std::ptrdiff_t(tail.size()));
    EXPECT_EQ(entities, want);
    EXPECT_EQ(std::count(entities.begin(), entities.end(), "CIRCLE"), 15);
    EXPECT_EQ(std::count(entities.begin(), entities.end(), "LWPOLYLINE"), 3);
    EXPECT_EQ(std::count(entities.begin(), entities.end(), "TEXT"), 3);

    // The head: extents at their lines, the next free handle as seed; the tail unchanged.
    EXPECT_EQ(lines[25], "$EXTMIN");
    // Group codes and values alternate, so the values sit at every second index after $EXTMIN. The
    // grid of 3 x 6 gives 384 x 768, which is 128 drawing units a step in both directions.
    EXPECT_EQ((std::vector<std::string>{lines[27], lines[29], lines[31], lines[35], lines[37], lines[39]}),
              (std::vector<std::string>{"0.0000000000000", "0.0000000000000", "0.0", "384.0000000000000",
                                        "768.0000000000000", "0.0"}));
    const auto seed = std::find(lines.begin(), lines.begin() + std::ptrdiff_t(head.size()), "$HANDSEED");
    ASSERT_NE(seed, lines.begin() + std::ptrdiff_t(head.size()));
    EXPECT_EQ(seed[1], "  5");
    // Handles are hexadecimal: 3A is 58, and a drawing without entities has the seed 25, which is
    // 37. The difference of 21 is one handle for each of the 15 circles, 3 wires and 3 labels.
    EXPECT_EQ(seed[2], "3A");
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), lines.end() - std::ptrdiff_t(tail.size())));

    // The drawing read back: 15 LEDs, three chains, three labels.
    TDXF dxf;
    QString error;
    std::vector<TDxfEntityPoints> read;
    ASSERT_TRUE(dxf.LoadFromFile(path, error)) << error.toStdString();
    ASSERT_TRUE(dxf.ExtractEntityPoints(read, error)) << error.toStdString();
    TDXFExtractData data;
    dxf.Classify(read, data);
    EXPECT_EQ(data.Leds.size(), 15u);
    EXPECT_EQ(data.Chains.size(), 3u);
    EXPECT_EQ(data.Labels, (std::vector<std::string>{"c1-p1", "c1-p2", "c1-p3"}));
}

// The import fills the movie with eight LEDs before the layout is emptied. Export has to follow
// the layout and not that older drawing, so the file is just the template's head and tail.
TEST(DrawingExport, ALayoutWithoutPointsWritesNoEarlierDrawing)
{
    TFixture t;
    ASSERT_TRUE(t.frame.ImportDrawing(t.WriteDxf(Rows({100, 50}, {"1-p1", "1-p2"}))));
    FillLayout(t.frame, {{}}, 4, 4);
    const QString path = t.dir.filePath(QStringLiteral("empty.dxf"));
    ASSERT_TRUE(t.frame.ExportDxf(path));
    const std::vector<std::string> lines = ReadLines(path);
    TDxfLines head, tail;
    ASSERT_TRUE(TCreateDxfData::SplitTemplate(LoadDxfTemplate(), head, tail));
    EXPECT_EQ(lines.size(), head.size() + tail.size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CIRCLE"), 0);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "$HANDSEED") + 2, lines.end());
    EXPECT_EQ(*(std::find(lines.begin(), lines.end(), "$HANDSEED") + 2), "25");
    // The import's drawing stays for the labels.
    EXPECT_EQ(t.movie.PlayData().Leds.size(), 8u);
}

TEST(DrawingExport, PictureTenPixelsAGridStep)
{
    TFixture t;
    FillLayout(t.frame, {{{0, 0}, {2, 0}}, {{1, 1}}}, 4, 3);
    const QString path = t.dir.filePath(QStringLiteral("out.bmp"));
    ASSERT_TRUE(t.frame.ExportPicture(path));
    const QImage image(path, "BMP");
    // A picture that failed to load has the size 0 x 0, so this also stops the test before pixels
    // are read. Four columns by three rows at ten pixels give 40 x 30.
    ASSERT_EQ(image.size(), QSize(40, 30));
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 128, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(image.pixel(3, 3), red);    // the first point: a filled square from 3 to 7
    EXPECT_EQ(image.pixel(7, 7), red);
    EXPECT_EQ(image.pixel(8, 8), white);
    EXPECT_EQ(image.pixel(25, 5), red);   // the second point, an ellipse
    EXPECT_EQ(image.pixel(23, 3), white); // its corner stays clear
    EXPECT_EQ(image.pixel(15, 5), red);   // the line between the two centres
    // The centre of a node is at (10 * column + 5, 10 * row + 5), so the second port's only point
    // (1, 1) is at (15, 15). It has its own colour, which shows that the colour changes with the
    // port.
    EXPECT_EQ(image.pixel(15, 15), green);
    EXPECT_EQ(image.pixel(0, 29), white);
}

TEST(DrawingImport, MasterLabelsBuildSubControllersByFamily)
{
    // Labels "1-1-p1" and "1-2-p1": master 1 with sub-controllers 1 and 2, one port each.
    const struct {
        int32_t family;
        uint8_t masterCode;
        uint8_t subsFromZero;
        int subs;
        int firstFilled;  // the sub-controller that holds sub-controller 1's port
    } cases[] = {
        {5, 19, 0, 2, 0},  // no leading 4 x 512 unit; record n at place n - 1
        {2, 8, 1, 3, 1},   // a leading 4 x 512 unit; record n at place n
    };
    for (const auto& c : cases) {
        TFixture t;
        // The family must be set before the import, because it decides which kind of master is
        // built and where its sub-controllers are placed.
        t.frame.FModelFamily = c.family;
        ASSERT_TRUE(t.frame.ImportDrawing(t.WriteDxf(Rows({100, 50}, {"1-1-p1", "1-2-p1"}))));
        ASSERT_EQ(t.frame.FDocument->GetControlCount(), 1);
        auto* master = dynamic_cast<TMasterControl*>(t.frame.FDocument->GetControl(0));
        ASSERT_NE(master, nullptr) << c.family;
        EXPECT_EQ(master->ModelCode, c.masterCode);
        EXPECT_EQ(master->SubsFromZero, c.subsFromZero);
        ASSERT_EQ(master->SubCount(), c.subs);
        for (int s = 0; s < c.subs; ++s) {
            // The two labels fill two neighbouring places with four LEDs each. For family 2 these
            // are places 1 and 2, and place 0 must stay without points.
            const bool filled = s == c.firstFilled || s == c.firstFilled + 1;
            EXPECT_EQ(master->Sub(s)->GetComs()[0]->Count(), filled ? 4 : 0) << c.family << " sub " << s;
        }
        // The name follows the number in the label and not the place, so "1" is at place 0 for
        // family 5 and at place 1 for family 2.
        EXPECT_EQ(master->Sub(c.firstFilled)->Name, QStringLiteral("1"));
        EXPECT_EQ(master->Sub(c.firstFilled + 1)->Name, QStringLiteral("2"));
        EXPECT_EQ(PointsOf(*master->Sub(c.firstFilled)->GetComs()[0]), (std::vector<QPoint>{{3, 0}, {2, 0}, {1, 0}, {0, 0}}));
    }
}
