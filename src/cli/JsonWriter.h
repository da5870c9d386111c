#pragma once
// A flat JSON object written key by key, for the CLI's --json outputs.

#include <string>
#include <string_view>

namespace kestra::cli {

class JsonObjectWriter {
public:
    void Add(std::string_view key, std::string_view text);
    void Add(std::string_view key, const char* text) { Add(key, std::string_view(text)); }
    void Add(std::string_view key, double value); // not finite: null
    void Add(std::string_view key, long long value);
    void Add(std::string_view key, int value) { Add(key, static_cast<long long>(value)); }
    void Add(std::string_view key, bool value);
    // The object with its closing brace and a line feed.
    std::string Finish() const;

private:
    void Key(std::string_view key);
    std::string m_body;
};

// Text as a JSON string literal, quotes included; control characters escaped.
std::string JsonQuote(std::string_view text);

} // namespace kestra::cli
