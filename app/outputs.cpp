#include "app/outputs.h"

#include <cstdlib>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <cwctype>

#include "platform/win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A file as Windows knows it: its volume's serial number and its file index
// once it exists, else the identity of its directory and its name (Windows'
// names are one file whatever their case).
struct FileIdentity {
    bool exists = false;
    unsigned long long volume = 0;
    unsigned long long index = 0;
    std::string directory;  // "volume:index" of the directory the name is in
    std::wstring name;      // in lower case

    bool operator==(const FileIdentity& other) const {
        if (exists || other.exists) {
            return exists && other.exists && volume == other.volume && index == other.index;
        }
        return !directory.empty() && directory == other.directory && name == other.name;
    }
};

// What path names (a file, a folder or a device), opened without access:
// for its attributes and index only, even where another program holds it;
// folders need the backup flag to be opened.
HANDLE openToLookAt(const std::string& path) {
    return CreateFileW(wideFromUtf8(path).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The volume and index of what path names; false when it cannot be opened.
bool fileIndex(const std::string& path, unsigned long long& volume, unsigned long long& index) {
    const HANDLE handle = openToLookAt(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        return false;
    }
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The identity of a folder as text, "" when there is none there.
std::string realDirectory(const std::string& path) {
    unsigned long long volume = 0;
    unsigned long long index = 0;
    if (!fileIndex(path, volume, index) ||
        (GetFileAttributesW(wideFromUtf8(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "";
    }
    return std::to_string(volume) + ":" + std::to_string(index);
}

FileIdentity identify(const std::string& path) {
    FileIdentity identity;
    identity.exists = fileIndex(path, identity.volume, identity.index);
    const size_t slash = path.find_last_of("/\\");
    identity.directory =
        realDirectory(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    identity.name = wideFromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
    for (wchar_t& c : identity.name) {
        c = wchar_t(std::towlower(wint_t(c)));
    }
    return identity;
}

// Devices such as NUL take any number of writers without harm.
bool isDevice(const std::string& path) {
    const HANDLE handle = openToLookAt(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    return device;
}
#else

// A file as the system knows it: its device and inode once it exists, else
// the real path of its directory and its name.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string directory;  // real path of the directory the name is in
    std::string name;

    bool operator==(const FileIdentity& other) const {
        if (exists || other.exists) {
            return exists && other.exists && device == other.device && inode == other.inode;
        }
        return !directory.empty() && directory == other.directory && name == other.name;
    }
};

std::string realDirectory(const std::string& path) {
    std::string resolved;
    if (char* real = realpath(path.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    return resolved;
}

FileIdentity identify(std::string path) {
    // A link to a file not made yet names the file that writing it makes.
    char target[4096];
    for (int depth = 0; depth < 40; ++depth) {
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || size_t(length) == sizeof target) {
            break;
        }
        const std::string to(target, size_t(length));
        const size_t slash = path.rfind('/');
        path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    FileIdentity identity;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    const size_t slash = path.rfind('/');
    identity.directory =
        realDirectory(slash == std::string::npos ? "." : path.substr(0, slash + 1));
    identity.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return identity;
}

// Devices such as /dev/null take any number of writers without harm.
bool isDevice(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode));
}
#endif

// "--trace PATH", "--screenshot 5:PATH".
std::string named(const std::pair<std::string, std::string>& output) {
    return output.first + (output.first.back() == ':' ? "" : " ") + output.second;
}

}  // namespace

bool checkOutputs(const Options& options, const std::string& dataDir, std::string& error) {
    std::vector<std::pair<std::string, std::string>> outputs;  // option, path
    if (!options.traceFile.empty()) {
        outputs.emplace_back("--trace", options.traceFile);
    }
    if (!options.headlessRun.audioFile.empty()) {
        outputs.emplace_back("--audio", options.headlessRun.audioFile);
    }
    if (!options.recordFile.empty()) {
        outputs.emplace_back("--record", options.recordFile);
    }
    for (const auto& [frame, path] : options.headlessRun.screenshots) {
        outputs.emplace_back("--screenshot " + std::to_string(frame) + ":", path);
    }
    const std::string data = realDirectory(dataDir);
    const std::string pictures = realDirectory(dataDir + "/bmp");
    std::vector<FileIdentity> identities;
    for (const auto& [option, path] : outputs) {
        identities.push_back(identify(path));
        const FileIdentity& identity = identities.back();
        if (identity.exists && !isDevice(path) && !identity.directory.empty() &&
            (identity.directory == data || identity.directory == pictures)) {
            error = named({option, path}) + ": a file of the data directory " + dataDir +
                    ", which the run would write over";
            return false;
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (identities[i] == identities[j] && !isDevice(outputs[i].second)) {
                // Two screenshots of one file are the player's choice: the
                // later frame wins, whole.
                if (outputs[i].first.rfind("--screenshot", 0) == 0 &&
                    outputs[j].first.rfind("--screenshot", 0) == 0) {
                    continue;
                }
                error = named(outputs[j]) + " and " + named(outputs[i]) +
                        " are one file, which would hold both mixed";
                return false;
            }
        }
    }
    return true;
}
