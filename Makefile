# Brisklet: two commands on a fresh machine, `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# `make build FRONTEND_SCRIPT=build:vite` skips the type check while iterating.
FRONTEND_SCRIPT ?= build

.PHONY: deps frontend configure build build-all run serve test test-cpp test-frontend test-e2e lint bench clean

deps:
	@BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) bash scripts/deps.sh

frontend: deps
	@cd frontend && npm run $(FRONTEND_SCRIPT) --silent

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The program alone (what `make run` needs); `build-all` adds the tests, stand-ins and benchmarks.
build: frontend configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target brisklet

build-all: frontend configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD_DIR)/brisklet

serve: build
	@$(BUILD_DIR)/brisklet serve

test: build-all
	@$(MAKE) --no-print-directory test-cpp test-frontend test-e2e lint

test-cpp:
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-frontend:
	@cd frontend && npm test --silent

test-e2e:
	@bash scripts/e2e.sh $(BUILD_DIR)/brisklet

# clang-format, clang-tidy and ESLint; part of `make test`.
lint: configure
	@JOBS=$(JOBS) bash scripts/lint.sh $(BUILD_DIR)

bench: build-all
	@bash scripts/bench.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) frontend/dist
