// The account's subscription download: the plain profile with its usage
// header, the encrypted envelope opened by an independent reader, refusals.
#include "PanelProcess.h"
#include "TestCrypto.h"

#include <gtest/gtest.h>

namespace vantrel::panel::test {

namespace {

// The members are initialised in the order they are declared, each from the ones before it, so
// that order must stay.
class PanelStandinSubscription : public PanelOfKind {
protected:
    Json subscription = panel.get("/api/v1/user/getSubscribe", panel.login()).json()["data"];
    std::string url = subscription["subscribe_url"];
    // The 6 skips the length of "token=". All the rest of the address is taken, so the token has
    // to be its last parameter.
    std::string token = url.substr(url.find("token=") + 6);
    // What remains is the path with its query already begun, which is why the tests append further
    // parameters with "&".
    std::string target = url.substr(panel.origin().size());

    // Opens a clx2 envelope the way the client does; the text of the failure otherwise.
    std::string open(const Json &envelope, const std::string &urlToken)
    {
        const std::string flag = envelope["flag"];
        const std::string hash = sha256Hex(urlToken);
        // Checked before any decryption, so a wrong token gives its own failure text and not a
        // general one.
        if (envelope["token_hash"] != hash)
            return "token hash mismatch";
        // The flag and the token hash are part of the derivation, so changing either gives a
        // different key. The 32 bytes select AES-256 in aesGcmOpen.
        const std::string key = hkdf(PanelProcess::clx2Key(), *decodeBase64(envelope["salt"]),
            "quorvex-subscribe-v2|" + flag + "|" + hash, 32);
        // These fields are authenticated but not encrypted, and must match the panel's byte for
        // byte. The times use dump() for their bare digits; on the kid it would add quotes, so
        // that one is read as a string.
        const std::string aad = "2|AES-256-GCM|" + envelope["kid"].get<std::string>() + "|" + flag + "|"
            + envelope["iat"].dump() + "|" + envelope["exp"].dump() + "|" + hash;
        const auto plain = aesGcmOpen(key, *decodeBase64(envelope["nonce"]), *decodeBase64(envelope["ct"]),
            *decodeBase64(envelope["tag"]), aad);
        return plain ? *plain : "decrypt failed";
    }
};

TEST_P(PanelStandinSubscription, ThePlainProfileComesWithItsUsageHeader)
{
    const auto answer = panel.get(target + "&flag=meta");
    ASSERT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("proxies:"), std::string::npos);
    // The profile's proxy must point at the port this very panel was given.
    EXPECT_NE(
        answer.body.find("server: 127.0.0.1, port: " + std::to_string(panel.port())), std::string::npos);
    EXPECT_NE(answer.body.find("MATCH,Vantrel Demo"), std::string::npos);
    // The expected header is built from the figures fetched when the fixture was made, so the
    // usage must not change between the two requests.
    EXPECT_EQ(answer.header("subscription-userinfo"),
        "upload=" + subscription["u"].dump() + "; download=" + subscription["d"].dump() + "; total="
            + subscription["transfer_enable"].dump() + "; expire=" + subscription["expired_at"].dump());
    EXPECT_NE(answer.header("content-disposition").find("filename"), std::string::npos);
    EXPECT_TRUE(answer.header("x-subscribe-encrypted").empty());
}

TEST_P(PanelStandinSubscription, AskingForClx2GivesAnEnvelopeForThisTokenOnly)
{
    // Fetched without a flag, yet compared below with the opened "meta" envelope: the default
    // profile and that one must be the same text.
    const std::string plain = panel.get(target).body;
    const auto answer = panel.get(target + "&flag=%20META%20&enc=CLX2");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("x-subscribe-encrypted"), "clx2");
    EXPECT_TRUE(answer.header("content-type").starts_with("application/vnd.quorvex.subscribe+json"));
    const Json envelope = answer.json();
    EXPECT_EQ(envelope["v"], 2);
    EXPECT_EQ(envelope["alg"], "AES-256-GCM");
    EXPECT_EQ(envelope["kdf"], "HKDF-SHA256");
    EXPECT_EQ(envelope["kid"], "test-kid");
    EXPECT_EQ(envelope["flag"], "meta"); // trimmed and lower-cased, as the reader binds it
    // These are the usual GCM sizes; aesGcmOpen hands over the tag with a fixed length of 16.
    EXPECT_EQ(decodeBase64(envelope["nonce"])->size(), 12u);
    EXPECT_EQ(decodeBase64(envelope["tag"])->size(), 16u);
    EXPECT_GT(envelope["exp"].get<std::int64_t>(), envelope["iat"].get<std::int64_t>());
    EXPECT_EQ(open(envelope, token), plain);
    EXPECT_EQ(open(envelope, "another-token"), "token hash mismatch");
    // Two downloads never share salt or nonce.
    const Json again = panel.get(target + "&enc=clx2").json();
    EXPECT_NE(again["nonce"], envelope["nonce"]);
    EXPECT_NE(again["salt"], envelope["salt"]);
}

TEST_P(PanelStandinSubscription, UnknownTokensAndEndedPlansAreRefused)
{
    EXPECT_EQ(panel.get("/api/v1/client/subscribe?token=nope").status, 403);
    EXPECT_EQ(panel.get("/api/v1/client/subscribe").status, 403);
    // This address belongs to another account, so its origin is cut off separately below.
    const std::string expired = panel.get("/api/v1/user/getSubscribe", panel.login("expired@vantrel.test"))
                                    .json()["data"]["subscribe_url"];
    // Without a running plan there is nothing to hand out: v2board answers an empty success,
    // xboard an empty refusal.
    const int nothing = panel.xboard() ? 403 : 200;
    const auto refused = panel.get(expired.substr(panel.origin().size()));
    EXPECT_EQ(refused.status, nothing);
    EXPECT_EQ(refused.body, "");
    // 26 days are 2246400 seconds, enough for the first account's plan to end as well. This comes
    // last because the later clock applies to every request after it.
    panel.advanceClock(26LL * 24 * 3600);
    const auto ended = panel.get(target);
    EXPECT_EQ(ended.status, nothing);
    EXPECT_EQ(ended.body, "");
}

// Each test runs once per kind, with a fixture of its own.
INSTANTIATE_TEST_SUITE_P(Kinds, PanelStandinSubscription, ::testing::Values("v2board", "xboard"), kindName);

} // namespace

} // namespace vantrel::panel::test
