#include "TextMovie.h"

#include "LEDText.h"

TTextMovie::TTextMovie()
{
    Engine.SetSteps(kTransitionSteps);
    Engine.SetStepIncrement(1);
}

void TTextMovie::Setup(const std::shared_ptr<TLEDText>& item)
{
    Item = item;
    Prepared = true;
    Length = kItemFrames;
    if (!item)
        return;
    X = item->X;
    Y = item->Y;
    BackColor = item->BackColor;
    Transparent = item->Transparent;
    TTextData* page = item->GetCurrentPage();
    if (!page)
        return;
    PageEffect = page->Effect;
    // A page without a picture has nothing to bring in; an engine of size 0 would divide by its
    // width and height.
    if (PageEffect == 0 || page->Image.Empty())
        return;
    Engine.SetSize(page->Image.Width(), page->Image.Height());
    if (Transparent) {
        page->Image.DrawMode = dmTransparent;
        page->Image.OuterColor = page->BackColor;
    } else {
        page->Image.DrawMode = dmOpaque;
        page->Image.ResetAlpha(255);
    }
    Engine.SetPicture(page->Image);
    // -1 leaves the effect as it is until the next cycle draws a random one.
    Engine.SetEffect(static_cast<uint8_t>(PageEffect));
}

void TTextMovie::RenderFrame(int32_t frame)
{
    (void)frame;
    Output.Clear(BackColor);
    Output.OuterColor = BackColor;
    Output.DrawMode = dmTransparent;
    if (!Prepared || !Item)
        return;
    TTextData* page = Item->GetCurrentPage();
    if (!page)
        return;
    if (PageEffect != 0) {
        if (Counter > kCycleEnd) {
            if (PageEffect == -1)
                Engine.SetRandomEffect();
            Counter = -1;
        }
        ++Counter;
        if (Counter <= kTransitionSteps) {
            if (page->Image.Empty())
                return;
            Engine.SetStep(Counter);
            TBitmap32& out = Engine.Output();
            out.DrawMode = Transparent ? dmTransparent : dmOpaque;
            Output.Draw(X, Y, out);
            return;
        }
    }
    page->Image.DrawMode = Transparent ? dmTransparent : dmOpaque;
    // Also a page without a transition leaves out its background colour.
    if (Transparent)
        page->Image.OuterColor = page->BackColor;
    Output.Draw(X, Y, page->Image);
}
