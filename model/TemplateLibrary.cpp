#include "model/TemplateLibrary.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "model/Options.h"
#include "model/XmlHelpers.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegularFile.h"
#include "platform/xml/XMLDocument.h"
#include "platform/xml/XMLError.h"

namespace {

TemplateLibrary* instance = nullptr;

// What a name that is no regular file leads to, for a message.
std::string KindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

} // namespace

TemplateLibrary* TemplateLibrary::Instance()
{
    if (!instance)
        instance = new TemplateLibrary();
    return instance;
}

void TemplateLibrary::FreeInstance()
{
    delete instance;
    instance = nullptr;
}

TemplateLibrary::TemplateLibrary()
{
    userFolder_ = Options::Instance()->GetAppDataFolder() + "Templates/";
    std::error_code ignored;
    std::filesystem::create_directory(userFolder_, ignored);
    Load();
}

TemplateLibrary::~TemplateLibrary()
{
    // A file that could not be read whole, with no copy kept, may still be
    // repaired by hand.
    if (!userFileDamaged_)
        SaveUserFile();
}

void TemplateLibrary::SaveUserFile()
{
    const std::string user = UserFile();
    if (notAFile_) {
        // A FIFO, a device or a link to one holds no templates, and a save
        // is not renamed over it: its name goes, the same one only, and the
        // user's templates take it. Whatever the name led to stays.
        struct stat now {};
        if (::lstat(user.c_str(), &now) == 0) {
            if (std::make_pair(now.st_dev, now.st_ino) != *notAFile_ || ::unlink(user.c_str()) != 0)
                return;
        } else if (errno != ENOENT) {
            return;
        }
    }
    Save(user);
}

bool TemplateLibrary::Load()
{
    const bool shipped = LoadTemplates(Options::Instance()->GetInstallFolder() + "templates.vtp", true, true);
    // The user's own templates are read even without the shipped ones, so
    // the save at exit never writes a file that lacks them.
    const std::string user = UserFile();
    std::error_code error;
    const bool exists = std::filesystem::exists(user, error);
    shadowed_.clear();
    userFileDamaged_ = false;
    notAFile_.reset();
    setAside_.clear();
    // Only a regular file holds templates; anything else is named, and
    // nothing of it is read or linked.
    struct stat target {};
    struct stat name {};
    if (::stat(user.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && ::lstat(user.c_str(), &name) == 0) {
        const bool link = S_ISLNK(name.st_mode);
        const std::string kind = (link ? "a link to " : "") + KindOfFile(target.st_mode);
        if (S_ISDIR(target.st_mode) && !link) {
            // A folder is not taken away: the templates are not saved.
            userFileDamaged_ = true;
            setAside_ = "Your template file '" + user + "' is not a template file: it is " + kind +
                        ". Your own templates are not saved until it is moved away.";
        } else {
            notAFile_ = std::make_pair(name.st_dev, name.st_ino);
            setAside_ = "Your template file '" + user + "' is not a template file: it is " + kind +
                        ". Your own templates are written in its place when the program closes.";
        }
        return shipped;
    }
    if (LoadTemplates(user, false, false, &shadowed_) || !exists)
        return shipped;
    // What the user had is kept before anything is written over it, and
    // the user hears what was set aside at once.
    const std::string why = GetText();
    std::string keepError;
    const std::string kept = KeepUserFileAside(&keepError);
    userFileDamaged_ = kept.empty();
    setAside_ = "Not all of your own templates can be used:\n\n" + why + "\n\n" +
                (kept.empty() ? "Your template file '" + user + "' could not be kept aside (" + keepError +
                                    "): it is left as it is, and changes to your templates are not saved."
                              : "Your template file as it was is kept as '" + kept + "'.");
    return shipped;
}

std::string TemplateLibrary::TakeSetAsideText()
{
    return std::exchange(setAside_, std::string());
}

std::string TemplateLibrary::KeepUserFileAside(std::string* error) const
{
    const std::string user = UserFile();
    // Only the regular file that is open here is linked, whatever the name
    // leads to by now.
    struct stat info {};
    const int fd = OpenOnlyRegularFile(user, O_RDONLY | O_NONBLOCK, info);
    if (fd < 0) {
        *error = RefusalReason(errno);
        return {};
    }
    // Without /proc the name is linked, just found to be a regular file.
    const std::string opened =
        ::access("/proc/self/fd", X_OK) == 0 ? "/proc/self/fd/" + std::to_string(fd) : user;
    // A link costs no space and cannot be left half written; the file's
    // next save replaces the user's name only. An earlier kept file stays.
    std::string kept;
    for (int n = 1; n <= 100 && kept.empty(); ++n) {
        const std::string name = user + ".bad" + (n > 1 ? std::to_string(n) : std::string());
        if (::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            kept = name;
        else if (errno != EEXIST)
            break;
    }
    if (kept.empty())
        *error = std::strerror(errno);
    ::close(fd);
    return kept;
}

bool TemplateLibrary::LoadFile(const std::string& path, bool clear)
{
    return LoadTemplates(path, clear, false);
}

bool TemplateLibrary::Import(const std::string& path)
{
    const size_t before = templates_.size();
    if (!LoadTemplates(path, false, false, nullptr, true))
        return false;
    // A received template carries only files its pages use, and its
    // pictures pass what every picture passes before a decoder sees it: a
    // template holding another is not taken in, and the user hears which
    // and why.
    std::string refused;
    for (size_t i = before; i < templates_.size();) {
        const std::string why = templates_[i]->RefusedFiles();
        if (why.empty()) {
            ++i;
            continue;
        }
        refused += (refused.empty() ? "" : "\n") + ("The template \"" + templates_[i]->GetName() +
                                                     "\" was not imported. " + why);
        templates_.erase(templates_.begin() + std::ptrdiff_t(i));
    }
    if (refused.empty())
        return true;
    SetText(refused);
    return false;
}

bool TemplateLibrary::LoadTemplates(const std::string& path, bool clear, bool shipped,
                                    std::vector<std::unique_ptr<Template>>* shadowed, bool allOrNothing)
{
    try {
        TXMLDocument document;
        document.LoadFromFile(path, Template::kMaxFileSize);
        IXMLNode root = document.ChildNode("Templates");
        if (root.IsNull()) {
            SetText("The file '" + path + "' is not a template file: it holds no list of templates.");
            return false;
        }
        if (clear)
            templates_.clear();
        const size_t before = templates_.size();
        std::string refused;
        for (const IXMLNode& node : root.ChildNodes()) {
            if (node.NodeName() != "Template")
                continue;
            const std::string name = GetChildValue(node, "Name");
            const bool taken = FindTemplate(name) != nullptr; // first come, first kept
            if (taken && !shadowed)
                continue;
            auto item = std::make_unique<Template>(name);
            if (!item->LoadFromXml(node))
                continue;
            if (const std::string why = item->CheckBounds(); !why.empty()) {
                refused += (refused.empty() ? "" : "\n") + why;
                continue;
            }
            if (!shipped)
                item->SetBuiltin(false);
            (taken ? *shadowed : templates_).push_back(std::move(item));
        }
        if (!refused.empty()) {
            if (allOrNothing)
                templates_.erase(templates_.begin() + std::ptrdiff_t(before), templates_.end());
            SetText(refused);
            return false;
        }
        return true;
    } catch (const EDOMParseError& error) {
        // The reader names the file, what it met and where.
        SetText(error.what());
        return false;
    } catch (const std::exception&) {
        SetText("Failed to load the template file '" + path + "'");
        return false;
    }
}

bool TemplateLibrary::Save(const std::string& path)
{
    try {
        TXMLDocument document;
        document.SetNodeAutoIndent(true);
        IXMLNode root = document.AddChild("Templates");
        for (const auto& item : templates_)
            if (!item->IsBuiltin())
                item->SaveToXml(root);
        // Hidden copies belong in the user's own file only; an exported
        // file offers every template it holds.
        if (IsUserFile(path))
            for (const auto& item : shadowed_)
                item->SaveToXml(root);
        document.SaveToFile(path);
        return true;
    } catch (const EFCreateError& error) {
        SetText(std::string("Failed to save the templates. ") + error.what());
    } catch (const EWriteError& error) {
        SetText(std::string("Failed to save the templates. ") + error.what());
    } catch (const std::exception&) {
        SetText("Failed to save the template file '" + path + "'");
    }
    return false;
}

bool TemplateLibrary::IsUserFile(const std::string& path) const
{
    const std::string user = UserFile();
    if (path == user)
        return true;
    std::error_code error;
    return std::filesystem::equivalent(path, user, error);
}

Template* TemplateLibrary::GetTemplate(int index)
{
    if (index < 0 || index >= GetCount()) {
        SetText("Template not found.");
        return nullptr;
    }
    return templates_[index].get();
}

Template* TemplateLibrary::FindTemplate(const std::string& name)
{
    for (const auto& item : templates_)
        if (item->GetName() == name)
            return item.get();
    SetText("Template not found.");
    return nullptr;
}

Template* TemplateLibrary::GetDefaultTemplate() const
{
    return templates_.empty() ? nullptr : templates_.front().get();
}

Template* TemplateLibrary::AddTemplate(const std::string& name)
{
    return CopyTemplate(name, GetDefaultTemplate());
}

Template* TemplateLibrary::CopyTemplate(const std::string& name, const Template* source)
{
    if (templates_.empty())
        return nullptr;
    auto item = std::make_unique<Template>(name);
    if (source)
        item->CopyFrom(source);
    else
        item->AddDefaultStaticFiles(); // a template always carries the built-in files
    templates_.push_back(std::move(item));
    return templates_.back().get();
}

bool TemplateLibrary::RemoveTemplate(Template* item)
{
    if (!item || item->IsBuiltin())
        return false;
    for (auto it = templates_.begin(); it != templates_.end(); ++it) {
        if (it->get() == item) {
            templates_.erase(it);
            return true;
        }
    }
    return false;
}
