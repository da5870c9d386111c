#pragma once
// What `kestra plan` prints: every input and derived figure of the plan with
// the validation result, as aligned text or as one flat JSON object.

#include <string>

namespace kestra {
class CConfig;
}

namespace kestra::cli {

std::string PlanText(const CConfig& plan, int result);
std::string PlanJson(const CConfig& plan, int result);

} // namespace kestra::cli
