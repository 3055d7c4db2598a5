#pragma once
// Every template of the running program: the ones shipped in the install
// folder's "templates.vtp" first, then the user's own from the application
// data folder. One instance for the process, used on the main thread only.
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "model/LastError.h"
#include "model/Template.h"

class TemplateLibrary : public LastError {
public:
    static TemplateLibrary* Instance();
    // Saves the user's templates and frees the library.
    static void FreeInstance();

    TemplateLibrary();
    ~TemplateLibrary();
    TemplateLibrary(const TemplateLibrary&) = delete;
    TemplateLibrary& operator=(const TemplateLibrary&) = delete;

    // The shipped file, then the user's; false when the shipped file failed.
    // A user's file that cannot be read whole, or holds a template past its
    // bounds, is kept under a name of its own beside it (TakeSetAsideText
    // says why and where) and written anew at exit without what was set
    // aside. Where the user's file is no regular file (a FIFO, a device, a
    // link to one), nothing is kept: TakeSetAsideText names it, and at exit
    // a file of the user's templates takes its place, so it is named once.
    bool Load();
    // What the last Load set aside of the user's templates, and where the
    // file was kept, for the user to read once; empty when nothing was.
    // Taking it empties it.
    std::string TakeSetAsideText();
    // Reads one template file of the user's or an imported one: its
    // templates are never built-in. Names already present are skipped.
    // A template past its bounds (Template::CheckBounds) is left out, and
    // false returned with the reason; an import then takes none of them.
    bool LoadFile(const std::string& path, bool clear);
    bool Import(const std::string& path);
    // Writes every template that is not built-in; the old file survives a
    // failure. Only the user's own file also keeps the templates a shipped
    // one hides.
    bool Save(const std::string& path);

    int GetCount() const { return static_cast<int>(templates_.size()); }
    Template* GetTemplate(int index);
    Template* FindTemplate(const std::string& name);
    Template* GetDefaultTemplate() const;
    Template* AddTemplate(const std::string& name);
    Template* CopyTemplate(const std::string& name, const Template* source);
    bool RemoveTemplate(Template* item);

private:
    // shadowed, when given, keeps the templates skipped for a name already
    // present, so that they are written back instead of lost. A template
    // past its bounds is refused, and false returned with the reason;
    // allOrNothing then takes none of the file's templates.
    bool LoadTemplates(const std::string& path, bool clear, bool shipped,
                       std::vector<std::unique_ptr<Template>>* shadowed = nullptr, bool allOrNothing = false);
    std::string UserFile() const { return userFolder_ + "templates.vtp"; }
    bool IsUserFile(const std::string& path) const;
    // Links the user's file, when it is a regular file, under the first
    // free name of "templates.vtp.bad", "templates.vtp.bad2", ...: the
    // path, or empty with *error set.
    std::string KeepUserFileAside(std::string* error) const;
    // Saves the user's templates at exit, in place of what the user's file
    // was at Load when that was no regular file.
    void SaveUserFile();

    std::vector<std::unique_ptr<Template>> templates_;
    std::string userFolder_;
    // The user's file could not be read whole and no copy of it could be
    // kept: it is left as it is at exit.
    bool userFileDamaged_ = false;
    // The user's file was no regular file at Load: what its name was then
    // (device and inode of the name itself), to be replaced at exit.
    std::optional<std::pair<dev_t, ino_t>> notAFile_;
    // What Load set aside and where the file was kept, until taken.
    std::string setAside_;
    // The user's templates whose names a shipped template took (a newer
    // program may ship a name the user already used): not offered, but
    // saved back with the user's file.
    std::vector<std::unique_ptr<Template>> shadowed_;
};
