# Front door for a fresh machine: every target installs what it lacks first
# (scripts/install-deps; ./make-with-deps does so before make itself runs).
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all build demo man install install-build uninstall deb win test-win test test-release test-asan adplug-report emulator-table adplay-timing fuzz bench bench-capture bench-midi bench-passes bench-build clean

all: build

# The tool alone: no test, fuzz or benchmark target, and no GoogleTest.
build:
	scripts/install-deps build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quillbarrow

demo: build
	$(BUILD)/quillbarrow examples/demo.imf $(BUILD)/demo-crushed.imf
	@ls -l examples/demo.imf $(BUILD)/demo-crushed.imf

# The manual page, on a machine that may have no man: mandoc renders it and
# pages it through MANPAGER or PAGER when set, else less.
man:
	scripts/install-deps man
	mandoc -a doc/quillbarrow.1

# The tool, optimised and stripped, in $(PREFIX)/bin and its manual page in
# $(PREFIX)/share/man/man1, under $(DESTDIR) when given; built in a Release
# tree of its own. `make uninstall` with the same PREFIX and DESTDIR removes
# exactly those files and leaves the folders, which may hold others.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install
install: install-build
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)" --strip

uninstall: install-build
	DESTDIR="$(DESTDIR)" scripts/uninstall $(INSTALL_BUILD) "$(PREFIX)"

install-build:
	scripts/install-deps install
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DQB_TESTS=OFF >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target quillbarrow

# The Debian package, built in a tree of its own with the flags Debian's own
# packages are built with (all hardening on), then built again from scratch
# in a second tree: scripts/check-deb wants the same bytes twice, and
# unpacks the package into a scratch root where the installed tool runs the
# example song. Every file's time is SOURCE_DATE_EPOCH, which CPack honours:
# when not given, the last commit's time or, without git, the changelog's.
# Each tree's path is mapped to one name in the debug information, which the
# build ID hashes, so that the trees build the same binary. CPack stages
# the files and writes the package with the umask 022 whatever the caller's:
# under the 0002 of many users' accounts its folders would be 0775, which
# lintian refuses, and the package's members 0664. The second tree is
# compiled with the umask 0002 (the first with the caller's), so that the
# same bytes twice also show that nothing else depends on it.
DEB_BUILD ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DEB_DATE = $(or $(SOURCE_DATE_EPOCH),$(shell git log -1 --format=%ct 2>/dev/null),\
  $(shell date -d "$$(sed -n 's/^ -- .*  //p' packaging/changelog.in)" +%s))
define build_deb
	umask $(2) && cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=None -DQB_DEBIAN_PACKAGE=ON -DQB_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS) -ffile-prefix-map=$(abspath $(1))=build" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
	umask $(2) && cmake --build $(1) -j $(JOBS) --target quillbarrow debian_docs
	rm -f $(1)/quillbarrow_*.deb
	cd $(1) && umask 022 && SOURCE_DATE_EPOCH=$(DEB_DATE) cpack -G DEB >/dev/null
endef
deb:
	scripts/install-deps deb
	$(call build_deb,$(DEB_BUILD),$$(umask))
	rm -rf $(DEB_BUILD)-again
	$(call build_deb,$(DEB_BUILD)-again,0002)
	scripts/check-deb $(DEB_BUILD)/quillbarrow_*.deb $(DEB_BUILD)-again/quillbarrow_*.deb

# The Windows zip: quillbarrow.exe cross-built for 64-bit Windows with
# Debian's MinGW-w64, zlib and the C++ runtime linked in, with the README,
# the licence and the manual as HTML; built twice from scratch, for
# scripts/check-win to want the same bytes (every time in the zip is
# SOURCE_DATE_EPOCH, as for the Debian package), then, under Wine, run on
# the example song against the Linux build's output.
WIN_BUILD ?= build-win
WIN_TOOLCHAIN = packaging/windows/mingw-w64.cmake
define build_win
	cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DQB_TESTS=OFF -DQB_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$(abspath $(1))=build -ffile-prefix-map=$(CURDIR)=." >/dev/null
	cmake --build $(1) -j $(JOBS) --target quillbarrow
	SOURCE_DATE_EPOCH=$(DEB_DATE) packaging/windows/make-zip $(1) >/dev/null
endef
win: build
	scripts/install-deps win
	$(call build_win,$(WIN_BUILD))
	rm -rf $(WIN_BUILD)-again
	$(call build_win,$(WIN_BUILD)-again)
	scripts/check-win $(WIN_BUILD)/quillbarrow-*-win64.zip $(WIN_BUILD)-again/quillbarrow-*-win64.zip \
	  $(BUILD)/quillbarrow
	@ls -l $(WIN_BUILD)/quillbarrow-*-win64.zip

# The Windows build's tests, under Wine: the unit tests cross-built, with
# the Windows side's own, which also run the exe (CTest, with Wine as the
# emulator), then the end-to-end tests of the Linux build against
# quillbarrow.exe and both builds' runs on the shared data compared
# (tests/run-under-wine). Each Windows test tree has a Wine prefix of its own.
WIN_TEST_BUILD ?= build-win-test
test-win:
	scripts/install-deps test-win
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quillbarrow quillbarrow_tests
	cmake -S . -B $(WIN_TEST_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  $(TEST_FLAGS) >/dev/null
	cmake --build $(WIN_TEST_BUILD) -j $(JOBS)
	tests/run-under-wine $(BUILD) $(WIN_TEST_BUILD) $(JOBS)

# REQUIRE_SHARED=ON (as CI sets it) fails the tests that need a missing
# ../shared/songs, ../shared/captures or ../shared/archives instead of
# skipping them.
REQUIRE_SHARED ?= OFF
TEST_FLAGS = -DQB_TESTS=ON -DQB_WERROR=ON -DQB_REQUIRE_SHARED=$(REQUIRE_SHARED)

# Every test, once in an optimised build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer, which stop the test at their first report.
test: test-release test-asan

test-release:
	scripts/install-deps test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@scripts/skip-reasons $(BUILD)

test-asan:
	scripts/install-deps test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug $(TEST_FLAGS) -DQB_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	@scripts/skip-reasons $(ASAN_BUILD)

# The README's table: the default pipeline on every real song, each result
# played in AdPlug against its input.
adplug-report:
	scripts/install-deps test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target adplug_tests
	$(BUILD)/adplug_tests --report

# The README's table of the passes in each of AdPlug's emulators: over the
# real songs, how many outputs render to their input's samples.
emulator-table:
	scripts/install-deps test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target adplug_tests quillbarrow
	$(BUILD)/adplug_tests --emulator-table

# The helpers the README names beside the tool: make_demo_song, which writes
# the example song, and imf_timeline, which prints what a song does in
# AdPlug.
.PHONY: tools
tools:
	scripts/install-deps tools
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target make_demo_song imf_timeline

# How adplay times a wait, and how far its playing of each crushed real song
# runs from its playing of the input by the song's end.
SONGS ?= $(or $(QB_SONGS_DIR),../shared/songs)
adplay-timing: build
	scripts/install-deps adplay-timing
	scripts/adplay-timing $(BUILD)/quillbarrow $(sort $(wildcard $(SONGS)/*.imf $(SONGS)/*.wlf))

# Speed and memory, in a Release build of its own; not part of the tests.
# The whole tool against a dd copy, on music-shaped songs of 16 and 64 MiB
# and a real song repeated to 64 MiB, and the import of captures of 16 and 64
# MiB (medians of BENCH_RUNS runs), and every pass against memcpy on those
# songs (median of BENCH_REPS runs).
BENCH_BUILD ?= build-release
BENCH_RUNS ?= 11
BENCH_REPS ?= 5
bench: bench-build
	bench/run_tool_bench.sh $(BENCH_BUILD) $(BENCH_RUNS)
	bench/run_capture_bench.sh $(BENCH_BUILD) $(BENCH_RUNS)
	bench/run_midi_bench.sh $(BENCH_BUILD) $(BENCH_RUNS)
	$(BENCH_BUILD)/passes_bench --benchmark_repetitions=$(BENCH_REPS) \
	  --benchmark_report_aggregates_only=true

bench-capture: bench-build
	bench/run_capture_bench.sh $(BENCH_BUILD) $(BENCH_RUNS)

bench-midi: bench-build
	bench/run_midi_bench.sh $(BENCH_BUILD) $(BENCH_RUNS)

bench-passes: bench-build
	$(BENCH_BUILD)/passes_bench --benchmark_repetitions=$(BENCH_REPS) \
	  --benchmark_report_aggregates_only=true

bench-build:
	scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DQB_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target quillbarrow make_bench_song make_bench_capture make_bench_midi passes_bench

# A bounded libFuzzer run over the load path and every pass, on FUZZ_JOBS
# cores at once (all of them by default).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_JOBS ?= $(JOBS)
fuzz:
	scripts/install-deps fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQB_FUZZ=ON -DQB_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_song
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(DEB_BUILD)-again $(INSTALL_BUILD) \
	  $(WIN_BUILD) $(WIN_BUILD)-again $(WIN_TEST_BUILD)
