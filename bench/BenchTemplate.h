#pragma once
// The plain template "Bench", written into folder as a template file and
// loaded from it, as a user's template would be; what the portfolio
// benches lay their artworks out with.
#include <filesystem>
#include <string>

#include "model/Template.h"
#include "model/TemplateLibrary.h"
#include "platform/xml/XMLDocument.h"

inline Template* LoadBenchTemplate(const std::filesystem::path& folder)
{
    TXMLDocument document;
    IXMLNode root = document.AddChild("Templates");
    Template("Bench").SaveToXml(root);
    const std::string path = (folder / "bench.vtp").string();
    document.SaveToFile(path);
    TemplateLibrary::Instance()->LoadFile(path, false);
    return TemplateLibrary::Instance()->FindTemplate("Bench");
}
