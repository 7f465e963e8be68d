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
    AesGcmProtector protector(dir.filePath(u"k.key"_s));
    const QString stored = protectText(protector, u"pw"_s);
    EXPECT_TRUE(stored.startsWith(u"vp1:"_s));
    EXPECT_TRUE(isProtectedText(protector, stored));
    EXPECT_EQ(unprotectText(protector, stored), u"pw"_s);
    EXPECT_EQ(unprotectText(protector, u"legacy clear"_s), u"legacy clear"_s);
    EXPECT_FALSE(unprotectText(protector, u"vp1:AAAA"_s));
    EXPECT_EQ(protectText(protector, QString()), QString());
}

// The sealed form is what stored preference files hold: a change to the
// prefix, nonce size, tag size or associated data would orphan every stored
// secret. The fixture was sealed by an independent AES-GCM implementation.
TEST(ProtectedText, KnownAnswerPinsTheStoredFormat)
{
    vantrel::test::TempDataDir dir;
    const QString keyFile = dir.filePath(u"user.key"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_FIXTURES_DIR "/protect/known.key"), keyFile));
    QFile sealedFile(QStringLiteral(VANTREL_FIXTURES_DIR "/protect/known-sealed.txt"));
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    const QString stored = QString::fromLatin1(sealedFile.readAll().trimmed());

    AesGcmProtector protector(keyFile);
    EXPECT_EQ(unprotectText(protector, stored), u"known answer \u2713"_s);
    // Same layout on the way out: nonce (12) + cipher text + tag (16).
    const QByteArray fresh
        = QByteArray::fromBase64(protectText(protector, u"known answer \u2713"_s).mid(4).toLatin1());
    EXPECT_EQ(fresh.size(), 12 + QByteArray("known answer \xe2\x9c\x93").size() + 16);
}

} // namespace
