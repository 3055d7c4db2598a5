#pragma once
// The preview window's web view with its page and private profile, made by
// the preview module (output/preview/module), a library of its own that the
// window loads at its first preview. The web engine is large: a program
// linked to it maps and relocates it, and starts part of it with the
// application object, on every start, preview or not.
//
// Main thread only.
#include <string>

class QUrl;
class QWebEngineView;
class QWidget;

class PreviewBrowser {
public:
    virtual ~PreviewBrowser() = default;
    // The view, a child of the window it was made for.
    virtual QWidget* Widget() const = 0;
    virtual QWebEngineView* View() const = 0;
    // Forgets the pages shown before (their folders are gone by now), then
    // loads the address.
    virtual void Load(const QUrl& address) = 0;
};

// The module's one export: a browser for the window, or null.
using MakePreviewBrowserProc = PreviewBrowser* (*)(QWidget* window);
inline constexpr const char* kMakePreviewBrowserName = "VelmoraMakePreviewBrowser";
// The module's file name; an installed program has it in its library
// folder, next to its other modules.
inline constexpr const char* kPreviewModuleName = "velmora-preview.so";

// Where an installed program, in programFolder, has the module; the window
// looks there first, then where the build put it.
std::string InstalledPreviewModule(const std::string& programFolder);
