#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tonequill::testing {

// Each track of a document's song block ("TRn" -> its commands), with every
// "S n" replaced by its Sub's body and every "[ ... ]k" written out k times,
// blanks and line breaks left out: what the driver plays, as text. Two
// documents whose expansions are equal play the same, since calls and loops
// are plain jumps in the driver.
std::map<std::string, std::string> expandedTracks(std::string_view document);

}  // namespace tonequill::testing
