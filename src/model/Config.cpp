/*
 * Loads and saves the whole configuration and accepts older layouts of it. readStoredConfig parses
 * the stored text, compatibleFromJson moves legacy keys to their present places, and fromJson then
 * reads the record. Failures on that path are turned into a default configuration with an error
 * text.
 */
#include "model/Config.h"

namespace vantrel::model {

SecretText readControllerSecret(const Json &j)
{
    // A value that is not text gives an empty secret instead of failing the read.
    return j.is_string() ? Codec<SecretText>::read(j) : SecretText {};
}

Config Config::fromJson(const Json &j)
{
    return readRecord<Config>(j);
}

Json Config::toJson() const
{
    return writeRecord(*this);
}

namespace {

class MigrationError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// All legacy forms are folded here, in one place. A step that meets an
// unexpected shape stops the migration; the object is then read as it is.
void migrateLegacyKeys(Json &j)
{
    if (const auto accessControl = j.find("accessControl");
        accessControl != j.end() && !accessControl->is_null()) {
        if (!accessControl->is_object()) {
            throw MigrationError("accessControl");
        }
        // Edits a copy, so the old key stays as it was if the vpnProps check below throws.
        Json list = *accessControl;
        const auto isAccessControl = j.find("isAccessControl");
        list["enable"] = isAccessControl == j.end() ? Json(nullptr) : *isAccessControl;
        if (const auto vpn = j.find("vpnProps"); vpn != j.end() && !vpn->is_null()) {
            if (!vpn->is_object()) {
                throw MigrationError("vpnProps");
            }
            (*vpn)["accessControl"] = std::move(list);
        }
    }
    const auto scripts = j.find("scripts");
    // Existing scripts win; the nested legacy list is used only when the key is absent or null.
    if (scripts == j.end() || scripts->is_null()) {
        const auto scriptProps = j.find("scriptProps");
        if (scriptProps != j.end() && scriptProps->is_object()) {
            const auto nested = scriptProps->find("scripts");
            j["scripts"] = nested == scriptProps->end() ? Json(nullptr) : *nested;
        }
    }
}

} // namespace

Config Config::compatibleFromJson(Json j)
{
    if (j.is_object()) {
        try {
            // Both explicit throws come before the first write to j, so a rejected shape leaves it
            // unchanged.
            migrateLegacyKeys(j);
        } catch (const std::exception &) {
        }
    }
    return fromJson(j);
}

ConfigLoad readStoredConfig(const std::optional<QByteArray> &text)
{
    ConfigLoad load;
    // Absent text is not treated as corruption.
    if (!text) {
        return load;
    }
    try {
        const Json j = Json::parse(text->constBegin(), text->constEnd());
        if (!j.is_object()) {
            // Caught below, so valid JSON such as [] is reported just like a parse error.
            throw ReadError("the stored configuration is not an object");
        }
        load.config = Config::compatibleFromJson(j);
    } catch (const std::exception &e) {
        load.config = Config {};
        load.corrupt = true;
        load.error = QString::fromUtf8(e.what());
    }
    return load;
}

} // namespace vantrel::model
