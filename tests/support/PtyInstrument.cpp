/*
 * Builds the engine at `baud`, opens its pseudo-terminal host and, only if that opens, serves it
 * on a thread the destructor stops and joins.
 */
#include "PtyInstrument.h"

namespace kestra::test {

namespace {

sim::SimOptions AtRate(std::int32_t baud)
{
    sim::SimOptions o;
    o.baud = baud;
    return o;
}

} // namespace

PtyInstrument::PtyInstrument(std::int32_t baud) : engine_(AtRate(baud)), host_(engine_, nullptr)
{
    std::string error;
    ok_ = host_.Open("", error);
    if (ok_) thread_ = std::thread([this] { host_.Run(stop_, {}); });
}

PtyInstrument::~PtyInstrument()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

} // namespace kestra::test
