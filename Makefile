# The two commands of the README:
#   make run   builds and starts Tidewell (demo mode when no tailscale client is installed)
#   make test  builds the program as `make run` does (build/release), failing on any
#              compiler warning there, then everything with
#              AddressSanitizer/UBSan and runs every test, runs the suite again under
#              ThreadSanitizer, and runs each fuzz target briefly
# Both install the Debian packages they need first: `make run` only what building
# and running need (scripts/deps/run/), the others the test tools as well
# (scripts/deps/test/). `make fuzz` runs the fuzz targets for longer
# (FUZZ_SECONDS each); `make bench` builds and runs the benchmarks.

JOBS       ?= $(shell nproc)
TEST_DIR   ?= build/test
TSAN_DIR   ?= build/tsan
FUZZ_DIR   ?= build/fuzz
REL_DIR    ?= build/release
BENCH_DIR  ?= build/bench
CTEST_ARGS ?=
# Seconds each fuzz target runs: briefly inside `make test`, longer for `make fuzz`.
FUZZ_SMOKE_SECONDS ?= 30
FUZZ_SECONDS       ?= 600

# ccache keeps every compile in the user's cache folder, outside the clone,
# keyed by paths relative to the clone's root (the build folder left out), so
# that a fresh clone of the same sources in another folder (CI's) gets the
# objects compiled before it. The cache holds the test, ThreadSanitizer, fuzz
# and release trees at once.
export CCACHE_DIR        ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/ccache
export CCACHE_BASEDIR    := $(CURDIR)
export CCACHE_NOHASHDIR  := true
export CCACHE_MAXSIZE    ?= 12G
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$(CURDIR)/scripts/sanitizers/asan.supp
export LSAN_OPTIONS  ?= suppressions=$(CURDIR)/scripts/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
# Races are reported and fail the test; reports from inside uninstrumented
# system libraries, and one library hand-over ThreadSanitizer cannot model,
# are suppressed (scripts/sanitizers/tsan.supp says which and why).
export TSAN_OPTIONS  ?= halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/sanitizers/tsan.supp

.PHONY: deps deps-run test test-asan build-test test-tsan build-tsan build-fuzz fuzz-smoke fuzz run demo release release-checked bench clean

# One package install at a time, also under `make -j`: the test tools'
# install waits for the program's.
deps: deps-run
	@scripts/install-deps.sh run test

deps-run:
	@scripts/install-deps.sh run

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTDW_SANITIZE=ON -DTDW_WERROR=ON -DTDW_BUILD_BENCH=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)

# Each run ends with the tests that skipped and why (the test programs note
# them in the tree's skipped-tests.txt; ctest shows them as "Not Run (Skipped)").
# The release tree of `make run` comes first, and a warning in it fails the
# run: the other trees compile in batches, which hide a source that lacks an
# include, it is the tree a new user builds first, and only it compiles at -O3.
test: release-checked test-asan test-tsan fuzz-smoke
	@scripts/list-skipped-tests.sh $(TEST_DIR) $(TSAN_DIR)

# The tests of one tree: all but the keyring's side by side, then the
# keyring's in a private D-Bus session with gnome-keyring; the skipped ones
# with their reasons at the end.
define run_tree_tests
	rm -f $(1)/skipped-tests.txt
	cd $(1) && TDW_SKIPPED_TESTS=$(CURDIR)/$(1)/skipped-tests.txt \
	  ctest --output-on-failure -j $(JOBS) -LE keyring $(CTEST_ARGS)
	cd $(1) && TDW_SKIPPED_TESTS=$(CURDIR)/$(1)/skipped-tests.txt \
	  dbus-run-session -- $(CURDIR)/scripts/with-keyring.sh ctest --output-on-failure -L keyring $(CTEST_ARGS)
	@scripts/list-skipped-tests.sh $(1)
endef

test-asan: build-test
	$(call run_tree_tests,$(TEST_DIR))

build-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTDW_TSAN=ON -DTDW_WERROR=ON -DTDW_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)

test-tsan: build-tsan
	$(call run_tree_tests,$(TSAN_DIR))

# The fuzz targets, built with clang and libFuzzer in a folder of their own.
build-fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DTDW_FUZZ=ON -DTDW_WERROR=ON -DTDW_BUILD_TESTS=OFF -DTDW_BUILD_BENCH=OFF -DTDW_BUILD_APP=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-smoke: build-fuzz
	scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SMOKE_SECONDS) $(JOBS)

fuzz: build-fuzz
	scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS)

# The program in a release tree: the application, the core library and the
# command-line program `tdw`; no tests, no benchmarks. Like the benchmarks'
# tree it compiles file by file, not in unity batches (cmake/Toolchain.cmake
# says why). `make run` and `make test` build it alike, so switching between
# them rebuilds nothing. A compiler warning never stops the build (a newer
# compiler adds warnings); the tree keeps each object's warnings beside it
# instead, and `make test` fails while any object has some, whichever
# command compiled it. The tree is configured when it has no CMakeCache, or
# was configured otherwise; after that ninja alone decides what to rebuild
# (it runs cmake again by itself when a CMakeLists changed).
release: deps-run
	@grep -qsx 'TDW_NOTE_WARNINGS:BOOL=ON' $(REL_DIR)/CMakeCache.txt && \
	  grep -qsx 'TDW_WERROR:BOOL=OFF' $(REL_DIR)/CMakeCache.txt || \
	  cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTDW_WERROR=OFF -DTDW_NOTE_WARNINGS=ON \
	    -DTDW_BUILD_TESTS=OFF -DTDW_BUILD_BENCH=OFF
	@cmake --build $(REL_DIR) -j $(JOBS) --target tidewell tdw

# The release tree as `make test` takes it: built, and no object compiled
# with a warning.
release-checked: deps release
	@scripts/check-noted-warnings.sh $(REL_DIR)

run: release
	@if command -v tailscale >/dev/null 2>&1 || [ -n "$${TDW_DEMO:-}" ]; then \
	  exec $(REL_DIR)/app/tidewell; \
	else \
	  echo "No tailscale client found: starting in demo mode"; exec env TDW_DEMO=1 $(REL_DIR)/app/tidewell; \
	fi

demo: release
	@exec env TDW_DEMO=1 $(REL_DIR)/app/tidewell

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTDW_BUILD_TESTS=OFF -DTDW_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

clean:
	rm -rf build
