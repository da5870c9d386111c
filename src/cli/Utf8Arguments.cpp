/*
 * Moves the argument texts in and rebuilds the argv-style pointer array that points into them.
 */
#include "cli/Utf8Arguments.h"

namespace kestra::cli {

void Utf8Arguments::Keep(std::vector<std::string> texts)
{
    texts_ = std::move(texts);
    pointers_.clear();
    for (std::string& t : texts_) pointers_.push_back(t.data());
}

} // namespace kestra::cli
