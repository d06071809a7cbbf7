// One call's sandbox on the interpreter: the store, the shared fuel counter and the
// check that refills it, reads the epoch and stops a call that has run too long.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "core/wasm/engine/cxx17/loaded_module.hpp"

namespace larkspin::wasm {

namespace interp = wabt::interp;

namespace {

// Fuel moves into the plug-in's counter in slices of this size: the check (a host
// call, and the only place that reads the epoch) runs once per slice, cheap next to
// the slice's own work, often enough that a deadline is seen within a fraction of a
// tick.
constexpr std::int64_t kFuelSlice = 10'000;

constexpr const char* kOutOfFuel = "all fuel consumed";
constexpr const char* kDeadlinePassed = "interrupted: the call ran past its deadline";

std::atomic<std::uint32_t> g_next_store_id{1};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

interp::Value to_interp(const Value& value) {
    switch (value.index()) {
        case 0: return interp::Value::Make(std::get<std::int32_t>(value));
        case 1: return interp::Value::Make(std::get<std::int64_t>(value));
        case 2: return interp::Value::Make(std::get<float>(value));
        default: return interp::Value::Make(std::get<double>(value));
    }
}

Value from_interp(const interp::Value& value, wabt::Type type) {
    switch (type) {
        case wabt::Type::I32: return value.Get<interp::s32>();
        case wabt::Type::I64: return value.Get<interp::s64>();
        case wabt::Type::F32: return value.Get<interp::f32>();
        default: return value.Get<interp::f64>();
    }
}

// The same into an existing slot, built in place: copying a fresh variant over it
// stalls on its partly written bytes.
void assign_from_interp(Value& out, const interp::Value& value, wabt::Type type) {
    switch (type) {
        case wabt::Type::I32: out.emplace<0>(value.Get<interp::s32>()); break;
        case wabt::Type::I64: out.emplace<1>(value.Get<interp::s64>()); break;
        case wabt::Type::F32: out.emplace<2>(value.Get<interp::f32>()); break;
        default: out.emplace<3>(value.Get<interp::f64>()); break;
    }
}

bool passable(const wabt::interp::ValueTypes& types) {
    return std::all_of(types.begin(), types.end(), [](wabt::Type t) {
        return t == wabt::Type::I32 || t == wabt::Type::I64 || t == wabt::Type::F32 || t == wabt::Type::F64;
    });
}

EngineError trap_error(std::string message) { return {EngineError::Kind::Trap, std::move(message)}; }

// What the instances of one store have made so far.
struct StoreCounts {
    std::uint64_t instances = 0;
    std::uint64_t tables = 0;
    std::uint64_t memories = 0;
};

std::string count_over_limit(const char* what, std::uint64_t limit) {
    return std::string(what) + " count exceeds the store's limit of " + std::to_string(limit);
}

// Adds one instance of `desc` to `counts`, or answers which limit it would pass
// (and adds nothing).
std::string charge_instance(StoreCounts& counts, const interp::ModuleDesc& desc, const RuntimeLimits& limits) {
    const StoreCounts after{counts.instances + 1, counts.tables + desc.tables.size(),
                            counts.memories + desc.memories.size()};
    if (after.instances > limits.instances) return count_over_limit("instance", limits.instances);
    if (after.tables > limits.tables) return count_over_limit("table", limits.tables);
    if (after.memories > limits.memories) return count_over_limit("memory", limits.memories);
    counts = after;
    return {};
}

}  // namespace

struct Store::State {
    explicit State(const Engine& e) : engine(e), id(g_next_store_id.fetch_add(1, std::memory_order_relaxed)) {}

    const Engine& engine;
    std::uint32_t id;
    interp::Store store;
    std::uint64_t deadline_epoch = 0;
    StoreCounts counts;
    // Fuel not yet moved into the counter.
    std::uint64_t bank = 0;
    interp::Global::Ptr fuel;
    interp::HostFunc::Ptr check;
    std::vector<interp::Module::Ptr> modules;
    std::vector<interp::Instance::Ptr> instances;
    std::vector<interp::HostFunc::Ptr> host_functions;
    // The functions the host has called, by reference, each checked once: the same
    // few are called over and over (a component's exports, its allocator, its
    // post-return functions), and a fresh handle costs a lookup and a root each time.
    // Empty where none was called yet.
    std::vector<interp::Func::Ptr> called;
    // What the calls in progress use, one set per nesting level (a host function may
    // call back in), kept so that a call allocates nothing: the argument and result
    // buffers, and the interpreter thread with its value and call stacks (making one
    // costs two 64 KiB allocations). A deque keeps the outer levels in place while
    // inner ones are added; it is declared after `store`, which its threads must not
    // outlive.
    struct CallBuffers {
        interp::Values params;
        interp::Values results;
        // Made on the level's first call; dropped after a failed call, whose frames
        // it may still hold.
        std::unique_ptr<interp::Thread> thread;
    };
    std::deque<CallBuffers> call_buffers;
    std::size_t call_depth = 0;

    std::int64_t counter() const { return fuel->Get().Get<interp::s64>(); }

    // Moves up to one slice from the bank into the counter, covering what the
    // counter overdrew. Answers false when the overdraft exceeds what is left.
    bool refill() {
        const std::int64_t overdraft = counter() < 0 ? -counter() : 0;
        const std::uint64_t in_counter = counter() > 0 ? static_cast<std::uint64_t>(counter()) : 0;
        std::uint64_t available = saturating_add(bank, in_counter);
        if (available < static_cast<std::uint64_t>(overdraft)) {
            bank = 0;
            fuel->UnsafeSet(interp::Value::Make(interp::s64{-1}));
            return false;
        }
        available -= static_cast<std::uint64_t>(overdraft);
        const std::uint64_t slice = std::min<std::uint64_t>(available, kFuelSlice);
        bank = available - slice;
        fuel->UnsafeSet(interp::Value::Make(static_cast<interp::s64>(slice)));
        return true;
    }

    interp::Trap::Ptr check_limits() {
        if (engine.epoch() >= deadline_epoch) return interp::Trap::New(store, kDeadlinePassed);
        if (!refill()) return interp::Trap::New(store, kOutOfFuel);
        return {};
    }

    template <typename T>
    interp::RefPtr<T> get(Extern e) {
        interp::RefPtr<T> out;
        if (e.store_id != id || wabt::Failed(store.Get<T>(interp::Ref(e.ref), &out))) return {};
        return out;
    }

    template <typename T>
    interp::RefPtr<T> get(Extern e) const {
        return const_cast<State*>(this)->get<T>(e);
    }
};

namespace {

// One nesting level of Store::call, for as long as the call runs.
class CallDepth {
public:
    explicit CallDepth(Store::State& state) : state_(state) {
        if (state_.call_buffers.size() <= state_.call_depth) state_.call_buffers.emplace_back();
        buffers_ = &state_.call_buffers[state_.call_depth++];
    }
    ~CallDepth() { --state_.call_depth; }
    CallDepth(const CallDepth&) = delete;
    CallDepth& operator=(const CallDepth&) = delete;

    Store::State::CallBuffers& buffers() const { return *buffers_; }

private:
    Store::State& state_;
    Store::State::CallBuffers* buffers_;
};

}  // namespace

Store::Store(const Engine& engine) : state_(std::make_unique<State>(engine)) {
    State& s = *state_;
    s.deadline_epoch = saturating_add(engine.epoch(), engine.limits().deadline);
    s.bank = engine.limits().fuel;
    s.fuel = interp::Global::New(s.store, interp::GlobalType(wabt::Type::I64, interp::Mutability::Var),
                                 interp::Value::Make(interp::s64{0}));
    s.refill();
    State* raw = state_.get();
    s.check = interp::HostFunc::New(
        s.store, interp::FuncType({}, {}),
        [raw](interp::Thread&, const interp::Values&, interp::Values&, interp::Trap::Ptr* out_trap) -> wabt::Result {
            interp::Trap::Ptr trap = raw->check_limits();
            if (!trap) return wabt::Result::Ok;
            *out_trap = trap;
            return wabt::Result::Error;
        });
}

Store::~Store() = default;

Extern Store::host_function(FuncType type, HostFunction callback) {
    State& s = *state_;
    Store* self = this;
    const interp::FuncType signature = wabt_types::interp_func_type(type);
    auto func = interp::HostFunc::New(
        s.store, signature,
        [self, signature, callback = std::move(callback)](interp::Thread&, const interp::Values& params,
                                                           interp::Values& results,
                                                           interp::Trap::Ptr* out_trap) -> wabt::Result {
            std::vector<Value> args;
            args.reserve(params.size());
            for (std::size_t i = 0; i < params.size(); ++i) args.push_back(from_interp(params[i], signature.params[i]));
            std::vector<Value> out;
            out.reserve(signature.results.size());
            for (const wabt::Type t : signature.results) out.push_back(from_interp(interp::Value(), t));
            std::string refusal;
            try {
                HostCall call(*self);
                auto done = callback(call, args, out);
                if (!done) refusal = std::move(done.error());
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            if (refusal.empty() && out.size() != signature.results.size()) refusal = "host function result count mismatch";
            for (std::size_t i = 0; refusal.empty() && i < out.size(); ++i) {
                if (wabt_types::interp_type(type_of(out[i])) != signature.results[i])
                    refusal = "host function result type mismatch";
            }
            if (!refusal.empty()) {
                *out_trap = interp::Trap::New(self->state_->store, refusal);
                return wabt::Result::Error;
            }
            for (std::size_t i = 0; i < out.size(); ++i) results[i] = to_interp(out[i]);
            return wabt::Result::Ok;
        });
    s.host_functions.push_back(func);
    return Extern{ExternKind::Func, static_cast<std::uint32_t>(func.ref().index), s.id};
}

tl::expected<InstanceHandle, EngineError> Store::instantiate(const Module& module,
                                                             const std::vector<Extern>& imports) {
    State& s = *state_;
    const Module::Loaded& loaded = *module.loaded_;
    auto refuse = [](std::string message) {
        return tl::unexpected(EngineError{EngineError::Kind::Instantiate, std::move(message)});
    };
    if (!loaded.memory_over_limit.empty()) return refuse(loaded.memory_over_limit);
    if (imports.size() != loaded.own_imports) {
        return refuse("expected " + std::to_string(loaded.own_imports) + " imports, got " +
                      std::to_string(imports.size()));
    }
    interp::RefVec refs;
    refs.reserve(imports.size() + 2);
    for (std::size_t i = 0; i < imports.size(); ++i) {
        if (imports[i].store_id != s.id || !s.store.IsValid(interp::Ref(imports[i].ref)))
            return refuse("import " + std::to_string(i) + " belongs to another store");
        refs.push_back(interp::Ref(imports[i].ref));
    }
    refs.push_back(s.fuel.ref());
    refs.push_back(s.check.ref());
    if (std::string over = charge_instance(s.counts, loaded.desc, s.engine.limits()); !over.empty())
        return refuse(std::move(over));

    interp::Module::Ptr compiled = interp::Module::New(s.store, loaded.desc);
    interp::Trap::Ptr trap;
    interp::Instance::Ptr instance = interp::Instance::Instantiate(s.store, compiled.ref(), refs, &trap);
    if (!instance) return refuse(trap ? trap->message() : "instantiation failed");
    s.modules.push_back(compiled);
    s.instances.push_back(instance);
    return InstanceHandle{static_cast<std::uint32_t>(s.instances.size() - 1), s.id};
}

std::optional<Extern> Store::export_of(InstanceHandle instance, const std::string& name) const {
    const State& s = *state_;
    if (instance.store_id != s.id || instance.index >= s.instances.size()) return std::nullopt;
    const interp::Instance& inst = *s.instances[instance.index];
    const interp::Module& mod = *s.modules[instance.index];
    const auto& exports = mod.desc().exports;
    for (std::size_t i = 0; i < exports.size(); ++i) {
        if (exports[i].type.name != name) continue;
        return Extern{wabt_types::extern_kind(exports[i].type.type->kind),
                      static_cast<std::uint32_t>(inst.exports()[i].index), s.id};
    }
    return std::nullopt;
}

FuncType Store::func_type(Extern func) const {
    auto f = state_->get<interp::Func>(func);
    return f ? wabt_types::func_type(f->type()) : FuncType{};
}

tl::expected<std::vector<Value>, EngineError> Store::call(Extern func, const std::vector<Value>& args) {
    auto f = state_->get<interp::Func>(func);
    std::vector<Value> out(f ? f->type().results.size() : 0);
    auto count = call(func, args.data(), args.size(), out.data(), out.size());
    if (!count) return tl::unexpected(std::move(count.error()));
    return out;
}

namespace {

// A function that the host may call with `arg_count` arguments and room for
// `result_capacity` results, or why not.
tl::expected<interp::Func*, EngineError> callable(Store::State& s, Extern func, std::size_t arg_count,
                                                  std::size_t result_capacity) {
    interp::Func* f = func.store_id == s.id && func.ref < s.called.size() ? s.called[func.ref].get() : nullptr;
    if (!f) {
        auto found = s.get<interp::Func>(func);
        if (!found) return tl::unexpected(trap_error("not a function of this store"));
        if (!passable(found->type().params) || !passable(found->type().results))
            return tl::unexpected(trap_error("function type cannot be called from the host"));
        if (s.called.size() <= func.ref) s.called.resize(func.ref + 1);
        s.called[func.ref] = std::move(found);
        f = s.called[func.ref].get();
    }
    if (arg_count != f->type().params.size()) return tl::unexpected(trap_error("wrong number of arguments"));
    if (result_capacity < f->type().results.size()) return tl::unexpected(trap_error("no room for the results"));
    return f;
}

// Runs `f` on the level's thread with the arguments in `buffers.params`; the results
// are in `buffers.results` after a success.
tl::expected<void, EngineError> run(Store::State& s, Store::State::CallBuffers& buffers, interp::Func& f) {
    if (!buffers.thread) buffers.thread = std::make_unique<interp::Thread>(s.store);
    buffers.results.clear();
    interp::Trap::Ptr trap;
    if (wabt::Failed(f.Call(*buffers.thread, buffers.params, buffers.results, &trap))) {
        buffers.thread.reset();
        return tl::unexpected(trap_error(trap ? trap->message() : "call failed"));
    }
    return {};
}

interp::Value raw_to_interp(RawValue bits, wabt::Type type) {
    switch (type) {
        case wabt::Type::I64: return interp::Value::Make(static_cast<interp::u64>(bits));
        case wabt::Type::F32: {
            const auto low = static_cast<std::uint32_t>(bits);
            float f;
            std::memcpy(&f, &low, sizeof f);
            return interp::Value::Make(f);
        }
        case wabt::Type::F64: {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return interp::Value::Make(d);
        }
        default: return interp::Value::Make(static_cast<interp::u32>(bits));
    }
}

RawValue raw_from_interp(const interp::Value& value, wabt::Type type) {
    switch (type) {
        case wabt::Type::I64: return value.Get<interp::u64>();
        case wabt::Type::F32: {
            const float f = value.Get<interp::f32>();
            std::uint32_t low;
            std::memcpy(&low, &f, sizeof low);
            return low;
        }
        case wabt::Type::F64: {
            const double d = value.Get<interp::f64>();
            RawValue bits;
            std::memcpy(&bits, &d, sizeof bits);
            return bits;
        }
        default: return value.Get<interp::u32>();
    }
}

}  // namespace

namespace {

// What both forms of a call share: the checks, this nesting level's buffers, the run.
// `fill` puts the arguments into the buffer (or refuses one), `answer` takes result i.
template <class Fill, class Answer>
tl::expected<std::size_t, EngineError> call_on_level(Store::State& s, Extern func, std::size_t arg_count,
                                                     std::size_t result_capacity, Fill fill, Answer answer) {
    auto f = callable(s, func, arg_count, result_capacity);
    if (!f) return tl::unexpected(std::move(f.error()));
    const interp::FuncType& type = (*f)->type();
    const CallDepth depth(s);
    Store::State::CallBuffers& buffers = depth.buffers();
    buffers.params.clear();
    if (auto filled = fill(type.params, buffers.params); !filled) return tl::unexpected(std::move(filled.error()));
    if (auto done = run(s, buffers, **f); !done) return tl::unexpected(std::move(done.error()));
    for (std::size_t i = 0; i < type.results.size(); ++i) answer(i, buffers.results[i], type.results[i]);
    return type.results.size();
}

}  // namespace

tl::expected<std::size_t, EngineError> Store::call(Extern func, const Value* args, std::size_t arg_count,
                                                   Value* results, std::size_t result_capacity) {
    return call_on_level(
        *state_, func, arg_count, result_capacity,
        [&](const interp::ValueTypes& types, interp::Values& params) -> tl::expected<void, EngineError> {
            for (std::size_t i = 0; i < arg_count; ++i) {
                if (wabt_types::interp_type(type_of(args[i])) != types[i])
                    return tl::unexpected(trap_error("argument " + std::to_string(i) + " has the wrong type"));
                params.push_back(to_interp(args[i]));
            }
            return {};
        },
        [&](std::size_t i, const interp::Value& value, wabt::Type type) {
            assign_from_interp(results[i], value, type);
        });
}

tl::expected<std::size_t, EngineError> Store::call_raw(Extern func, const RawValue* args, std::size_t arg_count,
                                                       RawValue* results, std::size_t result_capacity) {
    return call_on_level(
        *state_, func, arg_count, result_capacity,
        [&](const interp::ValueTypes& types, interp::Values& params) -> tl::expected<void, EngineError> {
            for (std::size_t i = 0; i < arg_count; ++i) params.push_back(raw_to_interp(args[i], types[i]));
            return {};
        },
        [&](std::size_t i, const interp::Value& value, wabt::Type type) { results[i] = raw_from_interp(value, type); });
}

std::uint8_t* Store::memory_data(Extern memory) {
    auto m = state_->get<interp::Memory>(memory);
    return m ? m->UnsafeData() : nullptr;
}

std::uint64_t Store::memory_size(Extern memory) const {
    auto m = state_->get<interp::Memory>(memory);
    return m ? m->ByteSize() : 0;
}

std::int64_t Store::grow_memory(Extern memory, std::uint64_t pages) {
    auto m = state_->get<interp::Memory>(memory);
    if (!m) return -1;
    const std::uint64_t old = m->PageSize();
    if (wabt::Failed(m->Grow(pages))) return -1;
    return static_cast<std::int64_t>(old);
}

std::uint64_t Store::fuel_left() const {
    const State& s = *state_;
    const std::int64_t c = s.counter();
    return c > 0 ? saturating_add(s.bank, static_cast<std::uint64_t>(c)) : s.bank;
}

}  // namespace larkspin::wasm
