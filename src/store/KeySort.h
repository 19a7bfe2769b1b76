#pragma once

#include <string>
#include <vector>

// The order of n text keys, compared unit by unit as numbers: key i is
// keys[starts[i] .. starts[i + 1]). Keys that are equal keep their order (the
// order given), also when descending. Made for many keys that begin alike, as
// addresses or numbered titles do.
std::vector<int> SortedByKeys(const std::u16string& keys, const std::vector<size_t>& starts, bool descending);
