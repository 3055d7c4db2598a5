#include "platform/inet/CurlCertificate.h"

#include <cstring>

namespace {

// OpenSSL's verify results for a certificate that is valid but for another
// name or address (X509_V_ERR_HOSTNAME_MISMATCH, X509_V_ERR_IP_ADDRESS_MISMATCH).
constexpr long kHostMismatch = 62;
constexpr long kAddressMismatch = 64;

} // namespace

bool CertificateNamesAnotherHost(CURL* transfer, const char* errorText)
{
    long result = 0;
    if (curl_easy_getinfo(transfer, CURLINFO_SSL_VERIFYRESULT, &result) == CURLE_OK &&
        (result == kHostMismatch || result == kAddressMismatch))
        return true;
    // The library checks the name itself once the chain has passed, and says
    // so in its text: "... does not match target host name '...'", "no
    // alternative certificate subject name matches target host name".
    return errorText && (std::strstr(errorText, "target host name") || std::strstr(errorText, "target hostname"));
}
