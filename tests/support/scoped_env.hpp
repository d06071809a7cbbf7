#pragma once
// Sets or removes environment variables for a scope (the process's children see
// them too); the previous values come back afterwards.
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::test {

class ScopedEnv {
public:
    // One variable; none removes it.
    ScopedEnv(const char* name, const std::optional<std::string>& value) { assign(name, value); }
    // Several variables, each set to its value.
    explicit ScopedEnv(std::initializer_list<std::pair<std::string, std::string>> values) {
        for (const auto& [name, value] : values) assign(name, value);
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void assign(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace larkspin::test
