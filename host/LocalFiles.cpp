#include "host/LocalFiles.h"

#include "host/ErrorReport.h"
#include "host/LocalPath.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

namespace OstrelClient {

using KelmOstrel::ErrorCategory;

namespace {

// errno after a failed stream open; the C libraries of both platforms set it.
std::error_code lastErrno(std::errc fallback)
{
    int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category()) : std::make_error_code(fallback);
}

// 64 bits nobody can guess, as 16 hexadecimal digits.
std::string randomSuffix()
{
    static std::random_device device;
    std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // Mixed with the clock in case the random device is a poor one.
    value ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (char& digit : text) {
        digit = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// "NAME.<random>.ostrel-partial" beside the destination; a generic name where NAME is so long
// that the addition would pass the file system's limit of a name.
std::filesystem::path partialPath(const std::filesystem::path& destination)
{
    std::filesystem::path::string_type name = destination.filename().native();
    std::filesystem::path::string_type suffix = std::filesystem::path("." + randomSuffix() + ".ostrel-partial").native();
    if (name.size() + suffix.size() > 255)
        name = std::filesystem::path("ostrel").native();
    return destination.parent_path() / std::filesystem::path(name + suffix);
}

} // namespace

ErrorCategory localErrorCategory(const std::error_code& error)
{
    struct Row {
        std::errc condition;
        ErrorCategory category;
    };
    static const Row rows[] = {
        {std::errc::no_such_file_or_directory, KelmOstrel::NOT_FOUND},
        {std::errc::permission_denied, KelmOstrel::PERMISSION_DENIED},
        {std::errc::operation_not_permitted, KelmOstrel::PERMISSION_DENIED},
        {std::errc::read_only_file_system, KelmOstrel::PERMISSION_DENIED},
        {std::errc::file_exists, KelmOstrel::ALREADY_EXISTS},
        {std::errc::is_a_directory, KelmOstrel::NOT_A_FILE},
        {std::errc::not_a_directory, KelmOstrel::NOT_A_DIRECTORY},
        {std::errc::directory_not_empty, KelmOstrel::DIRECTORY_NOT_EMPTY},
        {std::errc::no_space_on_device, KelmOstrel::NO_SPACE},
        {std::errc::filename_too_long, KelmOstrel::INVALID_PATH},
        {std::errc::invalid_argument, KelmOstrel::INVALID_PATH},
        {std::errc::too_many_files_open, KelmOstrel::OUT_OF_RESOURCES},
        {std::errc::not_enough_memory, KelmOstrel::OUT_OF_RESOURCES},
        {std::errc::device_or_resource_busy, KelmOstrel::IN_USE},
        {std::errc::text_file_busy, KelmOstrel::IN_USE},
    };
    for (const Row& row : rows)
        if (error == row.condition)
            return row.category;
    return KelmOstrel::IO_ERROR;
}

KelmOstrel::OstrelException localError(const std::string& what, const std::filesystem::path& path,
                                       const std::error_code& error)
{
    return clientError(localErrorCategory(error), what + " " + utf8Path(path), error.message(), error.value());
}

LocalInput::LocalInput(const std::filesystem::path& path) : filePath(path)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        throw localError("cannot open local file", path, std::make_error_code(std::errc::no_such_file_or_directory));
    // Opening a folder for reading succeeds on POSIX; only the first read would fail.
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot read a local folder as a file:", path, std::make_error_code(std::errc::is_a_directory));
    errno = 0;
    file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        throw localError("cannot open local file", path, lastErrno(std::errc::permission_denied));
}

LocalOutput::LocalOutput(const std::filesystem::path& destination) : destinationPath(destination), file(&buffer)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot write over the local folder", destination,
                         std::make_error_code(std::errc::is_a_directory));
    bool inPlace = std::filesystem::exists(status) && status.type() != std::filesystem::file_type::regular;
    if (inPlace) {
        writtenPath = destination;
        error = buffer.openExisting(writtenPath);
    } else {
        // A name that is taken is someone else's: another name is tried, nothing replaced.
        for (int attempt = 0; attempt < 8; ++attempt) {
            writtenPath = partialPath(destination);
            error = buffer.createNew(writtenPath);
            if (error != std::errc::file_exists)
                break;
        }
    }
    if (error) {
        writtenPath.clear();
        throw localError("cannot create local file", destination, error);
    }
}

LocalOutput::~LocalOutput()
{
    if (committed)
        return;
    buffer.close();
    if (!writtenPath.empty() && writtenPath != destinationPath) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
}

void LocalOutput::commit()
{
    file.flush();
    std::error_code written = buffer.close();
    if (file.fail() || written)
        throw localError("cannot write local file", destinationPath,
                         written ? written : std::make_error_code(std::errc::io_error));
    if (writtenPath != destinationPath) {
        std::error_code error;
        std::filesystem::rename(writtenPath, destinationPath, error);
        if (error)
            throw localError("cannot give the received file its name", destinationPath, error);
    }
    committed = true;
}

void ensureLocalFolder(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return;
    if (!std::filesystem::create_directory(path, error) || error) {
        if (!error)
            error = std::make_error_code(std::errc::file_exists);
        throw localError("cannot create local folder", path, error);
    }
}

} // namespace OstrelClient
