/*
 * Sorts the error code of a failed CAD call into a failure kind, words the line that ends an
 * action for each kind except Other, and paces the retries of a call rejected as busy. BusyRetry
 * tells a new call from a retry only by the elapsed time it is given, so one object can serve call
 * after call as long as each call's time is counted from its own start.
 */
#include "cadlink/cad_failure.h"

#include <algorithm>

namespace quernel {

CadFailure classifyCadFailure(std::int32_t code) {
    switch (code) {
        case hresult::RPC_E_CALL_REJECTED_:
        case hresult::RPC_E_SERVERCALL_RETRYLATER_:
            return CadFailure::Busy;
        case hresult::RPC_S_SERVER_UNAVAILABLE_:
        case hresult::RPC_E_DISCONNECTED_:
            return CadFailure::Gone;
        case hresult::CO_E_CLASSSTRING_:
        case hresult::REGDB_E_CLASSNOTREG_:
            return CadFailure::NotInstalled;
        case hresult::MK_E_UNAVAILABLE_:
            return CadFailure::NotRunning;
        case hresult::E_ACCESSDENIED_:
        case hresult::CO_E_SERVER_EXEC_FAILURE_:
            return CadFailure::Refused;
        default:
            return CadFailure::Other;
    }
}

std::optional<Text> cadFailureLine(CadFailure failure, const Text& progId) {
    switch (failure) {
        case CadFailure::Busy:
            return Text(
                u"AutoCAD が処理中のまま応答しません。AutoCAD で実行中のコマンドや開いている"
                u"ダイアログを終えてから、もう一度実行してください。");
        case CadFailure::Gone:
            return Text(
                u"AutoCAD との接続が切れました (AutoCAD が終了した可能性があります)。"
                u"AutoCAD を起動して図面を開き、もう一度実行してください。");
        case CadFailure::NotInstalled:
            return u"AutoCAD が見つかりません (" + progId +
                   u" が登録されていません)。AutoCAD 2023 がインストールされているか、設定ファイル"
                   u"の ProgID を確かめてください。";
        case CadFailure::NotRunning:
            return u"AutoCAD が起動していません (" + progId +
                   u" に応答するものがありません)。AutoCAD を起動して図面を開いてから、もう一度"
                   u"実行してください。";
        case CadFailure::Refused:
            return Text(
                u"AutoCAD に接続できませんでした (アクセスが拒否されました)。AutoCAD と "
                u"Quernel を同じユーザー、同じ権限で起動してください (どちらか一方だけを"
                u"管理者として実行しないでください)。");
        case CadFailure::Other:
            break;
    }
    return std::nullopt;
}

Text busyWaitingLine(std::int32_t limitSeconds) {
    return u"AutoCAD が処理中のため、応答を待っています (最長 " + decText(limitSeconds) + u" 秒)。";
}

std::optional<std::uint32_t> BusyRetry::rejected(std::uint32_t elapsedMs) {
    // A retry of the same call comes later than the rejection before it; a new call starts again
    // from nothing.
    const bool newCall = !last_ || elapsedMs <= *last_;
    last_ = elapsedMs;
    // Forgetting the last time here makes the next rejection count as a new call, even if its
    // elapsed time is larger than this one.
    if (elapsedMs >= limitMs_) {
        last_.reset();
        return std::nullopt;
    }
    // Comes after the limit test, so a limit of 0 fails at once without announcing a wait.
    if (newCall && onWaiting) onWaiting();
    constexpr std::uint32_t kFirstWaitMs = 100, kLongestWaitMs = 1000;
    // Waiting as long as has already passed roughly doubles the total: rejections at 0, 100, 200,
    // 400 and 800 ms wait 100, 100, 200, 400 and 800 ms.
    const std::uint32_t wait = std::clamp(elapsedMs, kFirstWaitMs, kLongestWaitMs);
    // The last wait is cut to end at the limit: with 30000 ms, a rejection at 29600 waits 400. The
    // limit test above keeps this unsigned subtraction from wrapping.
    return std::min(wait, limitMs_ - elapsedMs);
}

}  // namespace quernel
