// The status texts a fetch shows, in GBK. The readable form stands beside each.
#pragma once

#include <string_view>

#include "net/transfer_ending.h"
#include "playlist/fetch_failure.h"

namespace kavuro::fetch_texts {

inline constexpr std::string_view kFetching = "\xBB\xF1\xC8\xA1\xD6\xD0..";  // 获取中..
inline constexpr std::string_view kNameSingerSeparator = " \xA3\xAD ";       // " － "
inline constexpr std::string_view kAddressLabel = "  \xB5\xD8\xD6\xB7:";     // "  地址:"
inline constexpr std::string_view kRowNameSingerSeparator = "-";
inline constexpr std::string_view kQQ = "QQ:";
// 获取完成!!空间音乐总数:
inline constexpr std::string_view kDoneTotal =
    "\xBB\xF1\xC8\xA1\xCD\xEA\xB3\xC9!!\xBF\xD5\xBC\xE4\xD2\xF4\xC0\xD6\xD7\xDC\xCA\xFD:";
// 获取失败!!无法连接服务器
inline constexpr std::string_view kCannotConnect =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7";
// When the secure connection failed, why, in place of kCannotConnect:
// 获取失败!!服务器的证书不受信任
inline constexpr std::string_view kCertificateNotTrusted =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xB7\xFE\xCE\xF1\xC6\xF7\xB5\xC4\xD6\xA4\xCA\xE9"
    "\xB2\xBB\xCA\xDC\xD0\xC5\xC8\xCE";
// 获取失败!!服务器的证书已被吊销
inline constexpr std::string_view kCertificateRevoked =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xB7\xFE\xCE\xF1\xC6\xF7\xB5\xC4\xD6\xA4\xCA\xE9"
    "\xD2\xD1\xB1\xBB\xB5\xF5\xCF\xFA";
// 获取失败!!无法检查服务器的证书是否被吊销
inline constexpr std::string_view kRevocationUnchecked =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xCE\xDE\xB7\xA8\xBC\xEC\xB2\xE9\xB7\xFE\xCE\xF1"
    "\xC6\xF7\xB5\xC4\xD6\xA4\xCA\xE9\xCA\xC7\xB7\xF1\xB1\xBB\xB5\xF5\xCF\xFA";
// 获取失败!!系统不支持服务器的TLS加密协议
inline constexpr std::string_view kTlsNotSpoken =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6\xB7\xFE"
    "\xCE\xF1\xC6\xF7\xB5\xC4TLS\xBC\xD3\xC3\xDC\xD0\xAD\xD2\xE9";
// 获取失败!!安全连接(TLS)失败
inline constexpr std::string_view kTlsFailed =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xB0\xB2\xC8\xAB\xC1\xAC\xBD\xD3(TLS)\xCA\xA7\xB0\xDC";
// 获取失败!!服务器返回:
inline constexpr std::string_view kServerReturned =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8:";
// 获取失败!!回答不完整
inline constexpr std::string_view kIncomplete =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xBB\xD8\xB4\xF0\xB2\xBB\xCD\xEA\xD5\xFB";
// 获取失败!!无法识别的回答
inline constexpr std::string_view kUnrecognised =
    "\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC!!\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xB5\xC4\xBB\xD8\xB4\xF0";

// What the closing status text says after "QQ:" and the number for a fetch that failed
// so; kServerReturned is followed by the status.
inline std::string_view FailureText(FetchFailure failure, const TransferEnding& ending) {
    // Only NoAnswer, Status and NotAPlaylist have their own text; every other failure reaches the
    // closing kIncomplete.
    switch (failure) {
        case FetchFailure::NoAnswer:
            // A NoAnswer ending of any kind other than Tls, such as NoConnection or TimedOut,
            // gives the same text.
            if (ending.kind != EndingKind::Tls) {
                return kCannotConnect;
            }
            // For a Tls ending, the text is chosen by ending.tls alone.
            switch (ending.tls) {
                case TlsFailure::NotTrusted:
                    return kCertificateNotTrusted;
                case TlsFailure::Revoked:
                    return kCertificateRevoked;
                case TlsFailure::RevocationUnchecked:
                    return kRevocationUnchecked;
                case TlsFailure::NotSpoken:
                    return kTlsNotSpoken;
                case TlsFailure::Other:
                    return kTlsFailed;
                // A Tls ending with tls None can come from Ending(EndingKind::Tls) but not from
                // EndingOfCurlResult; it falls back to kCannotConnect.
                case TlsFailure::None:
                    break;
            }
            return kCannotConnect;
        case FetchFailure::Status:
            return kServerReturned;
        case FetchFailure::NotAPlaylist:
            return kUnrecognised;
        case FetchFailure::Incomplete:
        // A matcher timeout and a playlist that does not close are shown with the same text as a
        // cut answer.
        case FetchFailure::MatchingTooLong:
        case FetchFailure::PlaylistCutShort:
        // None also gets kIncomplete; there is no text for a fetch that succeeded.
        case FetchFailure::None:
            break;
    }
    return kIncomplete;
}

}  // namespace kavuro::fetch_texts
