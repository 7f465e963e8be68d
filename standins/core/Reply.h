#pragma once

#include "CoreLink.h"

#include <string>
#include <utility>

namespace vantrel::standin {

// The pending answer of one request; asynchronous methods carry it until they
// know their result.
class Reply final {
public:
    Reply(CoreLink &link, std::string method, std::string id)
        : m_link(&link)
        , m_method(std::move(method))
        , m_id(std::move(id))
    {
    }

    void ok(Json data) const { m_link->answer(m_method, m_id, std::move(data), 0); }
    void fail(const std::string &message) const { m_link->answer(m_method, m_id, message, -1); }

private:
    CoreLink *m_link;
    std::string m_method;
    std::string m_id;
};

} // namespace vantrel::standin
