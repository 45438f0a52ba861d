// Why a secure connection failed, told apart from libcurl's result and its error text, so
// that every front end names it in the user's words: the transfer's ending asks here. OpenSSL's
// texts (Linux) and Schannel's (Windows, whose descriptions follow the system's language but always
// carry the error's number) are read.
#pragma once

#include <string_view>

namespace kavuro {

enum class TlsFailure {
    None,                 // no TLS failure (no failure at all, or another kind)
    NotTrusted,           // no trusted authority vouches for the certificate, or it is
                          // expired, or made out to another name
    Revoked,              // its authority has revoked it
    RevocationUnchecked,  // whether it was revoked could not be learnt
    NotSpoken,            // this system and the server share no TLS version or cipher
    Other,                // the handshake failed otherwise
};

inline constexpr TlsFailure kTlsFailures[] = {TlsFailure::NotTrusted, TlsFailure::Revoked,
                                              TlsFailure::RevocationUnchecked,
                                              TlsFailure::NotSpoken, TlsFailure::Other};

// result is libcurl's CURLcode; errorText what libcurl wrote into its error buffer.
TlsFailure ClassifyTlsFailure(int result, std::string_view errorText);

}  // namespace kavuro
