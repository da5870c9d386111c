/*
 * Pumps the window first, then asks the cancel question only when a Cancel press was taken.
 */
#include "link/ProgressPort.h"

#include "link/ZorvCommErrors.h"

namespace kestra {

bool PollCancel(IProgressPort& progress)
{
    progress.Pump();
    return progress.TakeCancelPress() && progress.Ask(std::string(CommText::CancelQuestion));
}

} // namespace kestra
