// The terminal's rendering of whatever the instrument sends: an erase never
// reaches past what is shown, and no control character but the line end
// (and white space in the text form) comes out.
#include "service/TerminalText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::size_t chunk = data[0] % 37 + 1;
    for (bool binary : {false, true}) {
        kestra::CTerminalRenderer r;
        r.SetBinaryMode(binary);
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            const std::size_t n = std::min(chunk, bytes.size() - at);
            const std::size_t before = r.Shown();
            const auto colour = (at / chunk) % 2 ? kestra::TerminalColour::Sent : kestra::TerminalColour::Received;
            const kestra::TerminalUpdate u = r.Render(kestra::ByteSpan(bytes).subspan(at, n), colour);
            if (u.erase > before) __builtin_trap();
            for (char c : u.Text()) {
                const auto b = static_cast<unsigned char>(c);
                const bool space = c == '\n' || (!binary && (c == '\t' || c == '\v' || c == '\f'));
                if (b < 0x20 && !space) __builtin_trap();
            }
        }
    }
    (void)kestra::CommandTextBytes(std::string_view(reinterpret_cast<const char*>(data), size), data[0] & 1);
    return 0;
}
