/*
 * Opens the SMB client library at run time and turns it into a table of function pointers. The
 * first call of client_library() runs open_library(), which opens the file, looks up each function
 * by its exported name and gives back either the full table or a sentence saying what failed. That
 * outcome, good or bad, sits in one static object which later callers share by reference.
 */
#include "core/netlib/smb_library.hpp"

#include <fmt/format.h>

#include "core/base/loaded_library.hpp"

namespace larkspin::netlib::smb {
namespace {

// The file name the build linked against (its SONAME), so the opened library is
// the one whose header the backend was compiled with.
constexpr const char* kLibraryName = LARKSPIN_SMBCLIENT_SONAME;

tl::expected<ClientLibrary, std::string> open_library() {
    // The library keeps process-wide state (its configuration, its talloc
    // contexts) that only the end of the process lets go of.
    auto opened = base::open_loaded_library(kLibraryName, "the SMB client library");
    if (!opened) return tl::unexpected(opened.error());
    void* handle = *opened;
    ClientLibrary lib;
    // Handed to each look-up below and tested once after the last, so a table with a gap in it is
    // refused here and a caller need not test single pointers for null.
    std::string missing;
    base::look_up(handle, "smbc_new_context", lib.new_context, missing);
    base::look_up(handle, "smbc_init_context", lib.init_context, missing);
    base::look_up(handle, "smbc_free_context", lib.free_context, missing);
    base::look_up(handle, "smbc_setOptionUserData", lib.set_option_user_data, missing);
    base::look_up(handle, "smbc_getOptionUserData", lib.get_option_user_data, missing);
    base::look_up(handle, "smbc_setFunctionAuthDataWithContext", lib.set_function_auth_data_with_context, missing);
    base::look_up(handle, "smbc_setTimeout", lib.set_timeout, missing);
    base::look_up(handle, "smbc_setLogCallback", lib.set_log_callback, missing);
    base::look_up(handle, "smbc_setOptionNoAutoAnonymousLogin", lib.set_option_no_auto_anonymous_login, missing);
    base::look_up(handle, "smbc_setConfiguration", lib.set_configuration, missing);
    base::look_up(handle, "smbc_getFunctionStat", lib.get_function_stat, missing);
    base::look_up(handle, "smbc_getFunctionOpendir", lib.get_function_opendir, missing);
    base::look_up(handle, "smbc_getFunctionReaddirPlus2", lib.get_function_readdirplus2, missing);
    base::look_up(handle, "smbc_getFunctionClosedir", lib.get_function_closedir, missing);
    base::look_up(handle, "smbc_getFunctionOpen", lib.get_function_open, missing);
    base::look_up(handle, "smbc_getFunctionLseek", lib.get_function_lseek, missing);
    base::look_up(handle, "smbc_getFunctionRead", lib.get_function_read, missing);
    base::look_up(handle, "smbc_getFunctionClose", lib.get_function_close, missing);
    if (!missing.empty())
        return tl::unexpected(fmt::format("the SMB client library {} has no function {}", kLibraryName, missing));
    return lib;
}

}  // namespace

const tl::expected<ClientLibrary, std::string>& client_library() {
    // A function-local static is initialised once even when several threads arrive together: the
    // others wait for the first. A failure is kept as well, so a library installed later is found
    // only after the program starts again.
    static const tl::expected<ClientLibrary, std::string> library = open_library();
    return library;
}

}  // namespace larkspin::netlib::smb
