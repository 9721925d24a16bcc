#pragma once
// Controllers and menus as the layout tests set them up and look them over.
#include <QAction>
#include <QMenu>
#include <QString>
#include <cstdint>
#include <memory>

#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"

namespace layouttest {

// A master controller of model with subs sub-controllers of subModel, added to doc; the master
// owns its sub-controllers.
inline TMasterControl* AddMasterWithSubs(TLEDControlHelper& doc, uint8_t model, uint8_t subModel, int subs)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetModel(model);
    TMasterControl* master = m.get();
    for (int i = 0; i < subs; ++i) {
        auto* sub = new TSDFenControl;
        sub->SetModel(subModel);
        sub->SetMaster(master);
    }
    doc.AddControl(std::move(m));
    return master;
}

// The entry of menu, or of one of its submenus, captioned text; nullptr where there is none.
inline QAction* FindAction(QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = FindAction(*a->menu(), text))
                return inner;
    }
    return nullptr;
}

}  // namespace layouttest
