// wasi:filesystem with no preopened directory: a plug-in finds nothing to open, so
// no descriptor ever exists and every descriptor method is out of reach.
#include "core/wasm/component/type_builders.hpp"
#include "core/wasm/wasi/wasi_types.hpp"

namespace larkspin::wasm::wasi {

namespace types = component::types;

// Declares the whole interface with its exact types so that a component importing it can link,
// though nearly all of it can never run. A descriptor could come only from `get-directories`,
// which answers an empty list, or from `open-at`, which itself needs a descriptor.
std::vector<HostInterface> filesystem_interfaces(const WasiTypes& t)
{
    using types::result;
    using types::u64;
    // Errors in nearly all of the signatures below share this one type reference, which is also
    // published under the name `error-code` at the end of the interface.
    const ValTypeRef ec = t.fs_error_code;
    // Methods borrow their descriptor: the plug-in keeps its handle after the call. `open-at` is
    // the one that would return an owned descriptor.
    const auto self = Field{"self", types::borrow(t.descriptor)};
    const auto path = Field{"path", types::string()};
    const auto path_flags = Field{"path-flags", t.path_flags};
    // The result of methods that report only success or failure: no payload on the ok side, an
    // error code on the other.
    const auto unit = result(nullptr, ec);
    // Builds one descriptor method from the part of its signature that differs. The lambda refers
    // to `self` in this function's frame, so it must not outlive the function; the definitions it
    // returns hold what they were given.
    const auto method = [&](const char* name, std::vector<Field> params, ValTypeRef out) {
        // The receiver has to be the first parameter, as the component model requires of a method.
        // `params` is taken by value, so inserting here changes only this call's list. For
        // `stat-at` the list {path-flags, path} becomes {self, path-flags, path}.
        params.insert(params.begin(), self);
        // The `[method]descriptor.` prefix is part of the name a component imports; `stat` is
        // linked as `[method]descriptor.stat`, and a name without the prefix would not match.
        return host_fn(std::string("[method]descriptor.") + name, std::move(params), std::move(out),
                       unreachable_method());
    };
    // The stream and error resources are not new ones: they use the references from `t` that
    // wasi:io also defines, which makes a stream named here and a stream named there one type. The
    // entry stream has its own `self` and so is written out instead of going through `method`.
    HostInterface fs{
        wasi_name("wasi:filesystem/types"),
        {resource_def("descriptor", t.descriptor), resource_def("directory-entry-stream", t.directory_entry_stream),
         resource_def("input-stream", t.input_stream), resource_def("output-stream", t.output_stream),
         resource_def("error", t.error)},
        {
            method("read-via-stream", {{"offset", u64()}}, result(types::own(t.input_stream), ec)),
            method("write-via-stream", {{"offset", u64()}}, result(types::own(t.output_stream), ec)),
            method("append-via-stream", {}, result(types::own(t.output_stream), ec)),
            method("advise", {{"offset", u64()}, {"length", u64()}, {"advice", t.advice}}, unit),
            method("sync-data", {}, unit),
            method("get-flags", {}, result(t.descriptor_flags, ec)),
            method("get-type", {}, result(t.descriptor_type, ec)),
            method("set-size", {{"size", u64()}}, unit),
            method("set-times",
                   {{"data-access-timestamp", t.new_timestamp}, {"data-modification-timestamp", t.new_timestamp}},
                   unit),
            method("read", {{"length", u64()}, {"offset", u64()}},
                   result(types::tuple({types::list(types::u8()), types::boolean()}), ec)),
            method("write", {{"buffer", types::list(types::u8())}, {"offset", u64()}}, result(u64(), ec)),
            method("read-directory", {}, result(types::own(t.directory_entry_stream), ec)),
            method("sync", {}, unit),
            method("create-directory-at", {path}, unit),
            method("stat", {}, result(t.descriptor_stat, ec)),
            method("stat-at", {path_flags, path}, result(t.descriptor_stat, ec)),
            method("set-times-at",
                   {path_flags, path, {"data-access-timestamp", t.new_timestamp},
                    {"data-modification-timestamp", t.new_timestamp}},
                   unit),
            method("link-at",
                   {{"old-path-flags", t.path_flags}, {"old-path", types::string()},
                    {"new-descriptor", types::borrow(t.descriptor)}, {"new-path", types::string()}},
                   unit),
            method("open-at", {path_flags, path, {"open-flags", t.open_flags}, {"flags", t.descriptor_flags}},
                   result(types::own(t.descriptor), ec)),
            method("readlink-at", {path}, result(types::string(), ec)),
            method("remove-directory-at", {path}, unit),
            method("rename-at",
                   {{"old-path", types::string()}, {"new-descriptor", types::borrow(t.descriptor)},
                    {"new-path", types::string()}},
                   unit),
            method("symlink-at", {{"old-path", types::string()}, {"new-path", types::string()}}, unit),
            method("unlink-file-at", {path}, unit),
            method("is-same-object", {{"other", types::borrow(t.descriptor)}}, types::boolean()),
            method("metadata-hash", {}, result(t.metadata_hash_value, ec)),
            method("metadata-hash-at", {path_flags, path}, result(t.metadata_hash_value, ec)),
            host_fn("[method]directory-entry-stream.read-directory-entry",
                    {{"self", types::borrow(t.directory_entry_stream)}},
                    result(types::option(t.directory_entry), ec), unreachable_method()),
            // Errors come only from streams, and no stream of this host fails that way.
            host_fn("filesystem-error-code", {{"err", types::borrow(t.error)}}, types::option(ec),
                    [](std::span<const Value>) -> tl::expected<std::optional<Value>, std::string> {
                        // None means that the error passed in is not a filesystem error. It is an
                        // ordinary answer, so the plug-in carries on after it.
                        return Value::none();
                    }),
        },
        {type_def("filesize", u64()), type_def("descriptor-type", t.descriptor_type),
         type_def("descriptor-flags", t.descriptor_flags), type_def("path-flags", t.path_flags),
         type_def("open-flags", t.open_flags), type_def("link-count", u64()),
         type_def("descriptor-stat", t.descriptor_stat), type_def("new-timestamp", t.new_timestamp),
         type_def("directory-entry", t.directory_entry), type_def("error-code", ec), type_def("advice", t.advice),
         type_def("metadata-hash-value", t.metadata_hash_value), type_def("datetime", t.datetime)}};

    // This is where a C library's start-up looks for directories it may open. The result type
    // still names an owned descriptor with its path, so the resource must be defined here too.
    HostInterface preopens{
        wasi_name("wasi:filesystem/preopens"),
        {resource_def("descriptor", t.descriptor)},
        {host_fn("get-directories", {}, types::list(types::tuple({types::own(t.descriptor), types::string()})),
                 [](std::span<const Value>) -> tl::expected<std::optional<Value>, std::string> {
                     // Answering an empty list, not an error, lets such a start-up code finish
                     // normally; a later attempt to open a path then finds no directory to resolve
                     // it against.
                     return Value::list({});
                 })},
        {}};
    return {fs, preopens};
}

}  // namespace larkspin::wasm::wasi
