#pragma once
// Growable lists of channel numbers and of object references.

#include <vector>

namespace skopra {
using TIntList = std::vector<int>;
template <class T> using TPtrList = std::vector<T*>;
} // namespace skopra
