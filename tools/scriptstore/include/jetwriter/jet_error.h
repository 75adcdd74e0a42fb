// The one error type of the Jet writer and the script-store builder: its message is meant for
// the person running the tool, so it names the offending input.
#pragma once

#include <stdexcept>

namespace jetwriter {

class JetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace jetwriter
