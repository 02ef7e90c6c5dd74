/*
 * Throws with both numbers in the text, as in "array index 5 not below the count 3".
 */
#include "core/LXArray.h"

#include <stdexcept>
#include <string>

void LXArrayIndexFailure(ULONG ulIndex, ULONG ulCount)
{
    throw std::out_of_range("array index " + std::to_string(ulIndex) + " not below the count " +
                            std::to_string(ulCount));
}
