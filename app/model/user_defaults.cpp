#include "model/user_defaults.h"

#include <QSettings>
#include <QVariant>
#include <cstring>
#include <utility>

#include "model/write_probe.h"
#include "system_errors/error_text.h"

namespace tdw::app::defaults {
namespace {

QVariant fallback(const char* key) {
  if (std::strcmp(key, kShowDockIcon) == 0) return true;
  // Strg+Alt+Leertaste: Alt+Leertaste belongs to the window manager on
  // most Linux desktops (the default preset of desktop/hot_key_preset.h).
  if (std::strcmp(key, kHotkey) == 0) return QStringLiteral("controlOptionSpace");
  return {};
}

QVariant stored(const char* key) {
  QSettings settings;
  QVariant value = settings.value(QLatin1String(key));
  return value.isValid() ? value : fallback(key);
}

// QSettings' INI format reads a stored bool back as the text "true"/"false".
std::optional<bool> asBool(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::string notSaved(const QString& file) {
  std::string text = "Einstellungen nicht gespeichert: ";
  if (const auto error = writeFailure(file)) return text + system_errors::describe_with_code(*error);
  return text + "Schreiben fehlgeschlagen";
}

std::optional<std::string> store(const char* key, const QVariant& value) {
  // A QSettings whose loading met a damaged line says FormatError from then
  // on, which would hide the status of the write; a second one finds the
  // file read already.
  std::optional<QSettings> settings(std::in_place);
  if (settings->status() == QSettings::FormatError) settings.emplace();
  const QString name = QLatin1String(key);
  const QVariant before = settings->value(name);
  settings->setValue(name, value);
  settings->sync();
  if (settings->status() != QSettings::AccessError) return std::nullopt;
  // QSettings keeps a value it could not write for the rest of the process:
  // the one stored before takes its place.
  if (before.isValid()) {
    settings->setValue(name, before);
  } else {
    settings->remove(name);
  }
  return notSaved(settings->fileName());
}

} // namespace

bool boolValue(const char* key, bool otherwise) {
  if (auto value = asBool(stored(key))) return *value;
  if (auto value = asBool(fallback(key))) return *value;
  return otherwise;
}

std::optional<QString> textValue(const char* key) {
  const QVariant value = stored(key);
  if (value.typeId() == QMetaType::QString) return value.toString();
  const QVariant fb = fallback(key);
  if (fb.typeId() == QMetaType::QString) return fb.toString();
  return std::nullopt;
}

QStringList textList(const char* key) {
  const QVariant value = stored(key);
  if (value.typeId() == QMetaType::QStringList) return value.toStringList();
  // A one-element list is read back from the INI file as a plain text.
  if (value.typeId() == QMetaType::QString) return {value.toString()};
  if (value.typeId() == QMetaType::QVariantList) {
    QStringList texts;
    for (const QVariant& item : value.toList()) {
      if (item.typeId() != QMetaType::QString) return {};
      texts << item.toString();
    }
    return texts;
  }
  return {};
}

std::optional<std::string> setBool(const char* key, bool value) { return store(key, value); }

std::optional<std::string> setText(const char* key, const QString& value) { return store(key, value); }

void rememberBool(const char* key, bool value) { QSettings().setValue(QLatin1String(key), value); }

void rememberText(const char* key, const QString& value) { QSettings().setValue(QLatin1String(key), value); }

void rememberTextList(const char* key, const QStringList& value) {
  QSettings().setValue(QLatin1String(key), value);
}

} // namespace tdw::app::defaults
