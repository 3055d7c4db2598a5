// States of the job windows of output/.
#include "app/render/RenderStates.h"
#include "output/TForm15.h"

namespace {

const bool registered = RegisterRenderState("TForm15-progress", [] {
    TForm15* form = ShowJobWindowState<TForm15>("Generating Portfolio...", 4, 10, false);
    form->setWindowTitle("Generating Portfolio");
    return static_cast<QWidget*>(form);
});

// A long open or save: the reader and the writer give no measure, so the
// bar moves as busy.
const bool opening = RegisterRenderState("TForm15-opening-busy", [] {
    TForm15* form = ShowJobWindowState<TForm15>("Opening Landscapes 2024.pfo...", 0, 0, false);
    form->setWindowTitle("Open...");
    form->SetBarBusy();
    return static_cast<QWidget*>(form);
});

// A failure whose status is longer than one line: it wraps, the window grows.
const bool longStatus = RegisterRenderState("TForm15-failure-long-status", [] {
    TForm15* form = ShowJobWindowState<TForm15>(
        "Failure. Authentication failed, please check your username, password and the secure connection type.", 0,
        0, true);
    form->setWindowTitle("E-Mail...");
    return static_cast<QWidget*>(form);
});

} // namespace
