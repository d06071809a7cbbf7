#pragma once

namespace larkspin {

// Builds one visitor for std::visit from several lambdas, one per alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace larkspin
