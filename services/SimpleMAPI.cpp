/*
 * Sends through the desktop's mail program with the Simple MAPI calls that LoadMapiLibrary
 * supplies: Send logs on, fills a message with the subject, body and one attachment, and has the
 * mail program show it in its compose dialog. A failed result becomes a user text through
 * FailureText, and the account's only persisted value is its default flag in the program's
 * settings key.
 */
#include "services/SimpleMAPI.h"

#include <vector>

#include "model/Options.h"
#include "platform/mapi/Mapi.h"
#include "platform/registry/RegistryIniFile.h"

namespace {

const char kEmailSection[] = "Email";
const char kDefaultValue[] = "IsSimpleMAPIDefault";

// Maps a MAPISendMail result to the text the user sees; any code not listed gets the generic
// advice.
std::string FailureText(ULONG result, const std::string& attachment)
{
    switch (result) {
    case MAPI_E_LOGON_FAILURE:
        return "No mail program is set up. Please choose a default e-mail program in your desktop's settings.";
    case MAPI_E_ATTACHMENT_NOT_FOUND:
        return "The file to attach was not found: " + attachment;
    case MAPI_E_ATTACHMENT_OPEN_FAILURE:
        return "The file to attach could not be read: " + attachment;
    case MAPI_USER_ABORT:
        return "The mail program was closed without sending the message.";
    case MAPI_E_NOT_SUPPORTED:
        return "Your mail program could not be started: xdg-email, which starts it, could not be run.";
    default:
        return "Your mail program reported a failure and did not take the message. Please check the default "
               "e-mail program in your desktop's settings, or send with an e-mail account instead.";
    }
}

} // namespace

// Delegates to the named constructor with the name the options report now, which may take seconds.
SimpleMAPI::SimpleMAPI() : SimpleMAPI(Options::Instance()->GetDefaultMailClient()) {}

SimpleMAPI::SimpleMAPI(std::string typeName)
{
    isEditable_ = false;
    typeName_ = std::move(typeName);
}

bool SimpleMAPI::TakeDesktopName(const std::string& name)
{
    if (name.empty() || name == typeName_)
        return false;
    typeName_ = name;
    return true;
}

std::unique_ptr<TRegistryIniFile> SimpleMAPI::Load(const std::string&)
{
    TRegistryIniFile store(Options::SettingsKey, KEY_READ);
    // A missing value reads as 0, so the account is not default until it has been saved as such.
    SetIsDefault(store.ReadInteger(kEmailSection, kDefaultValue, 0) != 0);
    return nullptr;
}

std::unique_ptr<TRegistryIniFile> SimpleMAPI::Save()
{
    TRegistryIniFile store(Options::SettingsKey);
    // Written as the text "1" or "0", which Load reads back as an integer.
    store.WriteString(kEmailSection, kDefaultValue, GetIsDefault() ? "1" : "0");
    return nullptr;
}

bool SimpleMAPI::Send()
{
    SetText("");
    const MapiLibrary* library = LoadMapiLibrary();
    if (!library) {
        SetText("No mail program can be started: xdg-email is not installed (Debian package xdg-utils).");
        return false;
    }
    if (!library->MAPILogon || !library->MAPISendMail) {
        SetText("Failed to resolve SendMail address.");
        return false;
    }
    LHANDLE session = 0;
    // MAPI_LOGON_UI lets the mail program ask the user to log on; the session handle starts at 0
    // and goes to MAPISendMail as the logon left it.
    library->MAPILogon(0, nullptr, nullptr, MAPI_LOGON_UI | MAPI_NEW_SESSION, 0, &session);

    // The structures take writable texts; these copies live through the call.
    std::string subject = GetSubject(), body = GetBody(), type, path = GetAttachment();
    MapiFileDesc file{};
    // In Simple MAPI a position of -1 leaves the attachment out of the body text.
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = path.data();
    MapiMessage message{};
    message.lpszSubject = subject.data();
    message.lpszNoteText = body.data();
    message.lpszMessageType = type.data();
    message.nFileCount = 1;
    message.lpFiles = &file;

    // MAPI_DIALOG opens the compose window, where the user supplies the recipient, so none is set
    // on the message.
    const ULONG result = library->MAPISendMail(session, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    if (result == SUCCESS_SUCCESS)
        return true;
    SetText(FailureText(result, path));
    return false;
}

std::string SimpleMAPI::SentText() const
{
    // The mail program's compose window sends it, if the user does.
    return "The message was handed to your mail program.";
}

void SimpleMAPI::RemoveCopiesOfEndedRuns()
{
    RemoveMailCopiesOfEndedRuns();
}
