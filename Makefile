# The two ways in, on a fresh Debian 12 machine:
#   make run    installs what is missing, builds a release and starts Ambrel
#   make test   installs what is missing, builds with sanitizers and runs every test
# (`make bench` runs the benchmarks from the release build.)

JOBS ?= $(shell nproc)
# More cmake options for the test build (CI sets some; see .ci/run).
TEST_CMAKE_ARGS ?=
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run test bench dependencies

dependencies:
	@tools/install-dependencies

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBREL_BUILD_TESTS=OFF

# The test build compiles the files of each library and test binary in batches of 16 (a unity build):
# most of a file's compile time is what every translation unit repeats, so a cold build takes a fraction
# of the processor time of compiling file by file (16 files in one batch took 35–50 % less than in two). Should
# a batch not compile although tools/unity-clashes found nothing, the build goes on file by file.
$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMBREL_SANITIZE=ON -DAMBREL_BUILD_BENCH=OFF \
	      -DAMBREL_UNITY_BUILD=ON -DAMBREL_UNITY_BATCH_SIZE=16 $(TEST_CMAKE_ARGS)

run: dependencies $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) --target Ambrel -j $(JOBS)
	$(RELEASE_DIR)/Source/Ambrel

test: dependencies $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS) || { echo "The batched build failed: building file by file."; \
	    cmake -DAMBREL_UNITY_BUILD=OFF $(TEST_DIR) && cmake --build $(TEST_DIR) -j $(JOBS); }
	tools/run-tests $(TEST_DIR) $(JOBS)

bench: dependencies $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	for b in $(RELEASE_DIR)/bench/bench_*; do $$b; done
