// The name lookup of a tcp: line. The system's resolver blocks for as long as
// its servers take (half a minute and more when none answers) and a signal
// does not stop it, so the lookup runs on the resolver's own thread
// (getaddrinfo_a) while the door waits for it in short steps, looking at the
// clock and at SIGTERM and SIGHUP between them.
#include "door/line/name_lookup.h"

#include <sys/socket.h>

#include <algorithm>
#include <ctime>

#include "door/line/line_signals.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

// The handlers set flags and restart what they interrupt, so the wait looks
// at the flags this often: a signal is acted on this soon.
constexpr uint64_t SignalLookMicroseconds = 20'000;

// One request to the resolver's thread. The thread owns its memory until the
// request ends, so a request that cannot be cancelled is never freed: it
// joins the list of abandoned ones, which keeps it reachable for a leak
// check (the door ends soon after it gives up).
struct Request {
    std::string Host, Service;
    addrinfo Hints{};
    gaicb Block{};
    Request* NextAbandoned = nullptr;
};

Request* abandoned = nullptr;

addrinfo StreamHints(int flags) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    return hints;
}

// Ends a request that has not answered: cancelled, or left to the resolver.
void GiveUp(Request* request) {
    if (gai_cancel(&request->Block) == EAI_NOTCANCELED) {
        request->NextAbandoned = abandoned;
        abandoned = request;
        return;
    }
    // It may have ended meanwhile.
    if (request->Block.ar_result != nullptr) freeaddrinfo(request->Block.ar_result);
    delete request;
}

}  // namespace

LookupEnd LookUpHost(const std::string& host, uint16_t port, uint64_t deadline, addrinfo*& found,
                     int& error) {
    found = nullptr;
    error = 0;
    std::string service = std::to_string(port);
    // An address needs no server, and no thread.
    addrinfo numeric = StreamHints(AI_NUMERICHOST);
    if (getaddrinfo(host.c_str(), service.c_str(), &numeric, &found) == 0) return LookupEnd::Found;

    auto* request = new Request{host, service, StreamHints(0)};
    request->Block.ar_name = request->Host.c_str();
    request->Block.ar_service = request->Service.c_str();
    request->Block.ar_request = &request->Hints;
    gaicb* list[] = {&request->Block};
    if (int refused = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr)) {
        delete request;
        error = refused;
        return LookupEnd::Failed;
    }
    for (;;) {
        int state = gai_error(&request->Block);
        if (state != EAI_INPROGRESS) {
            found = request->Block.ar_result;
            error = state;
            delete request;
            return state == 0 ? LookupEnd::Found : LookupEnd::Failed;
        }
        if (HangupSignalled() || TerminateRequested()) {
            GiveUp(request);
            return LookupEnd::Interrupted;
        }
        uint64_t now = MonotonicMicroseconds();
        if (now >= deadline) {
            GiveUp(request);
            return LookupEnd::TimedOut;
        }
        uint64_t step = std::min(deadline - now, SignalLookMicroseconds);
        timespec wait{time_t(step / 1'000'000), long(step % 1'000'000 * 1000)};
        gai_suspend(list, 1, &wait);
    }
}

}  // namespace door
