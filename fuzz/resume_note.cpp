// The note a cut download leaves beside its file is read back from disk.
#include "link/RetrievalResume.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto id = kestra::ParseResumeNote(std::string_view(reinterpret_cast<const char*>(data), size));
    if (id && kestra::ParseResumeNote(kestra::FormatResumeNote(*id)) != id) __builtin_trap();
    return 0;
}
