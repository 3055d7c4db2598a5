#pragma once
// The library writes the user's template file when it goes; what was there
// before comes back when this goes, so that one fuzz input never shapes the
// next.
#include <filesystem>
#include <string>
#include <system_error>

#include "model/Options.h"
#include "platform/rtl/MemoryStream.h"

class KeptUserTemplates {
public:
    KeptUserTemplates() : file_(Options::Instance()->GetAppDataFolder() + "Templates/templates.vtp")
    {
        std::error_code error;
        had_ = std::filesystem::exists(file_, error);
        if (had_)
            bytes_.LoadFromFile(file_);
    }
    ~KeptUserTemplates()
    {
        std::error_code error;
        if (had_)
            bytes_.SaveToFile(file_);
        else
            std::filesystem::remove(file_, error);
    }
    KeptUserTemplates(const KeptUserTemplates&) = delete;
    KeptUserTemplates& operator=(const KeptUserTemplates&) = delete;

private:
    std::string file_;
    bool had_ = false;
    TMemoryStream bytes_;
};
