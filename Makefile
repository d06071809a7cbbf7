# The two set-up commands: `make run` and `make test`. Both install what is missing
# first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build program deps program-deps bench clean

# `make run` needs only the program's own packages; `make test` adds the servers,
# clients and tools the tests run against.
program-deps:
	@bash scripts/install-deps --program

deps:
	@bash scripts/install-deps

$(BUILD_DIR)/build.ninja: | program-deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

# The program and what it needs at run time, nothing else: no tests, no benchmarks.
program: program-deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target larkspin

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: program
	$(BUILD_DIR)/src/larkspin $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD_DIR)
