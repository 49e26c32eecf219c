// Settings of name solution and the budget of one resolution.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Talvo::Mobile {

struct NameSolutionSettings {
    // The web service's namespace URI (the value of xmlns:n0).
    std::string webServiceNamespace = "http://webservice.namesolution.talvo.invalid/";
    // A dynamic-DNS name "label.rest" is asked of the host <prefix>.rest.
    std::string webServiceHostPrefix = "www";
    // The wait for a web-service reply (from the request's send on).
    int32_t queryBudgetMs = 8000;
    // One GetDeviceHandle in all; 0: none beyond the resolution's own bounds
    // (a mapping's 10 attempts of 200 polls).
    int32_t handleBudgetMs = 0;
    // The two P2P servers a serial login tries, by host name: the maker's
    // P2P server and the cloud service's. A device of the maker's serial
    // kind tries the maker's first, one of the cloud's the cloud's first.
    std::string makerP2PServerHost = "p2p.maker.talvo.invalid";
    std::string cloudP2PServerHost = "p2p.cloud.talvo.invalid";
};

NameSolutionSettings nameSolutionSettings();
void setNameSolutionSettings(const NameSolutionSettings& settings);

// The time left to a resolution and whether it was called off. Every wait
// of name solution polls it at least every 100 ms.
struct ResolveBudget {
    uint64_t deadlineMs = 0;              // on the base library's millisecond clock; 0: none
    std::function<bool()> cancelled;      // may be empty

    // A budget of ms from now (none for 0 or less) that also ends with the
    // process-wide shutdown.
    static ResolveBudget fromNow(int64_t ms, std::function<bool()> cancelled = {});
    bool over() const;
    // Milliseconds left, 0 when over.
    int64_t remainingMs() const;
};

// Calls off every resolution in progress and every later one (process end).
void shutdownNameSolution();
bool nameSolutionShutDown();

}  // namespace Talvo::Mobile
