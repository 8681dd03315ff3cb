/*
 * Turns decimal text into a 64-bit number within the caller's limits, writing value only on
 * success and error only on failure.
 */
#include "platform/numbers.h"

#include <charconv>
#include <system_error>

bool parseWholeNumber(std::string_view text, int64_t low, int64_t high, int64_t& value,
                      std::string& error) {
    const char* const end = text.data() + text.size();
    int64_t read = 0;
    const auto [stop, status] = std::from_chars(text.data(), end, read, 10);
    const std::string quoted = "\"" + std::string(text) + "\"";
    // For "12x", stop is left at the x and differs from end. Digits too many for 64 bits are still
    // consumed to the end, so they get the range message below.
    if (text.empty() || stop != end ||
        (status != std::errc() && status != std::errc::result_out_of_range)) {
        error = quoted + " is not a whole number";
        return false;
    }
    if (status == std::errc::result_out_of_range || read < low || read > high) {
        error = quoted + " is out of range (" + std::to_string(low) + " to " +
                std::to_string(high) + ")";
        return false;
    }
    value = read;
    return true;
}
