#pragma once
// The SMB client library, opened on the first use of an SMB source instead of being
// linked into the program. It brings about a hundred shared libraries of its own
// (the whole of the Samba client stack), and binding their symbols took close to
// half of every start of the program, for a transport most libraries never use.
// Only its header is needed to build: the functions are looked up once, here.
#include <libsmbclient.h>

#include <string>

#include <tl/expected.hpp>

namespace larkspin::netlib::smb {

// The library's functions that the SMB backend calls.
struct ClientLibrary {
    decltype(&smbc_new_context) new_context = nullptr;
    decltype(&smbc_init_context) init_context = nullptr;
    decltype(&smbc_free_context) free_context = nullptr;
    decltype(&smbc_setOptionUserData) set_option_user_data = nullptr;
    decltype(&smbc_getOptionUserData) get_option_user_data = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) set_function_auth_data_with_context = nullptr;
    decltype(&smbc_setTimeout) set_timeout = nullptr;
    decltype(&smbc_setLogCallback) set_log_callback = nullptr;
    decltype(&smbc_setOptionNoAutoAnonymousLogin) set_option_no_auto_anonymous_login = nullptr;
    decltype(&smbc_setConfiguration) set_configuration = nullptr;
    decltype(&smbc_getFunctionStat) get_function_stat = nullptr;
    decltype(&smbc_getFunctionOpendir) get_function_opendir = nullptr;
    decltype(&smbc_getFunctionReaddirPlus2) get_function_readdirplus2 = nullptr;
    decltype(&smbc_getFunctionClosedir) get_function_closedir = nullptr;
    decltype(&smbc_getFunctionOpen) get_function_open = nullptr;
    decltype(&smbc_getFunctionLseek) get_function_lseek = nullptr;
    decltype(&smbc_getFunctionRead) get_function_read = nullptr;
    decltype(&smbc_getFunctionClose) get_function_close = nullptr;
};

// The library, opened on the first call (from any thread) and kept until the
// process ends; or the sentence saying why it could not be opened, which every
// later call gives again.
const tl::expected<ClientLibrary, std::string>& client_library();

}  // namespace larkspin::netlib::smb
