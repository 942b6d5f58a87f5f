// A failure worded as Linux words it, for the ports whose C library words some errors otherwise
// ("Filename too long", "I/O error", "Not enough space"): the player reads the same words on
// every system. The numbers are those of std::errc, so a failure still compares equal to its
// std::errc value as one of the generic category would.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <system_error>

namespace linux_wording {

struct Reason {
    std::errc code;
    const char* text;
};
inline constexpr std::array<Reason, 15> reasons{{
    {std::errc::no_such_file_or_directory, "No such file or directory"},
    {std::errc::permission_denied, "Permission denied"},
    {std::errc::is_a_directory, "Is a directory"},
    {std::errc::not_a_directory, "Not a directory"},
    {std::errc::no_space_on_device, "No space left on device"},
    {std::errc::file_too_large, "File too large"},
    {std::errc::filename_too_long, "File name too long"},
    {std::errc::invalid_argument, "Invalid argument"},
    {std::errc::read_only_file_system, "Read-only file system"},
    {std::errc::not_enough_memory, "Cannot allocate memory"},
    {std::errc::too_many_files_open, "Too many open files"},
    {std::errc::cross_device_link, "Invalid cross-device link"},
    {std::errc::broken_pipe, "Broken pipe"},
    {std::errc::io_error, "Input/output error"},
    {std::errc::bad_file_descriptor, "Bad file descriptor"},
}};

constexpr bool isWorded(std::errc code)
{
    return std::any_of(reasons.begin(), reasons.end(), [code](const Reason& reason) { return reason.code == code; });
}

struct Category final : std::error_category {
    [[nodiscard]] const char* name() const noexcept override { return "linux-wording"; }
    [[nodiscard]] std::string message(int value) const override
    {
        for (const Reason& reason : reasons)
            if (static_cast<int>(reason.code) == value)
                return reason.text;
        return std::generic_category().message(value);
    }
    [[nodiscard]] std::error_condition default_error_condition(int value) const noexcept override
    {
        return {value, std::generic_category()};
    }
};

} // namespace linux_wording

inline std::error_code linuxWordedError(std::errc code)
{
    static const linux_wording::Category category; // one for the whole program: categories compare by address
    return {static_cast<int>(code), category};
}
