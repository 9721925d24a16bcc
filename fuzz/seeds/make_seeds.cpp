// Writes the seed inputs of the fuzz targets with the program's own writers into
// fuzz/corpus/<target>/ (the folder is given as the argument): a program tree with every item
// kind, a layout of every controller family, a section, settings in UTF-8 and GBK, a chip table,
// JPEG, PNG and mask pictures. Every seed is small; libFuzzer grows the rest from them.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <cstring>

#include "BirchData.h"
#include "ConsolePackets.h"
#include "FrameDataUnit.h"
#include "IniFiles.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "LEDViews.h"
#include "Line.h"
#include "LineClipRecord.h"
#include "PinUnit.h"
#include "ProjectPackage.h"
#include "RGBPinData.h"
#include "RemotePackets.h"
#include "ScuImage.h"
#include "StreamEx.h"
#include "TextCodec.h"
#include "VrLEDChipControls.h"

namespace {

// Corpus folder that Write puts its target folders under. main must set it before the first seed
// function runs; while it is empty, the path built in Write would begin at the file system root.
QString g_root;

// Stores one seed as g_root/target/name, creating the folders as needed. An existing file is
// truncated, so a second run replaces seeds of the same name and leaves other files in the corpus
// alone. A file that can't be opened or is written short ends the whole program with status 1;
// seeds written before it stay on disk.
void Write(const char* target, const char* name, const QByteArray& bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// Takes the stream's whole contents from its start, wherever its position stands. QByteArray
// copies the bytes, so the result may outlive the stream.
QByteArray Bytes(TMemoryStream& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.Memory()), static_cast<qsizetype>(m.Size()));
}

// --- program file ---------------------------------------------------------------------------

void ProgramSeeds()
{
    TLEDViews views;
    auto view = std::make_shared<TLEDView>();
    view->Rec.Width = 64;
    view->Rec.Height = 32;
    auto program = Supports<ILEDItem>(view->NewItem());
    // rec is a copy of the program's record: the changes below reach the program only through
    // SetItemRec.
    TLEDItemRec rec = program->GetItemRec();
    rec.PlayOnWeekdays = true;
    rec.Weekdays[2] = true;
    rec.StartTime = 0.25;
    rec.PlayDate = 46000;
    program->SetItemRec(rec);
    auto window = Supports<ILEDWindow>(program->NewWindow());
    // Contents are added in order of kind, so in the new window kind k stands at index k - 1. The
    // lookups below depend on this: Get(0) must be the movie made for kind 1 and Get(6) the text
    // made for kind 7. Change the range or order of the loop and those indices have to follow.
    for (uint8_t kind = 1; kind <= 8; ++kind) {
        ILEDDrawPtr item = CreateDisplayByKind(kind);
        window->AddContent(item);
        Supports<ICustomDisplay>(item)->SetOwnerWindow(window);
    }
    auto contents = window->GetContents();
    TDisplayMovieRec movie;
    movie.FileName = QStringLiteral("AVI/a.avi");
    Supports<IMovieDisplay>(contents->Get(0))->SetDisplayRec(movie);
    auto* text = NodeObject<TLEDText>(contents->Get(6));
    text->AddPage();
    // The size comes first, so that Clear has 3 x 2 pixels to fill.
    text->Page(0)->Image.SetSize(3, 2);
    text->Page(0)->Image.Clear(0x80FF0000);
    text->Page(0)->RichText->WriteBuffer("{\\rtf1 x}", 8);
    views.Add(view);
    TMemoryStream all;
    views.SaveToStream(all);
    Write("content_programfile", "every_kind.gmv", Bytes(all));

    // The small counterpart: one view holding one new program, to which no window or content is
    // added here.
    TLEDViews empty;
    auto bare = std::make_shared<TLEDView>();
    bare->Rec.Width = 16;
    bare->Rec.Height = 8;
    bare->NewItem();
    empty.Add(bare);
    TMemoryStream small;
    empty.SaveToStream(small);
    Write("content_programfile", "one_program.gmv", Bytes(small));
}

// --- layout and wiring ----------------------------------------------------------------------

void AddNodes(TCom* port, int count, int row)
{
    for (int i = 0; i < count; ++i) {
        auto node = TLnfData::Create();
        node->Column = i;
        node->Row = row;
        node->X = static_cast<float>(i);
        node->Y = static_cast<float>(row);
        node->ViewX = node->X * 10;
        node->ViewY = node->Y * 10;
        port->Add(node);
    }
}

std::unique_ptr<TLEDControl> Plain(uint8_t model)
{
    auto c = std::make_unique<TSDControl>();
    c->SetModel(model);
    AddNodes(c->Coms().Get(0), 3, 0);
    return c;
}

// Builds a master with one sub-controller whose ports 0 and 1 carry three and two nodes, in rows 0
// and 1. The sub-controller is a raw pointer that isn't deleted here; after the return it can be
// reached only through the link SetMaster makes.
std::unique_ptr<TLEDControl> Master(uint8_t model, uint8_t subModel)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(model);
    m->HasAddress = 1;
    m->Address = 0x0100007F;
    auto* sub = new TSDFenControl;
    sub->SetModel(subModel);
    sub->SetLayout(2, 16, false);
    // The ports are emptied and rebuilt with the same 2 and 16 that SetLayout received. This has
    // to come before AddNodes, since clearing the ports later would discard the nodes put on them.
    sub->Coms().Clear();
    sub->Coms().Build(2, 16, sub);
    sub->SetMaster(m.get());
    AddNodes(sub->Coms().Get(0), 3, 0);
    AddNodes(sub->Coms().Get(1), 2, 1);
    return m;
}

// Takes over the control and hands it to the document of a frame that lives only for this call.
// The image is written without the controller block, which is what the layout_config target
// expects: it puts a zeroed block of ConfigBlockSize in front itself. The 8 x 4 canvas holds all
// nodes made here, whose columns end at 2 and rows at 1.
void LayoutSeed(const char* name, std::unique_ptr<TLEDControl> control)
{
    TLineFrame frame;
    frame.FDocument->AddControl(std::move(control));
    frame.SetCanvasSize(8, 4, false);
    frame.FDocument->SetChannelPattern(QStringLiteral("R1G1B1"));
    TMemoryStream image;
    frame.WriteLayout(image, *frame.FDocument);
    Write("layout_config", name, Bytes(image));
}

void LayoutSeeds()
{
    LayoutSeed("serial_card.vnt", Plain(3));
    LayoutSeed("birch_plain.vnt", Plain(21));
    // Built in place because Plain creates only a TSDControl, while this seed needs another class.
    LayoutSeed("spruce.vnt", [] {
        auto c = std::make_unique<TSDSpruceControl>();
        c->SetModel(18);
        AddNodes(c->Coms().Get(0), 2, 0);
        return std::unique_ptr<TLEDControl>(std::move(c));
    }());
    LayoutSeed("birch_master.vnt", Master(9, 22));
    LayoutSeed("alder.vnt", Master(8, 22));
    LayoutSeed("aspen.vnt", Master(25, 22));
    LayoutSeed("larch.vnt", Master(28, 22));
    LayoutSeed("addressed.vnt", Master(19, 22));
}

// --- the rest ---------------------------------------------------------------------------------

void SectionSeeds()
{
    TSection section;
    section.Width = 4;
    section.Height = 3;
    for (int i = 0; i < 2; ++i) {
        // The frame is handed to AddFrame and not deleted here. The two frames differ in one pixel
        // value, 0x123456 and then 0x2468AC, so they can't be mistaken for each other.
        auto* frame = new TFrameData(3, 4);
        frame->SetPixel(1, 2, 0x123456 * (i + 1));
        section.AddFrame(frame);
    }
    TMemoryStream m;
    section.SaveToStream(m);
    Write("output_section", "two_frames.sec", Bytes(m));
}

void IniSeeds()
{
    const QString name = QDir::tempPath() + QStringLiteral("/glimora-seed.ini");
    // A file left by an interrupted run is removed first, so that its keys can't end up in the
    // seed.
    QFile::remove(name);
    {
        // The inner scope ends the settings object before the file is opened again for reading.
        TIniFile ini(name);
        ini.BeginUpdate();
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("AutoRun"), 1);
        ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("delayedTime"), 3000);
        ini.WriteFloat(QStringLiteral("Main"), QStringLiteral("StartTime"), 0.375);
        ini.WriteString(QStringLiteral("COM"), QStringLiteral("Port"), QStringLiteral("COM3"));
        ini.WriteString(QStringLiteral("RGB"), QStringLiteral("红绿蓝"), QStringLiteral("R1G1B1"));
        ini.EndUpdate();
    }
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    const QByteArray utf8 = f.readAll();
    f.close();
    QFile::remove(name);
    Write("platform_ini", "utf8.ini", utf8);
    // The same settings in the other encoding. Only the Chinese key makes the two seeds differ,
    // taking nine bytes in UTF-8 and six in GBK; plain ASCII settings would give identical files.
    Write("platform_ini", "gbk.ini", glimora::UnicodeToGbk(QString::fromUtf8(utf8)));
    // Mixes the line forms a table may hold: a section heading, a bare name, names in double and
    // single quotes, a comment, and an entry whose code is not a number.
    Write("output_chiptable", "ctrltype.ini",
          glimora::UnicodeToGbk(QStringLiteral("[常用]\r\nWS2811,2\r\n\"UCS1903\",5\r\n'TM1814',17\r\n; note\r\nSK6812,x\r\n")));
}

void PinSeeds()
{
    TPinFile pins;
    pins.Name = QStringLiteral("灯具-3");
    pins.ChannelsPerChip = 3;
    pins.Baud = 3;
    // Four pins for three channels: the second pin is marked NoChannel, and the others take
    // channels 0, 1 and 2 in order.
    pins.PinCount = 4;
    pins.Map[0] = 0;
    pins.Map[1] = TPinFile::NoChannel;
    pins.Map[2] = 1;
    pins.Map[3] = 2;
    Write("layout_pinfile", "lamp.pin", pins.Write());

    const QString name = QDir::tempPath() + QStringLiteral("/glimora-seed-rgb.ini");
    QFile::remove(name);
    {
        // presets keeps a pointer to ini, so ini is declared first and destroyed last. Both are
        // gone before the file is read below.
        TIniFile ini(name);
        TRGBPinData presets;
        presets.SettingsFile = &ini;
        presets.SetPreset(QStringLiteral("Strip"), QStringLiteral("G1R1B1"));
        presets.SetPreset(QStringLiteral("灯具"), QStringLiteral("R1G1B1W1R2G2B2W2"));
        presets.SetPreset(QStringLiteral("Pins"), QStringLiteral("R1XG1B1"));
    }
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    Write("layout_rgbpresets", "tessivox.ini", f.readAll());
    f.close();
    QFile::remove(name);
}

// Encodes an image in memory with Qt's writer for the named format. If Qt can't write that format,
// the program ends with status 1 instead of leaving an empty seed.
QByteArray Picture(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(60);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot encode %s\n", format);
        std::exit(1);
    }
    return out;
}

void PictureSeeds()
{
    // Neither side is a multiple of 8, so the JPEG seeds have partly filled blocks at the right
    // and bottom edges. The colour formulas stay within a byte: at most 220 red, 224 green and 240
    // blue, with alpha falling from 255 to 145 across the row.
    QImage colours(12, 9, QImage::Format_ARGB32);
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgba(x * 20, y * 28, (x ^ y) * 16, 255 - x * 10));
    Write("content_jpeg", "baseline.jpg", Picture(colours.convertToFormat(QImage::Format_RGB32), "jpeg"));
    Write("content_jpeg", "progressive.jpg", Picture(colours.convertToFormat(QImage::Format_RGB32), "jpeg", true));
    Write("content_jpeg", "grey.jpg", Picture(colours.convertToFormat(QImage::Format_Grayscale8), "jpeg"));
    Write("content_png", "alpha.png", Picture(colours, "png"));
    Write("content_png", "palette.png", Picture(colours.convertToFormat(QImage::Format_Indexed8), "png"));
    // White with a black diagonal. The output_mask target fits masks to 64 x 32, four times this
    // size in both directions.
    QImage mask(16, 8, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        mask.setPixel(y, y, qRgb(0, 0, 0));
    Write("output_mask", "mask.bmp", Picture(mask, "bmp"));
    // The target saves its input under ".bmp" whatever it holds, so this seed reaches the loader
    // as PNG data behind a BMP name.
    Write("output_mask", "mask.png", Picture(mask.convertToFormat(QImage::Format_Mono), "png"));
}


// --- wire formats and binary blocks ---------------------------------------------------------

QByteArray FromVector(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

void WireSeeds()
{
    using namespace glimora::remote;
    Write("shell_remote_packets", "command.bin", BuildCommandRecord(3, 7));
    Write("shell_remote_packets", "time.bin", BuildTimePacket(TTimeFields{2026, 3, 4, 5, 6, 7, 100}));
    Write("shell_remote_packets", "app_text.bin", BuildAppPacket(apShowText, QByteArrayLiteral("hello")));
    Write("shell_remote_packets", "app_order.bin", BuildAppPacket(apShowOrder, {}));
    // Starts as zeros, then receives the type byte, the four marker bytes and a data pattern from
    // kDmxDataOffset on; bytes none of these cover stay zero. The pattern wraps at 256, so index
    // 86 would hold 258 - 256 = 2.
    QByteArray dmx(kDmxPacketMin, '\0');
    dmx[0] = static_cast<char>(bkDmx);
    std::memcpy(dmx.data() + 1, kBaseStationMarker, 4);
    for (int i = kDmxDataOffset; i < dmx.size(); ++i)
        dmx[i] = static_cast<char>(i * 3);
    Write("shell_remote_packets", "dmx.bin", dmx);

    // The console stream: its first byte also picks the piece size of the target.
    Write("shell_console_frames", "command.bin", BuildConsoleCommand(2, 5));
    // The start frame announces 6 bytes, the length of "abcdef" in the data frame joined behind
    // it. Change both together.
    Write("shell_console_frames", "file.bin",
          BuildConsoleFileStart(6, QStringLiteral("Tessivox.gmv")) + BuildConsoleFileData("abcdef"));

    TMemoryStream package;
    // The 2 is the number of entries that follow; it must change when an entry is added or
    // removed. Head, entries and trailer go into the stream in this order.
    glimora::WritePackageHead(package, 2);
    glimora::WritePackageEntry(package, glimora::pkProject, QStringLiteral("Tessivox.ini"), "[Main]\r\nWidth=64\r\n");
    glimora::WritePackageEntry(package, glimora::pkPicture, QStringLiteral("a.png"), QByteArray(40, 'p'));
    glimora::WritePackageTrailer(package);
    Write("shell_package", "two_entries.pkg", Bytes(package));

    TScuImage scu;
    scu.Width = 8;
    scu.Height = 4;
    // The first controller has two lists of three and two points, the second a single point at
    // (7,3), the last cell of the 8 x 4 grid.
    scu.Controllers = {{{QPoint(0, 0), QPoint(1, 0), QPoint(2, 0)}, {QPoint(0, 1), QPoint(1, 1)}},
                       {{QPoint(7, 3)}}};
    Write("layout_scu", "two_controllers.scu", FromVector(WriteScuImage(scu, 512)));

    TClipRecord clip;
    // The points must lie inside these bounds and Ports needs one value per path, as the target
    // checks both after reading. (3,2) is the far corner of the 4 x 3 area.
    clip.Bounds = TRect{0, 0, 4, 3};
    clip.Paths = {{QPoint(0, 0), QPoint(1, 0), QPoint(2, 1)}, {QPoint(3, 2)}};
    clip.Ports = {0, 1};
    Write("layout_clip_record", "block.bin", FromVector(MakeClipBlock(TClipRecord::LayoutKind, clip.Write())));
    // The bare record, without the block around it: the target falls back to reading its input
    // this way when it finds no block.
    Write("layout_clip_record", "record.bin", FromVector(clip.Write()));

    QByteArray text;
    // The text repeats after 17 words, that is every 143 bytes of its 2520, which gives the codecs
    // long matches to encode.
    for (int i = 0; i < 300; ++i)
        text += "pixel " + QByteArray::number(i % 17) + ' ';
    std::vector<uint8_t> packed(static_cast<size_t>(LzoBound(text.size())));
    // The compressor runs first, into the buffer of full bound size; the resize then cuts it to
    // the length returned.
    packed.resize(static_cast<size_t>(LzoCompress(text.constData(), static_cast<int32_t>(text.size()), packed.data())));
    Write("output_codec_a", "text.lzo", FromVector(packed));
    // Brings the buffer, cut to the first codec's output, up to the second codec's bound before
    // that one writes into it.
    packed.assign(static_cast<size_t>(HashBound(text.size())), 0);
    packed.resize(static_cast<size_t>(HashCompress(text.constData(), static_cast<int32_t>(text.size()), packed.data())));
    Write("output_codec_b", "text.hash", FromVector(packed));
    for (const bool codecA : {true, false}) {
        TMemoryStream stored;
        {
            // Finished and destroyed before the stored bytes are copied below.
            TCompressStream s(&stored, false);
            s.SetCodec(codecA);
            s.WriteBuffer(text.constData(), text.size());
            s.Finish(0);
        }
        // The target's first byte picks the codec: even for codec A.
        Write("output_compress_stream", codecA ? "codec_a.bin" : "codec_b.bin",
              QByteArray(1, codecA ? '\0' : '\1') + Bytes(stored));
    }

    // Birch data: one read answered block by block (16-bit length, then the datagram).
    QByteArray replies;
    for (int block = 0; block < 3; ++block) {
        QByteArray reply(static_cast<qsizetype>(birch::ReplySize), static_cast<char>(block + 1));
        // Length with the low byte first: a size of 258 would be stored as 2, 1. Two bytes can
        // hold no ReplySize above 65535.
        replies += char(reply.size() & 0xFF);
        replies += char(reply.size() >> 8);
        replies += reply;
    }
    Write("tools_birch_data", "three_blocks.bin", replies);
    QByteArray image(static_cast<qsizetype>(birch::BlockBytes * 2), '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    TMemoryStream dat;
    dat.WriteBuffer(image.constData(), image.size());
    Write("tools_datfile", "two_blocks.DAT", Bytes(dat));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Must be set before the application is constructed, which is when Qt chooses its platform;
    // the program then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_root = QString::fromLocal8Bit(argv[1]);
    ProgramSeeds();
    LayoutSeeds();
    SectionSeeds();
    IniSeeds();
    PinSeeds();
    PictureSeeds();
    WireSeeds();
    // Reached only if each seed was encoded and written, since Picture and Write exit with 1 on
    // failure. A wrong argument count gives 2.
    return 0;
}
