# The fuzz build (TALVERO_FUZZ=ON, normally through scripts/fuzz.sh): with
# clang and its libFuzzer every file of the project is compiled for the
# fuzzer's coverage and with the address and undefined-behaviour sanitizers,
# and tests/fuzz adds the targets and their short runs (CTest label "fuzz").
# Without them TALVERO_FUZZING stays off and the targets are skipped.
include(CheckCXXSourceCompiles)

set(TALVERO_FUZZING OFF)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "Fuzz targets skipped: they need clang (this build uses ${CMAKE_CXX_COMPILER_ID})")
  return()
endif()

set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer")
check_cxx_source_compiles([[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }
]] TALVERO_HAVE_LIBFUZZER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NOT TALVERO_HAVE_LIBFUZZER)
  message(WARNING "Fuzz targets skipped: clang's libFuzzer is missing (scripts/install-deps.sh)")
  return()
endif()

set(TALVERO_FUZZING ON)
set(TALVERO_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(${TALVERO_SANITIZERS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -O1)
add_link_options(${TALVERO_SANITIZERS})
