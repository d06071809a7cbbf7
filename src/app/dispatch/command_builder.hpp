#pragma once
// Declares a command once: its name, kind, parameters in order, and the plain
// function that does the work. Only command group files include this header.
//
//   table.add(async_command("cancel_task", cancel_task, inject<TaskRegistry>("registry"), arg<std::uint64_t>("id")));
//
// The function receives the bound values in declaration order: `arg<T>` gives a T
// read from the arguments by key, `inject<T>` a std::shared_ptr<T> from the managed
// state, `app_param` the calling window's std::shared_ptr<AppHandle>. It returns
// a value, nothing, or tl::expected<value-or-void, AppError>.
#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <tl/expected.hpp>

#include "app/dispatch/command_table.hpp"
#include "core/base/pack.hpp"
#include "app/base/error.hpp"
#include "app/ipc/encode.hpp"
#include "core/wire/type_label.hpp"
#include "core/wire/wire.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/async_mutex.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::dispatch {

template <class T>
struct Arg {
    std::string_view key;
};
template <class T>
constexpr Arg<T> arg(std::string_view key) {
    return Arg<T>{key};
}

template <class T>
struct Inject {
    std::string_view name;
};
template <class T>
constexpr Inject<T> inject(std::string_view name) {
    return Inject<T>{name};
}

struct AppParam {};
inline constexpr AppParam app_param{};

// The label of the window that made the call ("main" when the caller named none).
struct WindowParam {};
inline constexpr WindowParam window_param{};

namespace detail {

template <class P>
struct Bound;
template <class T>
struct Bound<Arg<T>> {
    using type = T;
};
template <class T>
struct Bound<Inject<T>> {
    using type = std::shared_ptr<T>;
};
template <>
struct Bound<AppParam> {
    using type = std::shared_ptr<framework::AppHandle>;
};
template <>
struct Bound<WindowParam> {
    using type = std::string;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<tl::expected<T, E>> : std::true_type {};

inline std::string_view param_name(const AppParam&) { return "app"; }
inline std::string_view param_name(const WindowParam&) { return "window"; }
template <class T>
std::string_view param_name(const Arg<T>& a) {
    return a.key;
}
template <class T>
std::string_view param_name(const Inject<T>& i) {
    return i.name;
}

// Only `arg<T>` parameters are arguments a caller sends; the others are injected.
// The appending is written once (command_binder.cpp); only the label is per type.
void append_argument(std::vector<ArgumentSpec>& arguments, std::string_view key, TypeLabel type);
template <class P>
void add_argument(std::vector<ArgumentSpec>&, const P&) {}
template <class T>
void add_argument(std::vector<ArgumentSpec>& arguments, const Arg<T>& a) {
    append_argument(arguments, a.key, &wire::type_label<T>);
}

// Reads the call's arguments once, on the first user argument that needs them.
// Only the reading of a value by its type is generated per argument type; the
// lookups and the failure texts are written once (command_binder.cpp).
class Binder {
public:
    Binder(const framework::CommandCall& call, std::string_view command) : call_(call), command_(command) {}

    // Binds one parameter into `out`; false (with failure() set) when it cannot.
    template <class T>
    bool bind_into(const Arg<T>& a, std::optional<T>& out) {
        std::optional<std::string_view> text;
        if (!find_text(a.key, IsOptional<T>::value, text)) return false;
        if (!text) {
            out.emplace();
            return true;
        }
        auto read = wire::from_value<T>(*text);
        if (!read) return fail(a.key, read.error());
        out.emplace(std::move(*read));
        return true;
    }
    template <class T>
    bool bind_into(const Inject<T>& i, std::optional<std::shared_ptr<T>>& out) {
        std::shared_ptr<T> found;
        if (call_.app && call_.app->state) found = call_.app->state->template try_get<T>();
        if (!found) return missing_state(i.name);
        out.emplace(std::move(found));
        return true;
    }
    bool bind_into(const AppParam&, std::optional<std::shared_ptr<framework::AppHandle>>& out) {
        out.emplace(call_.app);
        return true;
    }
    bool bind_into(const WindowParam&, std::optional<std::string>& out) {
        out.emplace(call_.window);
        return true;
    }

    // Why the last bind_into failed.
    const std::string& failure() const noexcept { return failure_; }

private:
    // The text of the argument `key` into `text`, left empty when the argument is
    // absent and `optional`. False (with failure() set) when it is absent
    // otherwise or the arguments cannot be read.
    bool find_text(std::string_view key, bool optional, std::optional<std::string_view>& text);
    bool missing_state(std::string_view name);
    bool fail(std::string_view key, std::string_view why);

    const framework::CommandCall& call_;
    std::string_view command_;
    std::optional<tl::expected<wire::ArgumentsObject, std::string>> split_;
    std::string failure_;
};

// A command's failure as its answer: a database failure is logged as well,
// with the command's name, since the caller alone would hear of it otherwise.
void fail_with(std::string_view command, framework::ReplyHandle& reply, const AppError& error);

// Answers the call with the command's outcome.
template <class R>
void answer(std::string_view command, framework::ReplyHandle& reply, R&& result) {
    using T = std::decay_t<R>;
    if constexpr (IsExpected<T>::value) {
        if (!result) {
            fail_with(command, reply, result.error());
        } else if constexpr (std::is_void_v<typename T::value_type>) {
            reply.succeed("null");
        } else {
            reply.succeed(ipc::encode_value(*std::forward<R>(result)));
        }
    } else {
        reply.succeed(ipc::encode_value(std::forward<R>(result)));
    }
}

// Binds every parameter in declaration order (the first failure answers the call
// and the command does not run), then runs the command and answers.
template <class... Params>
using BoundValues = base::Pack<std::optional<typename Bound<Params>::type>...>;

// Binds every parameter of `call` into `values`; on the first that fails, the
// call is answered with its failure and false returned.
template <class... Params>
bool bind_all(std::string_view command, const base::Pack<Params...>& params, framework::CommandCall& call,
              BoundValues<Params...>& values) {
    Binder binder(call, command);
    const bool bound = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (binder.bind_into(base::get<I>(params), base::get<I>(values)) && ...);
    }(std::index_sequence_for<Params...>{});
    if (!bound) call.reply.fail(ipc::json_string(binder.failure()));
    return bound;
}

// Runs `fn` on values bind_all filled and answers the call with its result.
template <class Fn, class... Values>
void run_bound(std::string_view command, const Fn& fn, base::Pack<std::optional<Values>...>& values,
               framework::CommandCall& call) {
    using Result = std::invoke_result_t<const Fn&, Values...>;
    if constexpr (std::is_void_v<Result>) {
        base::apply([&](auto&... v) { fn(std::move(*v)...); }, values);
        call.reply.succeed("null");
    } else {
        answer(command, call.reply, base::apply([&](auto&... v) { return fn(std::move(*v)...); }, values));
    }
}

template <class Fn, class... Params>
void bind_and_run(std::string_view command, const Fn& fn, const base::Pack<Params...>& params,
                  framework::CommandCall& call) {
    BoundValues<Params...> values;
    if (bind_all(command, params, call, values)) run_bound(command, fn, values, call);
}

// Where a command's body runs once the dispatcher hands the call over.
enum class Placement { CallingThread, Runtime, BlockingPool };

// A command's function and parameter list, behind one untyped pointer, so the
// placement and hand-over code below exists once for every command instead of
// once per command type.
struct BoundCommand {
    std::string name;
    std::shared_ptr<const void> target;
    void (*run)(const void* target, std::string_view name, framework::CommandCall& call) = nullptr;
};

template <class Fn, class... Params>
struct CommandTarget {
    Fn fn;
    base::Pack<Params...> params;
};

template <class Fn, class... Params>
void run_target(const void* target, std::string_view name, framework::CommandCall& call) {
    const auto& typed = *static_cast<const CommandTarget<Fn, Params...>*>(target);
    bind_and_run(name, typed.fn, typed.params, call);
}

// Answers a call whose command let an exception through with its text, and logs
// it: a fault of that one call, never the end of the thread that ran it (and with
// it the program). Nothing is answered when the command had answered already.
void answer_escaped_exception(std::string_view command, framework::CommandCall& call,
                              const std::exception_ptr& caught) noexcept;

// Runs a command's `body` for `call`; an exception it lets through is answered as
// above.
template <class Body>
void run_guarded(std::string_view command, framework::CommandCall& call, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        answer_escaped_exception(command, call, std::current_exception());
    }
}

// `gate`: with the blocking pool, the body waits its turn under that lock.
CommandHandler placed_handler(BoundCommand command, Placement placement, runtime::AsyncMutex* gate);

// An entry's name, kind, parameter names and caller arguments, without its
// handler: the part every builder below makes alike.
template <class... Params>
CommandEntry entry_for(std::string_view name, CommandKind kind, const Params&... params) {
    CommandEntry entry;
    entry.name = std::string(name);
    entry.kind = kind;
    (entry.params.emplace_back(param_name(params)), ...);
    (add_argument(entry.arguments, params), ...);
    return entry;
}

// The function and its parameters, shared by every call of the command.
template <class Fn, class... Params>
std::shared_ptr<const CommandTarget<Fn, Params...>> shared_target(Fn fn, const Params&... params) {
    return std::make_shared<const CommandTarget<Fn, Params...>>(
        CommandTarget<Fn, Params...>{std::move(fn), base::Pack<Params...>(params...)});
}

template <class Fn, class... Params>
CommandEntry make_command(std::string_view name, CommandKind kind, Placement placement, runtime::AsyncMutex* gate,
                          Fn fn, Params... params) {
    CommandEntry entry = entry_for(name, kind, params...);
    BoundCommand bound{entry.name, shared_target(std::move(fn), params...), &run_target<Fn, Params...>};
    entry.handler = placed_handler(std::move(bound), placement, gate);
    return entry;
}

}  // namespace detail

// Runs and answers on the event-loop thread before the dispatcher returns.
template <class Fn, class... Params>
CommandEntry sync_command(std::string_view name, Fn fn, Params... params) {
    return detail::make_command(name, CommandKind::Sync, detail::Placement::CallingThread, nullptr, std::move(fn),
                                params...);
}

// A synchronous command whose work may block (file reads): it is matched and
// answered like any synchronous command but its body runs on the blocking pool,
// so the event loop is never held up by it.
template <class Fn, class... Params>
CommandEntry sync_command_off_loop(std::string_view name, Fn fn, Params... params) {
    return detail::make_command(name, CommandKind::Sync, detail::Placement::BlockingPool, nullptr, std::move(fn),
                                params...);
}

// Runs as a detached task on the shared runtime.
template <class Fn, class... Params>
CommandEntry async_command(std::string_view name, Fn fn, Params... params) {
    return detail::make_command(name, CommandKind::Async, detail::Placement::Runtime, nullptr, std::move(fn),
                                params...);
}

// An asynchronous command whose body blocks (SQLite, file I/O): runs on the
// blocking pool so the runtime's threads stay free.
template <class Fn, class... Params>
CommandEntry async_blocking_command(std::string_view name, Fn fn, Params... params) {
    return detail::make_command(name, CommandKind::Async, detail::Placement::BlockingPool, nullptr, std::move(fn),
                                params...);
}

// async_blocking_command whose calls never overlap the others under `gate`: they
// run one at a time, in the order made, and a call waiting for its turn holds
// no thread. `gate` lives as long as the process.
template <class Fn, class... Params>
CommandEntry async_blocking_command_in_turn(std::string_view name, runtime::AsyncMutex& gate, Fn fn,
                                            Params... params) {
    return detail::make_command(name, CommandKind::Async, detail::Placement::BlockingPool, &gate, std::move(fn),
                                params...);
}

// The answer of a command that hands its last step on to a later job (one
// queued for a lock's turn), so the call is answered when that job ends. Copies
// share the call; it is answered once. A job posted through it runs on the
// blocking pool, and a fault that escapes the job is answered as the call's.
class Later {
public:
    Later(std::string name, std::shared_ptr<framework::CommandCall> call)
        : name_(std::move(name)), call_(std::move(call)) {}

    template <class R>
    void answer(R&& result) const {
        detail::answer(name_, call_->reply, std::forward<R>(result));
    }
    // Never waits; without a runtime (a bare test table) the job runs here.
    void post(std::function<void()> job) const {
        auto run = [name = name_, call = call_, job = std::move(job)] {
            detail::run_guarded(name, *call, [&] { job(); });
        };
        if (!call_->app || !call_->app->runtime) {
            run();
            return;
        }
        call_->app->runtime->spawn_blocking(std::move(run));
    }
    // Runs `step` on the blocking pool, and again `gap` after every run of it
    // that answers true, until one answers false or the program is stopping;
    // then `done`, on the blocking pool too. The gap is a timer on the runtime,
    // so a walk that paces itself holds no thread between its steps; the
    // program's stop ends a gap at once, and `done` then runs on the thread
    // that raised the stop. A fault that escapes `step` or `done` is answered
    // as the call's and ends the walk. Never waits; without a runtime the walk
    // runs here, its gaps waited out.
    void post_paced(std::chrono::milliseconds gap, std::function<bool()> step, std::function<void()> done) const;

private:
    std::string name_;
    std::shared_ptr<framework::CommandCall> call_;
};

// An async_blocking_command whose body answers through a `Later`, its first
// argument, followed by the bound parameters: the body runs on the blocking
// pool and may leave the answer to a job it hands on, so a wait in between
// (for a lock) holds no thread. The arguments are bound first; a call that
// fails on them is answered at once.
template <class Fn, class... Params>
CommandEntry later_blocking_command(std::string_view name, Fn fn, Params... params) {
    CommandEntry entry = detail::entry_for(name, CommandKind::Async, params...);
    auto target = detail::shared_target(std::move(fn), params...);
    entry.handler = [name = entry.name, target](framework::CommandCall&& call) {
        auto values = std::make_shared<detail::BoundValues<Params...>>();
        if (!detail::bind_all(name, target->params, call, *values)) return;
        const Later later(name, std::make_shared<framework::CommandCall>(std::move(call)));
        later.post([target, values, later] {
            base::apply([&](auto&... bound) { target->fn(later, std::move(*bound)...); }, *values);
        });
    };
    return entry;
}

// An async_blocking_command whose run is claimed on the calling thread as the
// call comes in, before it waits for a pool thread: `claim` gets the calling
// window's application handle and answers a claim (any movable value), which the
// body gets as its first argument, followed by the bound parameters. Whatever the
// claim takes is thus taken in the order the calls come, so a cancel called
// after this command reaches the run it claimed. The arguments are bound first,
// so a call that fails on them is answered at once and claims nothing. A claim
// that is a refusal (a tl::expected holding an AppError) is the answer, given at
// once: it needs no pool thread, and a busy pool must not hold it back. A call
// whose body never runs (the runtime shut down) drops its claim unused.
template <class ClaimFn, class Fn, class... Params>
CommandEntry claimed_blocking_command(std::string_view name, ClaimFn claim, Fn fn, Params... params) {
    using Claim = std::invoke_result_t<const ClaimFn&, const std::shared_ptr<framework::AppHandle>&>;
    CommandEntry entry = detail::entry_for(name, CommandKind::Async, params...);
    auto target = detail::shared_target(std::move(fn), params...);
    entry.handler = [name = entry.name, claim = std::move(claim), target](framework::CommandCall&& call) {
        auto values = std::make_shared<detail::BoundValues<Params...>>();
        if (!detail::bind_all(name, target->params, call, *values)) return;
        auto claimed = std::make_shared<Claim>(claim(call.app));
        if constexpr (detail::IsExpected<Claim>::value) {
            if (!*claimed) {
                detail::fail_with(name, call.reply, claimed->error());
                return;
            }
        }
        auto run = [name, target, claimed, values](framework::CommandCall& taken) {
            const auto with_claim = [&](auto&&... bound) {
                return target->fn(std::move(*claimed), std::forward<decltype(bound)>(bound)...);
            };
            detail::run_guarded(name, taken, [&] { detail::run_bound(name, with_claim, *values, taken); });
        };
        if (!call.app || !call.app->runtime) {
            run(call);
            return;
        }
        auto runtime = call.app->runtime;
        runtime->spawn_blocking([run = std::move(run), call = std::move(call)]() mutable { run(call); });
    };
    return entry;
}

}  // namespace larkspin::dispatch
