#pragma once
// IniTools: the one road to the settings. Two file slots, section "PROFILER", no cache: every
// read and write opens the file that the slot names at that moment.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kes {

void SetAppSettingsFile(const std::string& path);      // slot 1
void SetProjectSettingsFile(const std::string& path);  // slot 2
const std::string& AppSettingsFile();
const std::string& ProjectSettingsFile();

std::string ReadAppSetting(const std::string& ident, const std::string& def);
std::string ReadProjectSetting(const std::string& ident, const std::string& def);
std::int32_t ReadAppSettingInt(const std::string& ident, std::int32_t def);
std::int32_t ReadProjectSettingInt(const std::string& ident, std::int32_t def);
// False when the file (or a missing directory of its path) could not be written; the value
// is then not stored.
bool WriteAppSetting(const std::string& ident, const std::string& value);
bool WriteProjectSetting(const std::string& ident, const std::string& value);
// Several keys of the project's settings in one save: all of them or, on failure, none.
bool WriteProjectSettings(const std::vector<std::pair<std::string, std::string>>& settings);

// The texts shown are always the callers' own (English) defaults.
std::string TranslateText(const std::string& ident, const std::string& def);
void SetTranslationSection(const std::string& name);

// The layer under the slots. Section and key names are compared ignoring (ASCII) case; the
// value is the text after the first "=", trimmed of blanks.
std::string ReadIniString(const std::string& section, const std::string& ident,
                          const std::string& def, const std::string& fileName);
std::int32_t ReadIniInteger(const std::string& section, const std::string& ident,
                            std::int32_t def, const std::string& fileName);
bool WriteIniString(const std::string& section, const std::string& ident,
                    const std::string& value, const std::string& fileName);
bool WriteIniStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& settings,
                     const std::string& fileName);

// A Pascal integer text: optional sign, then decimal, "$" or "0x" hexadecimal, "&" octal or
// "%" binary, all of it; nothing else (empty, "1.0", trailing junk, outside 32 bits).
std::optional<std::int32_t> ParsePascalInt(const std::string& text);

}  // namespace kes
