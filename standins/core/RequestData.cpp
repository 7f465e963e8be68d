/*
 * Checks the shape of request data before a handler uses it and throws BadRequest when it does not
 * fit. Both text readers return references into the caller's Json, so that value must outlive them
 * unchanged.
 */
#include "RequestData.h"

namespace vantrel::standin {

Json objectFromText(const Json &data)
{
    if (!data.is_string()) {
        throw BadRequest("data must be a JSON text holding an object");
    }
    // The false argument makes a syntax error come back as a discarded value instead of nlohmann's
    // own exception.
    Json object = Json::parse(data.get_ref<const std::string &>(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        throw BadRequest("data is not a JSON text holding an object");
    }
    return object;
}

const std::string &requireText(const Json &data)
{
    if (!data.is_string()) {
        throw BadRequest("data must be a text");
    }
    return data.get_ref<const std::string &>();
}

const std::string &requireText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw BadRequest(std::string("\"") + key + "\" must be a text");
    }
    return found->get_ref<const std::string &>();
}

bool requireBool(const Json &data)
{
    if (!data.is_boolean()) {
        throw BadRequest("data must be a boolean");
    }
    return data.get<bool>();
}

} // namespace vantrel::standin
