#include "settings/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "system/descriptor.h"
#include "system/file_replace.h"
#include "system/probes.h"

// Plain bytes in and out: section and key names are ASCII, and values we do not own are copied as
// they stand, whatever their encoding.
#define SI_NO_CONVERSION
// Debian splits the template bodies off behind this switch; with them the header stands alone.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace veilscript {

namespace {

constexpr std::string_view kSettingsExtension = ".INI";

// The keys of one section that a write sets, in the order a new file gets them.
using KeyValues = std::vector<std::pair<std::string, std::int32_t>>;

// ---------------------------------------------------------------------------------------------------
// The file

struct ExistingFile {
    bool exists = false;
    std::string bytes;
    // Open while the content is remade: the replacement takes its attributes and its place.
    Descriptor fd;
};

// A missing file is an empty one; anything else that stops the read (no permission, a folder or a
// pipe in the file's place) gives nothing, so that a write never replaces content it could not see.
std::optional<ExistingFile> ReadExistingFile(const std::string& path) {
    ExistingFile file;
    // Non-blocking, so that a pipe put in the file's place cannot hang the program.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid()) {
        if (errno == ENOENT) {
            return file;
        }
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    file.exists = true;
    if (!ReadAll(fd.Get(), file.bytes)) {
        return std::nullopt;
    }
    file.fd = std::move(fd);
    return file;
}

// A crash can leave zero bytes in the file (a length written before the data); the parser stops
// at the first one. Each is read as a line break, so the lines around them still count, and a
// save then writes the file afresh without them.
std::string WithoutZeroBytes(std::string text) {
    std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

void Configure(CSimpleIniA& ini) {
    // Duplicate keys are kept as they are, and the first one counts, as with the profile functions
    // of the system the file format comes from.
    ini.SetMultiKey(true);
    ini.SetSpaces(false);
}

std::string ResolvePath(const std::string& fileName) {
    return fileName.empty() ? SettingsFilePath() : fileName;
}

void SyncFolder(int folderFd) {
    Descriptor fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) {
        ::fsync(fd.Get());
    }
}

// The new content goes to a file of its own, reaches the disk, and only then takes the old file's
// name in one rename: a crash or a full disk leaves either the old file or the new one, never a
// truncated one.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, const ExistingFile& old) {
    // Where the file lies as the kernel found it when it was read: through a symbolic link the
    // file it names is replaced, and the link stays a link.
    int folderFd = -1;
    std::string name;
    if (!old.exists || !FindReplaceableName(path, old.fd.Get(), folderFd, name)) {
        name = NameInPath(path);
        folderFd = ::open(FolderOfPath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const Descriptor folder(folderFd);
    if (!folder.Valid() || name.empty()) {
        return false;
    }
    // A named temporary, which a killed save leaves under a name the next save knows; 0666 lets
    // the umask decide the permissions of a new settings file, as for any other file.
    const TemporaryNaming naming = ProcessNumberedNames(name);
    FileReplacement replacement;
    int error = 0;
    if (!replacement.Stage(folder.Get(), naming, false, 0, 0666, error)) {
        return false;
    }
    // Only the superuser may give a file away; for everyone else the owner is already right, and
    // a group that cannot be kept is not worth failing the write for.
    if (old.exists) {
        replacement.KeepAttributesOf(old.fd.Get());
    }
    if (!WriteAll(replacement.Fd(), content) || !replacement.Replace(name, error)) {
        return false;
    }
    SyncFolder(folder.Get());
    return true;
}

bool IsCommentOrBlank(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || line[first] == ';' || line[first] == '#';
}

// Comments after the last section or key belong to nothing the parser keeps, so saving would drop
// them; they are carried over as they stand.
std::string_view TrailingComments(std::string_view text) {
    std::size_t afterLastEntry = 0;
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        // A lone carriage return ends a line for the parser as well.
        const std::size_t newline = text.find_first_of("\r\n", lineStart);
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        if (!IsCommentOrBlank(text.substr(lineStart, next - lineStart))) {
            afterLastEntry = next;
        }
        lineStart = next;
    }
    const std::string_view tail = text.substr(afterLastEntry);
    const bool hasComment = tail.find_first_of(";#") != std::string_view::npos;
    return hasComment ? tail : std::string_view{};
}

// The byte-order mark goes back only when the loaded file had one.
std::optional<std::string> SavedWith(CSimpleIniA& ini, const std::string& section, const KeyValues& values,
                                     bool keepSignature) {
    for (const auto& [key, value] : values) {
        if (ini.SetValue(section.c_str(), key.c_str(), std::to_string(value).c_str(), nullptr, true) < 0) {
            return std::nullopt;
        }
    }
    std::string content;
    if (ini.Save(content, keepSignature) < 0) {
        return std::nullopt;
    }
    return content;
}

bool HasSections(const CSimpleIniA& ini) {
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    return !sections.empty();
}

// The parser's own rendering of the file with the value set, comments it would drop added back.
std::optional<std::string> RewrittenByParser(const std::string& old, const std::string& section,
                                             const KeyValues& values) {
    CSimpleIniA ini;
    Configure(ini);
    if (ini.LoadData(old) < 0) {
        return std::nullopt;
    }
    std::optional<std::string> content = SavedWith(ini, section, values, true);
    if (content) {
        content->append(TrailingComments(old));
    }
    return content;
}

// The old text as it stands with the new section after it.
std::optional<std::string> AppendedToText(const std::string& old, const std::string& section,
                                          const KeyValues& values) {
    CSimpleIniA fresh;
    Configure(fresh);
    const std::optional<std::string> added = SavedWith(fresh, section, values, false);
    if (!added) {
        return std::nullopt;
    }
    std::string content = old;
    if (!content.empty() && content.back() != '\n') {
        content += '\n';
    }
    return content + *added;
}

// Odd text before the new section can swallow it (a lone "[" on the line before, for one), so a
// rendering counts only when every value reads back from it.
bool ReadsBack(const std::optional<std::string>& content, const std::string& section,
               const KeyValues& values) {
    CSimpleIniA ini;
    Configure(ini);
    if (!content || ini.LoadData(*content) < 0) {
        return false;
    }
    return std::all_of(values.begin(), values.end(), [&](const auto& keyValue) {
        const char* text = ini.GetValue(section.c_str(), keyValue.first.c_str(), nullptr);
        return text != nullptr && text == std::to_string(keyValue.second);
    });
}

std::optional<std::string> UpdatedContent(const std::string& old, const std::string& section,
                                          const KeyValues& values) {
    // A damaged file is written clean: what the parser can make of it, and nothing more.
    if (old.find('\0') != std::string::npos) {
        std::optional<std::string> rewritten = RewrittenByParser(WithoutZeroBytes(old), section, values);
        return ReadsBack(rewritten, section, values) ? rewritten : std::nullopt;
    }
    CSimpleIniA ini;
    Configure(ini);
    if (ini.LoadData(old) < 0) {
        return std::nullopt;
    }
    // In a file without a single section or key (only comments, say) the parser keeps next to
    // nothing, so the text is better kept as it stands.
    if (!HasSections(ini)) {
        std::optional<std::string> appended = AppendedToText(old, section, values);
        if (ReadsBack(appended, section, values)) {
            return appended;
        }
    }
    std::optional<std::string> rewritten = RewrittenByParser(old, section, values);
    if (ReadsBack(rewritten, section, values)) {
        return rewritten;
    }
    return std::nullopt;
}

}  // namespace

std::string SettingsFilePathFor(std::string_view programPath) {
    const std::size_t nameStart = programPath.rfind('/') + 1;  // npos + 1 == 0: no folder part
    const std::size_t dot = programPath.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot >= nameStart;
    std::string path(programPath.substr(0, hasExtension ? dot : programPath.size()));
    path += kSettingsExtension;
    return path;
}

std::string SettingsFilePath() { return SettingsFilePathFor(ProgramPath()); }

std::string ChoicesFilePathFor(std::string_view programPath, const char* configHome, const char* home) {
    std::string beside = SettingsFilePathFor(programPath);
    std::error_code error;
    if (std::filesystem::exists(beside, error)) {
        return beside;
    }
    std::string folder;
    // The XDG rules say a relative value is to be ignored: it would put the file wherever the
    // program happened to be started.
    if (configHome != nullptr && *configHome == '/') {
        folder = configHome;
    } else if (home != nullptr && *home != '\0') {
        folder = std::string(home) + "/.config";
    } else {
        return {};
    }
    return folder + "/veilscript/veilscript.INI";
}

std::string ChoicesFilePath() {
    const char* home = std::getenv("HOME");
    std::string fallbackHome;
    if (home == nullptr || *home == '\0') {
        // A session started without HOME (a service, sudo -H) still has a home in the user database.
        if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            fallbackHome = entry->pw_dir;
            home = fallbackHome.c_str();
        }
    }
    return ChoicesFilePathFor(ProgramPath(), std::getenv("XDG_CONFIG_HOME"), home);
}

bool PrepareChoicesFolder(const std::string& choicesFile) {
    const std::filesystem::path folder = std::filesystem::path(choicesFile).parent_path();
    if (folder.empty()) {
        return false;
    }
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

std::int32_t ReadSettingInteger(std::string_view section, std::string_view key, std::int32_t defaultValue,
                                const std::string& fileName) {
    try {
        const std::optional<ExistingFile> file = ReadExistingFile(ResolvePath(fileName));
        if (!file) {
            return defaultValue;
        }
        CSimpleIniA ini;
        Configure(ini);
        if (ini.LoadData(WithoutZeroBytes(file->bytes)) < 0) {
            return defaultValue;
        }
        const char* value = ini.GetValue(std::string(section).c_str(), std::string(key).c_str(), "");
        return ParseSettingInteger(value, defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

void WriteSettingInteger(std::string_view section, std::string_view key, std::int32_t value,
                         const std::string& fileName) {
    WriteSettingIntegers(section, {{key, value}}, fileName);
}

void WriteSettingIntegers(std::string_view section, std::initializer_list<SettingValue> values,
                          const std::string& fileName) {
    try {
        const std::string path = ResolvePath(fileName);
        const std::optional<ExistingFile> old = ReadExistingFile(path);
        if (!old) {
            return;
        }
        KeyValues keyValues;
        for (const SettingValue& setting : values) {
            keyValues.emplace_back(std::string(setting.key), setting.value);
        }
        const std::optional<std::string> content =
            UpdatedContent(old->bytes, std::string(section), keyValues);
        if (content) {
            ReplaceFileAtomically(path, *content, *old);
        }
    } catch (...) {
        // A setting that cannot be saved is simply not saved; the program goes on.
    }
}

}  // namespace veilscript
