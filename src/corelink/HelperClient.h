#pragma once

#include <QCoroTask>
#include <QString>

#include <utility>

namespace vantrel::corelink {

// What the core link needs of the helper service that can start the core with service rights.
// Every call answers within its own short limit and never fails: an unreachable service is false.
class HelperClient {
public:
    HelperClient() = default;
    HelperClient(const HelperClient &) = delete;
    HelperClient &operator=(const HelperClient &) = delete;
    virtual ~HelperClient() = default;

    // The service is installed, running and carries the core this client expects.
    virtual QCoro::Task<bool> checkIsAdmin() = 0;
    // Starts the core beside the client with `arg` as its one argument.
    virtual QCoro::Task<bool> startCore(QString arg) = 0;
    virtual QCoro::Task<bool> stopCore() = 0;
};

// Serves any object with these three calls as the helper client, so the
// platform layer can provide one without depending on the core link.
template <typename Service> class HelperClientFor final : public HelperClient {
public:
    explicit HelperClientFor(Service &service)
        : m_service(service)
    {
    }
    QCoro::Task<bool> checkIsAdmin() override { return m_service.checkIsAdmin(); }
    QCoro::Task<bool> startCore(QString arg) override { return m_service.startCore(std::move(arg)); }
    QCoro::Task<bool> stopCore() override { return m_service.stopCore(); }

private:
    Service &m_service;
};

} // namespace vantrel::corelink
