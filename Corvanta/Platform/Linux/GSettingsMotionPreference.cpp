#include "Platform/Linux/GSettingsMotionPreference.h"

#include <gio/gio.h>

#include <utility>

namespace corvanta {

GSettingsMotionPreference::GSettingsMotionPreference(std::string schemaId, std::string key)
    : schemaId_(std::move(schemaId)), key_(std::move(key)) {}

bool GSettingsMotionPreference::reduceMotion() const {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
    if (source == nullptr) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId_.c_str(), TRUE);
    if (schema == nullptr) return false;
    bool reduced = false;
    if (g_settings_schema_has_key(schema, key_.c_str())) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, key_.c_str());
        const bool isBoolean = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
        if (isBoolean) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            reduced = g_settings_get_boolean(settings, key_.c_str()) == FALSE;
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return reduced;
}

}  // namespace corvanta
