/*
 * Builds a Joliet disc image in memory from folders on disk and hands it to the burning library as
 * a byte source. AddData checks the top folder, then AddFolder and AddEntries walk it depth first,
 * adding each subfolder and regular file under the image's root. AddFolder keeps the folders being
 * walked in folderChain_ so that a link back to an ancestor is refused. A name, file type, access
 * or clash problem ends the walk with an error, and entries already added stay in the image.
 * CreateImageSource writes the image with Joliet long names, UTF-16 and longer paths switched on.
 */
#include "platform/imapi/JolietDiscMaster.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/imapi/BurnLibraries.h"

namespace imapi {
namespace {

// With long names switched on the format holds up to 103 characters of
// UTF-16: one outside the Basic Multilingual Plane takes two.
constexpr size_t kMaxJolietName = 103;

// Readability is tested by opening the path read-only and closing it at once; flags adds
// O_DIRECTORY for folders, so a path that is not a folder fails too.
bool Readable(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

JolietDiscMaster::JolietDiscMaster()
{
    // image_ stays null when the burning libraries cannot be started; AddData then returns
    // IMAPI_E_GENERIC and CreateImageSource returns null.
    if (StartBurnLibraries())
        iso_image_new("PORTFOLIO", &image_);
    if (image_) {
        // A link on disk becomes the file or folder it points to.
        iso_tree_set_follow_symlinks(image_, 1);
    }
}

JolietDiscMaster::~JolietDiscMaster()
{
    // Releases the image only when the constructor made one.
    if (image_)
        iso_image_unref(image_);
}

HRESULT JolietDiscMaster::QueryInterface(REFIID iid, void** object)
{
    // Answers for IUnknown and IJolietDiscMaster only.
    return QueryInterfaceImpl<IJolietDiscMaster>(iid, object, {IID_IUnknown, IID_IJolietDiscMaster});
}

// Returns an empty string for a name the disc can take, else a phrase that completes a sentence
// about the name.
std::string JolietDiscMaster::NameProblem(const std::string& name)
{
    const std::u16string wide = WideFromUtf8(name);
    // A name that does not come back byte for byte from UTF-16 is taken as invalid UTF-8.
    if (Utf8FromWide(wide) != name)
        return "is not valid UTF-8";
    if (wide.size() > kMaxJolietName) {
        // Counts characters by skipping low surrogates (0xDC00 to 0xDFFF), the second half of each
        // pair: 60 emoji fill 120 places but count 60, so the first message is chosen; 110 plain
        // letters count 110 and get the second.
        const size_t characters = static_cast<size_t>(
            std::count_if(wide.begin(), wide.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; }));
        if (characters <= kMaxJolietName)
            return "is longer than a disc takes: its " + std::to_string(characters) + " characters need " +
                   std::to_string(wide.size()) + " of the 103 places a name has (a character such as an emoji "
                                                 "takes two)";
        return "is longer than 103 characters";
    }
    for (char16_t c : wide)
        if (c < 0x20 || c == u'*' || c == u'/' || c == u':' || c == u';' || c == u'?' || c == u'\\')
            return "holds one of the characters * / : ; ? \\ or a control character";
    return {};
}

HRESULT JolietDiscMaster::AddData(const OLECHAR* folder, LONG overwrite)
{
    if (!folder)
        return E_POINTER;
    if (!image_)
        return IMAPI_E_GENERIC;
    std::string path = Utf8FromWide(folder);
    // Trailing slashes go but a lone "/" stays: "/home/a/docs//" becomes "/home/a/docs".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return STG_E_PATHNOTFOUND;
    if (!Readable(path, O_DIRECTORY))
        return STG_E_ACCESSDENIED;
    // Each top-level call starts with an empty chain of ancestors.
    folderChain_.clear();
    return AddFolder(iso_image_get_root(image_), path, overwrite != 0);
}

HRESULT JolietDiscMaster::AddFolder(IsoDir* parent, const std::string& path, bool overwrite)
{
    struct stat self{};
    if (::stat(path.c_str(), &self) != 0)
        return E_ACCESSDENIED;
    // A link back to a folder above would make the disc endless.
    const auto id = std::make_pair(self.st_dev, self.st_ino);
    if (std::find(folderChain_.begin(), folderChain_.end(), id) != folderChain_.end())
        return E_INVALIDARG;
    folderChain_.push_back(id);
    const HRESULT hr = AddEntries(parent, path, overwrite);
    // Popping after the walk keeps only ancestors in the chain: one folder reached from two
    // sibling branches is added twice, not refused.
    folderChain_.pop_back();
    return hr;
}

HRESULT JolietDiscMaster::AddEntries(IsoDir* parent, const std::string& path, bool overwrite)
{
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    // All names are gathered before anything is added, so a listing error fails before this folder
    // gets any entries.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        return E_ACCESSDENIED;
    // Sorting fixes the order entries are added in, whatever order the directory lists them.
    std::sort(entries.begin(), entries.end());

    for (const std::filesystem::path& entry : entries) {
        const std::string name = entry.filename().string();
        // One bad name ends the whole add; NameProblem gives the reason for a message.
        if (!NameProblem(name).empty())
            return IMAPI_E_BADJOLIETNAME;
        struct stat st{};
        if (::stat(entry.c_str(), &st) != 0)
            return E_ACCESSDENIED; // a dangling link or a file that went away
        const bool isDir = S_ISDIR(st.st_mode);
        if (!isDir && !S_ISREG(st.st_mode))
            return E_INVALIDARG; // devices, pipes and sockets hold no data to burn

        IsoNode* existing = nullptr;
        // A folder meeting a folder of the same name merges into it; any other clash fails unless
        // overwrite is set, which removes the old node first.
        if (iso_dir_get_node(parent, name.c_str(), &existing) == 1 && existing) {
            const bool mergeFolders = isDir && iso_node_get_type(existing) == LIBISO_DIR;
            if (!mergeFolders) {
                if (!overwrite)
                    return IMAPI_E_FILEEXISTS;
                iso_node_remove(existing);
                existing = nullptr;
            }
        }

        if (isDir) {
            // existing is non-null here only when it is a folder being merged into.
            IsoDir* dir = reinterpret_cast<IsoDir*>(existing);
            if (!dir && iso_tree_add_new_dir(parent, name.c_str(), &dir) < 0)
                return E_OUTOFMEMORY;
            if (!Readable(entry, O_DIRECTORY))
                return E_ACCESSDENIED;
            if (const HRESULT hr = AddFolder(dir, entry.string(), overwrite); FAILED(hr))
                return hr;
        } else {
            // Checked now: a file that cannot be read would otherwise fail the
            // write halfway through the disc.
            if (!Readable(entry, 0))
                return E_ACCESSDENIED;
            // Adds the file by its path on disk; with links followed, a link adds the file it
            // points to.
            if (iso_tree_add_node(image_, parent, entry.c_str(), nullptr) < 0)
                return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

::burn_source* JolietDiscMaster::CreateImageSource()
{
    if (!image_)
        return nullptr;
    IsoWriteOpts* opts = nullptr;
    // Any failure in this method returns null.
    if (iso_write_opts_new(&opts, 0) < 0)
        return nullptr;
    iso_write_opts_set_joliet(opts, 1);
    // Names go on the disc as they are: cut or changed names break the
    // links between the pages.
    iso_write_opts_set_joliet_long_names(opts, 1);
    iso_write_opts_set_joliet_utf16(opts, 1);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    ::burn_source* source = nullptr;
    if (iso_image_create_burn_source(image_, opts, &source) < 0)
        source = nullptr;
    // The options are freed once the source is made, whether or not that succeeded.
    iso_write_opts_free(opts);
    return source;
}

} // namespace imapi
