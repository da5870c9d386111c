#pragma once
// Fault injection: what a bad cable, a noisy line or a tired instrument does,
// drawn from a seeded generator so that a failing test replays exactly.

#include "formats/ByteOrder.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::sim {

// Probabilities per byte.
struct ByteFaults {
    double noise = 0; // a random byte inserted after this one
    double drop = 0;  // this byte lost
    double flip = 0;  // one bit of this byte inverted
    bool Any() const { return noise > 0 || drop > 0 || flip > 0; }
};

struct FaultPlan {
    ByteFaults in;  // program to instrument
    ByteFaults out; // instrument to program
    ByteFaults data; // measurement records only, on top of `out`: answers to commands stay clean
    // Probabilities per command.
    double nak = 0;     // refused with 0x15 0x15
    double silence = 0; // no answer at all
    double sleep = 0;   // the instrument falls asleep before it reads the command
    double crc = 0;     // a "DC" block goes out with a wrong CRC
};

// Parses "noise=0.001,drop=0.0005,nak=0.01,crc=0.05"; a byte fault without
// a prefix applies to both directions, "in." or "out." picks one, "data."
// hits only the measurement records the instrument sends.
bool ParseFaults(std::string_view text, FaultPlan& out, std::string& error);
std::string FaultHelp();

class FaultInjector {
public:
    FaultInjector(const FaultPlan& wanted, std::uint64_t seed);

    const FaultPlan& Wanted() const { return plan_; }
    std::vector<std::uint8_t> ApplyIn(ByteSpan bytes) { return Apply(bytes, plan_.in, inRng_, nullptr); }
    // `damaged`, when given, tells whether the bytes as a unit (a record)
    // were hurt: a byte lost or flipped, or noise inside them. Noise after
    // the last byte falls between units and hurts none.
    std::vector<std::uint8_t> ApplyOut(ByteSpan bytes, bool* damaged = nullptr)
    {
        return Apply(bytes, plan_.out, outRng_, damaged);
    }
    // A measurement record: the faults of `out` and of `data` together.
    std::vector<std::uint8_t> ApplyRecord(ByteSpan bytes, bool* damaged)
    {
        return Apply(bytes, recordFaults_, outRng_, damaged);
    }
    bool Nak() { return Roll(plan_.nak); }
    bool Silence() { return Roll(plan_.silence); }
    bool Sleep() { return Roll(plan_.sleep); }
    bool CorruptCrc() { return Roll(plan_.crc); }

private:
    static std::vector<std::uint8_t> Apply(ByteSpan bytes, const ByteFaults& f, std::mt19937_64& rng,
                                           bool* damaged);
    bool Roll(double p);

    FaultPlan plan_;
    ByteFaults recordFaults_;
    std::mt19937_64 inRng_, outRng_, commandRng_;
};

} // namespace kestra::sim
