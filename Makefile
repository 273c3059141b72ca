# Front door for a fresh machine: every target installs what it lacks first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all demo test bench-passes build clean

all: build

build:
	scripts/install-deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/quillbarrow examples/demo.imf $(BUILD)/demo-crushed.imf
	@ls -l examples/demo.imf $(BUILD)/demo-crushed.imf

test:
	scripts/install-deps --test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DQB_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Millions of Commands a second per removal pass, against memcpy.
bench-passes:
	scripts/install-deps --bench
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target passes_bench
	$(BUILD)/passes_bench

clean:
	rm -rf $(BUILD)
