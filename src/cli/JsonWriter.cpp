/*
 * Builds one flat JSON object as text: each Add writes a key and then its value straight into a
 * growing body, and Finish closes the object.
 */
#include "cli/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kestra::cli {

std::string JsonQuote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

void JsonObjectWriter::Key(std::string_view key)
{
    // The first key opens the object and each later one is preceded by a comma. A duplicate key is
    // written again, not merged.
    m_body += m_body.empty() ? "{" : ",";
    m_body += JsonQuote(key);
    m_body += ':';
}

void JsonObjectWriter::Add(std::string_view key, std::string_view text)
{
    Key(key);
    m_body += JsonQuote(text);
}

void JsonObjectWriter::Add(std::string_view key, double value)
{
    Key(key);
    if (!std::isfinite(value)) {
        m_body += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_body.append(buffer, result.ptr);
}

void JsonObjectWriter::Add(std::string_view key, long long value)
{
    Key(key);
    m_body += std::to_string(value);
}

void JsonObjectWriter::Add(std::string_view key, bool value)
{
    Key(key);
    m_body += value ? "true" : "false";
}

// With no keys the result is "{}" and a line feed. The body is left unchanged, so Finish can be
// called more than once.
std::string JsonObjectWriter::Finish() const { return (m_body.empty() ? std::string("{") : m_body) + "}\n"; }

} // namespace kestra::cli
