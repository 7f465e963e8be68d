// The temporary configuration the panel falls back to always listens on
// 17890; it must run on the stand-in as written. Holds a resource lock.
#include "CoreProcess.h"
#include "Curl.h"
#include "PageServer.h"

#include <gtest/gtest.h>

using namespace vantrel::standin::test;

namespace {

// Loads the text through setup, which answers an empty string on success, then starts the
// listeners and fetches a page over SOCKS5. The port is fixed here instead of being searched for
// with openOnSomePort, so two runs at once would collide.
TEST(StandinCoreFixedPort, FallbackConfigurationServesOn17890)
{
    PageServer pages;
    CoreProcess core;
    core.init();
    const std::string fallback = R"(mixed-port: 17890
port: 0
socks-port: 0
allow-lan: false
mode: "rule"
log-level: "warning"
ipv6: true
unified-delay: true
tcp-concurrent: true
tun:
  enable: false
dns:
  enable: true
  enhanced-mode: "fake-ip"
  fake-ip-range: "198.18.0.1/16"
  nameserver:
    - "https://resolver-a.test/dns-query"
  fallback:
    - "https://192.0.2.1/dns-query"
  fallback-filter:
    geoip: true
    geoip-code: "CN"
proxies:
  - name: "fallback-1"
    type: "ss"
    server: "127.0.0.1"
    port: 8388
    cipher: "aes-128-gcm"
    password: "x"
proxy-groups:
  - name: "FallbackAuto"
    type: "url-test"
    proxies:
      - "fallback-1"
    url: "https://probe.test/generate_204"
    interval: 300
    tolerance: 150
rules:
  - "MATCH,FallbackAuto"
)";
    ASSERT_EQ(core.setup(fallback), "");
    ASSERT_EQ(core.data("startListener"), true) << core.stderrText();
    // The test starts nothing on port 8388, where fallback-1 has its server, yet the page must
    // still arrive.
    const CurlRun run = runCurl(
        {"--socks5-hostname", "127.0.0.1:17890", "http://127.0.0.1:" + std::to_string(pages.port()) + "/"});
    EXPECT_EQ(run.output, PageServer::kPage);
    // A chain runs from the proxy outward: first the proxy used, then the group that picked it.
    EXPECT_EQ(core.waitEvent("request")["chains"], (Json {"fallback-1", "FallbackAuto"}));
    EXPECT_EQ(core.data("stopListener"), true);
}

} // namespace
