# The two commands of the README:
#   make run   builds and starts Tidewell (demo mode when no tailscale client is installed)
#   make test  builds everything with AddressSanitizer/UBSan and runs every test
# Both install the Debian packages they need first.

JOBS       ?= $(shell nproc)
TEST_DIR   ?= build/test
REL_DIR    ?= build/release
CTEST_ARGS ?=

export ASAN_OPTIONS  ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS  ?= suppressions=$(CURDIR)/scripts/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1

.PHONY: deps test build-test run demo release bench clean

deps:
	@scripts/install-deps.sh

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTDW_SANITIZE=ON -DTDW_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) -LE keyring $(CTEST_ARGS)
	cd $(TEST_DIR) && dbus-run-session -- $(CURDIR)/scripts/with-keyring.sh \
	  ctest --output-on-failure -L keyring $(CTEST_ARGS)

release: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTDW_BUILD_TESTS=OFF
	cmake --build $(REL_DIR) -j $(JOBS)

bench: release
	@for b in $(REL_DIR)/bench/*_bench; do echo "== $$b"; $$b; done

run: release
	@if [ -x $(REL_DIR)/app/tidewell ]; then \
	  if command -v tailscale >/dev/null 2>&1 || [ -n "$${TDW_DEMO:-}" ]; then \
	    $(REL_DIR)/app/tidewell; \
	  else \
	    echo "No tailscale client found: starting in demo mode"; TDW_DEMO=1 $(REL_DIR)/app/tidewell; \
	  fi; \
	else \
	  echo "The desktop application is not built yet; 'make release' built the core library."; \
	fi

demo: release
	@if [ -x $(REL_DIR)/app/tidewell ]; then TDW_DEMO=1 $(REL_DIR)/app/tidewell; \
	else echo "The desktop application is not built yet; 'make release' built the core library."; fi

clean:
	rm -rf build
