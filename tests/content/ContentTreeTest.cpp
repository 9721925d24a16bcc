#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include "LEDControl.h"
#include "Numbers.h"
#include "PictureLimits.h"
#include "TestSupport.h"

namespace {

std::vector<uint8_t> Contents(TMemoryStream& m) { return {m.Memory(), m.Memory() + m.Size()}; }

// A window whose length and frame requests are visible to the test.
class ProbeWindow : public TLEDWindow {
public:
    explicit ProbeWindow(int32_t length) : m_fixedLength(length) {}
    int32_t GetLength() override { return m_fixedLength; }
    void GoToFrame(TBitmap32&, int32_t frame) override { frames.push_back(frame); }
    std::vector<int32_t> frames;

private:
    int32_t m_fixedLength;
};

// A content item that answers like a video item or a picture.
class FakeItem : public TInterfacedObjectEx, public ILEDDraw, public ICustomDisplay, public IMovieDisplay {
public:
    FakeItem(uint8_t kind, int32_t endTime, int32_t fileLength, bool valid = true)
        : m_kind(kind), m_valid(valid)
    {
        m_rec.EndTime = endTime;
        m_rec.FileLength = fileLength;
    }
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 4; }
    QString GetName() override { return "fake"; }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool) override {}
    void RenumberNames() override {}
    void SetOwnerWindow(const ILEDWindowPtr& w) override { owner = w; }
    bool IsValid() override { return m_valid; }
    uint8_t GetKind() override { return m_kind; }
    TDisplayMovieRec GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const TDisplayMovieRec& rec) override { m_rec = rec; }
    std::weak_ptr<ILEDWindow> owner;

private:
    uint8_t m_kind;
    bool m_valid;
    TDisplayMovieRec m_rec;
};

std::shared_ptr<TLEDItem> NewProgram() { return std::make_shared<TLEDItem>(); }

TLEDWindow* WindowAt(TLEDItem& p, int i) { return NodeObject<TLEDWindow>(p.GetWindows()->Get(i)); }

}  // namespace

TEST(ContentRoutines, TagLevelsFitsAndTimes)
{
    struct LevelCase { uint32_t tag; uint8_t level; };
    for (auto c : {LevelCase{0x01000000, 1}, {0x00010000, 2}, {0x00000100, 3}, {0x00000005, 4},
                   {0, 0}, {0x01000001, 1}})
        EXPECT_EQ(DrawTypeLevel(c.tag), c.level) << std::hex << c.tag;

    struct FitCase { int w, h; TRect fit; };
    const TRect area{0, 0, 200, 100};
    for (auto c : {FitCase{400, 100, {0, 25, 200, 75}}, {100, 200, {75, 0, 125, 100}},
                   {100, 0, {0, 0, 200, 100}}, {10, 10, {50, 0, 150, 100}}})
        EXPECT_EQ(AspectFitRect(area, c.w, c.h), c.fit) << c.w << "x" << c.h;

    const int32_t bounds[4] = {10, 20, 30, 40};
    EXPECT_EQ(BoundsToRect(bounds), (TRect{10, 20, 40, 60}));
    EXPECT_TRUE(TimeOfDayLater(1.75, 5.5));
    EXPECT_FALSE(TimeOfDayLater(9.25, 0.5));

    TLEDDrawType t;
    t.SetDisplayKind(7);
    t.SetWindowKind(1);  // setting one level clears the others
    EXPECT_EQ(t.Value(), 0x00000100u);
    EXPECT_EQ(t.GetDisplayKind(), 0);
    TMemoryStream m;
    TLEDDrawType v;
    v.SetViewKind(1);
    v.WriteToStream(m);
    EXPECT_EQ(Contents(m), HexBytes("00 00 00 01"));
}

TEST(DrawList, IndexRulesAndOwnership)
{
    auto list = std::make_shared<TLEDDrawList>();
    EXPECT_THROW(list->First(), EListError);
    EXPECT_THROW(list->Last(), EListError);
    std::weak_ptr<TLEDItem> watch;
    {
        auto a = NewProgram();
        watch = a;
        list->Add(a);
        list->Add(NewProgram());
    }
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(list->Get(2), nullptr);
    EXPECT_THROW(list->Get(-1), EListError);
    EXPECT_THROW(list->Delete(2), EListError);
    EXPECT_THROW(list->Insert(3, nullptr), EListError);
    EXPECT_EQ(list->IndexOf(NewProgram()), -1);
    list->Exchange(0, 1);
    EXPECT_EQ(list->IndexOf(watch.lock()), 1);
    EXPECT_EQ(list->ToObjectList().size(), 2u);
    EXPECT_EQ(list->Remove(watch.lock()), 1);
    EXPECT_TRUE(watch.expired());  // the list held the only reference
    list->SetCount(3);
    EXPECT_EQ(list->Get(2), nullptr);
}

TEST(Program, DefaultsNamesAndRenumbering)
{
    auto p = NewProgram();
    EXPECT_EQ(p->GetName(), QStringLiteral("节目"));
    EXPECT_EQ(p->GetItemRec().Brightness, 100);
    EXPECT_EQ(p->GetItemRec().Speed, 20);
    EXPECT_EQ(p->GetLength(), 0);
    EXPECT_EQ(p->GetLevel(), 2);

    auto w1 = p->NewWindow();
    p->NewWindow();
    p->NewWindow();
    EXPECT_EQ(WindowAt(*p, 2)->GetName(), QStringLiteral("多媒体窗口3"));
    auto* win = WindowAt(*p, 0);
    EXPECT_EQ(win->GetLevel(), 3);
    TWindowRec r = win->GetWindowRec();
    EXPECT_EQ(r.Rect, (TRect{0, 0, 200, 200}));
    EXPECT_EQ(r.Transparency, 255);
    EXPECT_EQ(r.BorderMode, 1);
    EXPECT_EQ(r.BorderColor, 0xFFFF0000u);
    EXPECT_TRUE(r.IsEmpty);

    p->RemoveWindow(w1);
    EXPECT_EQ(WindowAt(*p, 0)->GetName(), QStringLiteral("多媒体窗口1"));
    EXPECT_EQ(WindowAt(*p, 1)->GetName(), QStringLiteral("多媒体窗口2"));
    EXPECT_EQ(WindowAt(*p, 0)->StoredName(), QStringLiteral("多媒体窗口2"));
    EXPECT_EQ(WindowAt(*p, 1)->StoredName(), QStringLiteral("多媒体窗口3"));
    // A removed window no longer reaches its program.
    EXPECT_EQ(NodeObject<TLEDWindow>(w1)->OwnerItem(), nullptr);
}

TEST(Program, LengthIsTheLongestWindowAndFramesWrapPerWindow)
{
    auto p = NewProgram();
    auto a = std::make_shared<ProbeWindow>(0);
    auto b = std::make_shared<ProbeWindow>(30);
    auto c = std::make_shared<ProbeWindow>(12);
    for (auto& w : {a, b, c}) {
        w->SetOwnerItem(p);
        p->AddWindow(w);
    }
    EXPECT_EQ(p->GetLength(), 30);
    TBitmap32 target(4, 4);
    p->GoToFrame(target, 40);
    EXPECT_TRUE(a->frames.empty());
    EXPECT_EQ(b->frames, std::vector<int32_t>{10});
    EXPECT_EQ(c->frames, std::vector<int32_t>{4});
}

TEST(Program, UpwardReferencesNeverDangle)
{
    std::weak_ptr<TLEDWindow> window;
    std::shared_ptr<FakeItem> item = std::make_shared<FakeItem>(3, 0, 0);
    std::shared_ptr<ILEDDraw> held;
    {
        auto p = NewProgram();
        held = p->NewWindow();
        window = std::dynamic_pointer_cast<TLEDWindow>(held);
        auto w = Supports<ILEDWindow>(held);
        w->AddContent(item);
        item->SetOwnerWindow(w);
        w->SetWindowRec(w->GetWindowRec());  // hands itself to the item again
        EXPECT_FALSE(item->owner.expired());
    }
    // The program is gone although its window is still held: the window's owner reads null.
    ASSERT_FALSE(window.expired());
    EXPECT_EQ(window.lock()->OwnerItem(), nullptr);
    Supports<ILEDWindow>(held)->AddContent(std::make_shared<FakeItem>(3, 0, 0));  // Update without program
    Supports<ILEDWindow>(held)->RemoveContent(item);
    EXPECT_TRUE(item->owner.expired());
    held.reset();
    EXPECT_TRUE(window.expired());
}

TEST(Program, DestroyingTheLastReferenceFreesTheSubtree)
{
    std::weak_ptr<ILEDDraw> window;
    std::weak_ptr<FakeItem> item;
    {
        auto p = NewProgram();
        auto w = p->NewWindow();
        window = w;
        auto i = std::make_shared<FakeItem>(3, 0, 0);
        item = i;
        Supports<ILEDWindow>(w)->AddContent(i);
    }
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(item.expired());
}

TEST(Program, PlayDays)
{
    using glimora::EncodeDate;
    const double monday = EncodeDate(2024, 3, 4), tuesday = EncodeDate(2024, 3, 5);
    const double march1 = EncodeDate(2024, 3, 1), sunday = EncodeDate(2024, 3, 10);
    auto p = NewProgram();
    TLEDItemRec r = p->GetItemRec();
    EXPECT_FALSE(p->IsPlayDay(monday));
    r.PlayOnWeekdays = true;
    r.Weekdays[0] = true;
    p->SetItemRec(r);
    EXPECT_TRUE(p->IsPlayDay(monday + 0.75));
    EXPECT_TRUE(p->IsPlayDay(monday + 7));
    EXPECT_FALSE(p->IsPlayDay(tuesday));

    r = TLEDItemRec();
    r.PlayOnDate = true;
    r.PlayDate = march1 + 0.3;
    r.PlayOnWeekdays = true;
    r.Weekdays[6] = true;
    p->SetItemRec(r);
    EXPECT_TRUE(p->IsPlayDay(march1 + 0.9));
    EXPECT_TRUE(p->IsPlayDay(sunday));
    EXPECT_FALSE(p->IsPlayDay(tuesday));
    EXPECT_FALSE(p->IsPlayDay(march1 + 365));  // 2025-03-01 is a Saturday
}

TEST(Program, StepDurationsAndValidContent)
{
    auto p = NewProgram();
    auto w = Supports<ILEDWindow>(p->NewWindow());
    w->AddContent(std::make_shared<FakeItem>(3, 0, 0, false));
    w->AddContent(std::make_shared<FakeItem>(5, 12, 99, false));
    auto w2 = Supports<ILEDWindow>(p->NewWindow());
    w2->AddContent(std::make_shared<FakeItem>(5, 0, 7, false));
    EXPECT_EQ(p->GetStepCount(), 2);
    EXPECT_EQ(p->GetStepDurations(), (std::vector<int32_t>{7000, 12000}));
    EXPECT_FALSE(p->HasValidContent());
    w->AddContent(std::make_shared<FakeItem>(4, 0, 0, true));
    EXPECT_TRUE(p->HasValidContent());
    EXPECT_EQ(p->GetStepDurations(), (std::vector<int32_t>{7000, 12000, 600000}));
}

TEST(ProgramFile, DefaultProgramGoldenBytes)
{
    auto p = NewProgram();
    TMemoryStream m;
    p->SaveToStream(m);
    EXPECT_EQ(Contents(m), HexBytes("00000100 44000000 3C000000"
                                    "02000000 8282 EE76"         // name
                                    "00000000 00000000"          // spares
                                    "00000000 00"                // spare flags, PlayOnDate
                                    "0000000000000000 0000000000000000"
                                    "00000000000000 00"          // weekdays, PlayOnWeekdays
                                    "00000000 00"                // spare text, selected
                                    "64000000 14000000 00 00"    // brightness, speed, single, loop
                                    "00000000"));                // no windows
}

TEST(ProgramFile, RoundTripKeepsRecordsNamesAndOrder)
{
    auto p = NewProgram();
    TLEDItemRec rec = p->GetItemRec();
    rec.Name = "Morning";
    rec.Spare1 = -3;
    rec.SpareFlags[2] = true;
    rec.StartTime = 0.25;
    rec.Weekdays[4] = true;
    rec.SpareText = "note";
    rec.Brightness = 55;
    rec.Speed = 7;
    rec.SinglePlay = true;
    rec.Loop = false;
    p->SetItemRec(rec);
    p->NewWindow();
    auto second = Supports<ILEDWindow>(p->NewWindow());
    TWindowRec wr = second->GetWindowRec();
    wr.Rect = {5, 6, 70, 80};
    wr.Name = "Side";
    wr.BackgroundPicture = "C:\\pics\\a.png";
    wr.BackgroundColor = 0x12345678;
    wr.Selected = true;
    second->SetWindowRec(wr);

    TMemoryStream m;
    p->SaveToStream(m);
    m.SetPosition(4);  // the reader of the parent has taken the tag
    auto q = NewProgram();
    q->LoadFromStream(m);
    EXPECT_EQ(m.Remaining(), 0);
    EXPECT_EQ(q->GetItemRec(), rec);
    ASSERT_EQ(q->GetWindows()->GetCount(), 2);
    EXPECT_EQ(WindowAt(*q, 0)->StoredName(), QStringLiteral("多媒体窗口1"));
    EXPECT_EQ(WindowAt(*q, 1)->StoredName(), "Side");
    EXPECT_EQ(WindowAt(*q, 1)->GetName(), QStringLiteral("多媒体窗口2"));  // shown by position
    TWindowRec back = WindowAt(*q, 1)->GetWindowRec();
    wr.Name = back.Name;
    EXPECT_EQ(back, wr);
    EXPECT_EQ(WindowAt(*q, 1)->OwnerItem(), q);

    TMemoryStream again;
    q->SaveToStream(again);
    EXPECT_EQ(Contents(again), Contents(m));
}

TEST(ProgramFile, ShortPropertyBlockLoadsAsLooping)
{
    // Name only: every later field keeps its default, and the loop flag reads true.
    // The property block stops after the name and Spare1.
    auto bytes = HexBytes("14000000 0C000000 02000000 4100 4200 07000000 00000000");
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
    auto p = NewProgram();
    p->LoadFromStream(m);
    TLEDItemRec r = p->GetItemRec();
    EXPECT_EQ(r.Name, "AB");
    EXPECT_EQ(r.Spare1, 7);
    EXPECT_TRUE(r.Loop);
    EXPECT_EQ(r.Brightness, 100);
    EXPECT_EQ(r.Speed, 20);
}

TEST(ProgramFile, UnknownEntriesAreSkippedAndHostileCountsStop)
{
    // Window entry: property block (empty), 3 items: kind 9, kind 0, then nothing more.
    // The program holds it between a window of another tag and a regular window.
    auto window = HexBytes("00000000 03000000 09000000 02000000 AAAA 00000000 01000000 FF");
    std::vector<uint8_t> program = HexBytes("00000000 03000000"  // empty property block, 3 windows
                                            "00000200 01000000 EE");  // not a window tag: skipped
    auto append = [&](const std::vector<uint8_t>& v) { program.insert(program.end(), v.begin(), v.end()); };
    append(HexBytes("00010000"));
    uint32_t len = static_cast<uint32_t>(window.size());
    append({uint8_t(len), uint8_t(len >> 8), 0, 0});
    append(window);
    append(HexBytes("00010000 08000000 00000000 00000000"));
    std::vector<uint8_t> file = {uint8_t(program.size()), uint8_t(program.size() >> 8), 0, 0};
    file.insert(file.end(), program.begin(), program.end());
    TMemoryStream m;
    m.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    m.SetPosition(0);
    auto p = NewProgram();
    p->LoadFromStream(m);
    ASSERT_EQ(p->GetWindows()->GetCount(), 2);
    EXPECT_EQ(WindowAt(*p, 0)->GetContentCount(), 0);
    EXPECT_TRUE(WindowAt(*p, 0)->GetWindowRec().IsEmpty);

    // A count of two billion windows with four bytes of data ends at once.
    auto hostile = HexBytes("0C000000 00000000 FFFFFF7F 00010000");
    TMemoryStream h;
    h.WriteBuffer(hostile.data(), static_cast<int64_t>(hostile.size()));
    h.SetPosition(0);
    auto q = NewProgram();
    q->LoadFromStream(h);
    EXPECT_LE(q->GetWindows()->GetCount(), 1);
}

// --- PNG ------------------------------------------------------------------------------------

namespace {

uint32_t Crc32(const QByteArray& data)
{
    uint32_t c = 0xFFFFFFFF;
    for (char ch : data) {
        c ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

QByteArray Chunk(const char* type, const QByteArray& body)
{
    QByteArray out(4, 0);
    qToBigEndian<uint32_t>(static_cast<uint32_t>(body.size()), out.data());
    QByteArray typed = QByteArray(type) + body;
    out += typed;
    QByteArray crc(4, 0);
    qToBigEndian<uint32_t>(Crc32(typed), crc.data());
    return out + crc;
}

// An 8-bit RGB PNG (colour type 2) of 2x1 pixels with an optional tRNS colour.
QByteArray RgbPng(const QByteArray& trns)
{
    QByteArray ihdr(13, 0);
    qToBigEndian<uint32_t>(2, ihdr.data());
    qToBigEndian<uint32_t>(1, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    QByteArray raw = QByteArray::fromHex("00 FF0000 00FF00");  // filter 0, red, green
    QByteArray z = qCompress(raw).mid(4);                       // zlib stream without Qt's prefix
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A") + Chunk("IHDR", ihdr);
    if (!trns.isEmpty())
        png += Chunk("tRNS", trns);
    return png + Chunk("IDAT", z) + Chunk("IEND", {});
}

TMemoryStream StreamOf(const QByteArray& bytes)
{
    TMemoryStream m;
    m.WriteBuffer(bytes.constData(), bytes.size());
    m.SetPosition(0);
    return m;
}

QByteArray SavePng(const QImage& img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

}  // namespace

TEST(Png, TransparencyModes)
{
    TBitmap32 b;
    bool hasAlpha = true;
    auto plain = StreamOf(RgbPng({}));
    PngStreamToBitmap32(b, plain, hasAlpha);
    EXPECT_FALSE(hasAlpha);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);

    auto keyed = StreamOf(RgbPng(QByteArray::fromHex("00FF 0000 0000")));  // red is transparent
    PngStreamToBitmap32(b, keyed, hasAlpha);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(b.Pixel(0, 0), 0x00FF0000u);  // colour bits kept
    EXPECT_EQ(b.Pixel(1, 0), 0xFF00FF00u);

    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, 0x80102030);
    argb.setPixel(1, 0, 0xFF405060);
    argb.setPixel(2, 0, 0x00708090);
    auto alpha = StreamOf(SavePng(argb));
    hasAlpha = false;
    PngStreamToBitmap32(b, alpha, hasAlpha);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(b.Pixel(0, 0), 0x80102030u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF405060u);
    EXPECT_EQ(AlphaComponent(b.Pixel(2, 0)), 0);

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({0x00ABCDEF, 0xFF112233});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    auto palette = StreamOf(SavePng(indexed));
    hasAlpha = false;
    PngStreamToBitmap32(b, palette, hasAlpha);
    EXPECT_TRUE(hasAlpha);
    EXPECT_EQ(AlphaComponent(b.Pixel(0, 0)), 0);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF112233u);
}

TEST(Png, BadDataAndMissingFilesRaise)
{
    TBitmap32 b;
    bool hasAlpha = false;
    auto junk = StreamOf("not a png at all, just some bytes long enough");
    EXPECT_THROW(PngStreamToBitmap32(b, junk, hasAlpha), Exception);
    QByteArray cut = RgbPng({});
    auto truncated = StreamOf(cut.left(40));
    EXPECT_THROW(PngStreamToBitmap32(b, truncated, hasAlpha), Exception);
    TempHome home;
    EXPECT_THROW(PngFileToBitmap32(b, home.File("none.png"), hasAlpha), EFOpenError);
}

namespace {

QByteArray PngOfSize(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return SavePng(image);
}

}  // namespace

// A PNG is only decoded when its chunks lie within the data and its size fits a screen; what its
// length fields claim is never allocated.
TEST(Png, DamagedOrOversizedPicturesAreRefusedBeforeTheDecoderAllocates)
{
    // A chunk after the picture's data that runs past the end.
    QByteArray lateChunk = RgbPng({});
    lateChunk.chop(12);  // IEND
    lateChunk += QByteArray::fromHex("7FFFFFF0") + "tEXt" + "abc";
    const struct {
        const char* name;
        QByteArray data;
        bool chunksWithin;
        bool decoded;
    } cases[] = {
        {"iTXt of 1,946,157,113 bytes in 623", PngWithOverlongChunk(), false, false},
        {"chunk past the end after IDAT", lateChunk, false, false},
        {"cut inside a chunk header", RgbPng({}).chopped(12) + QByteArray::fromHex("0000"), false, false},
        {"wider than any screen", PngOfSize(16385, 1), true, false},
        {"as wide as the widest screen", PngOfSize(16384, 1), true, true},
        {"whole", RgbPng({}), true, true},
        {"bytes after the last chunk", RgbPng({}) + "trailing", true, true},
    };
    ASSERT_EQ(cases[0].data.size(), 623);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glimora::PngChunksWithinData(c.data), c.chunksWithin);
        TBitmap32 b;
        bool hasAlpha = false;
        auto stream = StreamOf(c.data);
        if (c.decoded) {
            EXPECT_NO_THROW(PngStreamToBitmap32(b, stream, hasAlpha));
            EXPECT_FALSE(b.Empty());
        } else {
            EXPECT_THROW(PngStreamToBitmap32(b, stream, hasAlpha), Exception);
        }
    }
    // The decoder never sees the overlong chunk: nothing near its claimed size is allocated.
    const QByteArray hostile = PngWithOverlongChunk();
    const int64_t grewMB = PeakMemoryGrowthMB([&] {
        TBitmap32 b;
        bool hasAlpha = false;
        auto stream = StreamOf(hostile);
        PngStreamToBitmap32(b, stream, hasAlpha);
    });
    ASSERT_GE(grewMB, 0);
    EXPECT_LT(grewMB, 64);
}
