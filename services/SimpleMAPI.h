#pragma once
// The account that hands the message to the user's own mail client, whose
// compose window collects the recipient and sends it. Its only stored value
// is the default flag, "IsSimpleMAPIDefault" of the Email key.
#include "services/Emailer.h"

class SimpleMAPI : public Emailer {
public:
    // Named as the desktop names its mail program now (see
    // Options::GetDefaultMailClient, which may take seconds).
    SimpleMAPI();
    // Named as the desktop named it when asked (EmailerFactory::AskDesktopMailClient).
    explicit SimpleMAPI(std::string typeName);

    // The desktop's mail program as it was named when asked: true when the
    // name changed.
    bool TakeDesktopName(const std::string& name);

    // The section is ignored: the account has none.
    std::unique_ptr<TRegistryIniFile> Load(const std::string& section) override;
    std::unique_ptr<TRegistryIniFile> Save() override;
    bool Send() override;
    std::string SentText() const override;

    // Removes the attachments that runs of the program which have ended
    // handed to mail programs (see RemoveMailCopiesOfEndedRuns).
    static void RemoveCopiesOfEndedRuns();
};
