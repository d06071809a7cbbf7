/*
 * Turns a trash refusal into the short text a log line carries, with one lambda for each
 * alternative of the variant.
 */
#include "app/library/duplicates/records.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"

namespace larkspin::library::duplicates {

std::string trash_refusal_log_text(const TrashRefusal& refusal) {
    using namespace refusal;
    // The "{:?}" form quotes and escapes the message, so a line break inside it cannot split the
    // log line: a"b is logged as Failed("a\"b").
    return std::visit(Overloaded{[](const Playing&) { return std::string("Playing"); },
                                 [](const Failed& f) { return fmt::format("Failed({:?})", f.message); },
                                 [](const KeptCopyGone&) { return std::string("KeptCopyGone"); },
                                 [](const Missing&) { return std::string("Missing"); },
                                 [](const RowKept& k) { return fmt::format("RowKept({:?})", k.message); }},
                      static_cast<const TrashRefusal::variant&>(refusal));
}

}  // namespace larkspin::library::duplicates
