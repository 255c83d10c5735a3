/*
 * Reads and writes single string values through QSettings in INI format, keyed as "section/key".
 * Each call opens a fresh QSettings, so nothing is cached between calls, and a write is flushed
 * when that object is destroyed at the end of Write.
 */
#include "qt_settings_store.h"

#include <QSettings>

#include <memory>

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::unique_ptr<QSettings> OpenSettings(const QString& filePath, std::string_view application) {
    // A set file path wins, and the application name is then ignored; otherwise the name serves as
    // both organization and application.
    if (!filePath.isEmpty()) return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    const QString name = ToQString(application);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, name, name);
}

QString KeyPath(std::string_view section, std::string_view key) {
    return ToQString(section) + QLatin1Char('/') + ToQString(key);
}

}  // namespace

QtSettingsStore::QtSettingsStore(QString filePath) : filePath_(std::move(filePath)) {}

std::optional<std::string> QtSettingsStore::Read(std::string_view application,
                                                 std::string_view section, std::string_view key) {
    const auto settings = OpenSettings(filePath_, application);
    const QVariant value = settings->value(KeyPath(section, key));
    // An absent key gives nullopt, which is distinct from a stored empty string.
    if (!value.isValid()) return std::nullopt;
    return value.toString().toStdString();
}

void QtSettingsStore::Write(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view value) {
    const auto settings = OpenSettings(filePath_, application);
    settings->setValue(KeyPath(section, key), ToQString(value));
}
