// The program file (".gmv") as the main form reads it at start-up: the content tree, the screen
// sizes that size the play bitmap, and the timing list and play days of the programs. A file that
// loads is written again; that image must read back and write the same bytes.
#include <cmath>
#include <cstring>

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "LEDViews.h"

namespace {

QByteArray Image(TLEDViews& views)
{
    return FuzzSaved([&](TMemoryStream& out) { views.SaveToStream(out); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    FuzzStartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryStream in;
    FuzzFill(in, data, size);
    TLEDViews views;
    try {
        if (!views.LoadFromStream(in))
            return 0;
    } catch (const Exception&) {
        return 0;
    }
    for (int32_t i = 0; i < views.GetCount(); ++i) {
        TLEDView* view = views.Get(i);
        // The shell sizes its play bitmap and play window from these.
        if (view->Rec.Width < 0 || view->Rec.Height < 0 || view->Rec.Width > TLEDView::MaxScreenSide ||
            view->Rec.Height > TLEDView::MaxScreenSide)
            __builtin_trap();
        view->BuildTimingList();
        for (int32_t k = 0; k < view->GetItemCount(); ++k)
            if (auto* program = NodeObject<TLEDItem>(view->GetItems()->Get(k)))
                program->IsPlayDay(45000.5);
    }
    const QByteArray first = Image(views);
    TMemoryStream again;
    FuzzFill(again, first.constData(), static_cast<size_t>(first.size()));
    TLEDViews reread;
    if (!reread.LoadFromStream(again) || Image(reread) != first)
        __builtin_trap();
    return 0;
}
