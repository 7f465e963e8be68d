#pragma once

#include "CoreLink.h"

#include <stdexcept>
#include <string>

namespace vantrel::standin {

// A request whose data has the wrong shape; its text names the problem and
// becomes the error answer.
class BadRequest final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The client sends parameter records as JSON texts inside the request.
Json objectFromText(const Json &data);
const std::string &requireText(const Json &data);
const std::string &requireText(const Json &object, const char *key);
bool requireBool(const Json &data);

} // namespace vantrel::standin
