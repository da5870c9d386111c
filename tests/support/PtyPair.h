#pragma once
// A pseudo-terminal for tests of the termios port: the test plays the device
// on the master side; the port under test opens SlavePath().

#include "formats/ByteOrder.h"

#include <chrono>
#include <string>
#include <vector>

namespace kestra::test {

class PtyPair
{
public:
    PtyPair();  // fails the current test (ADD_FAILURE) when no pty can be made
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Valid() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }

    void Write(ByteSpan bytes);
    // Reads what arrives within `timeout` until `count` bytes have come.
    std::vector<std::uint8_t> Read(std::size_t count, std::chrono::milliseconds timeout);
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

} // namespace kestra::test
