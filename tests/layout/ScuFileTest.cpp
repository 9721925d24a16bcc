/*
 * Checks reading and writing of SCU wiring images, from single bytes up to the editor. Small
 * helpers build images by hand, so that the reader is tested apart from the writer. ReadScuImage
 * and WriteScuImage deal with the plain image, controllers holding ports that hold points; ReadScu
 * and WriteScu turn it into a document's controllers and back. The last test goes through files
 * and through a wiring file with an image inside it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Line.h"
#include "ScuFile.h"
#include "Streams.h"
#include "VrLEDChipHelper.h"

namespace {

using ByteList = std::vector<uint8_t>;

// Writes the low 16 bits, low byte first. U32 relies on this cut when it hands over its whole
// value for the lower half.
void U16(ByteList& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void U32(ByteList& b, uint32_t v)
{
    U16(b, v);
    U16(b, v >> 16);
}

// The header takes 19 bytes: 4 of magic, 6 skipped, rows, columns, 1 skipped and the block count.
// Rows come before columns, the reverse of the x, y order of the points.
ByteList Header(const char* magic, uint16_t rows, uint16_t cols, uint32_t blocks)
{
    ByteList b(magic, magic + 4);
    b.insert(b.end(), 6, 0xEE);  // skipped on reading, whatever it holds
    U16(b, rows);
    U16(b, cols);
    b.push_back(0xEE);
    U32(b, blocks);
    return b;
}

// A controller block; countField overrides the written port count.
void Block(ByteList& b, const std::vector<std::vector<QPoint>>& ports, bool scu8 = false, uint32_t countField = 0)
{
    b.push_back(7);
    const uint32_t count = countField ? countField : uint32_t(ports.size());
    U32(b, count);
    // The second format has one more byte per port, placed between the port count and the first
    // port.
    if (scu8 && count > 0)
        b.insert(b.end(), ports.size(), 0xEE);
    for (const auto& port : ports) {
        U32(b, uint32_t(port.size()));
        for (const QPoint& p : port) {
            U16(b, p.x());
            U16(b, p.y());
        }
    }
    // The tail: the port size, 11 bytes for each port, then a length and as many bytes as it says,
    // here 3.
    U16(b, 512);
    b.insert(b.end(), ports.size() * 11, 0xEE);
    U32(b, 3);
    b.insert(b.end(), 3, 0xEE);
}

// Points run along a row and wrap after 640 columns: Points(700, 4) fills row 4 and puts the last
// 60 points on row 5.
std::vector<QPoint> Points(int n, int row = 0)
{
    std::vector<QPoint> r;
    for (int i = 0; i < n; ++i)
        r.emplace_back(i % 640, row + i / 640);
    return r;
}

std::vector<QPoint> PointsOfCom(const TCom* c)
{
    std::vector<QPoint> r;
    for (int32_t i = 0; i < c->Count(); ++i)
        r.emplace_back(c->GetItem(i)->Column, c->GetItem(i)->Row);
    return r;
}

}  // namespace

TEST(ScuFile, ReadTable)
{
    const std::vector<std::vector<QPoint>> two{{{1, 2}, {3, 4}}, {{5, 6}}};
    ByteList scu7 = Header("SCU7", 20, 30, 1);
    Block(scu7, two);
    ByteList scu8 = Header("SCU8", 20, 30, 2);
    Block(scu8, two, true);
    Block(scu8, {}, true);
    ByteList wide = Header("SCU7", 1, 1, 1);
    // 65537 is 0x10001, whose low half is 1, and so a single port follows.
    Block(wide, {{{9, 9}}}, false, 65537);  // only the low 16 bits count
    ByteList truncated = scu7;
    truncated.resize(truncated.size() - 1);
    ByteList hugeCount = Header("SCU7", 1, 1, 1);
    hugeCount.push_back(0);
    U32(hugeCount, 1);
    // At four bytes a point, 0x40000000 points make 2^32 bytes, which wraps to 0 in 32 bits. A
    // length check in that width would let the count through.
    U32(hugeCount, 0x40000000);

    struct Case {
        const char* name;
        ByteList data;
        bool ok;
        size_t controllers = 0;
        std::vector<QPoint> firstPort = {};
    } cases[] = {
        {"scu7", scu7, true, 1, two[0]},
        {"scu8 with its extra bytes", scu8, true, 2, two[0]},
        {"port count 65537", wide, true, 1, {{9, 9}}},
        {"wrong magic", ByteList{'S', 'C', 'U', '9', 0, 0, 0, 0}, false},
        {"no controller", Header("SCU7", 1, 1, 0), false},
        {"truncated tail", truncated, false},
        {"point count past the end", hugeCount, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        TScuImage image;
        ASSERT_EQ(ReadScuImage(c.data, image), c.ok) << c.name;
        if (!c.ok)
            continue;
        ASSERT_EQ(image.Controllers.size(), c.controllers) << c.name;
        EXPECT_EQ(image.Controllers[0][0], c.firstPort) << c.name;
    }
}

TEST(ScuFile, WritesTheFormatByteForByte)
{
    TScuImage image;
    // Different bytes in both sizes show their order: the height 0x0304 comes first as 04 03, then
    // the width as 02 01.
    image.Width = 0x0102;
    image.Height = 0x0304;
    image.Controllers = {{{{1, 2}, {0x1234, 5}}}};
    const ByteList out = WriteScuImage(image, 512);
    const ByteList head{'S', 'C', 'U', '7', 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0,  // header
                     1, 0, 0, 0,                                                       // one block
                     0, 1, 0, 0, 0,                                                    // kind, one port
                     2, 0, 0, 0, 1, 0, 2, 0, 0x34, 0x12, 5, 0,                         // its two points
                     0x00, 0x02};                                                      // port size 512
    // After the head come 11 bytes for the one port, a four-byte length, the 2048 bytes it
    // announces and four closing bytes. The size is asserted first because the slices below would
    // run outside a shorter vector.
    ASSERT_EQ(out.size(), head.size() + 11 + 4 + 2048 + 4);
    EXPECT_EQ(ByteList(out.begin(), out.begin() + std::ptrdiff_t(head.size())), head);
    EXPECT_EQ(ByteList(out.begin() + std::ptrdiff_t(head.size()), out.begin() + std::ptrdiff_t(head.size() + 11)),
              ByteList(11, 0));
    const ByteList tail{0x00, 0x08, 0, 0};
    EXPECT_EQ(ByteList(out.begin() + std::ptrdiff_t(head.size() + 11), out.begin() + std::ptrdiff_t(head.size() + 15)),
              tail);
    EXPECT_EQ(ByteList(out.end() - 4, out.end()), ByteList(4, 0));
}

TEST(ScuFile, ControllersBuiltFromBlocks)
{
    ByteList data = Header("SCU7", 40, 640, 2);
    // Six small ports become a master whose subs have four ports each. Two subs give eight ports,
    // of which the last two stay empty. The empty ports in the middle keep their places, so ports
    // 4 and 5 hold what was written there.
    Block(data, {Points(3), Points(2, 1), {}, {}, Points(4, 2), Points(1, 3)});  // 6 small ports
    // The port with 700 points keeps this block out of the master form; it becomes one plain
    // controller.
    Block(data, {Points(2), Points(700, 4), Points(1, 9)});                  // 3 ports, one large
    TLEDControlHelper doc;
    ASSERT_TRUE(ReadScu(data, doc));
    ASSERT_EQ(doc.GetControlCount(), 2);
    EXPECT_EQ(doc.GridWidth, 640);
    EXPECT_EQ(doc.GridHeight, 40);
    EXPECT_FLOAT_EQ(doc.CellWidth, 10);

    auto* master = dynamic_cast<TMasterControl*>(doc.GetControl(0));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->ModelCode, 8);
    EXPECT_EQ(master->Name, "C1");
    ASSERT_EQ(master->SubCount(), 2);
    EXPECT_EQ(master->Sub(0)->ModelCode, 3);
    EXPECT_EQ(master->Sub(0)->Name, "");
    EXPECT_EQ(master->Sub(1)->Name, "C2");
    const TComList& coms = master->AllComs();
    ASSERT_EQ(coms.size(), 8u);
    EXPECT_EQ(PointsOfCom(coms[4]), Points(4, 2));
    EXPECT_EQ(PointsOfCom(coms[5]), Points(1, 3));
    EXPECT_EQ(coms[6]->Count(), 0);
    EXPECT_EQ(coms[7]->Count(), 0);
    const TLnfDataPtr& node = coms[0]->GetItem(2);
    EXPECT_FLOAT_EQ(node->X, 2);
    // The third point is at column 2, so its view position is (2 + 1) x 10 = 30.
    EXPECT_FLOAT_EQ(node->ViewX, 30);  // (column + 1) x the grid pitch

    TLEDControl* single = doc.GetControl(1);
    EXPECT_EQ(dynamic_cast<TMasterControl*>(single), nullptr);
    EXPECT_EQ(single->ModelCode, 5);
    EXPECT_EQ(single->Name, "C2");
    EXPECT_EQ(single->GetComs()[1]->Count(), 700);

    // Nothing readable, or a canvas no editor could hold: the document stays as it was.
    EXPECT_FALSE(ReadScu(Header("SCU7", 1, 1, 0), doc));
    // This image is well formed and holds a point, so the refusal must come from its size, about
    // 437 million cells.
    ByteList huge = Header("SCU8", 45681, 9580, 1);
    Block(huge, {Points(1)}, true);
    EXPECT_FALSE(ReadScu(huge, doc));
    EXPECT_EQ(doc.GetControlCount(), 2);
    EXPECT_EQ(doc.GridWidth, 640);
}

TEST(ScuFile, WriteAndReadBack)
{
    TLEDControlHelper doc;
    doc.SetGridSize(64, 32, false);
    auto single = std::make_unique<TSDControl>();
    single->SetModel(15);  // 8 x 512
    single->Name = "C1";
    for (int port = 0; port < 2; ++port)
        for (const QPoint& p : Points(5, port)) {
            auto n = TLnfData::Create();
            n->Column = p.x();
            n->Row = p.y();
            single->GetComs()[size_t(port)]->Add(n);
        }
    doc.AddControl(std::move(single));

    const ByteList out = WriteScu(doc);
    ASSERT_GE(out.size(), 24u);
    // Byte 19 is the block's kind, right after the header, and byte 20 the low byte of its port
    // count. Empty ports at the end are left out, so an eight-port controller with two used ports
    // writes 2.
    EXPECT_EQ(out[20], 2);  // ports 3 to 8 are empty: two port blocks
    TScuImage image;
    ASSERT_TRUE(ReadScuImage(out, image));
    ASSERT_EQ(image.Controllers.size(), 1u);
    ASSERT_EQ(image.Controllers[0].size(), 2u);

    TLEDControlHelper back;
    ASSERT_TRUE(ReadScu(out, back));
    // The model does not survive the trip: two small ports come back as a master with one
    // four-port sub, not as the eight-port controller that was written.
    auto* master = dynamic_cast<TMasterControl*>(back.GetControl(0));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Sub(0)->ModelCode, 3);
    EXPECT_EQ(PointsOfCom(master->AllComs()[0]), Points(5, 0));
    EXPECT_EQ(PointsOfCom(master->AllComs()[1]), Points(5, 1));
    EXPECT_EQ(back.GridWidth, 64);

    // Master form writes four blocks even when only the first holds points, and says so.
    const ByteList again = WriteScu(back);
    EXPECT_EQ(again[20], 4);
    ASSERT_TRUE(ReadScuImage(again, image));
    EXPECT_EQ(image.Controllers[0].size(), 4u);

    // A document without controllers gives no bytes at all, not a header with a block count of 0,
    // which the reader would refuse.
    EXPECT_TRUE(WriteScu(TLEDControlHelper()).empty());
}

TEST(ScuFile, HeaderSizes)
{
    ByteList data = Header("SCU7", 20, 30, 1);
    Block(data, {{{1, 1}}});
    TScuImage image;
    ASSERT_TRUE(ReadScuImage(data, image));
    EXPECT_EQ(image.Height, 20);
    EXPECT_EQ(image.Width, 30);
    EXPECT_FALSE(image.Version8);
}

TEST(ScuFile, EditorOpensSavesAndReadsTheImageInWiringFiles)
{
    QTemporaryDir dir;
    ByteList scu = Header("SCU7", 8, 16, 1);
    Block(scu, {Points(3), Points(2, 1)});
    // The upper-case extension is deliberate: opening must recognise it like the lower-case one.
    const QString in = dir.filePath(QStringLiteral("In.SCU"));
    {
        // The inner scope closes the file, so its bytes are on disk before the editor opens it.
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(scu.data()), qsizetype(scu.size()));
    }
    TLineFrame f;
    ASSERT_TRUE(f.OpenLayoutFile(in));
    ASSERT_EQ(f.FDocument->GetControlCount(), 1);
    EXPECT_EQ(f.FDocument->GridWidth, 16);

    const QString out = dir.filePath(QStringLiteral("out.scu"));
    f.ExportFile(out, 3);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    TScuImage image;
    ASSERT_TRUE(ReadScuImage(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), image));
    ASSERT_EQ(image.Controllers.size(), 1u);
    EXPECT_EQ(image.Controllers[0][0], Points(3));
    EXPECT_EQ(image.Controllers[0][1], Points(2, 1));

    // A wiring file whose block at 8000 is an SCU image.
    ByteList cfg(8000, 0);
    cfg.insert(cfg.end(), scu.begin(), scu.end());
    TMemoryStream stream;
    stream.Write(cfg.data(), int64_t(cfg.size()));
    // Writing leaves the position at the end, so the stream has to be rewound before ReadConfig.
    stream.SetPosition(0);
    TLineFrame g;
    ASSERT_TRUE(g.ReadConfig(stream, *g.FDocument));
    ASSERT_EQ(g.FDocument->GetControlCount(), 1);
    // The second port's two points show that the embedded image was read past its first port.
    EXPECT_EQ(g.FDocument->GetComs()[1]->Count(), 2);
}
