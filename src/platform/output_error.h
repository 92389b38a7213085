#pragma once

#include <stdexcept>

namespace tonequill {

// A failure to write an output: the file cannot be made or replaced, or the
// document outgrows its limit. The commands print "error: " and the message.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tonequill
