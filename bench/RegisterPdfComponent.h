#pragma once
// Registers the PDF document component in the registry of the run (the
// bench's own, through its work folder), so that the generators find it.
// The target defines where the component and the registration tool are.
#include <cstdio>
#include <cstdlib>
#include <string>

inline bool RegisterPdfComponent()
{
    if (std::system((std::string("'") + REGSVR_TOOL + "' /s '" + QUORVEX_PDF_MODULE + "' >/dev/null 2>&1").c_str()) == 0)
        return true;
    std::fprintf(stderr, "cannot register %s\n", QUORVEX_PDF_MODULE);
    return false;
}
