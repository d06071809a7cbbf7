/*
 * Names the thread from a cut, null-terminated copy, since pthread_setname_np rejects a longer
 * name instead of shortening it.
 */
#include "platform/runtime/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace larkspin::runtime {

void set_current_thread_name(std::string_view name) {
    std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace larkspin::runtime
