/*
 * Loads a file that a template carries from disk, from a program resource or from a base64 XML
 * element, and writes it back as such an element. Each load checks its input and fills a complete
 * buffer before Assign replaces bytes, size, name and type together, so a load that returns false
 * changes nothing. NameRefusal, DrawingRefusal and CarryingRefusal each return the end of a
 * refusal sentence, empty when the file passes.
 */
#include "model/StaticFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "FreeImage/FreeBitmap.h"
#include "model/CssAddresses.h"
#include "model/ShownName.h"
#include "platform/resources/Resources.h"
#include "platform/rtl/Base64.h"
#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileName.h"
#include "platform/rtl/RegularFile.h"

namespace {

// Closes the descriptor on every way out.
struct FileHandle {
    // Negative when the open failed, so there is nothing to close.
    int fd;
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

StaticFile::StaticFile(bool builtin) : builtin_(builtin) {}

void StaticFile::Assign(std::unique_ptr<unsigned char[]> data, std::uint32_t size,
                        const std::string& name, const std::string& type)
{
    data_ = std::move(data);
    size_ = size;
    // Cut here, once: the folder and the pages that name the file both take
    // the name from here.
    name_ = FitFileName(name);
    type_ = type;
}

bool StaticFile::LoadFromFile(const std::string& path, const std::string& name, const std::string& type,
                              int64_t maxBytes)
{
    if (path.empty() || name.empty() || type.empty())
        return false;
    int64_t length = 0;
    // The limit is capped at 0xFFFFFFFF so that the length fits the 32-bit size it is cast to
    // below.
    FileHandle file{OpenRegularFile(path, std::min<int64_t>(maxBytes, 0xFFFFFFFFll), length)};
    // An empty file is refused as well, so a loaded file always holds at least one byte.
    if (file.fd < 0 || length <= 0)
        return false;
    const auto size = static_cast<std::uint32_t>(length);
    // The nothrow form turns a failed allocation for a large file into a false return; the
    // resource and XML loads use plain new.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
    if (!buffer)
        return false;
    // A file that shrank under us is not half-loaded.
    if (!FdReadAll(file.fd, buffer.get(), size))
        return false;
    Assign(std::move(buffer), size, name, type);
    return true;
}

bool StaticFile::LoadFromResource(const std::string& resource, const std::string& name, const std::string& type)
{
    if (resource.empty() || name.empty() || type.empty())
        return false;
    const auto bytes = FindResource(resource, "RC_DATA");
    // Empty resources are refused, and so are resources too large for the 32-bit size.
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFull)
        return false;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::memcpy(buffer.get(), bytes.data(), size);
    Assign(std::move(buffer), size, name, type);
    return true;
}

bool StaticFile::LoadFromXml(const IXMLNode& element)
{
    const std::string name = element.GetAttribute("Name").value_or("");
    // A name that SafeFileName would alter is refused, not altered.
    if (name.empty() || SafeFileName(name) != name)
        return false;
    const std::string encoding = element.GetAttribute("Encoding").value_or("");
    if (encoding.empty())
        return false;
    const std::string type = element.GetAttribute("Type").value_or("");
    // Base64 is the only encoding taken; an element missing any of the three attributes is
    // refused.
    if (type.empty() || encoding != "base64")
        return false;
    std::vector<std::uint8_t> decoded;
    // Text that decodes to no bytes is refused too, so an XML load never leaves the file empty.
    if (!Base64Decode(element.Text(), decoded) || decoded.empty() || decoded.size() > 0xFFFFFFFFull)
        return false;
    const auto size = static_cast<std::uint32_t>(decoded.size());
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::memcpy(buffer.get(), decoded.data(), size);
    Assign(std::move(buffer), size, name, type);
    return true;
}

void StaticFile::SaveToXml(IXMLNode element) const
{
    // A file without bytes writes no attributes, so the caller's element stays empty.
    if (element.IsNull() || !data_ || size_ == 0)
        return;
    element.SetAttribute("Name", name_);
    element.SetAttribute("Encoding", "base64");
    element.SetAttribute("Type", type_);
    element.SetText(Base64Encode(data_.get(), size_));
}

bool StaticFile::CopyFrom(const StaticFile* other)
{
    if (!other)
        return false;
    // Copying onto itself reports success and changes nothing.
    if (other == this)
        return true;
    std::unique_ptr<unsigned char[]> buffer;
    std::uint32_t size = 0;
    // A source without bytes leaves a null buffer and size 0, yet its name and type are still
    // taken.
    if (other->size_ > 0 && other->data_) {
        size = other->size_;
        buffer.reset(new unsigned char[size]);
        std::memcpy(buffer.get(), other->data_.get(), size);
    }
    Assign(std::move(buffer), size, other->name_, other->type_);
    return true;
}

std::string StaticFile::NameRefusal(const std::string& name)
{
    // "." and ".." name folders, so they count as no file name.
    if (name.empty() || name == "." || name == "..")
        return "it has no file name";
    if (name.find_first_of("/\\") != std::string::npos)
        return "its name holds a folder separator (\"/\" or \"\\\")";
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Same test as ShownName's: C0 controls, DEL, and C1 controls encoded as 0xC2 followed by
        // 0x80 to 0x9F.
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(name[i + 1]) <= 0x9F))
            return "its name holds a line break or another control character";
        size_t length = 0;
        // Tried at every byte offset; a continuation byte never starts a mark. The length is not
        // needed here.
        if (DirectionMarkAt(name, i, &length))
            return "its name holds a character that sets the direction of text, which makes a file list show "
                   "another name";
    }
    return {};
}

bool StaticFile::IsAutorunName(const std::string& name)
{
    // Exact, case-sensitive match: "Autorun.inf" is not one of these.
    return name == "autorun.inf" || name == "autorun.exe" || name == "autorun.ico";
}

std::string StaticFile::DrawingRefusal() const
{
    return TFreeBitmap::Refusal(data_.get(), size_);
}

std::string StaticFile::CarryingRefusal() const
{
    // Files built into the program, style sheets and autorun files are never refused here,
    // whatever their bytes.
    if (builtin_ || IsStyleSheetName(name_) || IsAutorunName(name_))
        return {};
    const std::string refusal = DrawingRefusal();
    // A file named as a picture is told why the picture is refused; any
    // other (a page, a script, a drawing) is of no kind a template carries.
    if (refusal == kNotAPictureRefusal && !TFreeBitmap::IsArtworkFormat(TFreeBitmap::FormatFromFileName(name_)))
        return kNotCarriedRefusal;
    // Any other refusal, such as one for a picture format the intake reads but refuses, is passed
    // on unchanged.
    return refusal;
}
