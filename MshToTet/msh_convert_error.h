// MshConvertError: the one failure type of the .msh conversion.
// In: a message that already names the file and the problem. Out: what() for the caller to show.
#pragma once

#include <stdexcept>
#include <string>

class MshConvertError : public std::runtime_error {
public:
    explicit MshConvertError(const std::string& message) : std::runtime_error(message) {}
};
