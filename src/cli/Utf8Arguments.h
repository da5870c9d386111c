#pragma once
// The program's arguments as UTF-8, whatever code page the system runs the
// program in: file names with any characters reach the commands intact.
#include <string>
#include <vector>

namespace kestra::cli {

class Utf8Arguments
{
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int Count() const { return static_cast<int>(pointers_.size()); }
    char** Values() { return pointers_.data(); }

private:
    void Keep(std::vector<std::string> texts);

    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace kestra::cli
