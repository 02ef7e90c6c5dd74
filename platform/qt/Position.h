// The framework's place in a list of documents, views or templates, for the
// GetFirst...Position / GetNext... iteration: 0 is past the end, n the element at n - 1.
#pragma once

#include <cstddef>

using POSITION = std::size_t;
