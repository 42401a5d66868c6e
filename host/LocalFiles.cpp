#include "host/LocalFiles.h"

#include "host/ErrorReport.h"
#include "host/LocalPath.h"

#include <cerrno>

namespace OstrelClient {

using KelmOstrel::ErrorCategory;

namespace {

// errno after a failed stream open; the C libraries of both platforms set it.
std::error_code lastErrno(std::errc fallback)
{
    int code = errno;
    return code != 0 ? std::error_code(code, std::generic_category()) : std::make_error_code(fallback);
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

LocalOutput::LocalOutput(const std::filesystem::path& destination) : destinationPath(destination)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (status.type() == std::filesystem::file_type::directory)
        throw localError("cannot write over the local folder", destination,
                         std::make_error_code(std::errc::is_a_directory));
    bool inPlace = std::filesystem::exists(status) && status.type() != std::filesystem::file_type::regular;
    writtenPath = destination;
    if (!inPlace)
        writtenPath += ".ostrel-partial";
    errno = 0;
    file.open(writtenPath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        throw localError("cannot create local file", destination, lastErrno(std::errc::permission_denied));
}

LocalOutput::~LocalOutput()
{
    if (committed)
        return;
    file.close();
    if (writtenPath != destinationPath) {
        std::error_code ignored;
        std::filesystem::remove(writtenPath, ignored);
    }
}

void LocalOutput::commit()
{
    errno = 0;
    file.close();
    if (file.fail())
        throw localError("cannot write local file", destinationPath, lastErrno(std::errc::io_error));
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
