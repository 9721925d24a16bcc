/*
 * Checks a screen's program list and its saved form without playing anything. The stream tests
 * compare a saved screen with bytes written out by hand, then load damaged or unusual bytes and
 * look at what remains. SaveToStream writes a four-byte tag in front, while LoadFromStream expects
 * the stream to stand just after it, so a test that reads back a saved screen skips the tag first.
 */
#include <gtest/gtest.h>

#include "LEDView.h"
#include "TestSupport.h"

namespace {

// Copies the whole stream whatever its position is, so it can be used after a load has read to the
// end.
std::vector<uint8_t> Contents(TMemoryStream& m) { return {m.Memory(), m.Memory() + m.Size()}; }

// Writing leaves the position at the end; it is set back so the next load starts at the first
// byte.
void Fill(TMemoryStream& m, const std::vector<uint8_t>& bytes)
{
    m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    m.SetPosition(0);
}

// The block starts with its own length, 0x3E = 62 bytes, low byte first: 4 + 6 for the name, 16
// for the position and size, 16 for the next four values, 4 single bytes and 16 for the crop.
const char* kDefaultScreenBlock = "3E000000 03000000 3E66 3A79 4F5C"  // name
                                  "00000000 00000000 00000000 00000000"  // left top width height
                                  "00000000 00000000 00000000 00000000"  // file fit colour reserved1
                                  "00 00 00 00"                          // reserved 2-4, selected
                                  "00000000 00000000 0000803F 0000803F";  // crop

}  // namespace

TEST(Screen, DefaultsNamesAndProgramList)
{
    auto v = std::make_shared<TLEDView>();
    EXPECT_EQ(v->Rec.Empty, 1);
    EXPECT_EQ(v->GetLevel(), 1);
    EXPECT_EQ(v->ItemIndex(), 0);
    auto a = v->NewItem();
    auto b = v->NewItem();
    EXPECT_EQ(v->Rec.Empty, 0);
    EXPECT_EQ(a->GetName(), QStringLiteral("节目1"));
    EXPECT_EQ(b->GetName(), QStringLiteral("节目2"));
    auto w = Supports<ILEDItem>(b)->NewWindow();
    EXPECT_EQ(v->FindOwnerItem(w), b);
    EXPECT_EQ(v->IndexOfOwnerItem(w), 1);
    // A window that is in no program of this screen has no owner, and the index says so with -1.
    EXPECT_EQ(v->IndexOfOwnerItem(std::make_shared<TLEDWindow>()), -1);

    v->SetItemIndex(7);
    EXPECT_EQ(v->ItemIndex(), 0);
    v->SetItemIndex(1);
    EXPECT_EQ(v->ItemIndex(), 1);

    v->RemoveItem(a);
    v->Rec.Name = "x";
    // Besides numbering the programs from 1 again, this puts the screen's own name back to its
    // default, replacing the "x" set above.
    v->RenumberNames();
    EXPECT_EQ(v->GetName(), QStringLiteral("显示屏"));
    EXPECT_EQ(b->GetName(), QStringLiteral("节目1"));
    v->RemoveItem(b);
    EXPECT_EQ(v->Rec.Empty, 1);
    EXPECT_EQ(v->NewItem()->GetName(), QStringLiteral("节目1"));  // the counter starts again
    v->SetItemIndex(5);
    v->ClearItems();
    v->SetItemIndex(3);
    EXPECT_EQ(v->ItemIndex(), -1);
}

TEST(ScreenFile, DefaultScreenGoldenBytesAndRoundTrip)
{
    auto v = std::make_shared<TLEDView>();
    TMemoryStream m;
    v->SaveToStream(m);
    // 4 bytes of tag, 4 of block length, 0x3E of block and 4 of program count make 74 in total.
    EXPECT_EQ(HexString(m.Memory(), m.Size()),
              HexString(HexBytes((std::string("00000001") + kDefaultScreenBlock + "00000000").c_str()).data(),
                        4 + 4 + 0x3E + 4));

    TLEDViewRec r;
    r.Name = "Front";
    r.Left = -5;
    r.Top = 7;
    r.Width = 640;
    r.Height = 32;
    r.BackgroundFile = "D:\\bg\\a.png";
    r.BackgroundFit = 2;
    r.BackgroundColor = 0x80112233;
    r.Reserved1 = 9;
    r.Reserved2 = 1;
    r.Reserved3 = 2;
    r.Reserved4 = 3;
    r.Selected = 1;
    r.CropLeft = 0.25f;
    r.CropBottom = 0.5f;
    v->Rec = r;
    v->NewItem();
    auto p2 = v->NewItem();
    Supports<ILEDItem>(p2)->NewWindow();

    TMemoryStream saved;
    v->SaveToStream(saved);
    // Skips the tag, which a caller of LoadFromStream has already consumed.
    saved.SetPosition(4);
    auto back = std::make_shared<TLEDView>();
    back->LoadFromStream(saved);
    EXPECT_EQ(saved.Remaining(), 0);
    // The flag is not taken from the record as set above: with two programs loaded the screen is
    // no longer empty.
    r.Empty = 0;
    EXPECT_EQ(back->Rec, r);
    ASSERT_EQ(back->GetItemCount(), 2);
    // The counter holds the number for the next new program, one more than the count of 2 in the
    // file.
    EXPECT_EQ(back->ItemCounter(), 3);
    EXPECT_EQ(Supports<ILEDItem>(back->GetItems()->Get(1))->GetWindows()->GetCount(), 1);
    TMemoryStream again;
    back->SaveToStream(again);
    EXPECT_EQ(Contents(again), Contents(saved));
}

TEST(ScreenFile, ShortBlocksUnknownProgramsAndHostileCounts)
{
    // A block that stops before the crop loads the full crop; the other fields keep their values.
    auto v = std::make_shared<TLEDView>();
    // Both values differ from the defaults, so it shows which fields a short block resets and
    // which it leaves alone.
    v->Rec.CropLeft = 0.5f;
    v->Rec.Width = 99;
    TMemoryStream m;
    // The length of 10 covers 4 + 2 bytes of name and 4 of left, so the block ends before the
    // width. A negative program count is read as no programs.
    Fill(m, HexBytes("0A000000 01000000 4100 05000000"  // name "A", left 5
                     "FFFFFFFF"));                      // program count -1
    v->LoadFromStream(m);
    EXPECT_EQ(v->Rec.Name, "A");
    EXPECT_EQ(v->Rec.Left, 5);
    EXPECT_EQ(v->Rec.Width, 99);
    EXPECT_EQ(v->Rec.CropLeft, 0.0f);
    EXPECT_EQ(v->Rec.CropRight, 1.0f);
    EXPECT_EQ(v->GetItemCount(), 0);

    // Count 3: a program, an unknown entry (its block skipped), a program.
    auto program = std::make_shared<TLEDItem>();
    TMemoryStream entry;
    program->SaveToStream(entry);
    TMemoryStream file;
    auto head = HexBytes("00000000 03000000");
    file.WriteBuffer(head.data(), 8);
    file.WriteBuffer(entry.Memory(), entry.Size());
    auto unknown = HexBytes("00010000 02000000 AABB");  // a window tag
    file.WriteBuffer(unknown.data(), static_cast<int64_t>(unknown.size()));
    file.WriteBuffer(entry.Memory(), entry.Size());
    file.SetPosition(0);
    v->LoadFromStream(file);
    EXPECT_EQ(v->GetItemCount(), 2);
    // The counter follows the count of 3 stored in the file, not the two programs that were kept,
    // so it becomes 4.
    EXPECT_EQ(v->ItemCounter(), 4);
    EXPECT_EQ(file.Remaining(), 0);

    // A huge count over a short tail stops at the data's end; a program cut short is left out.
    TMemoryStream hostile;
    auto h = HexBytes("00000000 FFFFFF7F");
    hostile.WriteBuffer(h.data(), 8);
    hostile.WriteBuffer(entry.Memory(), entry.Size());
    // The second entry lacks its last three bytes and is dropped whole instead of being kept half
    // filled.
    hostile.WriteBuffer(entry.Memory(), entry.Size() - 3);
    hostile.SetPosition(0);
    v->LoadFromStream(hostile);
    EXPECT_EQ(v->GetItemCount(), 1);
    // One more than the stored count would overflow, so the counter stays at the largest value.
    EXPECT_EQ(v->ItemCounter(), INT32_MAX);
}

TEST(Screen, ScreenSizeKeepsEachWindowsCornerAlsoAtTheEndsOfTheRange)
{
    auto v = std::make_shared<TLEDView>();
    auto program = Supports<ILEDItem>(v->NewItem());
    auto near = Supports<ILEDWindowRec>(program->NewWindow());
    auto far = Supports<ILEDWindowRec>(program->NewWindow());
    TWindowRec r = near->GetWindowRec();
    r.Rect = {10, 20, 50, 60};
    near->StoreWindowRec(r);
    r.Rect = {INT32_MAX - 5, INT32_MIN, INT32_MAX, 0};  // sides as a damaged file may hold them
    far->StoreWindowRec(r);
    v->SetScreenSize(100, 80);
    EXPECT_EQ(v->Rec.Width, 100);
    EXPECT_EQ(v->Rec.Height, 80);
    EXPECT_EQ(near->GetWindowRec().Rect, (TRect{10, 20, 110, 100}));
    const TRect f = far->GetWindowRec().Rect;
    EXPECT_EQ(f.Left, INT32_MAX - 5);
    // The right side, INT32_MAX - 5 + 100, does not fit into 32 bits, and still the width has to
    // come out as 100 and the corner has to stay put.
    EXPECT_EQ(f.Top, INT32_MIN);
    EXPECT_EQ(f.Width(), 100);
    EXPECT_EQ(f.Height(), 80);
    // A serial canvas may be wider than any screen; the screen keeps a size the program file reads.
    v->SetScreenSize(40000, -3);
    // Values outside the range are limited to its ends, so -3 becomes 0.
    EXPECT_EQ(v->Rec.Width, TLEDView::MaxScreenSide);
    EXPECT_EQ(v->Rec.Height, 0);
}
