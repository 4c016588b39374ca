# Everything a fresh Debian 12 machine needs: `make run` and `make test` install, build and go.
BUILD ?= build
# Optimized, without debug information, which costs a third of the compile time; a build for the
# debugger: make build BUILD=build-debug BUILD_TYPE=RelWithDebInfo
BUILD_TYPE ?= Release
PACKAGES = g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           qt6-base-dev qt6-base-dev-tools libsqlite3-dev libsodium-dev libgl-dev \
           poppler-utils xvfb xauth fonts-dejavu-core sqlite3 clang-format ccache mold \
           postgresql libpq-dev libtiff-dev help2man dpkg-dev file \
           libcups2-dev cups cups-client cups-filters
SUDO = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
# Both build folders compile the core from the same sources with the same flags: through the compiler
# cache the second one takes the first one's objects instead of compiling them again.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
CMAKE_FLAGS = -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: deps configure build run test package bench headless headless-test format format-check clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD)

# The program and its guide only: the tests are built by `make test`.
run: configure
	cmake --build $(BUILD) --target vellora vellora_guide
	./$(BUILD)/vellora setup
	./$(BUILD)/vellora

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300

# A Debian package of the program for each workstation: $(BUILD)/vellora_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/vellora_*.deb

# The headless command line must build without the widget libraries, and the core's tests pass there too.
headless: deps
	cmake -S . -B $(BUILD)-headless $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLORA_GUI=OFF -DVELLORA_TESTS=ON
	cmake --build $(BUILD)-headless

headless-test: headless
	cd $(BUILD)-headless && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300

SOURCES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

# Formats every source with the project's .clang-format.
format: deps
	@clang-format -i $(SOURCES)

# Fails when a source differs from what clang-format makes of it.
format-check: deps
	@clang-format --dry-run --Werror $(SOURCES) && echo "formatting: ok"

bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DVELLORA_BENCH=ON -DVELLORA_TESTS=OFF
	cmake --build $(BUILD)-bench
	bench/run.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-headless $(BUILD)-bench
