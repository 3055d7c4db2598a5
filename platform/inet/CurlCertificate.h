#pragma once
// Tells a server certificate made out for another name from one nobody
// trusts, for transfers of the transfer library that failed to verify their
// peer. Any thread.
#include <curl/curl.h>

// For a transfer that ended with CURLE_PEER_FAILED_VERIFICATION: true when
// the certificate's chain was trusted but it names another host than the one
// asked for. errorText: the transfer's error buffer (may be empty).
bool CertificateNamesAnotherHost(CURL* transfer, const char* errorText);
