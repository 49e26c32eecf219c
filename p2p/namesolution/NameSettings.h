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
    // One web-service request, connect to last byte.
    int32_t queryBudgetMs = 8000;
    // One GetDeviceHandle in all.
    int32_t handleBudgetMs = 60000;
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
    uint64_t deadlineMs = 0;              // on the base library's millisecond clock
    std::function<bool()> cancelled;      // may be empty

    // A budget of ms from now that also ends with the process-wide shutdown.
    static ResolveBudget fromNow(int64_t ms, std::function<bool()> cancelled = {});
    bool over() const;
    // Milliseconds left, 0 when over.
    int64_t remainingMs() const;
};

// Calls off every resolution in progress and every later one (process end).
void shutdownNameSolution();
bool nameSolutionShutDown();

}  // namespace Talvo::Mobile
