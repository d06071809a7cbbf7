#include "app/startup/generated_context.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/startup/big_stack_thread.hpp"
#include "core/base/exception_text.hpp"

namespace larkspin::startup {
namespace {

[[noreturn]] void end_with(const std::string& line) {
    std::fprintf(stderr, "larkspin: %s\n", line.c_str());
    std::exit(kFaultStatus);
}

}  // namespace

std::shared_ptr<framework::AppContext> build_generated_context(const ContextBuilder& build) {
    std::shared_ptr<framework::AppContext> context;
    std::string failure;
    bool ran = false;
    try {
        ran = run_on_thread_with_stack("larkspin-gen-context", kContextStackBytes, [&] {
            auto built = build();
            if (built) context = std::move(*built);
            else failure = built.error();
        });
    } catch (...) {
        // Logging does not exist yet, and the generic fault line would not say
        // that it was the context that could not be built.
        end_with("building the generated context panicked: " + base::exception_text(std::current_exception()));
    }
    if (!ran) end_with("unable to create thread with 8MiB stack");
    if (!context) end_with("building the generated context failed: " + failure);
    return context;
}

}  // namespace larkspin::startup
