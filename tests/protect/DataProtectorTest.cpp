#include "protect/DataProtector.h"
#include "protect/AesGcmProtector.h"

#include "support/TempDataDir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantrel::protect;
using namespace Qt::StringLiterals;

namespace {

TEST(AesGcmProtector, SealsWithAPrivateKeyFile)
{
    vantrel::test::TempDataDir dir;
    const QString keyFile = dir.filePath(u"Dorvik/user.key"_s);
    AesGcmProtector protector(keyFile);
    const QByteArray sealed = protector.protect("secret");
    EXPECT_FALSE(sealed.contains("secret"));
    EXPECT_EQ(protector.unprotect(sealed), QByteArray("secret"));
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    const auto perms = QFile::permissions(keyFile);
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(perms
        & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
            | QFileDevice::WriteOther));
    EXPECT_NE(protector.protect("secret"), sealed); // fresh nonce each time

    // A second instance reads the same key; a changed byte or another key fails.
    AesGcmProtector again(keyFile);
    EXPECT_EQ(again.unprotect(sealed), QByteArray("secret"));
    QByteArray tampered = sealed;
    tampered[14] = char(tampered[14] ^ 1);
    EXPECT_FALSE(again.unprotect(tampered));
    AesGcmProtector other(dir.filePath(u"other.key"_s));
    EXPECT_FALSE(other.unprotect(sealed));
}

TEST(ProtectedText, SchemePrefixSeparatesLegacyClearValues)
{
    vantrel::test::TempDataDir dir;
    installDataProtector(std::make_unique<AesGcmProtector>(dir.filePath(u"k.key"_s)));
    const QString stored = protectText(u"pw"_s);
    EXPECT_TRUE(stored.startsWith(u"vp1:"_s));
    EXPECT_TRUE(isProtectedText(stored));
    EXPECT_EQ(unprotectText(stored), u"pw"_s);
    EXPECT_EQ(unprotectText(u"legacy clear"_s), u"legacy clear"_s);
    EXPECT_FALSE(unprotectText(u"vp1:AAAA"_s));
    EXPECT_EQ(protectText(QString()), QString());
    installDataProtector(nullptr);
}

} // namespace
