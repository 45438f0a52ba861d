/*
 * Turns libcurl's result codes into the core's EndingKind and builds the TransferEnding values the
 * rest of the program passes around. EndingOfCurlResult sorts a code through KindOfCurlResult. For
 * any result but CURLE_OK, it then fills in the detail text and lets ClassifyTlsFailure turn the
 * kind into Tls. Ending and StatusEnding build endings without libcurl, and EndingKindName gives
 * each kind a fixed name.
 */
#include "net/transfer_ending.h"

#include <curl/curl.h>

namespace kavuro {
namespace {

// Several libcurl codes can share one kind, and any code not listed here is Failed;
// CURLE_OUT_OF_MEMORY, for one, falls through to the default.
EndingKind KindOfCurlResult(CURLcode result) {
    switch (result) {
        case CURLE_OK:
            return EndingKind::Whole;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return EndingKind::NoConnection;
        case CURLE_OPERATION_TIMEDOUT:
            return EndingKind::TimedOut;
        // The server went away: before a byte of its answer (an empty reply), or before the
        // end of it.
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        // HTTP/2 framing and stream errors count as a cut connection, the same as a send or
        // receive error.
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return EndingKind::Cut;
        // HTTP/0.9, a version or a status line libcurl does not take, a broken chunk.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return EndingKind::NotHttp;
        case CURLE_URL_MALFORMAT:
            return EndingKind::Unaskable;
        case CURLE_TOO_MANY_REDIRECTS:
            return EndingKind::TooManyRedirects;
        case CURLE_FILESIZE_EXCEEDED:
            return EndingKind::TooLarge;
        // libcurl gives this when a body callback takes fewer bytes than it was handed, which is
        // how a listener refuses a body.
        case CURLE_WRITE_ERROR:
            return EndingKind::Refused;
        // libcurl gives this when one of our callbacks asks it to abort.
        case CURLE_ABORTED_BY_CALLBACK:
            return EndingKind::Stopped;
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return EndingKind::CannotSetUp;
        default:
            return EndingKind::Failed;
    }
}

}  // namespace

TransferEnding EndingOfCurlResult(int result, const char* errorText) {
    // The header takes the result as a plain int; it is cast back here so the switch can compare
    // it with CURLcode values.
    const auto code = static_cast<CURLcode>(result);
    TransferEnding ending = Ending(KindOfCurlResult(code));
    // A whole transfer keeps an empty detail and TlsFailure::None, so it compares equal to
    // Ending(EndingKind::Whole).
    if (code == CURLE_OK) {
        return ending;
    }
    // libcurl's error buffer is used when it holds text; a null pointer or an empty buffer falls
    // back to the code's general description.
    ending.detail =
        errorText != nullptr && *errorText != '\0' ? errorText : curl_easy_strerror(code);
    // Whatever kind the switch gave is replaced by Tls whenever the classifier names any TLS
    // failure, so ending.tls is never None on a Tls ending made here.
    ending.tls = ClassifyTlsFailure(result, ending.detail);
    if (ending.tls != TlsFailure::None) {
        ending.kind = EndingKind::Tls;
    }
    return ending;
}

// Every other field keeps its default: no TLS failure or refusal, status 0, no retry wait, zero
// figures and an empty detail.
TransferEnding Ending(EndingKind kind) {
    TransferEnding ending;
    ending.kind = kind;
    return ending;
}

// The status is stored as given; nothing here checks that it is in fact a failure status.
TransferEnding StatusEnding(long status, std::optional<std::chrono::seconds> retryAfter) {
    TransferEnding ending = Ending(EndingKind::HttpStatus);
    ending.status = status;
    ending.retryAfter = retryAfter;
    return ending;
}

// Failed breaks out of the switch to the closing return, so any value outside the enumerators is
// also named "Failed".
const char* EndingKindName(EndingKind kind) {
    switch (kind) {
        case EndingKind::Whole:
            return "Whole";
        case EndingKind::Stopped:
            return "Stopped";
        case EndingKind::Unaskable:
            return "Unaskable";
        case EndingKind::CannotSetUp:
            return "CannotSetUp";
        case EndingKind::NoConnection:
            return "NoConnection";
        case EndingKind::TimedOut:
            return "TimedOut";
        case EndingKind::Stalled:
            return "Stalled";
        case EndingKind::TooSlow:
            return "TooSlow";
        case EndingKind::Cut:
            return "Cut";
        case EndingKind::HeadCut:
            return "HeadCut";
        case EndingKind::NotHttp:
            return "NotHttp";
        case EndingKind::TooLarge:
            return "TooLarge";
        case EndingKind::HeadTooLarge:
            return "HeadTooLarge";
        case EndingKind::TooManyRedirects:
            return "TooManyRedirects";
        case EndingKind::Tls:
            return "Tls";
        case EndingKind::HttpStatus:
            return "HttpStatus";
        case EndingKind::Refused:
            return "Refused";
        case EndingKind::Failed:
            break;
    }
    return "Failed";
}

}  // namespace kavuro
