#include "services/Updater.h"

#include "model/MD5.h"
#include "model/Options.h"
#include "model/XmlHelpers.h"
#include "platform/inet/Inet.h"
#include "platform/rtl/PercentEncode.h"
#include "platform/rtl/StringReplace.h"
#include "platform/shell/PrivateCopy.h"
#include "platform/shell/Process.h"
#include "platform/shell/Shell.h"
#include "platform/thread/Thread.h"
#include "platform/xml/XMLDocument.h"
#include "services/ProductAddresses.h"
#include "services/UpdateThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char kAgent[] = "Updater/1.0";
const char kDownloadArea[] = "updates";
// Download folders of earlier checks are removed once they are this old; a
// restart installer started from one may still be running for a while.
constexpr std::time_t kKeepDownloadsSeconds = 24 * 60 * 60;
constexpr size_t kMaxDescription = 1024 * 1024;
// The description is small: a server still sending it after a minute is
// trickling. A download may take as long as its size needs at this rate.
constexpr int kDescriptionDeadlineSeconds = 60;
constexpr int kSlowestDownloadBytesPerSecond = 16 * 1024;

const char kDescription[] = "the update description";
const char kNoConnection[] = "No Internet connection available.";
const char kNoServer[] = "Failed to connect to the update server.";
const char kReadFailed[] = "Failed to read the remote update file.";
const char kParseFailed[] = "Failed to parse the update file.";
const char kNoFiles[] = "This product has no download files set.";
const char kNoFolder[] = "Failed to determine the temporary folder.";
const char kFileServer[] = "Could not connect to the update server.";
const char kCreateFailed[] = "Unable to create the temporary file.";
const char kWriteFailed[] = "Unable to write to the temporary file.";
const char kNoChecksum[] = "Failed to compute the file's checksum.";
const char kBadChecksum[] = "Failed to verify the file's checksum.";
// What an update file may be at most; "512 MB" in the user's words.
constexpr int64_t kMaxDownloadBytes = int64_t{512} << 20;
const char kMaxDownloadWords[] = "512 MB";
const char kExecFailed[] = "Failed to execute the file: ";
const char kStopped[] = "The update was stopped before the file ended: ";
const char kAsRoot[] = "Updates are not installed while the program runs as root. Start it as a normal user "
                       "to update.";

// Only tests of the install steps, which run as root, turn the root rule off.
std::atomic<bool> rootRuleOff{false};

struct Overrides {
    std::mutex lock;
    std::string address;
    std::string caFile;
    int stallSeconds = 0;
    int descriptionDeadlineSeconds = 0;
};

Overrides& TestOverrides()
{
    static Overrides o;
    return o;
}

// The session every request goes through, closed with this object.
class Session {
public:
    // deadlineSeconds 0: the description's deadline.
    Session(const std::function<bool()>& stop, int deadlineSeconds)
    {
        InternetSessionOptions options;
        options.deadlineSeconds = deadlineSeconds > 0 ? deadlineSeconds : kDescriptionDeadlineSeconds;
        {
            Overrides& o = TestOverrides();
            std::lock_guard lock(o.lock);
            options.caFile = o.caFile;
            if (o.stallSeconds > 0)
                options.stallSeconds = o.stallSeconds;
            if (deadlineSeconds == 0 && o.descriptionDeadlineSeconds > 0)
                options.deadlineSeconds = o.descriptionDeadlineSeconds;
        }
        options.stopRequested = stop;
        handle_ = InternetOpen(kAgent, options);
    }
    ~Session() { InternetCloseHandle(handle_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HINTERNET Handle() const { return handle_; }

private:
    HINTERNET handle_ = nullptr;
};

// A request, closed with this object.
struct Request {
    HINTERNET handle = nullptr;
    ~Request() { InternetCloseHandle(handle); }
};

// A whole decimal number (blanks around it allowed); throws otherwise.
int64_t ParseInteger(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        throw std::invalid_argument("not a number");
    int64_t value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        throw std::invalid_argument("not a number");
    return value;
}

// The name becomes one path component of our folder and one segment of the
// server's address: anything that could step outside either is refused.
bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// "host" or "host:port" of an address, for a message.
std::string HostOf(const std::string& address)
{
    const size_t start = address.find("://");
    const size_t from = start == std::string::npos ? 0 : start + 3;
    const size_t end = address.find_first_of("/?#", from);
    return address.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// What went wrong with a request for `what` ("the update description", "the
// update file setup.run"), in the user's words; the given text for causes
// that are no more than a failed connection.
std::string RefusalText(const InternetError& error, const std::string& what, const std::string& otherwise)
{
    switch (error.failure) {
    case InternetFailure::NotHttps:
        return "The address of " + what + " (" + error.address +
               ") is not a secure https address, so nothing was fetched from it.";
    case InternetFailure::RedirectNotHttps:
        return "The update server sent the request for " + what + " on to " + error.address +
               ", which is not a secure https address, so it was not followed.";
    case InternetFailure::TooManyRedirects:
        return "The update server sent the request for " + what + " on to other addresses too many times.";
    case InternetFailure::Untrusted:
        return "The update server " + HostOf(error.address) +
               " showed a certificate that this computer does not trust, so nothing was fetched from it.";
    case InternetFailure::WrongName:
        return "The update server " + HostOf(error.address) +
               " showed a certificate made out for another server name, so nothing was fetched from it.";
    case InternetFailure::ErrorStatus:
        if (error.status == 404 || error.status == 410)
            return "The update server does not have " + what + " (" + error.address + " answered " +
                   std::to_string(error.status) + ": not found).";
        return "The update server refused to send " + what + " (" + error.address + " answered " +
               std::to_string(error.status) + ").";
    case InternetFailure::Stalled:
        return "The update server stopped sending " + what + ": nothing came for " + std::to_string(error.seconds) +
               (error.seconds == 1 ? " second." : " seconds.");
    case InternetFailure::Deadline:
        return "The update server sent " + what + " too slowly: it had not come in whole after " +
               std::to_string(error.seconds) + (error.seconds == 1 ? " second." : " seconds.") +
               " Try again later.";
    case InternetFailure::CutShort:
        return "The update server ended the connection before all of " + what + " had come. Try again later.";
    case InternetFailure::Stopped:
        return "Cancelled before " + what + " had come.";
    default:
        return otherwise;
    }
}

// Why a description that parsed is of no use.
std::string DescriptionRefusal(const std::string& address, const std::string& why)
{
    return "The update server's answer at " + address + " " + why;
}

std::string InstallFolder()
{
    std::string folder;
    TThread::Synchronize([&] { folder = Options::Instance()->GetInstallFolder(); });
    return folder;
}

} // namespace

Updater::Updater(const std::string& url, const std::string& product, int major, int minor)
    : url_(url), product_(product), ownMajor_(major), ownMinor_(minor)
{
}

Updater::~Updater() = default;

bool Updater::SetError(const std::string& text)
{
    error_ = text;
    return false;
}

bool Updater::IsUpdateAvailable()
{
    error_.clear();
    return updateAvailable_;
}

bool Updater::NeedsRestart()
{
    error_.clear();
    return restart_;
}

bool Updater::MayInstall()
{
    return ::geteuid() != 0 || rootRuleOff.load();
}

std::string Updater::RootRefusal()
{
    return kAsRoot;
}

void Updater::SetTestRootRuleOff(bool off)
{
    rootRuleOff = off;
}

std::string Updater::DescriptionAddress()
{
    {
        Overrides& o = TestOverrides();
        std::lock_guard lock(o.lock);
        if (!o.address.empty())
            return o.address;
    }
    const std::string host = ProductAddresses::UpdateHost;
    return host.empty() ? std::string() : "https://" + host + "/update2.xml";
}

void Updater::SetTestOverrides(const std::string& address, const std::string& caFile, int stallSeconds,
                               int descriptionDeadlineSeconds)
{
    Overrides& o = TestOverrides();
    std::lock_guard lock(o.lock);
    o.address = address;
    o.caFile = caFile;
    o.stallSeconds = stallSeconds;
    o.descriptionDeadlineSeconds = descriptionDeadlineSeconds;
}

bool Updater::CheckForUpdates()
{
    updateAvailable_ = false;
    error_.clear();
    downloads_.clear();
    if (const std::string folder = PrivateCacheFolder(kDownloadArea); !folder.empty())
        PrunePrivateCopies(folder, kKeepDownloadsSeconds);

    Session session(stop_, 0);
    if (!session.Handle())
        return SetError(kNoConnection);
    // No address: nothing may go out.
    if (url_.empty())
        return SetError(kNoServer);
    Request request;
    InternetError error;
    request.handle = InternetOpenUrl(session.Handle(), url_, INTERNET_FLAG_RELOAD, &error);
    if (!request.handle)
        return SetError(RefusalText(error, kDescription, kNoServer));

    SetError(kReadFailed);
    std::string text;
    char buffer[1024];
    for (;;) {
        uint32_t read = 0;
        if (!InternetReadFile(request.handle, buffer, sizeof buffer - 1, &read, &error))
            return SetError(RefusalText(error, kDescription, kReadFailed));
        if (read == 0)
            break;
        text.append(buffer, read);
        if (text.size() > kMaxDescription)
            return false;
    }
    try {
        return ReadDescription(text);
    } catch (const std::exception&) {
        downloads_.clear();
        return SetError(kParseFailed);
    }
}

bool Updater::ReadDescription(const std::string& text)
{
    TXMLDocument document;
    document.LoadFromXML(text);
    const IXMLNode update = document.ChildNode("Update");
    // An error page in XHTML parses as well as a description does.
    if (!update)
        return SetError(DescriptionRefusal(url_, "is not an update description."));
    for (const IXMLNode& product : update.ChildNodes()) {
        if (!product.IsElement() || product.NodeName() != "Product" || product.GetAttribute("Name") != product_)
            continue;
        remoteMajor_ = GetChildValue(product, "MajorVersion");
        remoteMinor_ = GetChildValue(product, "MinorVersion");
        downloadUrl_ = GetChildValue(product, "DownloadURL");
        restart_ = GetChildBool(product, "Restart", false);
        std::vector<std::pair<std::string, int64_t>> oversized;
        for (const IXMLNode& file : product.ChildNodes()) {
            if (!file.IsElement() || file.NodeName() != "DownloadFile")
                continue;
            const XMLValue hash = file.GetAttribute("Hash");
            const XMLValue size = file.GetAttribute("Size");
            auto download = std::make_unique<UpdateDownload>();
            download->Name = file.Text();
            if (!hash || !size || !IsPlainFileName(download->Name))
                throw std::invalid_argument("incomplete file entry");
            download->Hash = *hash;
            const int64_t announced = ParseInteger(*size);
            if (announced < 0)
                throw std::invalid_argument("negative size");
            // Kept as announced only up to the bound, which is checked once
            // the update is known to be offered.
            download->Size = static_cast<int>(std::min<int64_t>(announced, kMaxDownloadBytes + 1));
            if (announced > kMaxDownloadBytes)
                oversized.push_back({download->Name, announced});
            download->CommandLine = file.GetAttribute("CommandLine").value_or("");
            downloads_.push_back(std::move(download));
        }
        if (downloads_.empty())
            return SetError(kNoFiles);
        updateAvailable_ = ParseInteger(remoteMajor_) == ownMajor_ && ParseInteger(remoteMinor_) > ownMinor_;
        // No installer is that large: a description announcing more would
        // have the download fill the user's disk before any check could
        // refuse it.
        if (updateAvailable_ && !oversized.empty()) {
            updateAvailable_ = false;
            return SetError("The update server announces the update file " + oversized.front().first + " at " +
                            std::to_string(oversized.front().second) + " bytes, more than an update file may be (" +
                            kMaxDownloadWords + "), so nothing was downloaded.");
        }
        error_.clear();
        return true;
    }
    return SetError(DescriptionRefusal(url_, "describes no update of this program."));
}

bool Updater::DownloadAll(UpdateThread* job)
{
    error_.clear();
    if (!IsUpdateAvailable())
        return false;
    // A fresh folder of our own for each download: the shared temp folder
    // is open to others and often refuses to run programs.
    const std::string area = PrivateCacheFolder(kDownloadArea);
    std::string folder = area + "XXXXXX";
    if (area.empty() || !::mkdtemp(folder.data()))
        return SetError(kNoFolder);
    for (const auto& file : downloads_) {
        file->LocalPath = folder + "/" + file->Name;
        if (!FetchFile(file.get(), job)) {
            // What came before is of no use without the rest.
            for (const auto& f : downloads_)
                f->LocalPath.clear();
            DeleteFolderTree(folder);
            return false;
        }
    }
    return true;
}

bool Updater::FetchFile(UpdateDownload* file, UpdateThread* job)
{
    error_.clear();
    const std::string address = downloadUrl_ + PercentEncodeSegment(file->Name);
    Session session(stop_, 60 + file->Size / kSlowestDownloadBytesPerSecond);
    if (!session.Handle())
        return SetError(kNoConnection);
    const std::string what = "the update file " + file->Name;
    Request request;
    InternetError error;
    request.handle = InternetOpenUrl(session.Handle(), address, INTERNET_FLAG_RELOAD, &error);
    if (!request.handle)
        return SetError(RefusalText(error, what, kFileServer));

    const int fd = ::open(file->LocalPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SetError(kCreateFailed);
    // Nothing unverified is ever left behind.
    auto discard = [&](const std::string& text) {
        ::close(fd);
        ::unlink(file->LocalPath.c_str());
        return SetError(text);
    };

    const std::string status = "Downloading: " + file->Name;
    int64_t total = 0;
    char buffer[1024];
    for (;;) {
        uint32_t read = 0;
        if (!InternetReadFile(request.handle, buffer, sizeof buffer, &read, &error))
            return discard(RefusalText(error, what, kFileServer));
        total += read;
        // More than announced can never match; reading on would only fill
        // the disk.
        if (total > file->Size)
            return discard("The update server sent more of the update file " + file->Name + " than the " +
                           std::to_string(file->Size) +
                           " bytes its description announces, so the download was stopped there and nothing was "
                           "kept.");
        if (job)
            job->SetStatusAndProgress(status, static_cast<int>(total), file->Size);
        if (read == 0)
            break;
        for (uint32_t done = 0; done < read;) {
            const ssize_t n = ::write(fd, buffer + done, read - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return discard(kWriteFailed);
            done += static_cast<uint32_t>(n);
        }
    }
    if (::close(fd) != 0) {
        ::unlink(file->LocalPath.c_str());
        return SetError(kWriteFailed);
    }

    const MD5 md5;
    const HashDigest digest = md5.DigestFile(file->LocalPath);
    if (!digest) {
        ::unlink(file->LocalPath.c_str());
        return SetError(kNoChecksum);
    }
    // The description's hex digits may be written in either case.
    const std::string actual = md5.ToHex(digest.get());
    if (actual.size() != file->Hash.size() || ::strncasecmp(actual.c_str(), file->Hash.c_str(), actual.size()) != 0) {
        ::unlink(file->LocalPath.c_str());
        return SetError(kBadChecksum);
    }
    return true;
}

bool Updater::ApplyUpdates()
{
    error_.clear();
    // An installer run as root could change anything on the machine.
    if (!MayInstall())
        return SetError(kAsRoot);
    const std::string installFolder = InstallFolder();
    for (const auto& file : downloads_) {
        // Only what DownloadAll fetched and verified ever runs.
        if (file->LocalPath.empty() || ::chmod(file->LocalPath.c_str(), 0700) != 0)
            return SetError(kExecFailed + file->Name);
        std::vector<std::string> args = {file->LocalPath};
        for (std::string word : SplitCommandWords(file->CommandLine)) {
            StringReplaceAll(word, "%APP%", installFolder);
            args.push_back(std::move(word));
        }
        if (restart_) {
            if (!StartDetached(args))
                return SetError(kExecFailed + file->Name);
            continue;
        }
        int status = 0;
        bool abandoned = false;
        if (!RunAndWaitUnless(args, [this] { return Stopped(); }, &status, &abandoned))
            return SetError(kExecFailed + file->Name);
        if (abandoned)
            return SetError(kStopped + file->Name);
        // An installer that reports failure has not updated anything we
        // could rely on; the files after it must not run on top of it.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return SetError(kExecFailed + file->Name);
    }
    return true;
}
