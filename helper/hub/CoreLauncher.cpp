#include "hub/CoreLauncher.h"

#include "hub/Sha256.h"

#include <algorithm>
#include <thread>

namespace vantrel::helper {

CoreLauncher::CoreLauncher(std::string expectedDigest, std::filesystem::path corePath,
    std::filesystem::path clientPath, LogRing &ring)
    : m_expectedDigest(std::move(expectedDigest))
    , m_corePath(std::move(corePath))
    , m_clientPath(std::move(clientPath))
    , m_ring(ring)
{
}

std::string CoreLauncher::mismatchText(const std::string &computed) const
{
    return "The SHA256 hash of the program requesting execution is: " + computed
        + ". The helper program only allows execution of applications with the SHA256 hash: "
        + m_expectedDigest + ".";
}

std::string CoreLauncher::listenerRefusal(const std::string &port) const
{
    const auto owners = platform::loopbackListenerOwners(static_cast<unsigned short>(std::stoul(port)));
    if (owners.images.empty() && !owners.unknownHolder) {
        return "Nothing listens on 127.0.0.1:" + port + ", so the core was not started.";
    }
    const bool client = !owners.unknownHolder
        && std::all_of(owners.images.begin(), owners.images.end(),
            [&](const std::filesystem::path &image) { return platform::sameFile(image, m_clientPath); });
    if (!client) {
        return "127.0.0.1:" + port + " is held by a program other than " + m_clientPath.string()
            + ", so the core was not started.";
    }
    return {};
}

std::string CoreLauncher::startCore(const StartParams &params)
{
    // The service runs with more rights than its callers, so it starts nothing but the
    // core beside itself, hashed and started from one open handle: a file named by the
    // caller, or one swapped in after the check, never runs. Any other file is reported
    // with an empty digest so that the reply reveals nothing about it, and a network or
    // device path is never opened at all.
    const OwnedHandle image = platform::openCore(m_corePath);
    std::string computed;
    if (image && platform::isLocalPath(params.path) && platform::namesSameFile(params.path, image)) {
        computed = sha256File(image).value_or(std::string());
    }
    if (computed != m_expectedDigest) {
        return mismatchText(computed);
    }
    // The core obeys whoever it connects to, with the service's rights: only the client
    // beside the service may be on the other end.
    if (auto refusal = listenerRefusal(params.arg); !refusal.empty()) {
        return refusal;
    }

    // Stop and create under one lock, so overlapping starts cannot leave a core that
    // nobody owns.
    const std::lock_guard lock(m_mutex);
    stopLocked();
    auto spawned = platform::spawnCore(image, m_corePath, params.arg);
    if (auto *error = std::get_if<std::string>(&spawned)) {
        m_ring.pushLog(*error);
        return *error;
    }
    auto &core = std::get<platform::SpawnedCore>(spawned);
    m_child = std::move(core.child);
    // Nobody joins the reader: it ends with the core's error output, or with the service.
    std::thread(readCoreErrors, std::move(core.errors), std::ref(m_ring)).detach();
    return {};
}

std::string CoreLauncher::stopCore()
{
    const std::lock_guard lock(m_mutex);
    stopLocked();
    return {};
}

void CoreLauncher::stopLocked()
{
    if (!m_child) {
        return;
    }
    auto child = std::move(*m_child);
    m_child.reset();
    child.terminateAndWait();
}

} // namespace vantrel::helper
