#pragma once
// What the output takes from the layout editor: the one layout document of the run and the
// loading of the auto-saved configuration.
//
// The layout editor lives above this layer, so its frame implements ILayoutProvider and registers
// itself here once it exists; the output never includes the editor's headers.
class TLEDControlHelper;

class ILayoutProvider {
public:
    virtual ~ILayoutProvider() = default;
    // The layout document; the editor creates it with itself and replaces its contents (never
    // the object) when a layout or configuration file is loaded.
    virtual TLEDControlHelper* Document() = 0;
    // Loads the project's auto-saved configuration beside the program into the document, at
    // most once per run; nothing when the file is missing.
    virtual void LoadAutoSavedConfig() = 0;
};

namespace glimora {

// The editor frame registers itself once created and clears the reference (nullptr) before it
// is freed. A missing frame counts as a missing layout: no output is started.
ILayoutProvider* LayoutProvider();
void SetLayoutProvider(ILayoutProvider* provider);

}  // namespace glimora
