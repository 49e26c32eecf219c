// The name generator of parameterised tests whose cases carry a `name`: the
// name with every character a test name cannot hold replaced by '_'.
#pragma once

#include <cctype>
#include <string>

namespace sptest {

struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        std::string n = info.param.name;
        for (char& c : n) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return n;
    }
};

}  // namespace sptest
