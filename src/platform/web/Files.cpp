// The page's files: names in the browser's storage, reading a file (or the record the player
// gave the page to play), replacing a saved game, and the record of a game, kept in the page's
// memory to be downloaded.
#include "platform/web/Web.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

using namespace web;

namespace {

EM_ASYNC_JS(int, readStored, (const char* key, char* buffer, int capacity), {
    const bytes = await Module.ombrixStorage.read(UTF8ToString(key));
    if (typeof bytes == "number")
        return bytes;
    HEAPU8.set(bytes.subarray(0, capacity), buffer);
    return bytes.length;
});

EM_ASYNC_JS(int, writeStored, (const char* key, const char* bytes, std::size_t size),
            { return await Module.ombrixStorage.write(UTF8ToString(key), HEAPU8.slice(bytes, bytes + size)); });

bool isFolderName(std::string_view folder, std::string_view part) { return folder == "/" + std::string(part); }

// The record the player gave the page to play, held by the page (web/records.js) and never
// stored: its size, or storedNothing when `name` is not its name.
EM_JS(int, replayedRecordSize, (const char* name), { return Module.ombrixRecords.replayedSize(UTF8ToString(name)); });
EM_JS(void, copyReplayedRecord, (char* buffer), { HEAPU8.set(Module.ombrixRecords.replayedBytes(), buffer); });

// The page records each game in its own memory (web/records.js), to be downloaded: the name is
// the page's, and no file is written. A record that outgrows what the page holds is no longer
// written on, as a full disk would stop it.
EM_JS(int, startPageRecord, (), { return Module.ombrixRecords.start(); });
EM_JS(int, addToPageRecord, (const char* bytes, std::size_t size),
      { return Module.ombrixRecords.append(HEAPU8.slice(bytes, bytes + size)); });

} // namespace

namespace web {

StoredName storedName(std::string_view name)
{
    if (name.empty())
        return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
    std::string folder = name.front() == '/' ? "/" : std::string(savesFolder);
    std::string file;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        if (part.size() > longestName)
            return {{}, false, errorOf(std::errc::filename_too_long)};
        if (!file.empty()) // a file taken for a folder
            return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            folder = "/";
        else if (folder == "/" && (isFolderName(savesFolder, part) || isFolderName(keptFolder, part)))
            folder.append(part);
        else if (folder == "/")
            return {{}, false, errorOf(std::errc::no_such_file_or_directory)};
        else
            file = part;
    }
    if (file.empty())
        return {folder, true, {}};
    return {folder + "/" + file, false, {}};
}

bool inFolder(const StoredName& stored, std::string_view folder)
{
    return !stored.folder && stored.key.starts_with(folder) && stored.key[folder.size()] == '/';
}

} // namespace web

FileOutcome readRegularFile(const std::string& name, std::size_t limit, std::string& bytes)
{
    if (const int size = replayedRecordSize(name.c_str()); size != storedNothing) {
        if (static_cast<std::size_t>(size) > limit)
            return FileOutcome{{}, false, true};
        bytes.assign(static_cast<std::size_t>(size), '\0');
        copyReplayedRecord(bytes.data());
        return {};
    }
    const StoredName stored = storedName(name);
    if (stored.error)
        return FileOutcome{stored.error, false, false};
    if (stored.folder)
        return failure(std::errc::is_a_directory);
    std::string content(limit + 1, '\0');
    const int size = readStored(stored.key.c_str(), content.data(), static_cast<int>(content.size()));
    if (size == storedNothing)
        return failure(std::errc::no_such_file_or_directory);
    if (size < 0)
        return failure(std::errc::io_error);
    if (static_cast<std::size_t>(size) > limit)
        return FileOutcome{{}, false, true};
    content.resize(static_cast<std::size_t>(size));
    bytes = std::move(content);
    return {};
}

// The storage replaces a file in one step: the old one stays whole until the new one is in.
// The player saves only in the saves folder.
FileOutcome replaceFile(const std::string& name, std::string_view text)
{
    const StoredName stored = storedName(name);
    if (stored.error)
        return FileOutcome{stored.error, false, false};
    if (stored.folder)
        return failure(std::errc::is_a_directory);
    if (!inFolder(stored, savesFolder))
        return failure(std::errc::no_such_file_or_directory);
    switch (writeStored(stored.key.c_str(), text.data(), text.size())) {
    case 0: return {};
    case storageFull: return failure(std::errc::no_space_on_device);
    default: return failure(std::errc::io_error);
    }
}

FileOutcome createRecordFile(const std::string& /*name*/, std::string_view /*kind*/, std::string_view header)
{
    FileOutcome outcome;
    if (startPageRecord() != 0 || addToPageRecord(header.data(), header.size()) != 0)
        outcome.error = errorOf(std::errc::io_error);
    return outcome;
}

std::error_code appendToRecordFile(std::string_view bytes)
{
    return addToPageRecord(bytes.data(), bytes.size()) == 0 ? std::error_code{}
                                                            : errorOf(std::errc::no_space_on_device);
}
