// States of the update window.
#include "app/render/RenderStates.h"
#include "services/TForm7.h"

namespace {

// While the check and the download wait on the server, they offer Cancel.
TForm7* OfferingCancel(TForm7* form)
{
    form->Button2->setVisible(true);
    form->Button2->setEnabled(true);
    return form;
}

// The description's size is unknown until it has come: the bar is busy.
const bool checking = RegisterRenderState("TForm7-checking", [] {
    TForm7* form = OfferingCancel(ShowJobWindowState<TForm7>("Checking for Updates...", 0, 0, false));
    form->SetBarBusy();
    return static_cast<QWidget*>(form);
});
const bool downloading = RegisterRenderState("TForm7-downloading", [] {
    return static_cast<QWidget*>(
        OfferingCancel(ShowJobWindowState<TForm7>("Downloading: VelmoraSetup.run", 412000, 1048576, false)));
});
const bool finished = RegisterRenderState("TForm7-finished", [] {
    return static_cast<QWidget*>(ShowJobWindowState<TForm7>("Finished. Update applied successfully.", 1, 1, true));
});

const bool longError = RegisterRenderState("TForm7-error-long-status", [] {
    return static_cast<QWidget*>(ShowJobWindowState<TForm7>(
        "Error: Operation timed out after 15000 milliseconds with 0 bytes received", 0, 1, true));
});

} // namespace
