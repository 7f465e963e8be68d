// secure-config: seals a plain configuration into the client's built-in configuration files.
//
//   secure-config keygen <dir>
//       writes a new encryption key and signing key (Base64, mode 0600) into <dir> and prints the
//       two build settings that go with them.
//   secure-config seal <encryption-key-file> <signing-key-file> <plain.yaml> <out-dir>
//       encrypts <plain.yaml> and signs the result into <out-dir>/config.yaml and config.sig.
//
// Keys are read from files, never from the command line, so they stay out of process lists and
// shell histories.

#include "runtime/ConfigFileLoader.h"
#include "runtime/Crypto.h"
#include "runtime/Encoding.h"
#include "runtime/SecureConfigCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <stdexcept>

using namespace vantrel::runtime;

namespace {

void print(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
}

QByteArray readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    auto key = decodeBase64(file.readAll().trimmed());
    if (!key || key->size() != 32) {
        throw std::runtime_error(path.toStdString() + " must hold the Base64 of 32 bytes");
    }
    return *key;
}

void writeFile(const QString &path, const QByteArray &content, bool secret)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    if (secret) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (out.write(content) != content.size() || !out.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

int keygen(const QString &dir)
{
    QDir().mkpath(dir);
    const QByteArray encryptionKey = randomBytes(32);
    const QByteArray seed = randomBytes(32);
    writeFile(dir + QStringLiteral("/encryption.key"), encryptionKey.toBase64() + '\n', true);
    writeFile(dir + QStringLiteral("/signing.key"), seed.toBase64() + '\n', true);
    print(QStringLiteral("-DVANTREL_SECURE_CONFIG_KEY=") + QString::fromLatin1(encryptionKey.toBase64()));
    print(QStringLiteral("-DVANTREL_SECURE_CONFIG_PUBLIC_KEY=")
        + QString::fromLatin1(ed25519PublicKey(seed).toBase64()));
    return 0;
}

int seal(
    const QString &keyFile, const QString &signingKeyFile, const QString &plainFile, const QString &outDir)
{
    const QByteArray encryptionKey = readKey(keyFile);
    const QByteArray seed = readKey(signingKeyFile);
    QFile plain(plainFile);
    if (!plain.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + plainFile.toStdString());
    }
    const auto text = decodeUtf8(plain.readAll());
    if (!text) {
        throw std::runtime_error(plainFile.toStdString() + " is not UTF-8");
    }
    const SealedSecureConfig sealed = SecureConfigCodec::seal(*text, encryptionKey, seed);
    QDir().mkpath(outDir);
    writeFile(outDir + QStringLiteral("/config.yaml"), sealed.envelope.toUtf8(), false);
    writeFile(outDir + QStringLiteral("/config.sig"), sealed.signature.toUtf8(), false);

    // Read the result back the way the client does, so a plain file the client would refuse
    // never ships.
    const SecureConfigCodec codec(QString::fromLatin1(encryptionKey.toBase64()),
        QString::fromLatin1(ed25519PublicKey(seed).toBase64()));
    if (codec.verifyAndDecrypt(sealed.envelope, sealed.signature) != *text) {
        throw std::runtime_error("the sealed files do not read back");
    }
    const auto sources = ConfigFileLoader(codec, outDir).getRemoteConfigSources();
    print(QStringLiteral("wrote %1/config.yaml and config.sig (%2 remote configuration sources)")
              .arg(outDir)
              .arg(sources.size()));
    return 0;
}

int usage()
{
    std::fputs("usage: secure-config keygen <dir>\n"
               "       secure-config seal <encryption-key-file> <signing-key-file> <plain.yaml> <out-dir>\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QStringLiteral("keygen")) {
            return keygen(args[1]);
        }
        if (args.size() == 5 && args[0] == QStringLiteral("seal")) {
            return seal(args[1], args[2], args[3], args[4]);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "secure-config: %s\n", error.what());
        return 1;
    }
    return usage();
}
