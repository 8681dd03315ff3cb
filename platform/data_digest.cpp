/*
 * Fingerprints the data directory by running one 64-bit hash over its files. dataDigest gathers
 * names from the top level and the picture folder, sorts them, then feeds each file into the same
 * running hash, so their order affects the result. Listing errors go to error codes, and a
 * directory that cannot be opened simply adds no files.
 */
#include "platform/data_digest.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace {

// FNV-1a, 64 bits: no secret to keep, only a change to notice.
struct Fnv64 {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* bytes, size_t size) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i) {
            // The value carries over between calls, so data added in chunks hashes the same as in
            // one piece.
            value = (value ^ p[i]) * 0x100000001b3ull;
        }
    }
};

// Larger files are refused by the game's loaders; their bytes are not read.
constexpr uintmax_t DIGEST_FILE_LIMIT = uintmax_t(64) << 20;

// The regular files directly inside directory, as "prefix/name" and path.
void listFiles(const std::filesystem::path& directory, const std::string& prefix,
               std::vector<std::pair<std::string, std::filesystem::path>>& files) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error)) {
            files.emplace_back(prefix + entry->path().filename().string(), entry->path());
        }
    }
}

void addFile(Fnv64& digest, const std::string& name, const std::filesystem::path& path) {
    digest.add(name.data(), name.size() + 1);  // with its terminating zero
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // An unknown size counts as the largest value, which keeps such a file distinct from an empty
    // one.
    const uint64_t counted = error ? UINT64_MAX : uint64_t(size);
    digest.add(&counted, sizeof counted);
    if (error || size > DIGEST_FILE_LIMIT) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    char chunk[65536];
    // The last, short read fails but still delivers bytes, hence the gcount test: 70000 bytes come
    // as 65536, then 4464, then none.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        digest.add(chunk, size_t(in.gcount()));
    }
}

}  // namespace

std::string dataDigest() {
    const std::filesystem::path directory(dataDirectory());
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    listFiles(directory, "", files);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Folders differing only in case are all listed, each under its own spelling.
        if (strcasecmp(name.c_str(), "bmp") == 0 && entry->is_directory(error)) {
            listFiles(entry->path(), name + "/", files);
        }
    }
    // Directory iteration order is unspecified; without sorting, equal data could give different
    // digests.
    std::sort(files.begin(), files.end());
    Fnv64 digest;
    for (const auto& [name, path] : files) {
        addFile(digest, name, path);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest.value));
    return text;
}
