/*
 * Checks how text and clock items read, hold and write their binary blocks. Small builders
 * assemble the expected bytes field by field, LoadInto feeds them to an item through a memory
 * stream, and the tests then look at the fields or compare the bytes written by Saved with the
 * same builder output. Because one builder describes both directions, a field moved in the reader
 * or the writer shows up as a mismatch. The remaining tests cover page index rules, blocks that
 * end early, damaged counts, font conversion and sizing from the owner window.
 */
#include <gtest/gtest.h>

#include "BlockBuilder.h"
#include "LEDText.h"
#include "TestSupport.h"

namespace {

// Wraps the fields in an enclosing block, which is what LoadFromStream expects to find first. The
// same pointer comes back, so a test can load into a fresh item inline or reload one that already
// holds data, to see which values survive.
template <typename T>
std::shared_ptr<T> LoadInto(std::shared_ptr<T> item, const BlockBuilder& block)
{
    TMemoryStream m;
    BlockBuilder().Block(block).To(m);
    item->LoadFromStream(m);
    return item;
}

// Saving yields more than loading takes: the round trips expect an Entry with a type number (7 for
// text, 8 for clock), while LoadInto supplies just the block.
std::vector<uint8_t> Saved(IStreamPersist& item)
{
    TMemoryStream m;
    item.SaveToStream(m);
    return StreamBytes(m);
}

// The order of the calls is the stored layout, so it must not change. pageCount is written as a
// bare number; the caller has to append that many page blocks itself.
BlockBuilder TextHead(int32_t pageIndex, int32_t pageCount)
{
    return BlockBuilder()
        .Str("news").I32(11).U32(0xFF112233)  // name, reserved 2, colour
        .I32(3).I32(4).I32(64).I32(16)        // x, y, w, h
        .U32(0xFF000001).I32(12).U8(0)        // back colour, reserved 1, transparent
        .I32(pageIndex).I32(pageCount);
}

// One page block up to its image size; the pixel blob and the rich text follow.
BlockBuilder PageHead(int32_t w, int32_t h)
{
    return BlockBuilder()
        .Str("line one").U32(0xFF000000).I32(1).I32(-1).I32(2).I32(20).Str("cap")
        .I32(0)                       // legacy byte count
        .I32(3).I32(4).I32(5).I32(6)  // line spacing, reserved 4 to 6
        .I32(w).I32(h);
}

BlockBuilder Font(const QString& name, int32_t size, uint32_t color, int32_t style, int32_t charset)
{
    return BlockBuilder().Str(name).I32(size).U32(color).I32(style).I32(charset);
}

// The flag controls the last field alone. Leaving out a trailing field is how the tests imitate a
// shorter block; a gap in the middle would shift everything after it.
BlockBuilder ClockBlock(bool withSecondHandWidth)
{
    BlockBuilder b;
    b.Str("clock").I32(1).U32(0xFFFF0000).I32(2).I32(3).I32(120).I32(90).U32(0xFF000000).I32(4).U8(0)
        .I32(5).I32(0).I32(6).I32(7).F64(2.5).U8(1)
        .Str(QStringLiteral("上海"));
    // Raw splices the font fields straight into the clock's own field sequence. Block would put
    // framing around them that the round trip does not expect.
    b.Raw(Font(QStringLiteral("黑体"), 14, 0x0000FF, 1, 134).bytes);
    b.U32(0xFFFFFFFF).I32(6).I32(7).I32(2).U32(0xFF00FF00).I32(3).I32(3).I32(1);
    b.Raw(Font("Tahoma", 8, 0xFF000008, 0, 1).bytes);
    b.I32(0).U32(0xFFFFFFFF).I32(5).I32(8).I32(10).I32(30).I32(5)
        .U32(0xFFFFFF00).I32(3).I32(4).I32(5).I32(40).I32(8).U32(0xFFFF0000)
        .U8(1).U8(0).U8(1);
    b.Raw(Font("Arial", 10, 0x00FF00, 2, 0).bytes);
    b.Raw(Font("Arial", 11, 0x00FF00, 12, 0).bytes);
    if (withSecondHandWidth)
        b.I32(3);
    return b;
}

// The rectangle starts at 10, 10 so that its right edge and its width differ: for w = 320 it runs
// from 10 to 330, and code that took the edge for the width would give 330.
std::shared_ptr<TLEDWindow> WindowOf(int32_t w, int32_t h)
{
    auto window = std::make_shared<TLEDWindow>();
    TWindowRec r = window->GetWindowRec();
    r.Rect = {10, 10, 10 + w, 10 + h};
    window->StoreWindowRec(r);
    return window;
}

}  // namespace

TEST(TextItem, PagesKeepTheirIndexRules)
{
    auto t = std::make_shared<TLEDText>();
    EXPECT_FALSE(t->IsValid());
    EXPECT_EQ(t->PageIndex(), -1);
    EXPECT_EQ(t->GetCurrentPage(), nullptr);
    t->AddPage();
    EXPECT_TRUE(t->IsValid());
    EXPECT_EQ(t->GetCurrentPage()->Title, QStringLiteral("文本"));
    EXPECT_EQ(t->GetCurrentPage()->Reserved3, 20);
    t->DeletePage(0);
    EXPECT_EQ(t->PageIndex(), -1);

    for (int i = 0; i < 3; ++i)
        t->AddPage();
    t->Page(1)->Title = "b";
    t->SetPageIndex(3);  // one past the last page
    EXPECT_EQ(t->PageIndex(), 2);
    t->SetPageIndex(0);
    // Page 0 is current and page 2 goes, yet the index drops from 0 to -1 while two pages remain.
    // Callers that need a current page must set the index again after a deletion.
    t->DeletePage(2);
    EXPECT_EQ(t->PageIndex(), -1);  // decremented whichever page went
    // An index past the end is ignored: both remaining pages are still there afterwards.
    t->DeletePage(5);
    EXPECT_EQ(t->GetPageTexts(), (QStringList{QStringLiteral("文本"), "b"}));
    t->Selected = false;
    t->SetSelected(true);
    EXPECT_TRUE(t->GetSelected());
    t->Name = "x";
    t->RenumberNames();
    EXPECT_EQ(t->GetName(), QStringLiteral("文本"));
}

TEST(TextItem, BlockRoundTripsWithPagesPixelsAndRichText)
{
    // Two pixels in one row at four bytes each give the 8 bytes announced before the blob.
    std::vector<uint8_t> pixels = HexBytes("01020304 05060708");
    BlockBuilder page = PageHead(2, 1).I32(8).Raw(pixels).I32(5).Raw(Bytes({'{', '\\', 'r', 't', 'f'}));
    BlockBuilder block = TextHead(0, 2).Block(page).Block(PageHead(0, 0).I32(0).I32(0));
    auto t = LoadInto(std::make_shared<TLEDText>(), block);
    ASSERT_EQ(t->PageCount(), 2);
    TTextData* p = t->Page(0);
    EXPECT_EQ(p->Title, "line one");
    EXPECT_EQ(p->Effect, -1);
    EXPECT_EQ(p->Caption, "cap");
    EXPECT_EQ(p->LineSpacing, 3);
    ASSERT_EQ(p->Image.Width(), 2);
    EXPECT_EQ(p->Image.Pixel(0, 0), 0x04030201u);  // blue, green, red, alpha in memory
    EXPECT_EQ(p->RichText->Size(), 5);
    // The stream is left at its start after loading, so a reader gets the text without seeking
    // first.
    EXPECT_EQ(p->RichText->GetPosition(), 0);
    EXPECT_FALSE(t->Transparent);
    EXPECT_EQ(t->W, 64);
    EXPECT_EQ(Saved(*t), BlockBuilder().Entry(7, block).bytes);
}

TEST(TextItem, ShortBlocksAndEmptyPageCounts)
{
    auto t = std::make_shared<TLEDText>();
    t->AddPage();
    t->Transparent = true;
    // Ends before the transparency flag: it stays true and the pages stay.
    LoadInto(t, BlockBuilder().Str("n").I32(0).U32(0).I32(0).I32(0).I32(5).I32(6).U32(0).I32(0));
    EXPECT_TRUE(t->Transparent);
    EXPECT_EQ(t->PageCount(), 1);
    EXPECT_EQ(t->W, 5);
    // Unlike the block before it, this one is complete up to the page count, so the page survives
    // because of the zero and not because reading stopped.
    LoadInto(t, TextHead(-1, 0));
    EXPECT_EQ(t->PageCount(), 1);  // a count of 0 keeps the pages held
}

TEST(TextItem, PixelBlobsAreConsumedWholeAndTakenOnlyWhenTheyFit)
{
    auto rtf = Bytes({'r', 't', 'f'});
    struct Case { const char* what; int32_t w, h; int32_t c; bool taken; };
    // A blob is taken when w * h * 4 equals its byte count and both sides are in range. The
    // negative case multiplies to a matching 8, so the sign itself must be checked. In the last
    // case 0x40000001 * 4 is 0x100000004, which wraps to 4 in 32 bits and would match the 16
    // bytes; the product needs a wider type.
    for (const auto& c : {Case{"exact", 1, 2, 8, true}, Case{"count too small", 2, 2, 8, false},
                          Case{"count too large", 1, 1, 12, false}, Case{"no width", 0, 2, 8, false},
                          Case{"negative side", -1, -2, 8, false}, Case{"side too large", 16385, 1, 8, false},
                          Case{"product wraps in 32 bits", 0x40000001, 4, 16, false}}) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> blob(static_cast<size_t>(std::max(c.c, 0)), 0xAB);
        BlockBuilder page = PageHead(c.w, c.h).I32(c.c).Raw(blob).I32(3).Raw(rtf);
        auto t = LoadInto(std::make_shared<TLEDText>(), TextHead(0, 1).Block(page));
        ASSERT_EQ(t->PageCount(), 1);
        TTextData* p = t->Page(0);
        EXPECT_EQ(p->Image.Width(), c.taken ? c.w : 0);
        // The rich text after the blob is found in every case.
        ASSERT_EQ(p->RichText->Size(), 3);
        // Had the blob been skipped by the computed size instead of its stored count, this byte
        // could be 0xAB from the filler.
        EXPECT_EQ(p->RichText->Memory()[0], 'r');
    }
}

TEST(TextItem, PageDataEndingEarlyIsAReadError)
{
    struct Case { const char* what; BlockBuilder page; };
    // Here a count promises more bytes than follow: 64 against 2, then 100 against 1. The 64 does
    // match a 4 x 4 image, so the error comes from the read and not from the size check. A block
    // that merely stops between fields is accepted instead.
    for (const auto& c : {Case{"pixels", PageHead(4, 4).I32(64).Raw(HexBytes("0102"))},
                          Case{"legacy bytes", BlockBuilder().Str("t").U32(0).I32(0).I32(0).I32(0).I32(0)
                                                   .Str("").I32(100).Raw(HexBytes("01"))}}) {
        SCOPED_TRACE(c.what);
        auto t = std::make_shared<TLEDText>();
        EXPECT_THROW(LoadInto(t, TextHead(0, 1).Block(c.page)), EReadError);
    }
}

TEST(ClockItem, BlockRoundTripsAndFontsMapToQt)
{
    BlockBuilder block = ClockBlock(true);
    auto clock = LoadInto(std::make_shared<TLEDTime>(), block);
    EXPECT_EQ(clock->FixedText, QStringLiteral("上海"));
    EXPECT_EQ(clock->FixedTextFont.Name, QStringLiteral("黑体"));
    EXPECT_EQ(clock->FixedTextFont.Charset, 134);
    EXPECT_EQ(clock->Reserved6, 2.5);
    EXPECT_TRUE(clock->ReservedFlag);
    EXPECT_EQ(clock->W, 120);
    EXPECT_TRUE(clock->ShowDate);
    EXPECT_TRUE(clock->ShowWeekday);
    EXPECT_EQ(clock->SecondHandWidth, 3);
    EXPECT_EQ(Saved(*clock), BlockBuilder().Entry(8, block).bytes);

    QFont f = clock->FixedTextFont.ToQFont();
    EXPECT_EQ(f.family(), QStringLiteral("黑体"));
    EXPECT_EQ(f.pointSize(), 14);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_EQ(clock->FixedTextFont.Color32(), 0xFFFF0000u);  // 0x0000FF is red in the stored order
    // Style is a set of bits: 12 is 4 + 8, underline and strike-out, while the 1 of the fixed text
    // font above is bold.
    QFont w = clock->WeekdayFont.ToQFont();
    EXPECT_TRUE(w.underline());
    EXPECT_TRUE(w.strikeOut());
    EXPECT_EQ(TFont().Color32(), clBlack32);  // window text
    TFont pixels;
    pixels.Size = -20;  // negative sizes are heights in pixels
    EXPECT_EQ(pixels.ToQFont().pixelSize(), 20);
    // Plain negation fails here, since 2147483648 does not fit in an int32_t.
    pixels.Size = INT32_MIN;  // as a damaged file may hold it
    EXPECT_GT(pixels.ToQFont().pixelSize(), 0);
}

TEST(ClockItem, DefaultsShortBlocksAndWindowSize)
{
    auto clock = std::make_shared<TLEDTime>();
    EXPECT_EQ(clock->FixedText, QStringLiteral("北京"));
    EXPECT_EQ(clock->MinuteMarkColor, 0xFF00FF00u);
    EXPECT_EQ(clock->MinuteHandColor, 0xFFFFFF00u);
    EXPECT_EQ(clock->HourHandEndWidth, 10);
    EXPECT_TRUE(clock->IsValid());

    // The block stops before the second hand width, so the field stays at 1 instead of the 3 a
    // full block carries.
    LoadInto(clock, ClockBlock(false));
    EXPECT_EQ(clock->SecondHandWidth, 1);
    // This block stops after the position, so the transparency flag and the hand lengths keep
    // their defaults.
    auto fresh = LoadInto(std::make_shared<TLEDTime>(), BlockBuilder().Str("c").I32(0).U32(0).I32(0).I32(0));
    EXPECT_TRUE(fresh->Transparent);
    EXPECT_EQ(fresh->HourHandLength, 30);

    // The clock area follows the window, whatever the block held.
    auto window = WindowOf(320, 160);
    window->AddContent(clock);
    clock->SetOwnerWindow(window);
    EXPECT_EQ(clock->W, 320);
    EXPECT_EQ(clock->H, 160);
    // Detaching clears the owner but keeps the last size; the clock does not return to the 120 its
    // block held.
    clock->SetOwnerWindow(nullptr);
    EXPECT_EQ(clock->W, 320);
    EXPECT_EQ(clock->Owner(), nullptr);
}
